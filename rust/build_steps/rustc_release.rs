// The rustc the library is built for: its version text, release and host, and what the release table
// makes of it: known, untested or refused, and the wire generations it may speak. The messages of that
// verdict carry no prefix: each build puts its own name before them.
use std::process::Command;

use super::description::{major_minor, Releases};
use super::text::concat;
use super::tool_output::command_text;

pub struct Rustc {
    // The program, then its arguments (`rustc +nightly` is two words).
    pub command: Vec<String>,
    // All of `rustc -vV`: what names this exact compiler.
    pub verbose_version: String,
    // Its first line: "rustc 1.95.0 (59807616e 2026-04-14)".
    pub version: String,
    // "1.95.0", "1.97.0-nightly".
    pub release: String,
    pub host: String,
}

impl Rustc {
    pub fn query(command: &[String]) -> Result<Rustc, String> {
        let shown = command_text(command);
        let Some((program, args)) = command.split_first() else { return Err("the rustc command is empty".to_owned()) };
        let output = match Command::new(program).args(args).arg("-vV").output() {
            Ok(output) => output,
            Err(e) => {
                let why = e.to_string();
                return Err(concat(&["running `", &shown, " -vV` failed: `", program, "` could not be run: ", &why]));
            }
        };
        let text = String::from_utf8_lossy(&output.stdout).into_owned();
        if !output.status.success() {
            let errors = String::from_utf8_lossy(&output.stderr);
            return Err(concat(&["`", &shown, " -vV` failed (", &output.status.to_string(), "):\n", &errors]));
        }
        let Some(release) = field(&text, "release:") else {
            return Err(concat(&["`", &shown, " -vV` names no release:\n", &text]));
        };
        let Some(host) = field(&text, "host:") else { return Err(concat(&["`", &shown, " -vV` names no host:\n", &text])) };
        let version = text.lines().next().unwrap_or("").to_owned();
        Ok(Rustc { command: command.to_vec(), verbose_version: text, version, release, host })
    }

    pub fn shown(&self) -> String {
        command_text(&self.command)
    }

    // What the release table makes of this rustc: known (only its generation is tried) or untested
    // (every generation, newest first); refused, with the message, when it is older than the oldest.
    pub fn verdict(&self, releases: &Releases) -> Result<Verdict, String> {
        let Some(release) = major_minor(&self.release) else {
            return Err(concat(&[
                "`",
                &self.shown(),
                " -vV` reports the release `",
                &self.release,
                "`, which is not a rustc version (as in `release: 1.95.0`); RUSTC must name a rustc",
            ]));
        };
        if release < releases.oldest {
            return Err(concat(&[
                &self.shown(),
                " is ",
                &self.version,
                ", older than any rustc whose procedural-macro bridge this library knows. Supported rustc versions: ",
                &releases.known_text(),
                " (and, untested, any release after ",
                &releases.oldest_text(),
                "). Set RUSTC to another rustc.",
            ]));
        }
        Ok(match releases.generation_of(release) {
            Some(generation) => Verdict { tested: true, candidates: vec![generation] },
            None => Verdict { tested: false, candidates: releases.generations() },
        })
    }

    // What the build says of the rustc it builds for, once the verdict allows it: which generation
    // for a known release, a warning with the generations it tries for an untested one.
    pub fn verdict_text(&self, releases: &Releases, verdict: &Verdict) -> String {
        let tried = numbers_text(&verdict.candidates);
        if verdict.tested {
            concat(&["building for ", &self.version, " (wire generation ", &tried, ")"])
        } else {
            concat(&[
                &self.version,
                " is untested: this library was tested with rustc ",
                &releases.known_text(),
                ". The build tries wire generations ",
                &tried,
                " and keeps the first whose check with this rustc passes.",
            ])
        }
    }

    // Whether the release table lists this rustc's release.
    pub fn is_known(&self, releases: &Releases) -> bool {
        match major_minor(&self.release) {
            Some(release) => releases.generation_of(release).is_some(),
            None => false,
        }
    }
}

// The value of the `-vV` line that starts with `name`.
fn field(text: &str, name: &str) -> Option<String> {
    for line in text.lines() {
        if let Some(value) = line.strip_prefix(name) {
            return Some(value.trim().to_owned());
        }
    }
    None
}

// "2, 1", as messages list generations.
pub fn numbers_text(numbers: &[u32]) -> String {
    let mut text = String::new();
    for n in numbers {
        if !text.is_empty() {
            text.push_str(", ");
        }
        text.push_str(&n.to_string());
    }
    text
}

pub struct Verdict {
    // Whether the release table lists the release.
    pub tested: bool,
    // The generations the build-time check may keep, in the order it tries them; the first is the
    // one the library is linked for.
    pub candidates: Vec<u32>,
}
