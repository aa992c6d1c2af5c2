// Tests of the build script's library cache, compiled alone with `rustc --test` by the cargo fixtures: entries
// checked before use, stores that meet, what killed builds leave, a full disk.
//
// Several builds are several processes (a staged name carries the process
// id), so the test of stores at once runs this program again, as many
// builds, through the ignored helper `store_as_one_of_several_builds`.
#![allow(dead_code)]

#[path = "../../rust/build_steps/mod.rs"]
mod build_steps;
#[path = "../../rust/build_script/cache.rs"]
mod cache;
#[path = "../../rust/build_script/content_hash.rs"]
mod content_hash;
#[path = "../../rust/build_script/staging.rs"]
mod staging;

use std::fs;
use std::os::unix::fs::MetadataExt;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::thread;
use std::time::{Duration, SystemTime};

use cache::{Entry, Held, Lookup};

const FOLDER_VARIABLE: &str = "TAVRIN_CACHE_TEST_FOLDER";
// No process has this id: Linux's ids stop at 2^22.
const DEAD_PID: u32 = 4_194_399;

// A fresh folder for one test, under TAVRIN_TEST_WORK when set.
fn work_folder(name: &str) -> PathBuf {
    let base = std::env::var_os("TAVRIN_TEST_WORK").map(PathBuf::from).unwrap_or_else(std::env::temp_dir);
    let folder = base.join(format!("cache-test-{}-{name}", std::process::id()));
    let _ = fs::remove_dir_all(&folder);
    fs::create_dir_all(&folder).expect("a work folder");
    folder
}

// A library-like payload that differs for every seed.
fn held(seed: u8, length: usize) -> Held {
    let library = (0..length).map(|i| (i as u8).wrapping_mul(31).wrapping_add(seed)).collect();
    Held { library, metadata: vec![seed; 100], generation: 2 }
}

fn names(folder: &Path) -> Vec<String> {
    let mut names: Vec<String> =
        fs::read_dir(folder).expect("a folder").map(|e| e.expect("an entry").file_name().to_string_lossy().into_owned()).collect();
    names.sort();
    names
}

fn expect_hit(entry: &Entry, want: &Held) {
    match entry.load() {
        Lookup::Hit(found) => {
            assert!(found.library == want.library && found.metadata == want.metadata, "other bytes came back");
            assert_eq!(found.generation, want.generation);
        }
        Lookup::Missing => panic!("{} is missing", entry.folder.display()),
        Lookup::Damaged(warning) => panic!("{warning}"),
    }
}

#[test]
fn a_stored_entry_comes_back_whole() {
    let folder = work_folder("whole");
    let entry = Entry { folder: folder.join("0123456789abcdef") };
    assert!(matches!(entry.load(), Lookup::Missing));
    let library = held(1, 5000);
    entry.store(&library).expect("stored");
    expect_hit(&entry, &library);
    assert_eq!(names(&folder), ["0123456789abcdef"], "a staged file was left");
    assert_eq!(names(&entry.folder), ["contents", "generation", "libtavrin_macros.so", "metadata.bin"]);
    // A second store of the same bytes leaves the first one's entry.
    entry.store(&library).expect("stored again");
    expect_hit(&entry, &library);
    assert_eq!(names(&folder), ["0123456789abcdef"]);
    let _ = fs::remove_dir_all(&folder);
}

// A damage's name, what it does to an entry's folder, and a text of its warning.
type Damage<'a> = (&'static str, Box<dyn Fn(&Path) + 'a>, &'static str);

fn overwrite<'a>(name: &'static str, bytes: &'a [u8]) -> Box<dyn Fn(&Path) + 'a> {
    Box::new(move |folder: &Path| fs::write(folder.join(name), bytes).unwrap())
}

