// The build-time check of a freshly linked library: rustc expands rustc/smoke_crate.rs with it, and the
// library counts as built only when the expansion and the errors are exactly what the crate's markers say.
//
// rustc runs in a fresh folder for each try, because a crashing rustc writes
// its report into its working folder; the folder stays, with rustc's output,
// only when the check fails. rustc's own output never reaches the terminal.
use std::fs;
use std::io::Read;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::thread;
use std::time::{Duration, Instant};

use super::json::Value;
use super::layout::generation_folder;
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
    for line in text.split_inclusive('\n') {
        if let Some((code, marker)) = line.split_once("//~ ") {
            let marker = marker.trim_end();
            if let Some(expansion) = marker.strip_prefix("EXPANDS ") {
                e.expansions.push(expansion.to_owned());
            } else if let Some(rest) = marker.strip_prefix("ERROR at `") {
                let (token, message) = rest.split_once("`: ").ok_or(format!("bad marker `{marker}`"))?;
                let at = code.find(token).ok_or(format!("`{token}` is not on the line of `{marker}`"))?;
                let start = line_start + at;
                e.errors.push(ExpectedError {
                    token: token.to_owned(),
                    message: message.to_owned(),
                    start,
                    end: start + token.len(),
                });
            } else {
                return Err(format!("unknown marker `{marker}`"));
            }
        }
        line_start += line.len();
    }
    if e.expansions.is_empty() || e.errors.is_empty() {
        return Err("the smoke crate has no expansion or no error to check".to_owned());
    }
    Ok(e)
}

// Why the library fails with this rustc, in one line; Ok when it passes.
pub fn check(rustc: &[String], crate_file: &Path, library: &Path, work: &Path) -> Result<(), String> {
    let text = fs::read_to_string(crate_file).map_err(|e| format!("reading {} failed: {e}", crate_file.display()))?;
    let expected = read_expectations(&text).map_err(|e| format!("{}: {e}", crate_file.display()))?;
    let _ = fs::remove_dir_all(work);
    fs::create_dir_all(work).map_err(|e| io_failure("creating", work, &e))?;

    let (program, args) = rustc.split_first().ok_or("the rustc command is empty")?;
    let mut command = Command::new(program);
    command
        .args(args)
        .args(["--edition", "2021", "--crate-type", "lib", "--crate-name", "tavrin_smoke_check"])
        .args(["--error-format=json", "-Zunpretty=expanded", "--extern"])
        .arg(format!("tavrin_macros={}", library.display()))
        .arg(crate_file)
        .current_dir(work)
        // -Zunpretty is unstable; this lets a stable compiler print the expansion.
        .env("RUSTC_BOOTSTRAP", "1");
    let run = run_limited(command)?;
    let _ = fs::write(work.join("expanded.rs"), &run.stdout);
    let _ = fs::write(work.join("diagnostics.json"), &run.stderr);
    match run.status {
        Status::TimedOut => return Err(format!("rustc did not finish within {} seconds", TIME_LIMIT.as_secs())),
        Status::Signal(signal) => return Err(format!("rustc crashed (signal {signal})")),
        Status::Exit(101) => return Err("rustc crashed (exit status 101, an internal compiler error)".to_owned()),
        Status::Exit(_) => {}
    }
    judge_diagnostics(&expected, &String::from_utf8_lossy(&run.stderr))?;
    let expanded = String::from_utf8_lossy(&run.stdout);
    let flat = flatten_lines(&expanded);
    if expected.expansions.iter().any(|text| !flat.contains(text.as_str())) {
        return Err("the expansion of `create` lacks its three doc attributes".to_owned());
    }
    Ok(())
}

