#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build, one after another, each for a
# bounded time, and stops at the first finding.
#   tests/fuzz/run_fuzz.sh [--seconds N] [--workers N] [--build DIR] [TARGET...]
# TARGET is invocation, wire or slowness (default: all three). The working
# corpus grows in DIR/fuzz-corpus/TARGET; a crashing or slow input lands in
# DIR/fuzz-findings/TARGET/, to be minimized (the target with
# -minimize_crash=1) and added to tests/fuzz/regressions/TARGET/.
# The test command runs 30 s per target; a soak is e.g. --seconds 600.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=30
workers=2
build=build-fuzz
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --workers) workers="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    invocation|wire|slowness) targets+=("$1"); shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ "${#targets[@]}" -gt 0 ] || targets=(invocation wire slowness)

rustc="${RUSTC:-}"
if [ -z "$rustc" ]; then
  rustc=$(command -v rustc || echo "$HOME/.cargo/bin/rustc")
fi
seeds="$build/fuzz-seeds"
if [ ! -d "$seeds/invocation" ]; then
  "$build/tests/fuzz/fuzz_seeds" "$seeds" "$("$rustc" --print sysroot)/share/doc/rust/html/src" \
    tests/rustc/pass tests/rustc/fail
fi

for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048
           -artifact_prefix="$findings/" -print_final_stats=1)
  [ "$target" = wire ] || options+=(-dict=tests/fuzz/rust_tokens.dict)
  # Fork mode runs the workers as short-lived children, so no one process
  # lives long enough to run out of the fake host's handle numbers.
  [ "$workers" -gt 1 ] && options+=(-fork="$workers")
  echo "fuzz_$target: $seconds s on $workers worker(s), log in $log"
  # The working corpus first (new inputs go there), then every seed folder
  # that exists (git keeps no empty folder).
  inputs=("$corpus")
  for dir in "$seeds/$target" "tests/fuzz/seeds/$target" "tests/fuzz/regressions/$target"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  status=0
  "$build/tests/fuzz/fuzz_$target" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || status=$?
  # The last progress line: inputs run, coverage, speed.
  grep -E '^#[0-9]+' "$log" | tail -1 || true
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz_$target: a finding (exit $status); see $log and $findings" >&2
    grep -E '==== finding|ERROR: |SUMMARY' "$log" | head -5 >&2 || true
    exit 1
  fi
done
