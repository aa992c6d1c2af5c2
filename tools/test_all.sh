#!/usr/bin/env bash
# The test command: builds and runs every test suite, one CMake workflow or
# fixture after another, and stops at the first that fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# The main build: unit tests against the fake host, the shared-object
# checks and the cases compiled by the default rustc.
cmake --workflow --preset test

# Every other rustc on the machine (a rustup nightly, the Debian compilers
# that tools/debian_rustc.sh has unpacked), each with a library of its own,
# checked at build time: the rustc cases with its rustdoc, the shared-object
# checks, the corpus of its sources and the example crate. Then how the build
# takes a rustc: known, untested and refused versions, the check's verdicts,
# a command with arguments, a build folder switched to another rustc.
default_rustc=$(sed -n 's/^TAVRIN_RUSTC_COMMAND:STRING=//p' build/CMakeCache.txt)
python3 tools/test_each_rustc.py --build build/rustc --default-rustc "$default_rustc" \
  --unit-tests build/tests/unit_tests
python3 tests/compilers/rustc_selection.py --work build/rustc-selection --default-rustc "$default_rustc"

# The cargo package: crates that take the attribute as a cargo dependency
# (build, tests, doctests, docs, binaries, a downstream crate, a workspace,
# a nightly beside the stable, a compiler wrapper, missing tools), the
# package's own contents, and the README's commands for rustc without cargo.
# One target folder is shared by the checks that need no fresh one.
python3 tests/cargo/run_cargo_tests.py --work build/cargo-tests

# Sanitizers: ASan and UBSan over the unit suite and the shared object;
# UBSan with the standard library's assertions over the library inside the
# real rustc (ASan cannot run inside rustc); TSan over invocations on
# several threads at once.
for preset in asan ubsan-rustc tsan; do
  cmake --workflow --preset "$preset"
done

# Fuzzing: each libFuzzer target for 30 s on two workers (a finding fails
# the run); the regression corpus itself replays in the unit tests.
cmake --workflow --preset fuzz
tests/fuzz/run_fuzz.sh --seconds 30 --workers 2

# rustc's parallel front end against the serial one, where a nightly is
# installed, with the nightly's library built above.
python3 tests/rustc/parallel_front_end.py --build build/rustc/nightly/library --work build/parallel-front-end
