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
use crate::build_steps::text::{concat, push_all, replaced, split_once};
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
        Ok(Held { library: read_file(library)?, metadata: read_file(metadata)?, generation })
    }
}

fn read_file(path: &Path) -> Result<Vec<u8>, String> {
    match fs::read(path) {
        Ok(bytes) => Ok(bytes),
        Err(e) => Err(concat(&["tavrin: reading ", &path.display().to_string(), " failed: ", &e.to_string()])),
    }
}

impl Entry {
    // An entry without a record is one that a build is storing now (or was
    // storing when it was killed): missing, not damaged.
    pub fn load(&self) -> Lookup {
        let record = match read_regular(&self.folder.join(RECORD_FILE)) {
            Ok(record) => record,
            Err(e) if e.kind() == io::ErrorKind::NotFound => return Lookup::Missing,
            Err(e) => return self.damaged(&concat(&["its record `", RECORD_FILE, "` is unreadable: ", &e.to_string()])),
        };
        match self.check(&String::from_utf8_lossy(&record)) {
            Ok(held) => Lookup::Hit(held),
            Err(problem) => self.damaged(&problem),
        }
    }

    fn damaged(&self, problem: &str) -> Lookup {
        Lookup::Damaged(concat(&[
            "tavrin: the library cache entry ",
            &self.folder.display().to_string(),
            " is damaged (",
            &replaced(problem, '\n', " "),
            "); building the library again",
        ]))
    }

    // Reads each file that the record names and holds it to its stored
    // length and hash; a length is looked at before the file is read.
    fn check(&self, record: &str) -> Result<Held, String> {
        let library = self.checked(record, platform::LIBRARY_FILE)?;
        let metadata = self.checked(record, METADATA_FILE)?;
        let generation = self.checked(record, GENERATION_FILE)?;
        let generation = match String::from_utf8_lossy(&generation).trim().parse() {
            Ok(generation) => generation,
            Err(_) => return Err("its generation is not a number".to_owned()),
        };
        Ok(Held { library, metadata, generation })
    }

    fn checked(&self, record: &str, name: &str) -> Result<Vec<u8>, String> {
        let Some((length, hash)) = recorded(record, name) else {
            return Err(concat(&["its record has no line for ", name]));
        };
        let path = self.folder.join(name);
        let found = match fs::metadata(&path) {
            Ok(found) => found,
            Err(e) => return Err(concat(&[name, " is unreadable: ", &e.to_string()])),
        };
        if !found.is_file() {
            return Err(concat(&[name, " is not a file"]));
        }
        if found.len() != length {
            let (found, stored) = (found.len().to_string(), length.to_string());
            return Err(concat(&[name, " holds ", &found, " bytes, not the ", &stored, " that were stored"]));
        }
        let bytes = match fs::read(&path) {
            Ok(bytes) => bytes,
            Err(e) => return Err(concat(&[name, " is unreadable: ", &e.to_string()])),
        };
        if bytes.len() as u64 != length || content_hash::of(&bytes) != hash {
            return Err(concat(&[name, " holds other bytes than were stored"]));
        }
        Ok(bytes)
    }

    // Keeps what a build made. A whole entry that is there (another
    // build's) is left as it is. Else each file is written beside the cache's
    // entries and renamed into the entry, the record last: a file renamed
    // over another replaces it at once, and with the same bytes, as one key
    // stands for one library. So no whole entry is ever removed, not even
    // for a moment, by builds that store or mend it at the same time, and a
    // look into the entry finds it whole, or without its record (missing).
    pub fn store(&self, held: &Held) -> Result<(), String> {
        if let Lookup::Hit(_) = self.load() {
            return Ok(());
        }
        match self.write(held) {
            Ok(()) => Ok(()),
            Err(e) => Err(concat(&[
                "tavrin: storing the library in ",
                &self.folder.display().to_string(),
                " failed: ",
                &e.to_string(),
            ])),
        }
    }

    fn write(&self, held: &Held) -> io::Result<()> {
        if let Ok(found) = fs::symlink_metadata(&self.folder) {
            if !found.is_dir() {
                // A file cannot be a whole entry.
                let _ = fs::remove_file(&self.folder);
            }
        }
        fs::create_dir_all(&self.folder)?;
        let mut generation = held.generation.to_string();
        generation.push('\n');
        let mut record = String::new();
        self.place(platform::LIBRARY_FILE, &held.library, &mut record)?;
        self.place(METADATA_FILE, &held.metadata, &mut record)?;
        self.place(GENERATION_FILE, generation.as_bytes(), &mut record)?;
        self.place(RECORD_FILE, record.as_bytes(), &mut String::new())
    }

