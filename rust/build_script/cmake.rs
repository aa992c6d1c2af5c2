// Configures and builds the library target with CMake and Ninja, its output kept in a log file.
use std::env;
use std::fs::{self, File};
use std::io::{Read, Seek, SeekFrom};
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

use crate::failure::Failure;

pub struct Build<'a> {
    pub source_dir: &'a Path,
    pub build_dir: &'a Path,
    pub rustc: &'a str,
    pub jobs: &'a str,
}

// The environment that decides which compilers build the library and how.
// CMake reads the C++ ones only when it first configures a folder, so a
// change of any of them starts the build folder afresh.
pub const COMPILER_VARIABLES: &[&str] = &["RUSTC", "CXX", "CXXFLAGS", "LDFLAGS"];
const STAMP_FILE: &str = "tavrin-compilers.txt";

// The oldest compilers that build the library's C++20.
const OLDEST_COMPILERS: &[(&str, u32)] = &[("GNU", 12), ("Clang", 14)];
// How much of the log a failure shows; the whole log stays in the build folder.
const LOG_TAIL_BYTES: u64 = 6000;

// What a build leaves: the shared object, and the rustc metadata that it
// embeds (cmake/RustcMetadata.cmake writes it before the library is linked).
pub struct Library {
    pub shared_object: PathBuf,
    pub metadata: PathBuf,
}

pub fn build_library(build: &Build) -> Result<Library, Failure> {
    start_afresh_for_other_compilers(build)?;
    let log_path = build.build_dir.join("tavrin-build.log");
    let log = File::create(&log_path).map_err(|e| io_failure("creating the log", &log_path, e))?;

    let mut configure = Command::new("cmake");
    configure
        .arg("-S")
        .arg(build.source_dir)
        .arg("-B")
        .arg(build.build_dir)
        .args([
            "-G",
            "Ninja",
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTAVRIN_BUILD_TESTS=OFF",
            "-DTAVRIN_BUILD_BENCHMARKS=OFF",
        ])
        .env("RUSTC", build.rustc);
    run_logged(configure, &log, "configuring", build, &log_path)?;

    let mut compile = Command::new("cmake");
    compile.arg("--build").arg(build.build_dir).args([
        "--target",
        "tavrin_macros",
        "--parallel",
        build.jobs,
    ]);
    run_logged(compile, &log, "building", build, &log_path)?;

    let library = Library {
        shared_object: build.build_dir.join("libtavrin_macros.so"),
        metadata: build
            .build_dir
            .join("declaration_crate")
            .join("metadata.bin"),
    };
    for path in [&library.shared_object, &library.metadata] {
        if !path.is_file() {
            return Err(Failure::Other(format!(
                "tavrin: CMake built the library target, but {} is not there",
                path.display()
            )));
        }
    }
    Ok(library)
}

fn start_afresh_for_other_compilers(build: &Build) -> Result<(), Failure> {
    let stamp_path = build.build_dir.join(STAMP_FILE);
    let stamp = compilers_stamp(build.rustc);
    if fs::read_to_string(&stamp_path).is_ok_and(|recorded| recorded == stamp) {
        return Ok(());
    }
    if build.build_dir.exists() {
        fs::remove_dir_all(build.build_dir)
            .map_err(|e| io_failure("clearing the build folder", build.build_dir, e))?;
    }
    fs::create_dir_all(build.build_dir)
        .map_err(|e| io_failure("creating the build folder", build.build_dir, e))?;
    fs::write(&stamp_path, stamp).map_err(|e| io_failure("writing", &stamp_path, e))
}

// One line per variable, as the configure step sees it (RUSTC as given to
// CMake, the others from the environment).
fn compilers_stamp(rustc: &str) -> String {
    COMPILER_VARIABLES
        .iter()
        .map(|&name| {
            let value = if name == "RUSTC" {
                Some(rustc.to_owned())
            } else {
                env::var(name).ok()
            };
            format!("{name}={}\n", value.as_deref().unwrap_or("(unset)"))
        })
        .collect()
}

