// Build script: builds the C++ library for the rustc that cargo runs and puts it where rustc finds it.
use std::env;
use std::path::PathBuf;
use std::process::ExitCode;

mod cmake;
mod deps_copy;
mod failure;
mod tools;

use failure::Failure;

// What a change of which rebuilds the library: the sources and CMake files
// that go into it, and the compilers (`cmake::COMPILER_VARIABLES`). cargo
// rebuilds and reruns the build script by itself when its own sources change.
const SOURCE_PATHS: &[&str] = &["CMakeLists.txt", "cmake", "rustc", "src"];

fn main() -> ExitCode {
    match run() {
        Ok(()) => ExitCode::SUCCESS,
        Err(failure) => {
            eprintln!("{failure}");
            ExitCode::FAILURE
        }
    }
}

fn run() -> Result<(), Failure> {
    for path in SOURCE_PATHS {
        println!("cargo:rerun-if-changed={path}");
    }
    for variable in cmake::COMPILER_VARIABLES {
        println!("cargo:rerun-if-env-changed={variable}");
    }

    let source_dir = PathBuf::from(required_variable("CARGO_MANIFEST_DIR")?);
    let out_dir = PathBuf::from(required_variable("OUT_DIR")?);
    // The real compiler: cargo sets RUSTC to it even when a RUSTC_WRAPPER
    // wraps every compilation, and that wrapper is no compiler to query.
    let rustc = required_variable("RUSTC")?;
    let jobs = env::var("NUM_JOBS").unwrap_or_else(|_| "2".to_owned());

    tools::check()?;
    let library = cmake::build_library(&cmake::Build {
        source_dir: &source_dir,
        build_dir: &out_dir.join("build"),
        rustc: &rustc,
        jobs: &jobs,
    })?;

    let own_folder =
        deps_copy::install(&library.shared_object, &library.metadata, &out_dir, &rustc)?;
    println!("cargo:rustc-link-search={}", own_folder.display());
    Ok(())
}

fn required_variable(name: &str) -> Result<String, Failure> {
    env::var(name).map_err(|_| {
        Failure::Other(format!(
            "tavrin: cargo did not set {name} for the build script"
        ))
    })
}
