// What a tool said when it failed, for the messages: the command as it was run, the first lines of its
// output that name the cause, and a failed write of the build's own put in words.
//
// A tool's output is read from memory, never back from its log file: on a full disk the log is
// empty, and the cause would go with it.
use std::io;
use std::path::Path;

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
        if word.is_empty() || word.contains([' ', '\t', '\n', '\'', '"']) {
            text.push('\'');
            text.push_str(&word.replace('\'', "'\\''"));
            text.push('\'');
        } else {
            text.push_str(word);
        }
    }
    text
}

fn kind_of(line: &str) -> Option<usize> {
    if SUMMARIES.iter().any(|s| line.contains(s)) {
        return None;
    }
    KINDS.iter().position(|patterns| patterns.iter().any(|p| line.contains(p)))
}

// The first line of the best kind present, with the lines that belong to it: the source lines and
// carets a compiler prints indented under it, lld's `>>> referenced by`, and for ld the lines of
// the same kind after it, a few (it reports each undefined symbol on its own line). Without any such line: the driver's summary, else the start
// of the output.
pub fn first_lines(output: &str) -> String {
    let lines: Vec<&str> = output.lines().filter(|l| !l.trim().is_empty()).collect();
    if lines.is_empty() {
        return "(it printed nothing)".to_owned();
    }
    let kinds: Vec<Option<usize>> = lines.iter().map(|l| kind_of(l)).collect();
    let best = kinds.iter().flatten().min().copied();
    let start = match best {
        Some(kind) => kinds.iter().position(|k| *k == Some(kind)).unwrap_or(0),
        None => lines.iter().position(|l| SUMMARIES.iter().any(|s| l.contains(s))).unwrap_or(0),
    };
    let mut end = start + 1;
    while end < lines.len() && end - start < SHOWN_LINES {
        let line = lines[end];
        let belongs = line.starts_with([' ', '|', '>']) || (best == Some(LINKER_KIND) && kinds[end] == best && end - start < 4);
        if !belongs {
            break;
        }
        end += 1;
    }
    lines[start..end].join("\n")
}

// A full disk in words, when a tool's output reports one: the build wrote into `folder`.
pub fn no_space(output: &str, folder: &Path) -> Option<String> {
    output
        .contains("No space left on device")
        .then(|| format!("no space left on device in {}: free some space there and build again", folder.display()))
}

// A failed file operation of the build's own: `<doing> <path> failed: <why>`, a full disk said as
// such, with the folder.
pub fn io_failure(doing: &str, path: &Path, error: &io::Error) -> String {
    // ENOSPC on Linux and macOS alike.
    if error.raw_os_error() == Some(28) {
        let folder = if path.is_dir() { path } else { path.parent().unwrap_or(path) };
        return format!("{doing} {} failed: no space left on device in {}", path.display(), folder.display());
    }
    format!("{doing} {} failed: {error}", path.display())
}
