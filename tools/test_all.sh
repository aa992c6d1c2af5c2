#!/usr/bin/env bash
# The test command: builds and runs every test suite, one CMake workflow or
# fixture after another, and stops at the first that fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# The main build: unit tests against the fake host, the shared-object
# checks and the cases compiled by the default rustc.
cmake --workflow --preset test
