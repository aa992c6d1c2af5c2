// Puts the library where rustc finds it: a folder of its own for this crate, and the folder that
// cargo's dependents search.
//
// cargo gives rustc and rustdoc that folder (`<profile>/deps`, or in the
// per-unit layout every unit's `out`: cargo_layout.rs) as `-L dependency=`
// in every compilation: a dependent crate, its tests, doctests, binaries
// and documentation, and crates further downstream. A build script's own
// search paths reach none of the rustdoc runs, so a library only in
// OUT_DIR/lib would not be found when the user's crate is documented or
// its doctests run. rustc takes any `libtavrin_macros-*.so`
// in a search path and skips the ones whose crate hash is not the one that
// the dependent was compiled against, so each copy is named after what that
// hash depends on, and libraries that rustc tells apart never overwrite
// each other.
use std::fs;
use std::path::{Path, PathBuf};

use crate::cache::Fnv1a;

// Returns the folder that holds only the library, for this crate's own
// `extern crate`: rustc looks a direct dependency up in search paths of kind
// `crate` or `all`, never in the `dependency` ones, so the deps folder does
// not serve this crate itself. Naming a folder with nothing else in it keeps
// every other crate of the deps folder out of the dependents' direct reach.
pub fn install(
    library: &Path,
    metadata: &Path,
    out_dir: &Path,
    dependency_folder: &Path,
    rustc_verbose_version: &str,
) -> Result<PathBuf, String> {
    let name = format!("libtavrin_macros-{:016x}.so", build_hash(rustc_verbose_version, metadata)?);
    replace_file(library, dependency_folder, &name)?;
    // The same library twice in a dependent's search paths is no ambiguity:
    // rustc takes either of two candidates that carry the same crate hash.
    let own = out_dir.join("lib");
    fs::create_dir_all(&own)
        .map_err(|e| format!("tavrin: creating {} failed: {e}", own.display()))?;
    replace_file(library, &own, "libtavrin_macros.so")?;
    Ok(own)
}

// Written beside the destination under a name that no search matches, then
// renamed over it: a rustc reading the old file keeps it whole.
fn replace_file(source: &Path, folder: &Path, name: &str) -> Result<(), String> {
    let destination = folder.join(name);
    let staging = folder.join(format!(".{name}.{}", std::process::id()));
    fs::copy(source, &staging)
        .and_then(|_| fs::rename(&staging, &destination))
        .map_err(|e| {
            let _ = fs::remove_file(&staging);
            format!(
                "tavrin: copying the library to {} failed: {e}",
                destination.display()
            )
        })
}

// The rustc build (`rustc -vV`: release, commit, host), this package's
// version and the library's rustc metadata name the copy: libraries that
// rustc tells apart (another compiler, another version of the package)
// never overwrite each other, and a rebuild of the same one writes the same
// bytes under the same name.
fn build_hash(rustc_verbose_version: &str, metadata: &Path) -> Result<u64, String> {
    let metadata =
        fs::read(metadata).map_err(|e| format!("tavrin: reading {} failed: {e}", metadata.display()))?;
    let mut hash = Fnv1a::new();
    hash.item(rustc_verbose_version.as_bytes());
    hash.item(env!("CARGO_PKG_VERSION").as_bytes());
    hash.item(&metadata);
    Ok(hash.0)
}
