// The libraries already built, kept inside the target folder, keyed by exactly what changes their bytes and
// checked against what was stored before they are used.
//
// Another profile, other RUSTFLAGS or a compiler variable set back makes
// cargo run the build script again in another folder; the library it would
// build is the same bytes, so it is taken from here. The key covers the
// rustc (`-vV`), the C++ compiler (its command and `--version`), its flags
// and environment, and every file that the build reads, so an entry never
// stands for another build.
//
// An entry is a folder: the library, its metadata, its generation, and a
// record of each one's length and hash, written when it was stored. A file
// cut short, zeroed or replaced (by another library, even one of the same
// crate hash) is found before anything is copied, and the library is built
// again; the bytes that were checked are the ones copied on, so no file that
// changes after the check reaches rustc.
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::time::SystemTime;

use crate::build_steps::description::Description;
use crate::build_steps::{layout, platform};
use crate::content_hash::{self, ContentHash};
use crate::staging;

const METADATA_FILE: &str = layout::RAW_METADATA;
const GENERATION_FILE: &str = "generation";
const RECORD_FILE: &str = "contents";
// What the sources include, found under src/ by these extensions: an
// editor's backup (`cursor.cpp~`, `cursor.h.orig`) has none of them.
const HEADER_EXTENSIONS: &[&str] = &["h", "hh", "hpp", "hxx", "inc", "def", "ipp"];
// The build's own sources: how it builds and how it stores.
const BUILD_FOLDERS: &[&str] = &["rust/build_steps", "rust/build_script"];

pub struct Entry {
    pub folder: PathBuf,
}

// An entry's contents, checked against its record or fresh from a build.
pub struct Held {
    pub library: Vec<u8>,
    pub metadata: Vec<u8>,
    pub generation: u32,
}

pub enum Lookup {
    Hit(Held),
    Missing,
    // The warning that names the entry and what is wrong with it.
    Damaged(String),
}

impl Held {
    pub fn read(library: &Path, metadata: &Path, generation: u32) -> Result<Held, String> {
        let read = |path: &Path| fs::read(path).map_err(|e| format!("tavrin: reading {} failed: {e}", path.display()));
        Ok(Held { library: read(library)?, metadata: read(metadata)?, generation })
    }
}

impl Entry {
    // An entry without a record is one that a build is storing now (or was
    // storing when it was killed): missing, not damaged.
    pub fn load(&self) -> Lookup {
        let record = match read_regular(&self.folder.join(RECORD_FILE)) {
            Ok(record) => record,
            Err(e) if e.kind() == io::ErrorKind::NotFound => return Lookup::Missing,
            Err(e) => return self.damaged(&format!("its record `{RECORD_FILE}` is unreadable: {e}")),
        };
        match self.check(&String::from_utf8_lossy(&record)) {
            Ok(held) => Lookup::Hit(held),
            Err(problem) => self.damaged(&problem),
        }
    }

    fn damaged(&self, problem: &str) -> Lookup {
        Lookup::Damaged(format!(
            "tavrin: the library cache entry {} is damaged ({}); building the library again",
            self.folder.display(),
            problem.replace('\n', " ")
        ))
    }

    // Reads each file that the record names and holds it to its stored
    // length and hash; a length is looked at before the file is read.
    fn check(&self, record: &str) -> Result<Held, String> {
        let mut contents = Vec::new();
        for name in [platform::LIBRARY_FILE, METADATA_FILE, GENERATION_FILE] {
            let (length, hash) = recorded(record, name).ok_or_else(|| format!("its record has no line for {name}"))?;
            let path = self.folder.join(name);
            let found = fs::metadata(&path).map_err(|e| format!("{name} is unreadable: {e}"))?;
            if !found.is_file() {
                return Err(format!("{name} is not a file"));
            }
            if found.len() != length {
                return Err(format!("{name} holds {} bytes, not the {length} that were stored", found.len()));
            }
            let bytes = fs::read(&path).map_err(|e| format!("{name} is unreadable: {e}"))?;
            if bytes.len() as u64 != length || content_hash::of(&bytes) != hash {
                return Err(format!("{name} holds other bytes than were stored"));
            }
            contents.push(bytes);
        }
        let generation = String::from_utf8_lossy(&contents[2]).trim().parse().map_err(|_| "its generation is not a number")?;
        let metadata = contents.swap_remove(1);
        let library = contents.swap_remove(0);
        Ok(Held { library, metadata, generation })
    }

    // Keeps what a build made. A whole entry that is there (another
    // build's) is left as it is. Else each file is written beside the cache's
    // entries and renamed into the entry, the record last: a file renamed
    // over another replaces it at once, and with the same bytes, as one key
    // stands for one library. So no whole entry is ever removed, not even
    // for a moment, by builds that store or mend it at the same time, and a
    // look into the entry finds it whole, or without its record (missing).
    pub fn store(&self, held: &Held) -> Result<(), String> {
        if matches!(self.load(), Lookup::Hit(_)) {
            return Ok(());
        }
        self.write(held).map_err(|e| format!("tavrin: storing the library in {} failed: {e}", self.folder.display()))
    }

