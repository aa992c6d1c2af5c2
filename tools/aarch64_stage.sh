#!/usr/bin/env bash
# The aarch64 stage of the test command: the library and the tests cross-built for aarch64 Linux and run under
# emulation, with Debian's arm64 rustc-web 1.96 (the build's own rustc) and 1.85 (the rustc label's other
# compiler), inside a namespace whose binfmt_misc runs aarch64 programs (tools/aarch64_namespace.sh).
#
# Usage: tools/aarch64_stage.sh
# Needs what tools/debian_rustc_aarch64.sh sets up. Where the machine lacks it, or cannot run aarch64
# programs in a user namespace, prints `skipped: REASON` and exits with status 77, which the test command
# shows as skipped. The closing line gives the counts (tools/aarch64_counts.py).
set -uo pipefail
cd "$(dirname "$0")/.."

cache=$HOME/.cache/tavrin/debian-rustc-arm64
skip() {
  echo "skipped: $*"
  exit 77
}
for program in aarch64-linux-gnu-g++ aarch64-linux-gnu-gcc aarch64-linux-gnu-nm qemu-aarch64-static; do
  command -v "$program" >/dev/null || skip "no $program (tools/debian_rustc_aarch64.sh installs it)"
done
for release in 1.85 1.96; do
  [[ -f $cache/$release/.complete ]] ||
    skip "Debian's arm64 rustc-web $release is not unpacked in $cache (tools/debian_rustc_aarch64.sh)"
done
# The other compilers' case logs are written again by this run; none of an earlier run may count.
rm -f build-aarch64/rustc/*/rustc-cases.log
tools/aarch64_namespace.sh "$cache/1.96/root" cmake --workflow --preset aarch64
status=$?
[[ $status -eq 77 ]] && exit 77
# The closing line: the counts by what was proved (unit tests, the rustc cases of each compiler, the
# cargo consumer), after CTest's own.
python3 tools/aarch64_counts.py build-aarch64
exit "$status"
