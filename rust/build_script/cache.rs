// The libraries already built, kept inside the target folder and keyed by exactly what changes their bytes.
//
// Another profile, other RUSTFLAGS or a compiler variable set back makes
// cargo run the build script again in another folder; the library it would
// build is the same bytes, so it is taken from here. The key covers the
// rustc (`-vV`), the C++ compiler (its command and `--version`), its flags
// and environment, and every file that goes into the library, so an entry
// never stands for another build.
use std::fs;
use std::path::{Path, PathBuf};

use crate::build_steps::platform;

// The folders whose every file goes into the key, and the data files.
const KEYED_FOLDERS: &[&str] = &["src", "rustc", "rust/build_steps", "rust/build_script"];
const GENERATION_FILE: &str = "generation";
const METADATA_FILE: &str = "metadata.bin";

pub struct Entry {
    pub folder: PathBuf,
}

impl Entry {
    pub fn library(&self) -> PathBuf {
        self.folder.join(platform::LIBRARY_FILE)
    }

    pub fn metadata(&self) -> PathBuf {
        self.folder.join(METADATA_FILE)
    }

    // The generation of a complete entry; none for a missing or partial one.
    pub fn generation(&self) -> Option<u32> {
        if !self.library().is_file() || !self.metadata().is_file() {
            return None;
        }
        fs::read_to_string(self.folder.join(GENERATION_FILE)).ok()?.trim().parse().ok()
    }

    // Fills the entry from a finished build: written beside it, then renamed
    // into place, so that a build running at the same time sees the whole
    // entry or none.
    pub fn store(&self, library: &Path, metadata: &Path, generation: u32) -> Result<(), String> {
        let staging = self.folder.with_extension(format!("partial-{}", std::process::id()));
        let _ = fs::remove_dir_all(&staging);
        let fill = || -> std::io::Result<()> {
            fs::create_dir_all(&staging)?;
            fs::copy(library, staging.join(platform::LIBRARY_FILE))?;
            fs::copy(metadata, staging.join(METADATA_FILE))?;
            fs::write(staging.join(GENERATION_FILE), format!("{generation}\n"))
        };
        fill().map_err(|e| format!("tavrin: filling the library cache {} failed: {e}", staging.display()))?;
        if self.generation().is_some() {
            // Another build stored the same bytes first.
            let _ = fs::remove_dir_all(&staging);
            return Ok(());
        }
        let _ = fs::remove_dir_all(&self.folder);
        fs::rename(&staging, &self.folder).or_else(|e| {
            let _ = fs::remove_dir_all(&staging);
            if self.generation().is_some() {
                Ok(())
            } else {
                Err(format!("tavrin: storing the library in {} failed: {e}", self.folder.display()))
            }
        })
    }
}

// The cache entry for these inputs, in `<cache folder>/<key>`.
pub fn entry(cache_folder: &Path, source_dir: &Path, inputs: &[&[u8]]) -> Result<Entry, String> {
    let mut key = Fnv1a::new();
    for input in inputs {
        key.item(input);
    }
    for folder in KEYED_FOLDERS {
        let mut files = Vec::new();
        collect_files(&source_dir.join(folder), &mut files)
            .map_err(|e| format!("tavrin: reading {folder} for the library cache failed: {e}"))?;
        files.sort();
        for file in files {
            let bytes = fs::read(&file).map_err(|e| format!("tavrin: reading {} failed: {e}", file.display()))?;
            let relative = file.strip_prefix(source_dir).unwrap_or(&file);
            key.item(relative.to_string_lossy().as_bytes());
            key.item(&bytes);
        }
    }
    Ok(Entry { folder: cache_folder.join(format!("{:016x}", key.0)) })
}

fn collect_files(folder: &Path, out: &mut Vec<PathBuf>) -> std::io::Result<()> {
    for entry in fs::read_dir(folder)? {
        let path = entry?.path();
        if path.is_dir() {
            collect_files(&path, out)?;
        } else {
            out.push(path);
        }
    }
    Ok(())
}

// FNV-1a, 64 bits, over length-prefixed items: a stable name, not a secret.
pub struct Fnv1a(pub u64);

impl Fnv1a {
    pub fn new() -> Self {
        Fnv1a(0xcbf2_9ce4_8422_2325)
    }

    pub fn write(&mut self, bytes: &[u8]) {
        for &byte in bytes {
            self.0 = (self.0 ^ u64::from(byte)).wrapping_mul(0x0100_0000_01b3);
        }
    }

    pub fn item(&mut self, bytes: &[u8]) {
        self.write(&(bytes.len() as u64).to_le_bytes());
        self.write(bytes);
    }
}