    fn write(&self, held: &Held) -> io::Result<()> {
        if fs::symlink_metadata(&self.folder).is_ok_and(|found| !found.is_dir()) {
            // A file cannot be a whole entry.
            let _ = fs::remove_file(&self.folder);
        }
        fs::create_dir_all(&self.folder)?;
        let generation = format!("{}\n", held.generation);
        let files = [
            (platform::LIBRARY_FILE, &held.library[..]),
            (METADATA_FILE, &held.metadata[..]),
            (GENERATION_FILE, generation.as_bytes()),
        ];
        let mut record = String::new();
        for (name, bytes) in files {
            self.place(name, bytes)?;
            record.push_str(&format!("{name} {} {:016x}\n", bytes.len(), content_hash::of(bytes)));
        }
        self.place(RECORD_FILE, record.as_bytes())
    }

    // Stages one file as `.<key>-<name>.<pid>` in the cache folder, which a
    // later build removes should this one be killed, and renames it into
    // the entry. What fails to be written is removed at once: a full disk
    // leaves no part of a library behind.
    fn place(&self, name: &str, bytes: &[u8]) -> io::Result<()> {
        let key = self.folder.file_name().unwrap_or_default().to_string_lossy();
        let staged = staging::staged_path(self.folder.parent().unwrap_or(Path::new(".")), &format!("{key}-{name}"));
        let destination = self.folder.join(name);
        let placed = fs::write(&staged, bytes).and_then(|()| {
            if destination.is_dir() {
                // A folder in a file's place is no part of a whole entry.
                let _ = fs::remove_dir_all(&destination);
            }
            fs::rename(&staged, &destination)
        });
        if placed.is_err() {
            staging::remove(&staged);
        }
        placed
    }
}

// The stored length and hash of `name`, from its line `<name> <length> <hash>`.
fn recorded(record: &str, name: &str) -> Option<(u64, u64)> {
    let line = record.lines().find_map(|line| line.strip_prefix(name)?.strip_prefix(' '))?;
    let (length, hash) = line.split_once(' ')?;
    Some((length.parse().ok()?, u64::from_str_radix(hash, 16).ok()?))
}

// The cache entry for these inputs, in `<cache folder>/<key>`. What killed
// builds left in the cache folder goes first.
pub fn entry(
    cache_folder: &Path,
    source_dir: &Path,
    description: &Description,
    inputs: &[&[u8]],
    started: SystemTime,
) -> Result<Entry, String> {
    staging::remove_leftovers(cache_folder, "", started);
    let mut key = ContentHash::new();
    for input in inputs {
        key.item(input);
    }
    for file in keyed_files(source_dir, description)? {
        let bytes = read_regular(&source_dir.join(&file))
            .map_err(|e| format!("tavrin: reading {file} for the library cache failed: {e}"))?;
        key.item(file.as_bytes());
        key.item(&bytes);
    }
    Ok(Entry { folder: cache_folder.join(format!("{:016x}", key.value())) })
}

// The files the build reads, relative to the source folder and sorted: the
// description and the sources it names, every header under src/, the
// crates and the release table in rustc/, and the build's own sources.
pub fn keyed_files(source_dir: &Path, description: &Description) -> Result<Vec<String>, String> {
    let mut files = vec![
        layout::LIBRARY_LIST.to_owned(),
        layout::RELEASES_LIST.to_owned(),
        layout::DECLARATION_CRATE.to_owned(),
        layout::SMOKE_CRATE.to_owned(),
    ];
    for source in description.batches.iter().flatten().chain([&description.generation_source]) {
        files.push(format!("src/{source}"));
    }
    collect(source_dir, "src", HEADER_EXTENSIONS, &mut files)?;
    for folder in BUILD_FOLDERS {
        collect(source_dir, folder, &["rs"], &mut files)?;
    }
    files.sort();
    files.dedup();
    Ok(files)
}

// The regular files (or links to one) under `folder` with one of these
// extensions. Hidden names are left out, which editors give their lock and
// swap files; so is a link that leads nowhere, and anything but a file.
fn collect(source_dir: &Path, folder: &str, extensions: &[&str], out: &mut Vec<String>) -> Result<(), String> {
    let failed = |e: io::Error| format!("tavrin: reading {folder} for the library cache failed: {e}");
    for found in fs::read_dir(source_dir.join(folder)).map_err(failed)? {
        let found = found.map_err(failed)?;
        let name = found.file_name();
        let Some(name) = name.to_str() else { continue };
        if name.starts_with(['.', '#']) {
            continue;
        }
        let relative = format!("{folder}/{name}");
        if found.file_type().map_err(failed)?.is_dir() {
            collect(source_dir, &relative, extensions, out)?;
            continue;
        }
        let extension = Path::new(name).extension().and_then(|e| e.to_str()).unwrap_or("");
        if extensions.contains(&extension) && fs::metadata(found.path()).is_ok_and(|m| m.is_file()) {
            out.push(relative);
        }
    }
    Ok(())
}

// A file's bytes, refused unless it is a regular file: reading a pipe would
// wait for a writer that never comes.
pub fn read_regular(path: &Path) -> io::Result<Vec<u8>> {
    if !fs::metadata(path)?.is_file() {
        return Err(io::Error::new(io::ErrorKind::InvalidInput, "not a regular file"));
    }
    fs::read(path)
}
