// Where the dependents' rustc and rustdoc look for the library, and where the cache shared by every
// profile lives, in each of the build-folder layouts cargo ships.
//
// OUT_DIR is the one folder cargo names for a build script. The dependents
// find crates only in the folders cargo passes them as `-L dependency=`:
//
// - cargo's stable layout (with or without `build.build-dir` and a target
//   triple): OUT_DIR is `<profile>/build/<package>-<hash>/out`, and the
//   dependents search `<profile>/deps`, which cargo never names to a build
//   script;
// - the per-unit layout (`-Zbuild-dir-new-layout`, cargo 1.97): OUT_DIR is
//   `<profile>/build/<package>/<hash>/out`, and cargo passes every unit's own
//   `out` folder, this OUT_DIR among them, to the dependents' rustc and
//   rustdoc alike.
//
// Any other shape is a layout this build does not know: the library goes
// into OUT_DIR, which the newer layout searches, the cache becomes this
// run's own, and a warning says both.
use std::path::{Path, PathBuf};

use crate::build_steps::text::concat;

pub struct Folders {
    // Where a copy of the library must be for the dependents to find it.
    pub dependency_folder: PathBuf,
    // `<profile>/../tavrin-cache`: one for every profile of the target folder.
    pub cache: PathBuf,
    // Said as a warning: what could not be found, and what was done instead.
    pub warning: Option<String>,
}

pub fn folders(out_dir: &Path, package: &str) -> Folders {
    let unit = out_dir.parent();
    let above_unit = unit.and_then(Path::parent);
    let unit_name = name_of(unit);
    // The stable layout: `<profile>/build/<package>-<hash>/out`.
    let stable_unit = match unit_name.strip_prefix(package) {
        Some(rest) => rest.strip_prefix('-').is_some_and(is_hash),
        None => false,
    };
    if stable_unit && name_of(above_unit) == "build" {
        let profile = above_unit.and_then(Path::parent).unwrap_or(out_dir);
        let deps = profile.join("deps");
        if deps.is_dir() {
            return Folders { dependency_folder: deps, cache: shared_cache(profile), warning: None };
        }
    }
    // The per-unit layout: `<profile>/build/<package>/<hash>/out`.
    let per_unit_build = above_unit.and_then(Path::parent);
    if is_hash(unit_name) && name_of(above_unit) == package && name_of(per_unit_build) == "build" {
        let profile = per_unit_build.and_then(Path::parent).unwrap_or(out_dir);
        return Folders { dependency_folder: out_dir.to_owned(), cache: shared_cache(profile), warning: None };
    }
    Folders {
        dependency_folder: out_dir.to_owned(),
        cache: out_dir.join("tavrin-cache"),
        warning: Some(concat(&[
            "tavrin: OUT_DIR ",
            &out_dir.display().to_string(),
            " is in no cargo layout this build knows (`<profile>/build/",
            package,
            "-<hash>/out`, or `<profile>/build/",
            package,
            "/<hash>/out`), so the deps folder that the dependents search is unknown: \
             the library is put in OUT_DIR, which newer cargo layouts pass to the dependents, and is cached for \
             this build folder alone. If a dependent's rustc or rustdoc cannot find crate `tavrin_macros`, \
             build with a cargo whose layout is one of those two.",
        ])),
    }
}

// A folder's own name, or nothing where there is none or it is not text.
fn name_of(path: Option<&Path>) -> &str {
    match path.and_then(Path::file_name) {
        Some(name) => name.to_str().unwrap_or(""),
        None => "",
    }
}

fn shared_cache(profile: &Path) -> PathBuf {
    profile.parent().unwrap_or(profile).join("tavrin-cache")
}

// cargo's unit hashes: 16 lower-case hexadecimal digits.
fn is_hash(text: &str) -> bool {
    let mut hex = text.len() == 16;
    for b in text.bytes() {
        hex &= b.is_ascii_digit() || (b'a'..=b'f').contains(&b);
    }
    hex
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::fs;

    #[test]
    fn each_layout_gives_its_dependency_folder_and_one_cache_per_target_folder() {
        let root = std::env::temp_dir().join(format!("tavrin-layout-test-{}", std::process::id()));
        let stable = root.join("target/debug/build/tavrin-0123456789abcdef/out");
        let triple = root.join("target/x86_64-unknown-linux-gnu/release/build/tavrin-0123456789abcdef/out");
        let per_unit = root.join("build-dir/debug/build/tavrin/fedcba9876543210/out");
        let no_deps = root.join("nodeps/debug/build/tavrin-0123456789abcdef/out");
        let unknown = root.join("elsewhere/out");
        for folder in [&stable, &triple, &per_unit, &no_deps, &unknown] {
            fs::create_dir_all(folder).unwrap();
        }
        fs::create_dir_all(root.join("target/debug/deps")).unwrap();
        fs::create_dir_all(root.join("target/x86_64-unknown-linux-gnu/release/deps")).unwrap();
        // (OUT_DIR, dependency folder, cache, warned)
        let cases = [
            (&stable, root.join("target/debug/deps"), root.join("target/tavrin-cache"), false),
            (
                &triple,
                root.join("target/x86_64-unknown-linux-gnu/release/deps"),
                root.join("target/x86_64-unknown-linux-gnu/tavrin-cache"),
                false,
            ),
            (&per_unit, per_unit.clone(), root.join("build-dir/tavrin-cache"), false),
            (&no_deps, no_deps.clone(), no_deps.join("tavrin-cache"), true),
            (&unknown, unknown.clone(), unknown.join("tavrin-cache"), true),
        ];
        for (out_dir, dependency_folder, cache, warned) in cases {
            let found = folders(out_dir, "tavrin");
            assert_eq!(found.dependency_folder, dependency_folder, "{}", out_dir.display());
            assert_eq!(found.cache, cache, "{}", out_dir.display());
            assert_eq!(found.warning.is_some(), warned, "{}", out_dir.display());
        }
        // Another package's folders are not taken for this one's.
        assert!(folders(&stable, "other").warning.is_some());
        assert!(folders(&per_unit, "other").warning.is_some());
        let _ = fs::remove_dir_all(&root);
    }
}
