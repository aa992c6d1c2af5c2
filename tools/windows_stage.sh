#!/usr/bin/env bash
# The Windows stage of the test command: the library cross-built as one DLL per wire generation with Debian's
# MinGW-w64 g++ (the windows preset), its metadata from the declaration crate that Debian's windows-gnu
# rustc 1.63 compiles. Checks of each DLL: the `.rustc` section has rustc's flags and the declaration
# crate's metadata, the DLL exports exactly the two names that rustc looks up and imports only the system's
# DLLs; each generation's DLL loaded with LoadLibrary under wine, the example expanded, once by a C++ program
# over the fake host and once by a Rust one that Debian's windows-gnu rustc 1.63 compiled, which drives the
# run entry as rustc's bridge does (tests/windows/bridge_driver.rs); the unit tests and the fuzz replay
# under wine, as many as natively; and the same bytes from another checkout in another folder.
# The cargo build script's Windows route links each generation's DLL too, and they pass the same checks.
#
# Usage: tools/windows_stage.sh
# Needs what tools/debian_rustc_windows.sh sets up. Where the machine lacks it, prints `skipped: REASON`
# and exits with status 77, which the test command shows as skipped. The closing line gives the counts.
set -uo pipefail
cd "$(dirname "$0")/.."

rustc_home=$HOME/.cache/tavrin/debian-rustc-windows/1.63
skip() {
  echo "skipped: $*"
  exit 77
}
for program in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-objcopy wine; do
  command -v "$program" >/dev/null || skip "no $program (tools/debian_rustc_windows.sh installs it)"
done
[[ -f /usr/src/googletest/CMakeLists.txt ]] || skip "no GoogleTest sources in /usr/src/googletest (tools/debian_rustc_windows.sh installs them)"
[[ -f $rustc_home/.complete ]] ||
  skip "Debian's rustc 1.63 with its windows-gnu std is not unpacked in $rustc_home (tools/debian_rustc_windows.sh)"

passed=0 failed=0
check() { # check NAME COMMAND...: one counted check, its output shown where it fails
  local name=$1 output
  shift
  if output=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok: $name"
    [[ -z $output ]] || printf '%s\n' "$output" | sed 's/^/    /'
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    printf '%s\n' "$output" | sed 's/^/    /'
  fi
}

build() { # build BUILD_DIR [SOURCE_DIR]: the windows preset's configure and build
  local build_dir=$1 source_dir=${2:-$PWD}
  mkdir -p "$build_dir"
  (cd "$source_dir" && cmake --preset windows -B "$build_dir" >"$build_dir/stage-configure.log" 2>&1 &&
    cmake --build "$build_dir" -j6 >"$build_dir/stage-build.log" 2>&1) ||
    { cat "$build_dir/stage-configure.log" "$build_dir/stage-build.log" 2>/dev/null | tail -n 30; return 1; }
}

here=$PWD/build-windows
if ! build "$here"; then
  echo "FAILED: the windows build"
  echo "0 passed, 1 failed"
  exit 1
