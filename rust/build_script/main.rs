// Build script: builds the C++ library for the rustc that cargo runs, with the C++ compiler alone, and puts it
// where rustc finds it.
use std::env;
use std::path::PathBuf;
use std::process::ExitCode;

#[allow(dead_code)]
#[path = "../build_steps/mod.rs"]
mod build_steps;
mod cache;
mod cargo_layout;
mod compiler;
mod deps_copy;
mod library_build;
mod linker;

use build_steps::description::{Description, Releases};
use build_steps::rustc_release::Rustc;

// What a change of which rebuilds the library; cargo reruns the build
// script by itself when its own sources change.
const SOURCE_PATHS: &[&str] = &["src", "rustc", "rust/build_steps"];

fn main() -> ExitCode {
    match run() {
        Ok(()) => ExitCode::SUCCESS,
        Err(message) => {
            eprintln!("{message}");
            ExitCode::FAILURE
        }
    }
}

fn run() -> Result<(), String> {
    for path in SOURCE_PATHS {
        println!("cargo:rerun-if-changed={path}");
    }
    let source_dir = PathBuf::from(required_variable("CARGO_MANIFEST_DIR")?);
    let out_dir = PathBuf::from(required_variable("OUT_DIR")?);
    // The real compiler: cargo sets RUSTC to it even when a RUSTC_WRAPPER
    // wraps every compilation, and that wrapper is no compiler to query.
    let mut rustc = Rustc::query(&[required_variable("RUSTC")?]).map_err(|e| format!("tavrin: {e}"))?;
    let variable = |name| env::var(name).ok();
    rustc.command = linker::with_cargo_linker(
        &rustc.command,
        variable("TARGET").as_deref(),
        variable("HOST").as_deref(),
        variable("RUSTC_LINKER").as_deref(),
    );
    let jobs = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).unwrap_or(2);

    for base in ["CXX", "CXXFLAGS"] {
        for name in compiler::variable_names(base, &rustc.host) {
            println!("cargo:rerun-if-env-changed={name}");
        }
    }
    for name in compiler::COMPILER_ENVIRONMENT {
        println!("cargo:rerun-if-env-changed={name}");
    }

    let description = Description::read(&source_dir).map_err(|e| format!("tavrin: {e}"))?;
    let releases = Releases::read(&source_dir).map_err(|e| format!("tavrin: {e}"))?;
    let (tested, candidates) = rustc.candidates(&releases)?;
    if !tested {
        println!(
            "cargo:warning=tavrin: {} is untested: this library was tested with rustc {}; the build tries wire generations {} and keeps the first whose check passes",
            rustc.version,
            releases.known_text(),
            candidates.iter().map(u32::to_string).collect::<Vec<_>>().join(", ")
        );
    }
    let compiler = compiler::find(&rustc.host)?;

    let layout = cargo_layout::folders(&out_dir, env!("CARGO_PKG_NAME"));
    if let Some(warning) = &layout.warning {
        println!("cargo:warning={warning}");
    }
    let cache_folder = &layout.cache;
    let environment: Vec<String> =
        compiler::COMPILER_ENVIRONMENT.iter().map(|name| format!("{name}={:?}", env::var(name).ok())).collect();
    let entry = cache::entry(
        cache_folder,
        &source_dir,
        &[
            env!("CARGO_PKG_VERSION").as_bytes(),
            rustc.verbose_version.as_bytes(),
            compiler.command.join("\0").as_bytes(),
            compiler.version.as_bytes(),
            compiler.flags.join("\0").as_bytes(),
            environment.join("\0").as_bytes(),
        ],
    )?;
    if entry.generation().is_none() {
        let built = library_build::build(&library_build::Inputs {
            source_dir: &source_dir,
            work: &out_dir.join("build"),
            compiler: &compiler,
            description: &description,
            rustc: &rustc,
            candidates: &candidates,
            untested: (!tested).then(|| releases.known_text()),
            jobs,
        })?;
        entry.store(&built.library, &built.metadata, built.generation)?;
    }

    let own_folder = deps_copy::install(
        &entry.library(),
        &entry.metadata(),
        &out_dir,
        &layout.dependency_folder,
        &rustc.verbose_version,
    )?;
    println!("cargo:rustc-link-search={}", own_folder.display());
    Ok(())
}

fn required_variable(name: &str) -> Result<String, String> {
    env::var(name).map_err(|_| format!("tavrin: cargo did not set {name} for the build script"))
}
