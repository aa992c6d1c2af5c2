// Reads the build's data files: src/library.list (sources, batches, flags) and rustc/releases.list.
use std::fs;
use std::path::Path;

use super::layout::{LIBRARY_LIST, RELEASES_LIST};
use super::text::{concat, end_at_any, push_all, split_once};

pub struct Description {
    // Each batch's sources, relative to src/, in the order they are included.
    pub batches: Vec<Vec<String>>,
    // The source that fixes a shared object's wire generation, compiled
    // with TAVRIN_WIRE_GENERATION set.
    pub generation_source: String,
    pub compile_flags: Vec<String>,
    pub link_flags: Vec<String>,
}

impl Description {
    pub fn read(source_dir: &Path) -> Result<Description, String> {
        let mut d = Description {
            batches: Vec::new(),
            generation_source: String::new(),
            compile_flags: Vec::new(),
            link_flags: Vec::new(),
        };
        for (key, value) in entries(source_dir, LIBRARY_LIST)? {
            if let Some(n) = key.strip_prefix("batch ") {
                let n = number(n, &key)? as usize;
                if n == 0 || n > d.batches.len() + 1 {
                    return Err(concat(&[LIBRARY_LIST, ": `", &key, "` out of order"]));
                }
                if n > d.batches.len() {
                    d.batches.push(Vec::new());
                }
                d.batches[n - 1].push(value);
            } else if key == "generation source" {
                d.generation_source = value;
            } else if key == "compile" {
                d.compile_flags.push(value);
            } else if key == "link" {
                d.link_flags.push(value);
            } else {
                return Err(concat(&[LIBRARY_LIST, ": unknown key `", &key, "`"]));
            }
        }
        if d.batches.is_empty() || d.generation_source.is_empty() {
            return Err(concat(&[LIBRARY_LIST, " names no batch or no generation source"]));
        }
        Ok(d)
    }

    // The text of batch `index`'s translation unit: the same bytes on
    // every route, so that the same compiler makes the same object of it.
    pub fn batch_text(&self, index: usize) -> String {
        let mut text = String::from("// Generated from src/library.list: one translation unit of the library.\n");
        text.push_str("#include \"compiler_check.h\"\n");
        for source in &self.batches[index] {
            push_all(&mut text, &["#include \"", source, "\"\n"]);
        }
        text
    }
}

pub struct Releases {
    pub oldest: (u32, u32),
    // Each known release (major, minor) and its generation.
    pub known: Vec<((u32, u32), u32)>,
}

impl Releases {
    pub fn read(source_dir: &Path) -> Result<Releases, String> {
        let mut r = Releases { oldest: (0, 0), known: Vec::new() };
        for (key, value) in entries(source_dir, RELEASES_LIST)? {
            if key == "oldest" {
                match major_minor(&value) {
                    Some(oldest) => r.oldest = oldest,
                    None => return Err(concat(&[RELEASES_LIST, ": bad `", &value, "`"])),
                }
            } else if let Some(release) = key.strip_prefix("release ") {
                let Some(release) = major_minor(release) else { return Err(concat(&[RELEASES_LIST, ": bad `", &key, "`"])) };
                r.known.push((release, number(&value, &key)?));
            } else {
                return Err(concat(&[RELEASES_LIST, ": unknown key `", &key, "`"]));
            }
        }
        Ok(r)
    }

    // Every generation that a release speaks, newest first: the ones the
    // bridge must have a profile for.
    pub fn generations(&self) -> Vec<u32> {
        let mut all: Vec<u32> = Vec::new();
        for known in &self.known {
            // Kept sorted as it grows: the table has a handful of lines.
            let mut at = 0;
            while at < all.len() && all[at] > known.1 {
                at += 1;
            }
            if all.get(at) != Some(&known.1) {
                all.insert(at, known.1);
            }
        }
        all
    }

    pub fn generation_of(&self, release: (u32, u32)) -> Option<u32> {
        for known in &self.known {
            if known.0 == release {
                return Some(known.1);
            }
        }
        None
    }

    // "1.85", as messages name it.
    pub fn oldest_text(&self) -> String {
        release_text(self.oldest)
    }

    // Every known release, in the table's order, as messages name them.
    pub fn known_text(&self) -> String {
        let mut text = String::new();
        for known in &self.known {
            if !text.is_empty() {
                text.push_str(", ");
            }
            text.push_str(&release_text(known.0));
        }
        text
    }
}

fn release_text(release: (u32, u32)) -> String {
    concat(&[&release.0.to_string(), ".", &release.1.to_string()])
}

// "1.95" or "1.95.0-nightly" gives (1, 95).
pub fn major_minor(release: &str) -> Option<(u32, u32)> {
    let end = end_at_any(release, b".-");
    let major = release[..end].parse().ok()?;
    let rest = release.get(end + 1..)?;
    let end = end_at_any(rest, b".-");
    Some((major, rest[..end].parse().ok()?))
}

fn number(text: &str, key: &str) -> Result<u32, String> {
    match text.trim().parse() {
        Ok(n) => Ok(n),
        Err(_) => Err(concat(&["`", key, "`: `", text, "` is not a number"])),
    }
}

// The `key: value` lines of a data file, comments and blank lines left out.
fn entries(source_dir: &Path, name: &str) -> Result<Vec<(String, String)>, String> {
    let path = source_dir.join(name);
    let text = match fs::read_to_string(&path) {
        Ok(text) => text,
        Err(e) => return Err(concat(&["reading ", &path.display().to_string(), " failed: ", &e.to_string()])),
    };
    let mut out = Vec::new();
    for line in text.lines() {
        let line = line.trim();
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        match split_once(line, ": ") {
            Some((key, value)) => out.push((key.trim().to_owned(), value.trim().to_owned())),
            None => return Err(concat(&[name, ": `", line, "` is not `key: value`"])),
        }
    }
    Ok(out)
}

#[cfg(test)]
mod tests {
    use super::Releases;
    use std::fs;
    use std::path::PathBuf;

    // The source folder: three up from this file, wherever the checkout is.
    fn source_dir() -> PathBuf {
        let this_file = fs::canonicalize(file!()).expect("this file, by the path it was compiled from");
        this_file.ancestors().nth(3).expect("the source folder").to_path_buf()
    }

    // Cargo refuses an older rustc by the package's `rust-version` before the build script runs, the
    // build steps by the release table's `oldest`: the two must name the same release.
    #[test]
    fn the_oldest_release_is_the_packages_rust_version() {
        let source = source_dir();
        let manifest = fs::read_to_string(source.join("Cargo.toml")).expect("Cargo.toml");
        let line = manifest.lines().find(|l| l.starts_with("rust-version = ")).expect("a rust-version line");
        let rust_version = line["rust-version = ".len()..].trim_matches('"');
        let releases = Releases::read(&source).expect("the release table");
        assert_eq!(rust_version, releases.oldest_text(), "Cargo.toml's rust-version and rustc/releases.list's oldest");
    }
}
