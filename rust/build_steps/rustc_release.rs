// The rustc the library is built for: its version text, release and host, and what the release table
// makes of it: known, untested or refused, and the wire generations it may speak. The messages of that
// verdict carry no prefix: each build puts its own name before them.
use std::process::Command;

use super::description::{major_minor, Releases};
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
        let (program, args) = command.split_first().ok_or("the rustc command is empty")?;
        let output = Command::new(program)
            .args(args)
            .arg("-vV")
            .output()
            .map_err(|e| format!("running `{shown} -vV` failed: `{program}` could not be run: {e}"))?;
        let text = String::from_utf8_lossy(&output.stdout).into_owned();
        if !output.status.success() {
            let errors = String::from_utf8_lossy(&output.stderr);
            return Err(format!("`{shown} -vV` failed ({}):\n{errors}", output.status));
        }
        let field = |name: &str| {
            let found = text.lines().find_map(|l| l.strip_prefix(name));
            found.map(|v| v.trim().to_owned())
        };
        let release = field("release:").ok_or(format!("`{shown} -vV` names no release:\n{text}"))?;
        let host = field("host:").ok_or(format!("`{shown} -vV` names no host:\n{text}"))?;
        let version = text.lines().next().unwrap_or("").to_owned();
        Ok(Rustc { command: command.to_vec(), verbose_version: text, version, release, host })
    }

    pub fn shown(&self) -> String {
        command_text(&self.command)
    }

    // What the release table makes of this rustc: known (only its generation is tried) or untested
    // (every generation, newest first); refused, with the message, when it is older than the oldest.
    pub fn verdict(&self, releases: &Releases) -> Result<Verdict, String> {
        let release = major_minor(&self.release).ok_or_else(|| {
            format!(
                "`{} -vV` reports the release `{}`, which is not a rustc version (as in `release: 1.95.0`); \
                 RUSTC must name a rustc",
                self.shown(),
                self.release
            )
        })?;
        if release < releases.oldest {
            return Err(format!(
                "{} is {}, older than any rustc whose procedural-macro bridge this library knows. \
                 Supported rustc versions: {} (and, untested, any release after {}). Set RUSTC to another rustc.",
                self.shown(),
                self.version,
                releases.known_text(),
                releases.oldest_text()
            ));
        }
        Ok(match releases.generation_of(release) {
            Some(generation) => Verdict { tested: true, candidates: vec![generation] },
            None => Verdict { tested: false, candidates: releases.generations() },
        })
    }

    // What the build says of the rustc it builds for, once the verdict allows it: which generation
    // for a known release, a warning with the generations it tries for an untested one.
    pub fn verdict_text(&self, releases: &Releases, verdict: &Verdict) -> String {
        let tried: Vec<String> = verdict.candidates.iter().map(u32::to_string).collect();
        if verdict.tested {
            format!("building for {} (wire generation {})", self.version, tried.join(", "))
        } else {
            format!(
                "{} is untested: this library was tested with rustc {}. The build tries wire generations {} \
                 and keeps the first whose check with this rustc passes.",
                self.version,
                releases.known_text(),
                tried.join(", ")
            )
        }
    }

    // Whether the release table lists this rustc's release.
    pub fn is_known(&self, releases: &Releases) -> bool {
        major_minor(&self.release).and_then(|release| releases.generation_of(release)).is_some()
    }
}

pub struct Verdict {
    // Whether the release table lists the release.
    pub tested: bool,
    // The generations the build-time check may keep, in the order it tries them; the first is the
    // one the library is linked for.
    pub candidates: Vec<u32>,
}