    // Stages one file as `.<key>-<name>.<pid>` in the cache folder, which a
    // later build removes should this one be killed, and renames it into
    // the entry; then adds its line to the record. What fails to be written is removed at once: a full disk
    // leaves no part of a library behind.
    fn place(&self, name: &str, bytes: &[u8], record: &mut String) -> io::Result<()> {
        let key = match self.folder.file_name() {
            Some(key) => key.to_string_lossy().into_owned(),
            None => String::new(),
        };
        let cache_folder = self.folder.parent().unwrap_or(Path::new("."));
        let staged = staging::staged_path(cache_folder, &concat(&[&key, "-", name]));
        let destination = self.folder.join(name);
        let mut placed = fs::write(&staged, bytes);
        if placed.is_ok() {
            if destination.is_dir() {
                // A folder in a file's place is no part of a whole entry.
                let _ = fs::remove_dir_all(&destination);
            }
            placed = fs::rename(&staged, &destination);
        }
        if placed.is_err() {
            staging::remove(&staged);
        }
        placed?;
        push_all(record, &[name, " ", &bytes.len().to_string(), " ", &hex16(content_hash::of(bytes)), "\n"]);
        Ok(())
    }
}

// A hash as the records and the cache's entries write it: 16 lower-case hexadecimal digits.
pub fn hex16(value: u64) -> String {
    let mut text = String::with_capacity(16);
    let mut shift = 64;
    while shift > 0 {
        shift -= 4;
        text.push(b"0123456789abcdef"[((value >> shift) & 15) as usize] as char);
    }
    text
}

// The stored length and hash of `name`, from its line `<name> <length> <hash>`.
fn recorded(record: &str, name: &str) -> Option<(u64, u64)> {
    for line in record.lines() {
        let Some(rest) = line.strip_prefix(name) else { continue };
        let Some(rest) = rest.strip_prefix(' ') else { continue };
        let (length, hash) = split_once(rest, " ")?;
        return Some((length.parse().ok()?, u64::from_str_radix(hash, 16).ok()?));
    }
    None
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
        let bytes = match read_regular(&source_dir.join(&file)) {
            Ok(bytes) => bytes,
            Err(e) => return Err(concat(&["tavrin: reading ", &file, " for the library cache failed: ", &e.to_string()])),
        };
        key.item(file.as_bytes());
        key.item(&bytes);
    }
    Ok(Entry { folder: cache_folder.join(hex16(key.value())) })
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
    for batch in &description.batches {
        for source in batch {
            files.push(concat(&["src/", source]));
        }
    }
    files.push(concat(&["src/", &description.generation_source]));
    collect(source_dir, "src", HEADER_EXTENSIONS, &mut files)?;
    for folder in BUILD_FOLDERS {
        collect(source_dir, folder, &["rs"], &mut files)?;
    }
    Ok(sorted_unique(files))
}

// The names in byte order, each once. An insertion into a sorted list: a
// few hundred names, and a plain loop to compile.
fn sorted_unique(names: Vec<String>) -> Vec<String> {
    let mut sorted: Vec<String> = Vec::with_capacity(names.len());
    for name in names {
        let mut at = sorted.len();
        while at > 0 && sorted[at - 1].as_str() > name.as_str() {
            at -= 1;
        }
        if at == 0 || sorted[at - 1] != name {
            sorted.insert(at, name);
        }
    }
    sorted
}

// The regular files (or links to one) under `folder` with one of these
// extensions. Hidden names are left out, which editors give their lock and
// swap files; so is a link that leads nowhere, and anything but a file.
fn collect(source_dir: &Path, folder: &str, extensions: &[&str], out: &mut Vec<String>) -> Result<(), String> {
    let entries = match fs::read_dir(source_dir.join(folder)) {
        Ok(entries) => entries,
        Err(e) => return Err(unreadable_folder(folder, &e)),
    };
    for found in entries {
        let found = match found {
            Ok(found) => found,
            Err(e) => return Err(unreadable_folder(folder, &e)),
        };
        let name = found.file_name();
        let Some(name) = name.to_str() else { continue };
        if name.starts_with('.') || name.starts_with('#') {
            continue;
        }
        let relative = concat(&[folder, "/", name]);
        let is_dir = match found.file_type() {
            Ok(kind) => kind.is_dir(),
            Err(e) => return Err(unreadable_folder(folder, &e)),
        };
        if is_dir {
            collect(source_dir, &relative, extensions, out)?;
            continue;
        }
        let extension = match name.rfind('.') {
            Some(dot) if dot > 0 => &name[dot + 1..],
            _ => "",
        };
        let mut wanted = false;
        for known in extensions {
            wanted |= *known == extension;
        }
        if wanted {
            if let Ok(metadata) = fs::metadata(found.path()) {
                if metadata.is_file() {
                    out.push(relative);
                }
            }
        }
    }
    Ok(())
}

fn unreadable_folder(folder: &str, e: &io::Error) -> String {
    concat(&["tavrin: reading ", folder, " for the library cache failed: ", &e.to_string()])
}

// A file's bytes, refused unless it is a regular file: reading a pipe would
// wait for a writer that never comes.
pub fn read_regular(path: &Path) -> io::Result<Vec<u8>> {
    if !fs::metadata(path)?.is_file() {
        return Err(io::Error::new(io::ErrorKind::InvalidInput, "not a regular file"));
    }
    fs::read(path)
}
