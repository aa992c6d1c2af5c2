#!/usr/bin/env bash
# Sets up what the Windows stage needs, from Debian's packages alone: the MinGW-w64 cross compiler of the
# posix thread model and wine64 (installed), and Debian's rustc 1.63 with its windows-gnu standard library
# (unpacked into a folder of its own, not installed): the only Windows std that Debian has. It compiles the
# declaration crate for x86_64-pc-windows-gnu, whose DLL gives the metadata step a Windows-made `.rustc`
# section, and the bridge driver.
#
# Usage: tools/debian_rustc_windows.sh
# Unpacks into ~/.cache/tavrin/debian-rustc-windows/1.63 (CACHE), where the windows preset and
# tools/windows_stage.sh look, and writes CACHE/bin/rustc: that rustc for x86_64-pc-windows-gnu, linking
# with the cross gcc. Prints CACHE. A folder already unpacked is reused.
set -euo pipefail
# shellcheck source=tools/debian_packages.sh
source "$(dirname "$0")/debian_packages.sh"

version=1.63
home=$HOME/.cache/tavrin/debian-rustc-windows/$version

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
# wine64 runs the 64-bit programs; its `wine` starter comes with the package `wine`, which it recommends.
command -v wine >/dev/null && [[ -x /usr/lib/wine/wine64 ]] || missing+=(wine64 wine)
# GoogleTest's sources, which the windows preset builds for the cross compiler.
[[ -f /usr/src/googletest/CMakeLists.txt ]] || missing+=(googletest)
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null ||
    { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null; }
fi

if [[ ! -f "$home/.complete" ]]; then
  package_version=$(debian_point_release libstd-rust-dev-windows "$version")
  # rustc and the libraries it runs on (its std and LLVM), and the windows-gnu std it compiles against.
  llvm=$(apt-cache depends "libstd-rust-$version=$package_version" 2>/dev/null | awk '/Depends: libllvm/ { print $2; exit }')
  unpack_packages "$home" "rustc=$package_version" "libstd-rust-$version=$package_version" \
    "libstd-rust-dev=$package_version" "libstd-rust-dev-windows=$package_version" ${llvm:+"$llvm"}
  mkdir -p "$home/bin"
  cat >"$home/bin/rustc" <<WRAPPER
#!/bin/sh
LD_LIBRARY_PATH="$home/root/usr/lib/x86_64-linux-gnu:$home/root/usr/lib\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}" \\
  exec "$home/root/usr/bin/rustc" --target x86_64-pc-windows-gnu -C linker=x86_64-w64-mingw32-gcc-posix "\$@"
WRAPPER
  chmod +x "$home/bin/rustc"
  "$home/bin/rustc" -vV >/dev/null
  echo "$package_version" >"$home/.complete"
fi
echo "$home"
