// Build script: builds the C++ library for the rustc that cargo runs, with the C++ compiler alone, and puts it
// where rustc finds it.
use std::env;
use std::io::Write;
use std::path::PathBuf;
use std::process::ExitCode;
use std::time::SystemTime;

// The shared build steps that this host's build needs: the CMake build's own (its tool, the facts it
// writes, the object format chosen at run time) are left out, and so is another platform's code, which
// the tests still compile.
#[allow(dead_code)]
#[path = "../build_steps"]
mod build_steps {
    #[cfg(any(windows, test))]
    pub mod coff;
    #[cfg(any(windows, test))]
    pub mod coff_files;
    pub mod description;
    pub mod elf;
    pub mod json;
    pub mod layout;
    pub mod metadata;
    pub mod object_fields;
    #[cfg(test)]
    pub mod object_format;
    pub mod platform;
    pub mod rustc_release;
    pub mod smoke_check;
    pub mod text;
    pub mod tool_output;
}
mod cache;
mod cargo_layout;
mod causes;
mod compiler;
mod content_hash;
mod deps_copy;
mod library_build;
mod linker;
mod rustdoc_channel;
mod staging;
#[cfg(any(windows, test))]
mod windows_host;

use build_steps::description::{Description, Releases};
use build_steps::rustc_release::Rustc;
use build_steps::text::{concat, join, print_line, push_all};

// What a change of which rebuilds the library; cargo reruns the build
// script by itself when its own sources change.
const SOURCE_PATHS: &[&str] = &["src", "rustc", "rust/build_steps"];

fn main() -> ExitCode {
    match run() {
        Ok(()) => ExitCode::SUCCESS,
        Err(message) => {
            let mut message = message;
            message.push('\n');
            let _ = std::io::stderr().write_all(message.as_bytes());
            ExitCode::FAILURE
        }
    }
}

fn run() -> Result<(), String> {
    // What a killed build left is told from what a running one writes by
    // being older than this.
    let started = SystemTime::now();
    for path in SOURCE_PATHS {
        print_line(&["cargo:rerun-if-changed=", path]);
    }
    let source_dir = PathBuf::from(required_variable("CARGO_MANIFEST_DIR")?);
    let out_dir = PathBuf::from(required_variable("OUT_DIR")?);
    // The real compiler: cargo sets RUSTC to it even when a RUSTC_WRAPPER
    // wraps every compilation, and that wrapper is no compiler to query.
    let mut rustc = prefixed(Rustc::query(&[required_variable("RUSTC")?]))?;
    rustc.command = linker::with_cargo_linker(
        &rustc.command,
        variable("TARGET").as_deref(),
        variable("HOST").as_deref(),
        variable("RUSTC_LINKER").as_deref(),
    );
    let mut jobs = 2;
    if let Some(n) = variable("NUM_JOBS") {
        if let Ok(n) = n.parse::<u32>() {
            jobs = n as usize;
        }
    }
    rustdoc_channel::emit(&rustc.release);

    for base in &["CXX", "CXXFLAGS"] {
        for name in compiler::variable_names(base, &rustc.host) {
            print_line(&["cargo:rerun-if-env-changed=", &name]);
        }
    }
    for name in compiler::COMPILER_ENVIRONMENT {
        print_line(&["cargo:rerun-if-env-changed=", name]);
    }

    let description = prefixed(Description::read(&source_dir))?;
    let releases = prefixed(Releases::read(&source_dir))?;
    let verdict = prefixed(rustc.verdict(&releases))?;
    if !verdict.tested {
        print_line(&["cargo:warning=tavrin: ", &rustc.verdict_text(&releases, &verdict)]);
    }
    let compiler = compiler::find(&rustc.host)?;

    let layout = cargo_layout::folders(&out_dir, env!("CARGO_PKG_NAME"));
    if let Some(warning) = &layout.warning {
        print_line(&["cargo:warning=", warning]);
    }
    let cache_folder = &layout.cache;
    // Each variable as `NAME=` and its value, or `NAME` alone where it is not set: no value holds a NUL,
    // so the NULs between them keep any two settings apart.
    let mut environment = String::new();
    for name in compiler::COMPILER_ENVIRONMENT {
        if !environment.is_empty() {
            environment.push('\0');
        }
        environment.push_str(name);
        if let Some(value) = variable(name) {
            push_all(&mut environment, &["=", &value]);
        }
    }
    let entry = cache::entry(
        cache_folder,
        &source_dir,
        &description,
        &[
            env!("CARGO_PKG_VERSION").as_bytes(),
            rustc.verbose_version.as_bytes(),
            join(&compiler.command, "\0").as_bytes(),
            compiler.version.as_bytes(),
            join(&compiler.flags, "\0").as_bytes(),
            environment.as_bytes(),
        ],
        started,
    )?;
    // Under `cargo build -vv`, what the key was made of and what it found.
    let version = env!("CARGO_PKG_VERSION");
    print_line(&[
        "tavrin: the library cache's key: tavrin ",
        version,
        ", ",
        &rustc.version,
        ", ",
        &compiler.key_summary(),
        ", the sources",
    ]);
    let folder = entry.folder.display().to_string();
    let held = match entry.load() {
        cache::Lookup::Hit(held) => {
            let generation = held.generation.to_string();
            print_line(&["tavrin: library cache hit, built before (wire generation ", &generation, "): ", &folder]);
            held
        }
        lookup => {
            if let cache::Lookup::Damaged(warning) = &lookup {
                print_line(&["cargo:warning=", warning]);
                print_line(&["tavrin: library cache entry damaged, building into ", &folder]);
            } else {
                print_line(&["tavrin: library cache miss, building into ", &folder]);
            }
            let untested = if verdict.tested { None } else { Some(releases.known_text()) };
            let built = library_build::build(&library_build::Inputs {
                #[cfg(test)]
                format: build_steps::object_format::HOST_FORMAT,
                source_dir: &source_dir,
                work: &out_dir.join("build"),
                compiler: &compiler,
                description: &description,
                rustc: &rustc,
                candidates: &verdict.candidates,
                untested,
                jobs,
            })?;
            keep(&entry, &built)?
        }
    };

    let own_folder =
        deps_copy::install(&held, &out_dir, &layout.dependency_folder, &rustc.verbose_version, started)?;
    print_line(&["cargo:rustc-link-search=", &own_folder.display().to_string()]);
    Ok(())
}

// A library that cannot be kept in the cache is still used: the cache saves
// builds, no build needs it.
fn keep(entry: &cache::Entry, built: &library_build::Built) -> Result<cache::Held, String> {
    let held = cache::Held::read(&built.library, &built.metadata, built.generation)?;
    if let Err(message) = entry.store(&held) {
        print_line(&["cargo:warning=", &message]);
    }
    Ok(held)
}

// The build steps' messages carry no prefix: this build puts its name before them.
fn prefixed<T>(result: Result<T, String>) -> Result<T, String> {
    match result {
        Ok(value) => Ok(value),
        Err(e) => Err(concat(&["tavrin: ", &e])),
    }
}

fn variable(name: &str) -> Option<String> {
    env::var(name).ok()
}

fn required_variable(name: &str) -> Result<String, String> {
    match env::var(name) {
        Ok(value) => Ok(value),
        Err(_) => Err(concat(&["tavrin: cargo did not set ", name, " for the build script"])),
    }
}
