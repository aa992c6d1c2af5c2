// The rustc the library is built for: its version text, release and host, and the wire generations it may speak.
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

    // The generations the build-time check may keep, in the order it tries
    // them, and whether the release is a known one: only its generation for
    // a known release, every one (newest first) for an untested one.
    pub fn candidates(&self, releases: &Releases) -> Result<(bool, Vec<u32>), String> {
        let release = major_minor(&self.release).ok_or_else(|| {
            format!(
                "tavrin: `{} -vV` reports the release `{}`, which is not a rustc version (as in `release: 1.95.0`); \
                 RUSTC must name a rustc",
                self.shown(),
                self.release
            )
        })?;
        if release < releases.oldest {
            return Err(format!(
                "tavrin: {} is {}, older than any rustc whose procedural-macro bridge this library knows. \
                 Supported rustc versions: {} (and, untested, any release after {}.{}). Set RUSTC to another rustc.",
                self.shown(),
                self.version,
                releases.known_text(),
                releases.oldest.0,
                releases.oldest.1
            ));
        }
        Ok(match releases.generation_of(release) {
            Some(generation) => (true, vec![generation]),
            None => (false, releases.generations()),
        })
    }

    // Whether the release table lists this rustc's release.
    pub fn is_known(&self, releases: &Releases) -> bool {
        major_minor(&self.release).and_then(|release| releases.generation_of(release)).is_some()
    }
}