fn run_logged(
    mut command: Command,
    log: &File,
    step: &str,
    build: &Build,
    log_path: &Path,
) -> Result<(), Failure> {
    let output = log
        .try_clone()
        .map_err(|e| io_failure("opening the log", log_path, e))?;
    let errors = log
        .try_clone()
        .map_err(|e| io_failure("opening the log", log_path, e))?;
    let status = command
        .stdin(Stdio::null())
        .stdout(output)
        .stderr(errors)
        .status()
        .map_err(|_| Failure::MissingTools)?;
    if status.success() {
        return Ok(());
    }
    if lacks_compiler(log_path, build.build_dir) {
        return Err(Failure::MissingTools);
    }
    Err(Failure::Other(format!(
        "tavrin: {step} the C++ library with CMake failed; the end of its log ({}) follows\n{}",
        log_path.display(),
        log_tail(log_path)
    )))
}

// CMake names the C++ compiler it identified in its log, before it tries
// the compiler out, when it first configures the folder; later runs find it
// in the folder's record (CMakeFiles/<version>/CMakeCXXCompiler.cmake). A
// failure with no compiler identified, or with one too old for C++20, is a
// missing tool rather than a fault of the build; with a compiler new enough,
// the log tells the story.
fn lacks_compiler(log_path: &Path, build_dir: &Path) -> bool {
    let log = fs::read_to_string(log_path).unwrap_or_default();
    let compiler = identified_compiler(&log).or_else(|| recorded_compiler(build_dir));
    match compiler {
        None => true,
        Some((id, major)) => OLDEST_COMPILERS
            .iter()
            .any(|&(name, oldest)| id == name && major < oldest),
    }
}

// "-- The CXX compiler identification is GNU 12.2.0" gives ("GNU", 12);
// "... is unknown" gives nothing.
fn identified_compiler(log: &str) -> Option<(String, u32)> {
    let line = log
        .lines()
        .find_map(|line| line.strip_prefix("-- The CXX compiler identification is "))?;
    let (id, version) = line.split_once(' ')?;
    Some((id.to_owned(), major_version(version)?))
}

fn recorded_compiler(build_dir: &Path) -> Option<(String, u32)> {
    let entries = fs::read_dir(build_dir.join("CMakeFiles")).ok()?;
    entries.flatten().find_map(|entry| {
        let text = fs::read_to_string(entry.path().join("CMakeCXXCompiler.cmake")).ok()?;
        let id = cmake_set_value(&text, "CMAKE_CXX_COMPILER_ID")?;
        let version = cmake_set_value(&text, "CMAKE_CXX_COMPILER_VERSION")?;
        Some((id.to_owned(), major_version(version)?))
    })
}

fn major_version(version: &str) -> Option<u32> {
    version.split('.').next()?.parse().ok()
}

// The value of `set(NAME "value")` in a file that CMake wrote.
fn cmake_set_value<'t>(text: &'t str, name: &str) -> Option<&'t str> {
    let prefix = format!("set({name} \"");
    let line = text.lines().find(|line| line.starts_with(&prefix))?;
    line[prefix.len()..].strip_suffix("\")")
}

fn log_tail(log_path: &Path) -> String {
    let Ok(mut file) = File::open(log_path) else {
        return String::new();
    };
    let length = file.metadata().map(|m| m.len()).unwrap_or(0);
    let _ = file.seek(SeekFrom::Start(length.saturating_sub(LOG_TAIL_BYTES)));
    let mut bytes = Vec::new();
    let _ = file.read_to_end(&mut bytes);
    String::from_utf8_lossy(&bytes).into_owned()
}

fn io_failure(what: &str, path: &Path, error: std::io::Error) -> Failure {
    Failure::Other(format!("tavrin: {what} {} failed: {error}", path.display()))
}
