// The build-time check of a freshly linked library: rustc expands rustc/smoke_crate.rs with it, and the
// library counts as built only when the expansion and the errors are exactly what the crate's markers say.
//
// rustc runs in a fresh folder for each try, because a crashing rustc writes
// its report into its working folder; the folder stays, with rustc's output,
// only when the check fails. rustc's own output never reaches the terminal.
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::thread;
use std::time::{Duration, Instant};

use super::json::Value;
use super::layout::generation_folder;
use super::text::{concat, find, has, push_all, split_once};
use super::tool_output::io_failure;

// A guard against a hung compiler only.
const TIME_LIMIT: Duration = Duration::from_secs(300);

struct ExpectedError {
    token: String,
    message: String,
    start: usize,
    end: usize,
}

struct Expectations {
    expansions: Vec<String>,
    errors: Vec<ExpectedError>,
}

// The markers: `//~ EXPANDS <text>` for text that the expansion must hold
// (line breaks and the indentation after them taken as one space, since
// the printer breaks long attributes differently between releases), and
// `//~ ERROR at `<token>`: <message>` after the token that the message
// must be reported at, on the same line.
fn read_expectations(text: &str) -> Result<Expectations, String> {
    let mut e = Expectations { expansions: Vec::new(), errors: Vec::new() };
    let mut line_start = 0;
    while line_start < text.len() {
        let line_end = match find(&text[line_start..], "\n") {
            Some(at) => line_start + at + 1,
            None => text.len(),
        };
        let line = &text[line_start..line_end];
        if let Some((code, marker)) = split_once(line, "//~ ") {
            let marker = marker.trim_end();
            if let Some(expansion) = marker.strip_prefix("EXPANDS ") {
                e.expansions.push(expansion.to_owned());
            } else if let Some(rest) = marker.strip_prefix("ERROR at `") {
                let Some((token, message)) = split_once(rest, "`: ") else {
                    return Err(concat(&["bad marker `", marker, "`"]));
                };
                let Some(at) = find(code, token) else {
                    return Err(concat(&["`", token, "` is not on the line of `", marker, "`"]));
                };
                let start = line_start + at;
                e.errors.push(ExpectedError {
                    token: token.to_owned(),
                    message: message.to_owned(),
                    start,
                    end: start + token.len(),
                });
            } else {
                return Err(concat(&["unknown marker `", marker, "`"]));
            }
        }
        line_start = line_end;
    }
    if e.expansions.is_empty() || e.errors.is_empty() {
        return Err("the smoke crate has no expansion or no error to check".to_owned());
    }
    Ok(e)
}

// Why the library fails with this rustc, in one line; Ok when it passes.
pub fn check(rustc: &[String], crate_file: &Path, library: &Path, work: &Path) -> Result<(), String> {
    let shown_crate = crate_file.display().to_string();
    let text = match fs::read_to_string(crate_file) {
        Ok(text) => text,
        Err(e) => return Err(concat(&["reading ", &shown_crate, " failed: ", &e.to_string()])),
    };
    let expected = match read_expectations(&text) {
        Ok(expected) => expected,
        Err(e) => return Err(concat(&[&shown_crate, ": ", &e])),
    };
    let _ = fs::remove_dir_all(work);
    if let Err(e) = fs::create_dir_all(work) {
        return Err(io_failure("creating", work, &e));
    }

    let Some((program, args)) = rustc.split_first() else { return Err("the rustc command is empty".to_owned()) };
    let mut command = Command::new(program);
    command.args(args);
    for arg in &["--edition", "2021", "--crate-type", "lib", "--crate-name", "tavrin_smoke_check"] {
        command.arg(*arg);
    }
    for arg in &["--error-format=json", "-Zunpretty=expanded", "--extern"] {
        command.arg(*arg);
    }
    command
        .arg(concat(&["tavrin_macros=", &library.display().to_string()]))
        .arg(crate_file)
        .current_dir(work)
        // -Zunpretty is unstable; this lets a stable compiler print the expansion.
        .env("RUSTC_BOOTSTRAP", "1");
    // rustc writes its expansion and its diagnostics straight into the work folder, where they stay
    // for a failed check, and they are read back once it has finished.
    let (expanded_file, diagnostics_file) = (work.join("expanded.rs"), work.join("diagnostics.json"));
    let status = run_limited(command, &expanded_file, &diagnostics_file)?;
    match status {
        Status::TimedOut => return Err(concat(&["rustc did not finish within ", &TIME_LIMIT.as_secs().to_string(), " seconds"])),
        Status::Signal(signal) => return Err(concat(&["rustc crashed (signal ", &signal.to_string(), ")"])),
        Status::Exit(101) => return Err("rustc crashed (exit status 101, an internal compiler error)".to_owned()),
        Status::Exit(_) => {}
    }
    let run = Run { stdout: fs::read(&expanded_file).unwrap_or_default(), stderr: fs::read(&diagnostics_file).unwrap_or_default() };
    judge_diagnostics(&expected, &String::from_utf8_lossy(&run.stderr))?;
    let expanded = String::from_utf8_lossy(&run.stdout);
    let flat = flatten_lines(&expanded);
    for text in &expected.expansions {
        if !has(&flat, text) {
            return Err("the expansion of `create` lacks its three doc attributes".to_owned());
        }
    }
    Ok(())
}

