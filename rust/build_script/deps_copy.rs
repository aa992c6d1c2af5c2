// Puts the library where rustc finds it: a folder of its own for this crate, and cargo's deps folder.
//
// cargo gives rustc and rustdoc the folder `<target>/<profile>/deps` as
// `-L dependency=` in every compilation: a dependent crate, its tests,
// doctests, binaries and documentation, and crates further downstream. A
// build script's own search paths reach none of the rustdoc runs, so a
// library left in OUT_DIR would not be found when the user's crate is
// documented or its doctests run. rustc takes any `libtavrin_macros-*.so`
// in a search path and skips the ones whose crate hash is not the one that
// the dependent was compiled against, so each copy is named after what that
// hash depends on, and libraries that rustc tells apart never overwrite
// each other.
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

use crate::failure::Failure;

// Returns the folder that holds only the library, for this crate's own
// `extern crate`: rustc looks a direct dependency up in search paths of kind
// `crate` or `all`, never in the `dependency` ones, so the deps folder does
// not serve this crate itself. Naming a folder with nothing else in it keeps
// every other crate of the deps folder out of the dependents' direct reach.
pub fn install(
    library: &Path,
    metadata: &Path,
    out_dir: &Path,
    rustc: &str,
) -> Result<PathBuf, Failure> {
    let deps = deps_dir(out_dir)?;
    let name = format!("libtavrin_macros-{:016x}.so", build_hash(rustc, metadata)?);
    replace_file(library, &deps, &name)?;
    // The same library twice in a dependent's search paths is no ambiguity:
    // rustc takes either of two candidates that carry the same crate hash.
    let own = out_dir.join("lib");
    fs::create_dir_all(&own)
        .map_err(|e| Failure::Other(format!("tavrin: creating {} failed: {e}", own.display())))?;
    replace_file(library, &own, "libtavrin_macros.so")?;
    Ok(own)
}

// Written beside the destination under a name that no search matches, then
// renamed over it: a rustc reading the old file keeps it whole.
fn replace_file(source: &Path, folder: &Path, name: &str) -> Result<(), Failure> {
    let destination = folder.join(name);
    let staging = folder.join(format!(".{name}.{}", std::process::id()));
    fs::copy(source, &staging)
        .and_then(|_| fs::rename(&staging, &destination))
        .map_err(|e| {
            let _ = fs::remove_file(&staging);
            Failure::Other(format!(
                "tavrin: copying the library to {} failed: {e}",
                destination.display()
            ))
        })
}

// OUT_DIR is `<target>/<profile>/build/<package>-<hash>/out`, with or
// without a target triple after `<target>`, and wherever the target folder
// is (`--target-dir`, CARGO_TARGET_DIR, a workspace's own).
fn deps_dir(out_dir: &Path) -> Result<PathBuf, Failure> {
    let build = out_dir.parent().and_then(Path::parent);
    let profile = build
        .filter(|b| b.file_name().is_some_and(|n| n == "build"))
        .and_then(Path::parent);
    match profile.map(|p| p.join("deps")) {
        Some(deps) if deps.is_dir() => Ok(deps),
        _ => Err(Failure::Other(format!(
            "tavrin: OUT_DIR {} is not inside cargo's <profile>/build folder, so the deps folder to copy the library into is unknown",
            out_dir.display()
        ))),
    }
}

// The rustc build (`rustc -vV`: release, commit, host), this package's
// version and the library's rustc metadata name the copy. The metadata
// carries the folder that the declaration crate was compiled in, and so
// does its crate hash: every build folder of the package (one per set of
// RUSTFLAGS, per workspace that builds it, per checkout) makes a library
// that only its own dependents accept. Under one name for all of them, the
// last build would overwrite the copy that an earlier build's dependents
// need, and their rustdoc, which sees only the deps folder, would fail with
// "can't find crate".
fn build_hash(rustc: &str, metadata: &Path) -> Result<u64, Failure> {
    let output = Command::new(rustc)
        .arg("-vV")
        .output()
        .map_err(|e| Failure::Other(format!("tavrin: running {rustc} -vV failed: {e}")))?;
    if !output.status.success() {
        return Err(Failure::Other(format!(
            "tavrin: {rustc} -vV failed: {}",
            String::from_utf8_lossy(&output.stderr)
        )));
    }
    let metadata = fs::read(metadata).map_err(|e| {
        Failure::Other(format!(
            "tavrin: reading {} failed: {e}",
            metadata.display()
        ))
    })?;
    let mut hash = Fnv1a::new();
    hash.write(&output.stdout);
    hash.write(env!("CARGO_PKG_VERSION").as_bytes());
    hash.write(&metadata);
    Ok(hash.finish())
}

// FNV-1a, 64 bits: a stable name, not a secret.
struct Fnv1a(u64);

impl Fnv1a {
    fn new() -> Self {
        Fnv1a(0xcbf2_9ce4_8422_2325)
    }

    fn write(&mut self, bytes: &[u8]) {
        for &byte in bytes {
            self.0 = (self.0 ^ u64::from(byte)).wrapping_mul(0x0100_0000_01b3);
        }
    }

    fn finish(&self) -> u64 {
        self.0
    }
}
