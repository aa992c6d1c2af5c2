// The C++ compiler and its flags, taken from the variables that `cc`-built crates have taught users.
//
// The library runs inside rustc, so it is built for rustc's host, whatever
// target the crate is compiled for: each variable is looked up with the
// host's name first, as `cc` does for the target (`CXX_x86_64-unknown-linux-gnu`,
// `CXX_x86_64_unknown_linux_gnu`, `HOST_CXX`, `CXX`).
use std::env;
use std::process::Command;

use crate::build_steps::text::{concat, push_all, replaced};
use crate::build_steps::tool_output::command_text;

pub struct Compiler {
    // The program and its own arguments: the variable is split on whitespace, as `cc` splits it,
    // so `ccache g++` is two words.
    pub command: Vec<String>,
    // Where the command came from, as messages name it.
    pub origin: String,
    pub flags: Vec<String>,
    // The variable the flags came from, as messages name it.
    pub flags_origin: String,
    // All of `--version`: with the command, what names this compiler.
    pub version: String,
}

// What else the compiler reads from the environment and that changes what
// it makes.
pub const COMPILER_ENVIRONMENT: &[&str] =
    &["CPATH", "CPLUS_INCLUDE_PATH", "C_INCLUDE_PATH", "LIBRARY_PATH", "COMPILER_PATH", "GCC_EXEC_PREFIX"];

// The names a variable is looked up under, in order.
pub fn variable_names(base: &str, host: &str) -> Vec<String> {
    vec![
        concat(&[base, "_", host]),
        concat(&[base, "_", &replaced(host, '-', "_")]),
        concat(&["HOST_", base]),
        base.to_owned(),
    ]
}

// The first of the names that is set to more than whitespace, and its value.
fn lookup(base: &str, host: &str) -> Option<(String, String)> {
    for name in variable_names(base, host) {
        if let Ok(value) = env::var(&name) {
            if !value.trim().is_empty() {
                return Some((name, value));
            }
        }
    }
    None
}

fn words(text: &str) -> Vec<String> {
    let mut words = Vec::new();
    for word in text.split_whitespace() {
        words.push(word.to_owned());
    }
    words
}

pub fn find(host: &str) -> Result<Compiler, String> {
    let (origin, command) = chosen_command(host)?;
    query(host, origin, command)
}

// The compiler of this command with the host's flags, as its `--version` names it.
pub fn query(host: &str, origin: String, command: Vec<String>) -> Result<Compiler, String> {
    let (flags_origin, flags) = match lookup("CXXFLAGS", host) {
        Some((name, value)) => (name, words(&value)),
        None => ("CXXFLAGS".to_owned(), Vec::new()),
    };
    let named = named(&command, &origin);
    let output = match Command::new(&command[0]).args(&command[1..]).arg("--version").output() {
        Ok(output) => output,
        Err(e) => {
            let advice = match command.len() {
                1 => "The library is C++20: install g++ 12 or clang 14 (or newer), or set CXX to one.",
                // case: tests/cargo/run_cargo_tests.py "a CXX path with a space"
                _ => "CXX is split on whitespace, as `cc`-built crates split it (`ccache g++` runs `ccache` with \
                      the argument `g++`); for a compiler whose path has a space, set CXX to a link to it whose path has none.",
            };
            let why = e.to_string();
            return Err(concat(&["tavrin: the C++ compiler ", &named, " could not be run: ", &why, ".\n", advice]));
        }
    };
    if !output.status.success() {
        return Err(concat(&[
            "tavrin: the C++ compiler ",
            &named,
            " failed to report its version (",
            &output.status.to_string(),
            "): `",
            &command_text(&command),
            " --version`:\n",
            &String::from_utf8_lossy(&output.stderr),
        ]));
    }
    let version = String::from_utf8_lossy(&output.stdout).into_owned();
    #[cfg(windows)]
    crate::windows_host::check_target(host, &command, &named)?;
    Ok(Compiler { command, origin, flags, flags_origin, version })
}

// Where the compiler's command came from, and the command.
#[cfg(not(windows))]
fn chosen_command(host: &str) -> Result<(String, Vec<String>), String> {
    let (origin, command) = match lookup("CXX", host) {
        Some((name, value)) => (concat(&["from ", &name]), value),
        None => ("the default, as CXX is not set".to_owned(), "c++".to_owned()),
    };
    Ok((origin, words(&command)))
}

// On Windows, only a MinGW-w64 g++ builds the library: MSVC's cl.exe is refused before it runs, and with
// no CXX the MinGW g++ on PATH is looked for.
#[cfg(windows)]
fn chosen_command(host: &str) -> Result<(String, Vec<String>), String> {
    crate::windows_host::compiler_command(host, lookup("CXX", host), env::var_os("PATH").as_deref())
}

// The program that runs, in backquotes, and where it came from; for a
// command of more than one word, the words it was split into, so that a
// path with a space in it shows what became of it.
fn named(command: &[String], origin: &str) -> String {
    if command.len() == 1 {
        return concat(&["`", &command[0], "` (", origin, ")"]);
    }
    let mut words = String::new();
    for word in command {
        if !words.is_empty() {
            words.push(' ');
        }
        push_all(&mut words, &["`", word, "`"]);
    }
    concat(&["`", &command[0], "` (", origin, ", split on whitespace into ", &words, ")"])
}

impl Compiler {
    pub fn named(&self) -> String {
        named(&self.command, &self.origin)
    }

    // The first line of `--version`, or that there was none.
    pub fn version_line(&self) -> &str {
        match self.version.lines().next() {
            Some(line) if !line.trim().is_empty() => line,
            _ => "no version",
        }
    }

    // What the library cache's key takes from the compiler, in one line.
    pub fn key_summary(&self) -> String {
        let mut set = Vec::new();
        for name in COMPILER_ENVIRONMENT {
            if let Ok(value) = env::var(name) {
                set.push(concat(&[name, "=", &value]));
            }
        }
        let flags = if self.flags.is_empty() {
            "no flags".to_owned()
        } else {
            concat(&["flags `", &command_text(&self.flags), "` (from ", &self.flags_origin, ")"])
        };
        let environment = if set.is_empty() {
            "no compiler environment".to_owned()
        } else {
            concat(&["environment `", &command_text(&set), "`"])
        };
        concat(&[
            "the C++ compiler `",
            &command_text(&self.command),
            "` (",
            &self.origin,
            "), version `",
            self.version_line(),
            "`, ",
            &flags,
            ", ",
            &environment,
        ])
    }
}
