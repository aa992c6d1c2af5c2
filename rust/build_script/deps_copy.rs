// Puts the library where rustc finds it: a folder of its own for this crate, and the folder that
// cargo's dependents search.
//
// cargo gives rustc and rustdoc that folder (`<profile>/deps`, or in the
// per-unit layout every unit's `out`: cargo_layout.rs) as `-L dependency=`
// in every compilation: a dependent crate, its tests, doctests, binaries
// and documentation, and crates further downstream. A build script's own
// search paths reach none of the rustdoc runs, so a library only in
// OUT_DIR/lib would not be found when the user's crate is documented or
// its doctests run. rustc takes any `libtavrin_macros-*.so` (on Windows
// `tavrin_macros-*.dll`) in a search path and skips the ones whose crate hash is not the one that
// the dependent was compiled against, so each copy is named after what that
// hash depends on, and libraries that rustc tells apart never overwrite
// each other.
use std::fs;
use std::path::{Path, PathBuf};
use std::time::SystemTime;

use crate::build_steps::platform;
use crate::build_steps::text::concat;
use crate::cache::{self, hex16, Held};
use crate::content_hash::ContentHash;
use crate::staging;

// Returns the folder that holds only the library, for this crate's own
// `extern crate`: rustc looks a direct dependency up in search paths of kind
// `crate` or `all`, never in the `dependency` ones, so the deps folder does
// not serve this crate itself. Naming a folder with nothing else in it keeps
// every other crate of the deps folder out of the dependents' direct reach.
// Both copies are written from the checked bytes; what killed builds left
// staged in either folder goes first.
pub fn install(
    held: &Held,
    out_dir: &Path,
    dependency_folder: &Path,
    rustc_verbose_version: &str,
    started: SystemTime,
) -> Result<PathBuf, String> {
    let name = deps_file_name(platform::LIBRARY_FILE, build_hash(rustc_verbose_version, &held.metadata));
    let stem = file_stem(platform::LIBRARY_FILE);
    staging::remove_leftovers(dependency_folder, stem, started);
    place(&held.library, dependency_folder, &name)?;
    // The same library twice in a dependent's search paths is no ambiguity:
    // rustc takes either of two candidates that carry the same crate hash.
    let own = out_dir.join("lib");
    if let Err(e) = fs::create_dir_all(&own) {
        return Err(concat(&["tavrin: creating ", &own.display().to_string(), " failed: ", &e.to_string()]));
    }
    staging::remove_leftovers(&own, stem, started);
    place(&held.library, &own, platform::LIBRARY_FILE)?;
    Ok(own)
}

// cargo's name for a proc macro in the deps folder: the host's library name with the hash after its stem
// (`libtavrin_macros-<hash>.so`, and on Windows `tavrin_macros-<hash>.dll`), which rustc's search by
// crate name, the host's prefix and suffix finds.
pub fn deps_file_name(library_file: &str, hash: u64) -> String {
    let stem = file_stem(library_file);
    concat(&[stem, "-", &hex16(hash), &library_file[stem.len()..]])
}

// The name up to its last dot: `libtavrin_macros`, `tavrin_macros`.
fn file_stem(library_file: &str) -> &str {
    match library_file.bytes().rposition(|b| b == b'.') {
        Some(dot) => &library_file[..dot],
        None => library_file,
    }
}

// A copy that holds these bytes already is left alone: reading it back
// costs less than writing it again, and keeps it the file that a running
// rustc may have open. Any other is replaced: written beside the
// destination under a name that no search matches, then renamed over it,
// so that a rustc reading the old file keeps it whole.
fn place(bytes: &[u8], folder: &Path, name: &str) -> Result<(), String> {
    let destination = folder.join(name);
    if let Ok(found) = cache::read_regular(&destination) {
        if found == bytes {
            return Ok(());
        }
    }
    let staging = staging::staged_path(folder, name);
    let mut placed = fs::write(&staging, bytes);
    if placed.is_ok() {
        placed = fs::rename(&staging, &destination);
    }
    match placed {
        Ok(()) => Ok(()),
        Err(e) => {
            staging::remove(&staging);
            Err(concat(&["tavrin: copying the library to ", &destination.display().to_string(), " failed: ", &e.to_string()]))
        }
    }
}

// The rustc build (`rustc -vV`: release, commit, host), this package's
// version and the library's rustc metadata name the copy: libraries that
// rustc tells apart (another compiler, another version of the package)
// never overwrite each other, and a rebuild of the same one writes the same
// bytes under the same name.
fn build_hash(rustc_verbose_version: &str, metadata: &[u8]) -> u64 {
    let mut hash = ContentHash::new();
    hash.item(rustc_verbose_version.as_bytes());
    hash.item(env!("CARGO_PKG_VERSION").as_bytes());
    hash.item(metadata);
    hash.value()
}
