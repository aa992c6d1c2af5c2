// Files and folders written under a name of their own beside their place and then renamed into it; and what a
// killed build left so, found and removed by a later build.
//
// A staged name is `.<name>.<pid>`: hidden, so that neither rustc's search
// for `libtavrin_macros-*.so` nor a look into the cache takes it, and
// carrying the id of the process that writes it, so that a build removes
// only what a process that no longer runs left there, never what a build
// still running is writing.
use std::fs;
use std::path::{Path, PathBuf};
use std::time::SystemTime;

use crate::build_steps::platform;
use crate::build_steps::text::{concat, rsplit_once};

// Where this process stages `name` in `folder`; a further word in `name`
// tells apart two things it stages beside one place.
pub fn staged_path(folder: &Path, name: &str) -> PathBuf {
    folder.join(concat(&[".", name, ".", &std::process::id().to_string()]))
}

// Removes a file or a whole folder, whichever `path` is, if it is there.
pub fn remove(path: &Path) {
    let _ = match fs::symlink_metadata(path) {
        Ok(found) if found.is_dir() => fs::remove_dir_all(path),
        Ok(_) => fs::remove_file(path),
        Err(_) => Ok(()),
    };
}

// Removes from `folder` what was staged under a name that starts with
// `.<prefix>` by a process that no longer runs, and last written before this
// build started. The time guards what a check of process ids cannot see: a
// build in another process namespace that shares the target folder.
pub fn remove_leftovers(folder: &Path, prefix: &str, started: SystemTime) {
    let Ok(entries) = fs::read_dir(folder) else { return };
    for entry in entries {
        let Ok(entry) = entry else { continue };
        let name = entry.file_name();
        let Some(name) = name.to_str() else { continue };
        if !is_dead_staging(name, prefix) {
            continue;
        }
        let Ok(found) = entry.metadata() else { continue };
        if let Ok(written) = found.modified() {
            if written < started {
                remove(&entry.path());
            }
        }
    }
}

fn is_dead_staging(name: &str, prefix: &str) -> bool {
    let Some(staged) = name.strip_prefix('.') else { return false };
    if !staged.starts_with(prefix) {
        return false;
    }
    let Some((_, writer)) = rsplit_once(staged, b'.') else { return false };
    match writer.parse::<u32>() {
        Ok(pid) => pid != std::process::id() && !platform::process_is_running(pid),
        Err(_) => false,
    }
}