#[test]
fn damage_is_found_and_the_next_store_replaces_it() {
    const LIBRARY: &str = "libtavrin_macros.so";
    let stored = held(7, 4096);
    let other = held(8, 4096);
    let zeroed = vec![0u8; 4096];
    let damages: Vec<Damage> = vec![
        ("library emptied", overwrite(LIBRARY, b""), "holds 0 bytes, not the 4096"),
        ("library halved", overwrite(LIBRARY, &stored.library[..2048]), "holds 2048 bytes"),
        ("library zeroed", overwrite(LIBRARY, &zeroed), "libtavrin_macros.so holds other bytes"),
        ("library of the same length", overwrite(LIBRARY, &other.library), "holds other bytes"),
        ("metadata cut", overwrite("metadata.bin", &stored.metadata[..60]), "metadata.bin holds 60 bytes"),
        ("generation changed", overwrite("generation", b"3\n"), "generation holds other bytes"),
        ("record garbled", overwrite("contents", b"libtavrin_macros.so many\n"), "no line for libtavrin_macros.so"),
        ("library removed", Box::new(|f: &Path| fs::remove_file(f.join(LIBRARY)).unwrap()), "libtavrin_macros.so is unreadable"),
        (
            "library a folder",
            Box::new(|f: &Path| {
                fs::remove_file(f.join(LIBRARY)).unwrap();
                fs::create_dir(f.join(LIBRARY)).unwrap()
            }),
            "libtavrin_macros.so is not a file",
        ),
        (
            "entry a file",
            Box::new(|f: &Path| {
                fs::remove_dir_all(f).unwrap();
                fs::write(f, b"").unwrap()
            }),
            "is unreadable",
        ),
    ];
    let folder = work_folder("damaged");
    for (index, (title, damage, text)) in damages.iter().enumerate() {
        let entry = Entry { folder: folder.join(format!("{index:016x}")) };
        entry.store(&stored).expect("stored");
        damage(&entry.folder);
        match entry.load() {
            Lookup::Damaged(warning) => {
                assert!(warning.contains(text), "{title}: the warning lacks {text:?}: {warning}");
                let named = format!("the library cache entry {} is damaged", entry.folder.display());
                assert!(warning.starts_with("tavrin: ") && warning.contains(&named), "{title}: {warning}");
                assert!(!warning.contains('\n'), "{title}: a warning of more than one line");
            }
            Lookup::Hit(_) => panic!("{title}: the damaged entry was taken"),
            Lookup::Missing => panic!("{title}: the damaged entry was taken for a missing one"),
        }
        entry.store(&stored).unwrap_or_else(|e| panic!("{title}: {e}"));
        expect_hit(&entry, &stored);
    }
    // Without its record, an entry is one that a build is storing, or was
    // storing when it was killed: taken for missing, stored again.
    let entry = Entry { folder: folder.join("record-removed") };
    entry.store(&stored).unwrap();
    fs::remove_file(entry.folder.join("contents")).unwrap();
    assert!(matches!(entry.load(), Lookup::Missing));
    entry.store(&stored).unwrap();
    expect_hit(&entry, &stored);
    let staged: Vec<String> = names(&folder).into_iter().filter(|n| n.starts_with('.')).collect();
    assert!(staged.is_empty(), "staged folders left: {staged:?}");
    let _ = fs::remove_dir_all(&folder);
}

#[test]
fn stores_at_once_never_remove_a_whole_entry() {
    stores_at_once("at-once", false);
}

#[test]
fn stores_at_once_over_damaged_entries_leave_whole_ones() {
    stores_at_once("at-once-damaged", true);
}

// Six builds store the same entries at the same moments, into an empty
// cache or over damaged entries that each of them replaces.
fn stores_at_once(name: &str, damaged_first: bool) {
    let folder = work_folder(name);
    let (cache, seen) = (folder.join("cache"), folder.join("seen"));
    fs::create_dir_all(&cache).unwrap();
    fs::create_dir_all(&seen).unwrap();
    if damaged_first {
        for index in 0..ENTRIES_AT_ONCE {
            let entry = Entry { folder: cache.join(format!("{index:016x}")) };
            entry.store(&held(3, 64 * 1024)).unwrap();
            fs::write(entry.folder.join("libtavrin_macros.so"), vec![0u8; 64 * 1024]).unwrap();
        }
    }
    let builds: Vec<_> = (0..6)
        .map(|_| {
            Command::new(std::env::current_exe().expect("this program"))
                .args(["store_as_one_of_several_builds", "--exact", "--ignored", "--quiet"])
                .env(FOLDER_VARIABLE, &folder)
                .stdout(Stdio::piped())
                .spawn()
                .expect("another build")
        })
        .collect();
    // The builds store each entry at the same moment: the first one 300 ms
    // from now, when every build is waiting, the next ones a slot apart.
    let first = SystemTime::now() + Duration::from_millis(300);
    let first = first.duration_since(SystemTime::UNIX_EPOCH).unwrap().as_micros();
    fs::write(folder.join("start.new"), first.to_string()).expect("the start");
    fs::rename(folder.join("start.new"), folder.join("start")).expect("the start");
    for build in builds {
        let end = build.wait_with_output().expect("a build's end");
        assert!(end.status.success(), "a build failed:\n{}", String::from_utf8_lossy(&end.stdout));
    }
    // The folder that each build found after its store is the one there
    // now: no whole entry was removed, not even for another of the same
    // bytes.
    let mut replaced = Vec::new();
    for build in names(&seen) {
        for line in fs::read_to_string(seen.join(&build)).unwrap().lines() {
            let (name, inode) = line.split_once(' ').unwrap();
            if inode.parse::<u64>().unwrap() != fs::metadata(cache.join(name)).unwrap().ino() {
                replaced.push(format!("{name}, after build {build} stored it"));
            }
        }
    }
    assert!(replaced.is_empty(), "whole entries removed and stored again: {replaced:?}");
    let entries = names(&cache);
    assert!(entries.iter().all(|n| !n.starts_with('.')), "staged folders left: {entries:?}");
    assert_eq!(entries.len(), ENTRIES_AT_ONCE);
    let _ = fs::remove_dir_all(&folder);
}