// The errors, one JSON object a line; a line that is not one is something
// printed on its own.
fn judge_diagnostics(expected: &Expectations, diagnostics: &str) -> Result<(), String> {
    let mut seen = vec![false; expected.errors.len()];
    let mut unexpected: Option<String> = None;
    for line in diagnostics.lines() {
        if line.is_empty() {
            continue;
        }
        let diagnostic = match Value::parse(line) {
            Some(diagnostic) if diagnostic.get("level").is_some() => diagnostic,
            _ => {
                if unexpected.is_none() {
                    unexpected = Some(concat(&["rustc printed `", line, "`"]));
                }
                continue;
            }
        };
        let level = text_of(diagnostic.get("level"));
        let message = text_of(diagnostic.get("message"));
        if has(message, "custom attribute panicked") {
            return Err("the library panicked inside rustc".to_owned());
        }
        if !level.starts_with("error") || message.starts_with("aborting due to") {
            continue;
        }
        let span = primary_span(&diagnostic);
        let mut matched = false;
        let mut i = 0;
        while i < expected.errors.len() {
            let error = &expected.errors[i];
            if error.message == message && span == Some((error.start, error.end)) {
                seen[i] = true;
                matched = true;
            }
            i += 1;
        }
        if !matched && unexpected.is_none() {
            let at = match span {
                Some((s, e)) => concat(&[&s.to_string(), "..", &e.to_string()]),
                None => String::new(),
            };
            unexpected = Some(concat(&["rustc reported `", message, "` at bytes ", &at]));
        }
    }
    if let Some(reason) = unexpected {
        return Err(reason);
    }
    for i in 0..expected.errors.len() {
        let e = &expected.errors[i];
        if !seen[i] {
            let (start, end) = (e.start.to_string(), e.end.to_string());
            return Err(concat(&["no error `", &e.message, "` at bytes ", &start, "..", &end, " (`", &e.token, "`)"]));
        }
    }
    Ok(())
}

fn text_of(value: Option<&Value>) -> &str {
    match value {
        Some(value) => value.text().unwrap_or(""),
        None => "",
    }
}

fn primary_span(diagnostic: &Value) -> Option<(usize, usize)> {
    for span in diagnostic.get("spans")?.items() {
        if span.get("is_primary").is_some_and(Value::is_true) {
            let start = span.get("byte_start")?.number()?;
            let end = span.get("byte_end")?.number()?;
            return Some((start as usize, end as usize));
        }
    }
    None
}

// Line breaks with the spaces around them become one space. The printer
// keeps the source's comments, so the markers themselves are left out.
fn flatten_lines(text: &str) -> String {
    let mut flat = String::with_capacity(text.len());
    let mut rest = text;
    loop {
        let (line, more) = match split_once(rest, "\n") {
            Some((line, more)) => (line, Some(more)),
            None => (rest, None),
        };
        flat.push_str(without_marker(line));
        match more {
            Some(more) => {
                flat.push(' ');
                rest = more;
            }
            None => return flat,
        }
    }
}

fn without_marker(line: &str) -> &str {
    let code = match split_once(line, "//~") {
        Some((code, _)) => code,
        None => line,
    };
    let bytes = code.as_bytes();
    let (mut start, mut end) = (0, bytes.len());
    while start < end && bytes[start] == b' ' {
        start += 1;
    }
    while end > start && bytes[end - 1] == b' ' {
        end -= 1;
    }
    &code[start..end]
}

