#!/usr/bin/env bash
# The test command: builds and runs every test suite, one CMake workflow or
# fixture after another, and stops at the first that fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# The main build: unit tests against the fake host, the shared-object
# checks and the cases compiled by the default rustc.
cmake --workflow --preset test

# The cargo package: crates that take the attribute as a cargo dependency
# (build, tests, doctests, docs, binaries, a downstream crate, a workspace,
# a nightly beside the stable, a compiler wrapper, missing tools), the
# package's own contents, and the README's commands for rustc without cargo.
# One target folder is shared by the checks that need no fresh one.
python3 tests/cargo/run_cargo_tests.py --work build/cargo-tests