const ENTRIES_AT_ONCE: usize = 150;
// Longer than a store takes, so that each slot's stores start together.
const SLOT: Duration = Duration::from_millis(8);

// One of the builds of `stores_at_once`: stores
// each entry in turn, as the others do, finds it whole afterwards, and
// writes down which folder it found.
#[test]
#[ignore = "one of several builds that the tests of stores at once run"]
fn store_as_one_of_several_builds() {
    let folder = PathBuf::from(std::env::var_os(FOLDER_VARIABLE).expect("run by the tests of stores at once"));
    let first = loop {
        match fs::read_to_string(folder.join("start")) {
            Ok(first) => break SystemTime::UNIX_EPOCH + Duration::from_micros(first.parse().unwrap()),
            Err(_) => thread::sleep(Duration::from_millis(1)),
        }
    };
    let library = held(3, 64 * 1024);
    let mut seen = String::new();
    for index in 0..ENTRIES_AT_ONCE {
        let slot = first + SLOT * index as u32;
        if let Ok(wait) = slot.duration_since(SystemTime::now()) {
            thread::sleep(wait);
        }
        let entry = Entry { folder: folder.join("cache").join(format!("{index:016x}")) };
        entry.store(&library).expect("stored");
        expect_hit(&entry, &library);
        seen.push_str(&format!("{index:016x} {}\n", fs::metadata(&entry.folder).unwrap().ino()));
    }
    fs::write(folder.join("seen").join(std::process::id().to_string()), seen).unwrap();
}

#[test]
fn leftovers_of_dead_builds_go_and_the_rest_stays() {
    let folder = work_folder("leftovers");
    let own = std::process::id();
    // Each name, and whether a build that starts after it was written
    // removes it.
    let before = [
        (format!(".0123456789abcdef.{DEAD_PID}"), true),
        (format!(".0123456789abcdef-damaged.{DEAD_PID}"), true),
        (format!(".libtavrin_macros-00aa.so.{DEAD_PID}"), true),
        (format!(".0123456789abcdef.{own}"), false),
        // Process 1 runs as long as the machine does.
        (".0123456789abcdef.1".to_owned(), false),
        ("0123456789abcdef".to_owned(), false),
        (format!("0123456789abcdef.{DEAD_PID}"), false),
        (".0123456789abcdef".to_owned(), false),
        (".0123456789abcdef.x1".to_owned(), false),
    ];
    for (name, _) in &before {
        if name.contains("libtavrin") {
            fs::write(folder.join(name), b"a staged copy").unwrap();
        } else {
            fs::create_dir(folder.join(name)).unwrap();
            fs::write(folder.join(name).join("libtavrin_macros.so"), b"part").unwrap();
        }
    }
    thread::sleep(Duration::from_millis(20));
    let started = SystemTime::now();
    thread::sleep(Duration::from_millis(20));
    // A dead build's name written after the start: not yet a leftover.
    let late = format!(".fedcba9876543210.{DEAD_PID}");
    fs::create_dir(folder.join(&late)).unwrap();

    // Only names of the prefix are looked at.
    staging::remove_leftovers(&folder, "libtavrin_macros", started);
    let mut want: Vec<String> = before.iter().filter(|(n, _)| !n.starts_with(".libtavrin")).map(|(n, _)| n.clone()).collect();
    want.push(late.clone());
    want.sort();
    assert_eq!(names(&folder), want);

    staging::remove_leftovers(&folder, "", started);
    let mut want: Vec<String> = before.iter().filter(|(_, gone)| !gone).map(|(n, _)| n.clone()).collect();
    want.push(late);
    want.sort();
    assert_eq!(names(&folder), want);
    let _ = fs::remove_dir_all(&folder);
}

// Whether this process may write no file past a size: the stand-in for a
// full disk, which makes a write fail part of the way as ENOSPC does.
fn file_size_limited() -> bool {
    let limits = fs::read_to_string("/proc/self/limits").unwrap_or_default();
    limits.lines().any(|line| line.starts_with("Max file size") && !line.contains("unlimited"))
}

#[test]
#[ignore = "the cargo fixtures run it under a file size limit, which stands in for a full disk"]
fn a_full_disk_leaves_no_partial_entry() {
    assert!(file_size_limited(), "run under a file size limit below 1 MiB, with SIGXFSZ ignored");
    let folder = work_folder("full-disk");
    let entry = Entry { folder: folder.join("0123456789abcdef") };
    let error = entry.store(&held(5, 1 << 20)).expect_err("a store that could not be written");
    let named = format!("tavrin: storing the library in {} failed: ", entry.folder.display());
    assert!(error.starts_with(&named) && error.contains("too large"), "{error}");
    assert_eq!(names(&folder), ["0123456789abcdef"], "staged files left after the failed store");
    assert!(names(&entry.folder).is_empty(), "files left in the entry: {:?}", names(&entry.folder));
    assert!(matches!(entry.load(), Lookup::Missing));
    let _ = fs::remove_dir_all(&folder);
}
