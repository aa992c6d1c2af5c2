// The Windows hosts of rustc that the build script builds the library for, and the one kind of C++ compiler
// it takes there: a MinGW-w64 g++ for x86_64.
//
// rustc on either x86_64 Windows host loads a DLL through the same C entry points and calling convention,
// so one DLL, built by MinGW-w64's g++ with its C++ runtime linked in, serves both: on
// `x86_64-pc-windows-gnu` the g++ that MSYS2 installs (its MINGW64 shell puts it on PATH), on
// `x86_64-pc-windows-msvc` a MinGW-w64 g++ named by CXX. MSVC's cl.exe takes none of the GCC-style flags
// of the library's build, assembles none of the GNU assembly of its metadata, and links with another
// linker, so it is refused before anything runs: a build that fails half-way would name a symptom, not
// the cause. Compiled on a Windows host and in the unit tests alone.
use std::ffi::OsStr;
use std::path::PathBuf;
use std::process::{Command, Stdio};

use crate::build_steps::tool_output::command_text;

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Toolchain {
    Gnu,
    Msvc,
}

// The targets that a MinGW-w64 compiler for x86_64 reports for `-dumpmachine`: g++'s, and clang's.
const MINGW_TARGETS: &[&str] = &["x86_64-w64-mingw32", "x86_64-w64-windows-gnu"];
// What is looked for on PATH when CXX is not set, in each folder in this order.
const MINGW_COMPILERS: &[&str] = &["x86_64-w64-mingw32-g++.exe", "g++.exe"];
// MSVC's compiler drivers: cl.exe, and clang's driver that takes cl.exe's flags.
const MSVC_DRIVERS: &[&str] = &["cl", "clang-cl"];
// Where MSYS2 installs the MinGW-w64 g++ by default.
const MSYS2_GXX: &str = r"C:\msys64\mingw64\bin\g++.exe";

const SUPPORTED: &str = "a MinGW-w64 g++ for x86_64 (x86_64-w64-mingw32, as MSYS2's package mingw-w64-x86_64-gcc \
                         installs it)";

// The Windows host that rustc's host triple names.
pub fn toolchain(host: &str) -> Result<Toolchain, String> {
    match host {
        "x86_64-pc-windows-gnu" => Ok(Toolchain::Gnu),
        "x86_64-pc-windows-msvc" => Ok(Toolchain::Msvc),
        _ => Err(format!(
            "tavrin: rustc's host is `{host}`, a host the library is not built for on Windows: it is built for \
             x86_64-pc-windows-gnu and x86_64-pc-windows-msvc, with {SUPPORTED}."
        )),
    }
}

// Where the compiler comes from and its command: CXX (or its host-suffixed forms, `cxx` is the variable
// found and its value), refused if it names MSVC's compiler; else the first MinGW-w64 g++ on PATH.
pub fn compiler_command(
    host: &str,
    cxx: Option<(String, String)>,
    path: Option<&OsStr>,
) -> Result<(String, Vec<String>), String> {
    let toolchain = toolchain(host)?;
    if let Some((name, value)) = cxx {
        if let Some(driver) = value.split_whitespace().find(|word| is_msvc_driver(word)) {
            let what = match driver.to_ascii_lowercase().contains("clang-cl") {
                true => "clang in the mode of MSVC's C++ compiler",
                false => "MSVC's C++ compiler",
            };
            return Err(format!(
                "tavrin: {name} is `{value}`: `{driver}` is {what}, which cannot build the library. \
                 On Windows ({host}) it is built with {SUPPORTED}, whose DLL rustc loads on either Windows host. \
                 Set {name} to that g++ (e.g. `{MSYS2_GXX}`); nothing was built."
            ));
        }
        return Ok((format!("from {name}"), value.split_whitespace().map(str::to_owned).collect()));
    }
    let mut refused = Vec::new();
    for candidate in candidates_on_path(path) {
        let shown = candidate.display().to_string();
        match target_of(&[shown.clone()]) {
            Some(target) if MINGW_TARGETS.contains(&target.as_str()) => {
                return Ok(("found on PATH, as CXX is not set".to_owned(), vec![shown]));
            }
            Some(target) => refused.push(format!("`{shown}` builds for {target}")),
            None => refused.push(format!("`{shown}` did not report its target")),
        }
    }
    let refused = match refused.is_empty() {
        true => String::new(),
        false => format!(" ({})", refused.join("; ")),
    };
    let or_path = match toolchain {
        Toolchain::Gnu => ", or put its folder on PATH as MSYS2's MINGW64 shell does",
        Toolchain::Msvc => "",
    };
    Err(format!(
        "tavrin: CXX is not set and no MinGW-w64 g++ was found on PATH{refused}. On Windows ({host}) the library \
         is built with {SUPPORTED}; MSVC's cl.exe cannot build it. Set CXX to that g++ (e.g. `{MSYS2_GXX}`){or_path}."
    ))
}

// A compiler named by CXX must build for MinGW-w64 x86_64: not for 32-bit Windows, MSYS2's or Cygwin's own
// POSIX layer (whose DLLs rustc's process lacks), nor the MSVC ABI.
pub fn check_target(host: &str, command: &[String], named: &str) -> Result<(), String> {
    let target = target_of(command).ok_or_else(|| {
        format!("tavrin: the C++ compiler {named} did not report its target: `{} -dumpmachine` failed", command_text(command))
    })?;
    if MINGW_TARGETS.contains(&target.as_str()) {
        return Ok(());
    }
    Err(format!(
        "tavrin: the C++ compiler {named} builds for {target}, not for x86_64-w64-mingw32: on Windows ({host}) \
         the library is built with {SUPPORTED}. Set CXX to that g++ (e.g. `{MSYS2_GXX}`)."
    ))
}

// What `-dumpmachine` prints, trimmed; None when the compiler cannot be run or fails.
fn target_of(command: &[String]) -> Option<String> {
    let (program, args) = command.split_first()?;
    let output = Command::new(program).args(args).arg("-dumpmachine").stdin(Stdio::null()).output().ok()?;
    let target = String::from_utf8_lossy(&output.stdout).trim().to_owned();
    (output.status.success() && !target.is_empty()).then_some(target)
}

// `cl`, `cl.exe`, `C:\...\cl.EXE`, `clang-cl`: a word of CXX that names an MSVC compiler driver.
pub fn is_msvc_driver(word: &str) -> bool {
    let file = word.rsplit(['/', '\\']).next().unwrap_or(word).to_ascii_lowercase();
    let program = file.strip_suffix(".exe").unwrap_or(&file);
    MSVC_DRIVERS.contains(&program)
}

// The MinGW-w64 compilers' files on PATH, in PATH's order.
fn candidates_on_path(path: Option<&OsStr>) -> Vec<PathBuf> {
    let mut found = Vec::new();
    for folder in std::env::split_paths(path.unwrap_or_default()) {
        for name in MINGW_COMPILERS {
            let file = folder.join(name);
            if file.is_file() && !found.contains(&file) {
                found.push(file);
            }
        }
    }
    found
}

#[cfg(test)]
#[path = "windows_host_tests.rs"]
mod tests;