// Tries each candidate library in order; the first that passes is the
// library, and the others are removed. Returns the generation kept, or
// every generation tried with why it failed.
pub fn choose(
    rustc: &[String],
    crate_file: &Path,
    candidates: &[(u32, PathBuf)],
    work: &Path,
) -> Result<u32, Vec<(u32, String)>> {
    let mut failures = Vec::new();
    for (generation, library) in candidates {
        let folder = work.join(generation_folder(*generation));
        let verdict = if library.is_file() {
            check(rustc, crate_file, library, &folder)
        } else {
            Err(concat(&["the library for it was not built (", &library.display().to_string(), ")"]))
        };
        match verdict {
            Ok(()) => {
                let _ = fs::remove_dir_all(work);
                return Ok(*generation);
            }
            Err(reason) => {
                let _ = fs::remove_file(library);
                failures.push((*generation, reason));
            }
        }
    }
    Err(failures)
}

enum Status {
    Exit(i32),
    Signal(i32),
    TimedOut,
}

struct Run {
    stdout: Vec<u8>,
    stderr: Vec<u8>,
}

// Runs rustc with its standard output and error in these files, and kills it past the time limit.
fn run_limited(mut command: Command, stdout_file: &Path, stderr_file: &Path) -> Result<Status, String> {
    let (stdout, stderr) = (output_file(stdout_file)?, output_file(stderr_file)?);
    let mut child = match command.stdin(Stdio::null()).stdout(stdout).stderr(stderr).spawn() {
        Ok(child) => child,
        Err(e) => return Err(concat(&["rustc could not be started: ", &e.to_string()])),
    };
    let started = Instant::now();
    loop {
        match child.try_wait() {
            Ok(Some(status)) => return Ok(exit_status(status)),
            Ok(None) if started.elapsed() > TIME_LIMIT => {
                let _ = child.kill();
                let _ = child.wait();
                return Ok(Status::TimedOut);
            }
            Ok(None) => thread::sleep(Duration::from_millis(2)),
            Err(e) => return Err(concat(&["waiting for rustc failed: ", &e.to_string()])),
        }
    }
}

fn output_file(path: &Path) -> Result<File, String> {
    match File::create(path) {
        Ok(file) => Ok(file),
        Err(e) => Err(io_failure("creating", path, &e)),
    }
}

fn exit_status(status: std::process::ExitStatus) -> Status {
    use std::os::unix::process::ExitStatusExt;
    match (status.code(), status.signal()) {
        (Some(code), _) => Status::Exit(code),
        (None, Some(signal)) => Status::Signal(signal),
        (None, None) => Status::Signal(0),
    }
}

// What the build says of the generation it kept.
pub fn kept_text(version: &str, tested: bool, generation: u32) -> String {
    let generation = generation.to_string();
    if tested {
        concat(&["tavrin_macros: checked with ", version, ": wire generation ", &generation])
    } else {
        concat(&["tavrin_macros: checked with ", version, " (untested): keeping wire generation ", &generation, ", the first that passed"])
    }
}

// Why no library was kept, without a prefix: each build puts its own name
// before it. For a known rustc, the one generation's failure; for an
// untested one (`untested` holds the releases that were tested), the
// unknown bridge and every generation tried.
pub fn failed_text(
    rustc: &str,
    version: &str,
    release: &str,
    untested: Option<&str>,
    failures: &[(u32, String)],
    work: &Path,
) -> String {
    let work = work.display().to_string();
    match (untested, failures.last()) {
        (None, Some((generation, reason))) => concat(&[
            "the library for wire generation ",
            &generation.to_string(),
            " failed its check with ",
            rustc,
            " (",
            version,
            "):\n   ",
            reason,
            "\nThis rustc is one the library was tested with, so no other generation is tried. No library was kept;\n\
             rustc's output is in ",
            &work,
            ".",
        ]),
        (Some(tested_releases), _) => {
            let mut tried = String::new();
            let mut details = String::new();
            for (generation, reason) in failures {
                let generation = generation.to_string();
                if !tried.is_empty() {
                    tried.push_str(", ");
                }
                tried.push_str(&generation);
                push_all(&mut details, &["\n   generation ", &generation, ": ", reason]);
            }
            concat(&[
                "rustc ",
                release,
                " speaks a bridge this library does not know (tried generations ",
                &tried,
                ")\n",
                rustc,
                " is ",
                version,
                ", which this library was not tested with (tested: ",
                tested_releases,
                "):",
                &details,
                "\nNo library was kept; rustc's output is in ",
                &work,
                ".",
            ])
        }
        (None, None) => concat(&["no library to check with ", rustc, " (", version, ")"]),
    }
}
