#!/usr/bin/env bash
# The test command: runs every stage of the tests, each one even when an earlier one failed, then one summary of them all.
#
# The stages: the main build with its own tests (the `test` workflow), then
# the main build's other CTest labels one by one, then the sanitizer and
# fuzz workflows, then the aarch64 one under emulation and the Windows one. The closing lines
# give each stage's time and counts, then the stages' and the tests' totals; the exit status is 1 when any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

names=() verdicts=() counts=() durations=()
stages_failed=0 stages_skipped=0 tests_passed=0 tests_failed=0

# Runs one stage, its output shown as it comes, and records its verdict and
# its counts: ctest's closing line, and the runner's own closing line where
# its test prints one (`N passed, M failed ...`); a stage that is a runner of
# its own, with no ctest, is counted by that line alone. A stage that fails
# before either reports (a configure or build step) counts as one failed test.
stage() {
  local name=$1
  shift
  echo
  echo "=== stage $name: $*"
  local log start=$SECONDS
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  durations+=("$((SECONDS - start)) s")
  local ctest_line runner_line skip_line passed failed count
  skip_line=$(grep -aE '^skipped: ' "$log" | tail -n1)
  ctest_line=$(grep -aE '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$' "$log" | tail -n1)
  runner_line=$(grep -aE '^([0-9]+: )?[0-9]+ (compilers )?passed, [0-9]+ failed' "$log" | tail -n1 |
    sed -E 's/^[0-9]+: //')
  rm -f "$log"
  if [[ $ctest_line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=${BASH_REMATCH[1]}
    passed=$((BASH_REMATCH[2] - failed))
    count="$passed passed, $failed failed"
  elif [[ -z $ctest_line && $runner_line =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    passed=${BASH_REMATCH[1]} failed=${BASH_REMATCH[2]}
    count=$runner_line
    runner_line=
  else
    passed=0 failed=1
    count="stopped before its tests"
  fi
  [ -n "$runner_line" ] && count="$count ($runner_line)"
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
    count="$count, exit status $status"
  fi
  names+=("$name")
  # Status 77 with a `skipped: ` line: the machine lacks what the stage needs. It counts neither way.
  if [ "$status" -eq 77 ] && [ -n "$skip_line" ]; then
    counts+=("$skip_line")
    verdicts+=(skipped)
    stages_skipped=$((stages_skipped + 1))
    return
  fi
  counts+=("$count")
  if [ "$status" -eq 0 ] && [ "$failed" -eq 0 ]; then
    verdicts+=(passed)
  else
    verdicts+=(FAILED)
    stages_failed=$((stages_failed + 1))
  fi
  tests_passed=$((tests_passed + passed))
  tests_failed=$((tests_failed + failed))
}

# The main build: unit tests against the fake host, the shared-object
# checks and the cases compiled by the default rustc (the quick loop while
# developing).
stage unit cmake --workflow --preset test

# The main build's other stages, each a CTest label (tests/CMakeLists.txt):
#   rustc      every other rustc on the machine (a rustup nightly, the Debian
#              compilers that tools/debian_rustc.sh has unpacked), each with a
#              library of its own: the rustc cases, the shared-object checks,
#              the corpus of its sources and the example crate;
#   compilers  how the build takes a rustc: known, untested and refused
#              versions, the check's verdicts, a command with arguments, a
#              build folder switched to another rustc;
#   cargo      the cargo fixtures: crates that take the attribute as a cargo
#              dependency, the package's own contents, the README's commands
#              for rustc without cargo;
#   parallel   rustc's parallel front end against the serial one, where a
#              nightly is installed, with the nightly's library of `rustc`.
# Their runners' output is shown as they go (-V).
for label in rustc compilers cargo parallel; do
  stage "$label" ctest --test-dir build -L "^$label\$" -V --no-tests=error
done

# Sanitizers: ASan and UBSan over the unit suite and the shared object;
# UBSan with the standard library's assertions over the library inside the
# real rustc (ASan cannot run inside rustc); TSan over invocations on
# several threads at once. Then fuzzing: each libFuzzer target for 30 s on
# two workers (a finding fails the run); the regression corpus itself
# replays in the unit tests.
for preset in asan ubsan-rustc tsan fuzz; do
  stage "$preset" cmake --workflow --preset "$preset"
done

# aarch64 Linux: the library and the tests cross-built, run under emulation with Debian's arm64 rustc 1.96
# and 1.85 (the unit tests, the rustc cases of both, one cargo consumer); skipped, saying why, where the
# machine cannot run aarch64 programs in a user namespace or lacks what tools/debian_rustc_aarch64.sh sets up.
stage aarch64 tools/aarch64_stage.sh

# Windows x86_64: each generation's DLL cross-built with Debian's MinGW-w64 g++, its sections, exports and
# imports checked, loaded under wine by a C++ program and by a Rust one that Debian's windows-gnu rustc 1.63
# compiled, the unit tests and the fuzz replay run under wine, the same bytes from another folder; skipped,
# saying why, where the machine lacks what tools/debian_rustc_windows.sh sets up.
stage windows tools/windows_stage.sh

echo
echo "=== summary"
for i in "${!names[@]}"; do
  printf '%-12s %-7s %6s  %s\n' "${names[$i]}" "${verdicts[$i]}" "${durations[$i]}" "${counts[$i]}"
done
echo "stages: $((${#names[@]} - stages_failed - stages_skipped)) passed, $stages_failed failed, $stages_skipped skipped"
total=$((tests_passed + tests_failed))
echo "$((total > 0 ? tests_passed * 100 / total : 0))% tests passed, $tests_failed tests failed out of $total"
[ "$stages_failed" -eq 0 ]