// The errors, one JSON object a line; a line that is not one is something
// printed on its own.
fn judge_diagnostics(expected: &Expectations, diagnostics: &str) -> Result<(), String> {
    let mut seen = vec![false; expected.errors.len()];
    let mut unexpected = None;
    for line in diagnostics.lines().filter(|l| !l.is_empty()) {
        let Some(diagnostic) = Value::parse(line).filter(|d| d.get("level").is_some()) else {
            unexpected.get_or_insert_with(|| format!("rustc printed `{line}`"));
            continue;
        };
        let level = diagnostic.get("level").and_then(Value::text).unwrap_or("");
        let message = diagnostic.get("message").and_then(Value::text).unwrap_or("");
        if message.contains("custom attribute panicked") {
            return Err("the library panicked inside rustc".to_owned());
        }
        if !level.starts_with("error") || message.starts_with("aborting due to") {
            continue;
        }
        let span = primary_span(&diagnostic);
        let mut matched = false;
        for (i, error) in expected.errors.iter().enumerate() {
            if error.message == message && span == Some((error.start, error.end)) {
                seen[i] = true;
                matched = true;
            }
        }
        if !matched {
            let at = span.map(|(s, e)| format!("{s}..{e}")).unwrap_or_default();
            unexpected.get_or_insert_with(|| format!("rustc reported `{message}` at bytes {at}"));
        }
    }
    if let Some(reason) = unexpected {
        return Err(reason);
    }
    match expected.errors.iter().zip(&seen).find(|(_, &seen)| !seen) {
        Some((e, _)) => Err(format!("no error `{}` at bytes {}..{} (`{}`)", e.message, e.start, e.end, e.token)),
        None => Ok(()),
    }
}

fn primary_span(diagnostic: &Value) -> Option<(usize, usize)> {
    let spans = diagnostic.get("spans")?.items();
    let primary = spans.iter().find(|s| s.get("is_primary").is_some_and(Value::is_true))?;
    let start = primary.get("byte_start")?.number()?;
    let end = primary.get("byte_end")?.number()?;
    Some((start as usize, end as usize))
}

// Line breaks with the spaces around them become one space. The printer
// keeps the source's comments, so the markers themselves are left out.
fn flatten_lines(text: &str) -> String {
    let lines: Vec<&str> = text.split('\n').map(without_marker).collect();
    lines.join(" ")
}

fn without_marker(line: &str) -> &str {
    line.split_once("//~").map_or(line, |(code, _)| code).trim_matches(' ')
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
            Err(format!("the library for it was not built ({})", library.display()))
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
    status: Status,
    stdout: Vec<u8>,
    stderr: Vec<u8>,
}

fn run_limited(mut command: Command) -> Result<Run, String> {
    let mut child = command
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .map_err(|e| format!("rustc could not be started: {e}"))?;
    let out = reader(child.stdout.take());
    let err = reader(child.stderr.take());
    let started = Instant::now();
    let status = loop {
        match child.try_wait() {
            Ok(Some(status)) => break exit_status(status),
            Ok(None) if started.elapsed() > TIME_LIMIT => {
                let _ = child.kill();
                let _ = child.wait();
                break Status::TimedOut;
            }
            Ok(None) => thread::sleep(Duration::from_millis(2)),
            Err(e) => return Err(format!("waiting for rustc failed: {e}")),
        }
    };
    Ok(Run { status, stdout: out.join().unwrap_or_default(), stderr: err.join().unwrap_or_default() })
}

fn reader(pipe: Option<impl Read + Send + 'static>) -> thread::JoinHandle<Vec<u8>> {
    thread::spawn(move || {
        let mut bytes = Vec::new();
        if let Some(mut pipe) = pipe {
            let _ = pipe.read_to_end(&mut bytes);
        }
        bytes
    })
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
    if tested {
        format!("tavrin_macros: checked with {version}: wire generation {generation}")
    } else {
        format!(
            "tavrin_macros: checked with {version} (untested): keeping wire generation {generation}, the first that passed"
        )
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
    let work = work.display();
    match (untested, failures.last()) {
        (None, Some((generation, reason))) => format!(
            "the library for wire generation {generation} failed its check with {rustc} ({version}):\n   {reason}\n\
             This rustc is one the library was tested with, so no other generation is tried. No library was kept;\n\
             rustc's output is in {work}."
        ),
        (Some(tested_releases), _) => {
            let tried: Vec<String> = failures.iter().map(|f| f.0.to_string()).collect();
            let details: String = failures.iter().map(|(g, r)| format!("\n   generation {g}: {r}")).collect();
            format!(
                "rustc {release} speaks a bridge this library does not know (tried generations {})\n\
                 {rustc} is {version}, which this library was not tested with (tested: {tested_releases}):{details}\n\
                 No library was kept; rustc's output is in {work}.",
                tried.join(", ")
            )
        }
        (None, None) => format!("no library to check with {rustc} ({version})"),
    }
}
