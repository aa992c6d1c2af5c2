// The C++ compiler and its flags, taken from the variables that `cc`-built crates have taught users.
//
// The library runs inside rustc, so it is built for rustc's host, whatever
// target the crate is compiled for: each variable is looked up with the
// host's name first, as `cc` does for the target (`CXX_x86_64-unknown-linux-gnu`,
// `CXX_x86_64_unknown_linux_gnu`, `HOST_CXX`, `CXX`).
use std::env;
use std::process::Command;

pub struct Compiler {
    // The program and its own arguments (`ccache g++` is two words).
    pub command: Vec<String>,
    // Where the command came from, as messages name it.
    pub origin: String,
    pub flags: Vec<String>,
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
        format!("{base}_{host}"),
        format!("{base}_{}", host.replace('-', "_")),
        format!("HOST_{base}"),
        base.to_owned(),
    ]
}

fn lookup(base: &str, host: &str) -> Option<(String, String)> {
    variable_names(base, host)
        .into_iter()
        .find_map(|name| env::var(&name).ok().filter(|v| !v.trim().is_empty()).map(|v| (name, v)))
}

pub fn find(host: &str) -> Result<Compiler, String> {
    let (origin, command) = match lookup("CXX", host) {
        Some((name, value)) => (format!("from {name}"), value),
        None => ("the default, as CXX is not set".to_owned(), "c++".to_owned()),
    };
    let command: Vec<String> = command.split_whitespace().map(str::to_owned).collect();
    let flags = match lookup("CXXFLAGS", host) {
        Some((_, value)) => value.split_whitespace().map(str::to_owned).collect(),
        None => Vec::new(),
    };
    let shown = command.join(" ");
    let output = Command::new(&command[0]).args(&command[1..]).arg("--version").output().map_err(|e| {
        format!(
            "tavrin: the C++ compiler `{shown}` ({origin}) could not be run: {e}.\n\
             The library is C++20: install g++ 12 or clang 14 (or newer), or set CXX to one."
        )
    })?;
    if !output.status.success() {
        return Err(format!(
            "tavrin: the C++ compiler `{shown}` ({origin}) failed to report its version ({}):\n{}",
            output.status,
            String::from_utf8_lossy(&output.stderr)
        ));
    }
    let version = String::from_utf8_lossy(&output.stdout).into_owned();
    Ok(Compiler { command, origin, flags, version })
}

impl Compiler {
    pub fn shown(&self) -> String {
        self.command.join(" ")
    }
}
