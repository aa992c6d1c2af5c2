// What a tool said when it failed, for the messages: the command as it was run, the first lines of its
// output that name the cause, and a failed write of the build's own put in words.
//
// A tool's output is read from memory, never back from its log file: on a full disk the log is
// empty, and the cause would go with it.
use std::io;
use std::path::Path;

use super::text::{concat, has, has_any, replaced};

// At most this many lines of a tool's output go into a message; the log has the rest.
const SHOWN_LINES: usize = 12;

// What the linker's driver prints last: that the link failed, not why.
const SUMMARIES: &[&str] = &["collect2: error:", "error: linker command failed", "error: ld returned"];

// The lines that say what went wrong, in the order they count: a compiler's or linker's own error
// (gcc's `error:` and `fatal error:`, the assembler's `Fatal error:`, lld's `error:`); then what ld
// says without the word (`undefined reference to`, `relocation ... recompile with -fPIC`); then a
// sanitizer runtime's complaint.
const LINKER_KIND: usize = 1;
const KINDS: &[&[&str]] = &[
    &["error:", "Fatal error:"],
    &[
        "undefined reference to",
        "undefined symbol",
        "recompile with -fPIC",
        "can not be used when making a shared object",
        "cannot find -l",
        "multiple definition of",
        "No space left on device",
    ],
    &["Sanitizer", "==ERROR", "cannot allocate memory in static TLS block"],
];

// The command as it was run, word after word. A word that holds a space or a quote is quoted, so
// the message shows where the command was split.
pub fn command_text(words: &[String]) -> String {
    let mut text = String::new();
    for word in words {
        if !text.is_empty() {
            text.push(' ');
        }
        let mut plain = !word.is_empty();
        for b in word.bytes() {
            plain &= !matches!(b, b' ' | b'\t' | b'\n' | b'\'' | b'"');
        }
        if plain {
            text.push_str(word);
        } else {
            text.push('\'');
            text.push_str(&replaced(word, '\'', "'\\''"));
            text.push('\'');
        }
    }
    text
}

fn kind_of(line: &str) -> Option<usize> {
    if has_any(line, SUMMARIES) {
        return None;
    }
    let mut kind = 0;
    while kind < KINDS.len() {
        if has_any(line, KINDS[kind]) {
            return Some(kind);
        }
        kind += 1;
    }
    None
}

// The first line of the best kind present, with the lines that belong to it: the source lines and
// carets a compiler prints indented under it, lld's `>>> referenced by`, and for ld the lines of
// the same kind after it, a few (it reports each undefined symbol on its own line). Without any such line: the driver's summary, else the start
// of the output.
pub fn first_lines(output: &str) -> String {
    let mut lines: Vec<&str> = Vec::new();
    for line in output.lines() {
        if !line.trim().is_empty() {
            lines.push(line);
        }
    }
    if lines.is_empty() {
        return "(it printed nothing)".to_owned();
    }
    let mut kinds: Vec<Option<usize>> = Vec::with_capacity(lines.len());
    let mut best: Option<usize> = None;
    let mut start = None;
    for i in 0..lines.len() {
        let kind = kind_of(lines[i]);
        if let Some(k) = kind {
            let better = match best {
                Some(b) => k < b,
                None => true,
            };
            if better {
                best = Some(k);
                start = Some(i);
            }
        }
        kinds.push(kind);
    }
    let start = match start {
        Some(start) => start,
        None => {
            let mut summary = 0;
            for i in 0..lines.len() {
                if has_any(lines[i], SUMMARIES) {
                    summary = i;
                    break;
                }
            }
            summary
        }
    };
    let mut end = start + 1;
    while end < lines.len() && end - start < SHOWN_LINES {
        let line = lines[end];
        let indented = matches!(line.as_bytes()[0], b' ' | b'|' | b'>');
        let belongs = indented || (best == Some(LINKER_KIND) && kinds[end] == best && end - start < 4);
        if !belongs {
            break;
        }
        end += 1;
    }
    let mut text = String::new();
    for i in start..end {
        if i > start {
            text.push('\n');
        }
        text.push_str(lines[i]);
    }
    text
}

// A full disk in words, when a tool's output reports one: the build wrote into `folder`.
pub fn no_space(output: &str, folder: &Path) -> Option<String> {
    if !has(output, "No space left on device") {
        return None;
    }
    Some(concat(&["no space left on device in ", &folder.display().to_string(), ": free some space there and build again"]))
}

// A failed file operation of the build's own: `<doing> <path> failed: <why>`, a full disk said as
// such, with the folder.
pub fn io_failure(doing: &str, path: &Path, error: &io::Error) -> String {
    let shown = path.display().to_string();
    // ENOSPC on Linux and macOS alike.
    if error.raw_os_error() == Some(28) {
        let folder = if path.is_dir() { path } else { path.parent().unwrap_or(path) };
        return concat(&[doing, " ", &shown, " failed: no space left on device in ", &folder.display().to_string()]);
    }
    concat(&[doing, " ", &shown, " failed: ", &error.to_string()])
}
