// Build script: builds the C++ library for the rustc that cargo runs, with the C++ compiler alone, and puts it
// where rustc finds it.
use std::env;
use std::path::PathBuf;
use std::process::ExitCode;
use std::time::SystemTime;

#[allow(dead_code)]
#[path = "../build_steps/mod.rs"]
mod build_steps;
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
    // What a killed build left is told from what a running one writes by
    // being older than this.
    let started = SystemTime::now();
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
    rustdoc_channel::emit(&rustc.release);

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
    let verdict = rustc.verdict(&releases).map_err(|e| format!("tavrin: {e}"))?;
    if !verdict.tested {
        println!("cargo:warning=tavrin: {}", rustc.verdict_text(&releases, &verdict));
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
        &description,
        &[
            env!("CARGO_PKG_VERSION").as_bytes(),
            rustc.verbose_version.as_bytes(),
            compiler.command.join("\0").as_bytes(),
            compiler.version.as_bytes(),
            compiler.flags.join("\0").as_bytes(),
            environment.join("\0").as_bytes(),
        ],
        started,
    )?;
    // Under `cargo build -vv`, what the key was made of and what it found.
    let version = env!("CARGO_PKG_VERSION");
    println!("tavrin: the library cache's key: tavrin {version}, {}, {}, the sources", rustc.version, compiler.key_summary());
    let lookup = entry.load();
    match &lookup {
        cache::Lookup::Hit(held) => println!(
            "tavrin: library cache hit, built before (wire generation {}): {}",
            held.generation,
            entry.folder.display()
        ),
        cache::Lookup::Damaged(warning) => {
            println!("cargo:warning={warning}");
            println!("tavrin: library cache entry damaged, building into {}", entry.folder.display());
        }
        cache::Lookup::Missing => println!("tavrin: library cache miss, building into {}", entry.folder.display()),
    }
    let held = if let cache::Lookup::Hit(held) = lookup {
        held
    } else {
        let built = library_build::build(&library_build::Inputs {
            format: build_steps::platform::HOST_FORMAT,
            source_dir: &source_dir,
            work: &out_dir.join("build"),
            compiler: &compiler,
            description: &description,
            rustc: &rustc,
            candidates: &verdict.candidates,
            untested: (!verdict.tested).then(|| releases.known_text()),
            jobs,
        })?;
        keep(&entry, &built)?
    };

    let own_folder =
        deps_copy::install(&held, &out_dir, &layout.dependency_folder, &rustc.verbose_version, started)?;
    println!("cargo:rustc-link-search={}", own_folder.display());
    Ok(())
}

// A library that cannot be kept in the cache is still used: the cache saves
// builds, no build needs it.
fn keep(entry: &cache::Entry, built: &library_build::Built) -> Result<cache::Held, String> {
    let held = cache::Held::read(&built.library, &built.metadata, built.generation)?;
    if let Err(message) = entry.store(&held) {
        println!("cargo:warning={message}");
    }
    Ok(held)
}

fn required_variable(name: &str) -> Result<String, String> {
    env::var(name).map_err(|_| format!("tavrin: cargo did not set {name} for the build script"))
}