fi
steps=$here/build_steps/tavrin_build_steps
hash=$(sed -n 's/.*"\(__rustc_proc_macro_decls_[0-9a-f]*__\)".*/\1/p' "$here/generated/rustc/declaration_symbols.h")
digits=${hash#__rustc_proc_macro_decls_}
digits=${digits%__}
mapfile -t dlls < <(cd "$here" && ls tavrin_macros.dll generation-*/tavrin_macros.dll)

# The DLL's shape, as the build steps' COFF reader sees it.
dll_shape() { # dll_shape DLL
  local inspected exports imports
  inspected=$("$steps" inspect-dll "$1") || return 1
  grep -qx 'section \.rustc 0x40000040' <<<"$inspected" ||
    { echo "no .rustc section with rustc's flags (initialized data, readable):"; grep '^section' <<<"$inspected"; return 1; }
  exports=$(sed -n 's/^export //p' <<<"$inspected" | sort | tr '\n' ' ')
  [[ $exports == "__rustc_proc_macro_decls_${digits}__ rust_metadata_tavrin_macros_${digits} " ]] ||
    { echo "exports: $exports"; return 1; }
  imports=$(sed -n 's/^import //p' <<<"$inspected")
  # The system's own DLLs: the kernel's and the C runtime that every Windows has.
  if grep -viqE '^(kernel32|msvcrt|ntdll|user32|advapi32|ws2_32|bcrypt)\.dll$|^api-ms-win-' <<<"$imports"; then
    echo "imports a DLL that is not the system's:"; echo "$imports"; return 1
  fi
}

# The `.rustc` section holds the declaration crate's metadata, then the assembler's padding to 4 bytes.
metadata_section() { # metadata_section DLL
  local size
  size=$(stat -c %s "$here/generated/metadata.bin")
  x86_64-w64-mingw32-objcopy -O binary --only-section=.rustc "$1" "$1.rustc" || return 1
  cmp -n "$size" "$here/generated/metadata.bin" "$1.rustc" || return 1
  local padded
  padded=$(stat -c %s "$1.rustc")
  (( padded >= size && padded - size < 4 )) || { echo ".rustc is $padded bytes for $size of metadata"; return 1; }
  rm -f "$1.rustc"
}

for dll in "${dlls[@]}"; do
  check "$dll: sections, exports and imports" dll_shape "$here/$dll"
  check "$dll: the declaration crate's metadata" metadata_section "$here/$dll"
done

# Each DLL loaded under wine with LoadLibrary, as rustc.exe loads it, and the example expanded through the
# fake host of its generation. The wine prefix lives outside the checkout, made on the first run: its
# `dosdevices/z:` links to `/`, and that loop inside the checkout makes cargo's listing of the package's
# files fail, so that no build of a crate depending on this checkout could start.
rm -rf "$here/wine-prefix" # where earlier runs made it
export WINEPREFIX=${XDG_CACHE_HOME:-$HOME/.cache}/tavrin/wine-prefix WINEDEBUG=-all
mkdir -p "$(dirname "$WINEPREFIX")"
load_and_expand() { # load_and_expand DLL GENERATION: the DLL by its Windows path, from the build folder
  (cd "$here" && timeout 120 wine tests/windows/load_library_expansion.exe "${1//\//\\}" "$2" "$hash")
}
for dll in "${dlls[@]}"; do
  generation=$(sed -n 's/^generation-\([0-9]*\)\/.*/\1/p' <<<"$dll")
  [[ -n $generation ]] || continue
  check "$dll: LoadLibrary and the example expanded under wine" \
    load_and_expand "$dll" "$generation"
done

# The same from Rust's side: a program that Debian's windows-gnu rustc compiled drives each DLL's run entry
# as rustc's bridge does, the host's buffers and their reserve and drop its own.
bridge_from_rust() { # bridge_from_rust DLL GENERATION
  (cd "$here" && timeout 120 wine tests/windows/bridge_driver.exe "${1//\//\\}" "$2" "$hash")
}
for dll in "${dlls[@]}"; do
  generation=$(sed -n 's/^generation-\([0-9]*\)\/.*/\1/p' <<<"$dll")
  [[ -n $generation ]] || continue
  check "$dll: driven from Rust as rustc's bridge does, under wine" bridge_from_rust "$dll" "$generation"
done

# The cargo build script's Windows route: its unit test links every generation's DLL with the build script's
# own steps (the cross g++, the windows-gnu rustc's declaration crate) into cargo-route/, and checks their
# shape itself; each DLL then passes the checks of the CMake build's, and loads and expands under wine.
route=$here/cargo-route
cargo_route() {
  local rustc_words output
  read -ra rustc_words < <(grep '^TAVRIN_RUSTC_COMMAND:' "$here/CMakeCache.txt" | cut -d= -f2-)
  rm -rf "$route"
  env CARGO_PKG_NAME=tavrin CARGO_PKG_VERSION=0.0.0 "${rustc_words[@]}" --edition 2021 --test -C debuginfo=0 \
    -o "$here/build_script_tests" rust/build_script/main.rs || return 1
  output=$(TAVRIN_WINDOWS_ROUTE_WORK=$route "$here/build_script_tests" --nocapture --exact \
    windows_host::tests::the_route_links_each_generations_dll_in_the_shape_rustc_loads 2>&1)
  local status=$?
  # A test that skipped (no cross tools) or that a rename filtered out passes without having linked.
  grep -q '^test result: ok\. 1 passed' <<<"$output" && ! grep -q '^skipped: ' <<<"$output" && [[ $status -eq 0 ]] ||
    { printf '%s\n' "$output" | tail -n 30; return 1; }
}
check "the cargo route's DLLs, linked by the build script's steps" cargo_route
for dll in "${dlls[@]}"; do
  generation=$(sed -n 's/^generation-\([0-9]*\)\/.*/\1/p' <<<"$dll")
  [[ -n $generation ]] || continue
  check "cargo-route/$dll: sections, exports and imports" dll_shape "$route/$dll"
  check "cargo-route/$dll: the declaration crate's metadata" metadata_section "$route/$dll"
  check "cargo-route/$dll: LoadLibrary and the example expanded under wine" load_and_expand "cargo-route/$dll" "$generation"
done

# The unit tests and the fuzz replay under wine, every test that runs natively: none skipped, and as many
# as the native build's programs list (where the main build is there, as the test command makes it first).
echo "weaker under wine: the heap-growth checks (bridge, symbol store), since wine's heap walk counts a large block as a few KiB"
# The corpus test reads the sources of the build's rustc, which it cannot start under wine: the stage asks
# that rustc its sysroot and its version.
corpus_rustc=$(grep '^TAVRIN_RUSTC_COMMAND:' "$here/CMakeCache.txt" | cut -d= -f2-)
corpus_sysroot=$(eval "$corpus_rustc --print sysroot")
corpus_version=$(eval "$corpus_rustc -V")
wine_tests() { # wine_tests PROGRAM: all of it passes, none skipped, the native count where there is one
  local output native listed
  # Bounded, as every program under wine here: one that hangs fails its check rather than holding the
  # whole test command.
  output=$(cd "$here" && TAVRIN_CORPUS_SYSROOT=$corpus_sysroot TAVRIN_CORPUS_RUSTC_VERSION=$corpus_version \
    timeout 600 wine "tests/windows/$1.exe" 2>&1)
  local status=$?
  [[ $status -ne 124 ]] || echo "$1 did not finish within 600 s under wine"
  printf '%s\n' "$output" | grep -E '^\[  (PASSED|FAILED|SKIPPED) |^\[==========\] .* ran'
  [[ $status -eq 0 ]] || { printf '%s\n' "$output" | grep -E '^\[  FAILED  \]'; return 1; }
  ! grep -q '^\[  SKIPPED \]' <<<"$output" || return 1
  listed=$(cd "$here" && timeout 120 wine "tests/windows/$1.exe" --gtest_list_tests | grep -c '^  ')
  local native_program=$PWD/build/tests/$1
  [[ $1 == fuzz_replay_tests ]] && native_program=$PWD/build/tests/fuzz/$1
  if [[ -x $native_program ]]; then
    native=$("$native_program" --gtest_list_tests | grep -c '^  ')
    echo "$listed tests under wine, $native natively"
    [[ $listed -eq $native ]]
  else
    echo "$listed tests under wine (no native build in build/ to compare with)"
  fi
}
for program in unit_tests fuzz_replay_tests; do
  check "$program under wine" wine_tests "$program"
done

# The same bytes from another checkout in another folder: the paths are mapped out of the objects and the
# metadata, the link writes no timestamp and a fixed image base.
same_bytes() {
  local other
  other=$(mktemp -d /tmp/tavrin-windows-XXXXXX) || return 1
  mkdir -p "$other/checkout" "$other/build"
  git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$other/checkout" || return 1
  build "$other/build" "$other/checkout" || return 1
  local dll status=0
  for dll in "${dlls[@]}"; do
    cmp "$here/$dll" "$other/build/$dll" || status=1
  done
  rm -rf "$other"
  return "$status"
}
check "the same bytes from another checkout and build folder" same_bytes

# What the stage leaves in the checkout keeps it a package that cargo can take as a path dependency.
cargo_lists_the_package() {
  local cargo
  cargo=$(command -v cargo || echo "$HOME/.cargo/bin/cargo")
  "$cargo" package --list --allow-dirty --offline >/dev/null
}
check "cargo still lists the package's files after the stage" cargo_lists_the_package

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
