// How the build script fails: a missing tool in one line, anything else with its log.
use std::fmt;

// The one line for a machine that lacks the tools to build the library.
pub const NEEDS_TOOLS: &str =
    "tavrin needs CMake ≥ 3.25 and g++ 12 or clang 14: apt-get install cmake ninja-build g++";

pub enum Failure {
    MissingTools,
    Other(String),
}

impl fmt::Display for Failure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Failure::MissingTools => f.write_str(NEEDS_TOOLS),
            Failure::Other(message) => f.write_str(message),
        }
    }
}
