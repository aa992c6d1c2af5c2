// The causes of a failed build that the compiler's output and the user's settings tell, in words: a
// full disk, a C compiler given as CXX, flags the library cannot be built or loaded with.
//
// Each cause has its case in the compiler-errors table of the cargo fixtures.
// case: tests/cargo/run_cargo_tests.py "a C compiler as CXX"
use std::path::Path;

use crate::build_steps::text::{concat, has, has_any, split_once};
use crate::build_steps::tool_output;
use crate::compiler::Compiler;

// The standards before C++20, as `-std=` spells them after `c++` or `gnu++`.
const OLDER_STANDARDS: &[&str] = &["98", "03", "0x", "11", "1y", "14", "1z", "17"];
// Flags that build for another machine than the host whose rustc loads the library.
const OTHER_MACHINE_FLAGS: &[&str] = &["-m32", "-mx32", "-m16", "-target", "--target="];
// Sanitizers whose runtime must be in the program from its start: rustc has none of them, so it
// cannot load a library built with one. (UndefinedBehaviorSanitizer's runtime loads with the
// library.)
const UNLOADABLE_SANITIZERS: &[&str] = &["address", "thread", "memory", "hwaddress", "leak", "kernel-address"];
// What a C++ object asks of the C++ runtime, as ld names it when the runtime is not linked.
const CXX_RUNTIME_SYMBOLS: &[&str] = &[
    "operator new",
    "operator delete",
    "std::",
    "__cxa_",
    "__gxx_personality",
    "typeinfo for",
    "vtable for __cxxabiv1",
];
const FIXED_POSITION_FLAGS: &[&str] = &["-fno-PIC", "-fno-pic", "-fno-PIE", "-fno-pie"];

// Why a compiler run failed, where its output and the flags tell; None when they do not.
pub fn of_compiler_run(compiler: &Compiler, output: &str, work: &Path) -> Option<String> {
    if let Some(full_disk) = tool_output::no_space(output, work) {
        return Some(full_disk);
    }
    let variable = compiler.flags_origin.as_str();
    // The last `-std=` is the one the compiler keeps.
    let mut standard = None;
    for flag in &compiler.flags {
        if flag.starts_with("-std=") || flag.starts_with("--std=") {
            standard = Some(flag.as_str());
        }
    }
    if let Some(flag) = standard {
        if is_older_standard(flag) {
            return Some(concat(&[
                variable,
                " sets `",
                flag,
                "`, older than C++20, the standard the library is written in; \
                 it comes after the library's own -std=c++20 and overrides it. \
                 Remove it, or ask for -std=c++20 or later",
            ]));
        }
    }
    for flag in &compiler.flags {
        if builds_for_another_machine(flag) {
            return Some(concat(&[
                variable,
                " has `",
                flag,
                "`, which builds for another machine than the host whose rustc loads \
                 the library; the library must be built for rustc's host",
            ]));
        }
    }
    for line in output.lines() {
        if is_undefined_runtime_symbol(line) {
            return Some(concat(&[
                "the C++ runtime's symbols are undefined: `",
                &compiler.command[0],
                "` links as a C compiler does, without the C++ \
                 standard library. CXX must name a C++ compiler (g++ or clang++, not gcc or clang)",
            ]));
        }
    }
    if has(output, "recompile with -fPIC") {
        for flag in &compiler.flags {
            if is_one_of(flag, FIXED_POSITION_FLAGS) {
                return Some(concat(&[
                    variable,
                    " has `",
                    flag,
                    "`, but the library is a shared object, whose code must be position-independent",
                ]));
            }
        }
    }
    None
}

fn is_one_of(text: &str, list: &[&str]) -> bool {
    for item in list {
        if *item == text {
            return true;
        }
    }
    false
}

fn is_older_standard(flag: &str) -> bool {
    let standard = flag.trim_start_matches('-').trim_start_matches("std=");
    let year = match standard.strip_prefix("c++") {
        Some(year) => year,
        None => standard.strip_prefix("gnu++").unwrap_or(""),
    };
    is_one_of(year, OLDER_STANDARDS)
}

fn builds_for_another_machine(flag: &str) -> bool {
    for machine in OTHER_MACHINE_FLAGS {
        if flag == *machine || (machine.ends_with('=') && flag.starts_with(machine)) {
            return true;
        }
    }
    false
}

// ld's `undefined reference to`, lld's `undefined symbol:`, for a symbol of
// the C++ runtime.
fn is_undefined_runtime_symbol(line: &str) -> bool {
    (has(line, "undefined reference to") || has(line, "undefined symbol")) && has_any(line, CXX_RUNTIME_SYMBOLS)
}

// Why the build-time check failed, where the flags tell; None when they do not.
pub fn of_failed_check(compiler: &Compiler) -> Option<String> {
    for flag in &compiler.flags {
        let Some(list) = flag.strip_prefix("-fsanitize=") else { continue };
        let mut rest = Some(list);
        while let Some(sanitizers) = rest {
            let sanitizer = match split_once(sanitizers, ",") {
                Some((first, more)) => {
                    rest = Some(more);
                    first
                }
                None => {
                    rest = None;
                    sanitizers
                }
            };
            if is_one_of(sanitizer, UNLOADABLE_SANITIZERS) {
                return Some(concat(&[
                    &compiler.flags_origin,
                    " has `",
                    flag,
                    "`: the ",
                    sanitizer,
                    " sanitizer's runtime must be part of a program from its start, \
                     and rustc was not built with it, so rustc cannot load a library built with it. \
                     Build without it (the project's CMake build has the sanitizer builds)",
                ]));
            }
        }
    }
    None
}
