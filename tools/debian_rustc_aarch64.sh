#!/usr/bin/env bash
# Sets up what the aarch64 stage needs, from Debian's packages alone: the emulator and the cross compilers
# (installed), and Debian's arm64 rustc-web of each release with the arm64 libraries it runs on (unpacked
# into a sysroot of its own, not installed), with wrappers that run it under emulation.
#
# Usage: tools/debian_rustc_aarch64.sh
# The sysroots go to ~/.cache/tavrin/debian-rustc-arm64 (CACHE), where the aarch64 presets and
# tools/aarch64_stage.sh look for them, apart from tools/debian_rustc.sh's cache, whose toolchains the rustc
# stage runs natively. Writes CACHE/RELEASE/bin/{rustc,rustdoc} (the linker given, as the CMake build and
# the rustc cases take them) and CACHE/RELEASE/bin/{cargo-rustc,cargo-rustdoc} (emulation only: cargo
# gives the linker), and prints CACHE. A sysroot that is already unpacked is reused. About 900 MB each
# (the release's sources, which the corpus test reads, are half of it).
#
# The emulated programs need the sysroot twice: qemu's -L for the dynamic loader and the files it opens,
# and LD_LIBRARY_PATH into it, so that rustc's own libraries are loaded from their real path and rustc
# finds its sysroot beside them (qemu redirects open but not stat into -L; from the redirected path
# rustc would look for its standard library outside the sysroot).
set -euo pipefail
# shellcheck source=tools/debian_packages.sh
source "$(dirname "$0")/debian_packages.sh"

releases=(1.85 1.96)
cache=$HOME/.cache/tavrin/debian-rustc-arm64

# Installed: the emulator and the cross toolchain (the linker runs natively).
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
  apt-get update -q >/dev/null
fi
missing=()
command -v qemu-aarch64-static >/dev/null || missing+=(qemu-user-static)
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null ||
    { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null; }
fi

# The arm64 packages that the standard library package needs at run time, recursively (libLLVM, libstdc++,
# libc6 ...), and none of rustc-web's own tool dependencies (gcc, binutils, libc-dev): the linker is the
# native cross one. Virtual packages (in angle brackets) and other architectures' packages are dropped.
runtime_packages() {
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
      --no-enhances --no-pre-depends "$1" 2>/dev/null |
    awk '/^[^ <]/ { print } /^ *(Pre)?Depends: [^<]/ { print $2 }' |
    grep ':arm64$' | sort -u
}

# Unpacks one release into $home/root; $home/.complete then holds the Debian version. Returns 1 with the
# reason on stderr (called as a condition, where `set -e` does not hold).
unpack() {
  local version=$1 home=$2 package_version
  package_version=$(debian_point_release rustc-web:arm64 "$version") || return 1
  local std="libstd-rust-web-$version:arm64=$package_version"
  local packages
  packages=$( { echo "rustc-web:arm64=$package_version"; echo "$std"
                echo "libstd-rust-web-dev:arm64=$package_version"
                # The corpus test reads the release's sources; the unit tests link GoogleTest.
                echo "rust-web-src=$package_version"; echo libgtest-dev:arm64; echo libgmock-dev:arm64
                runtime_packages "$std"; runtime_packages libgtest-dev:arm64; } | awk '!seen[$0]++')
  [[ -n "$packages" ]] || return 1
  # shellcheck disable=SC2086  # one package a word
  unpack_packages "$home" $packages || return 1
  echo "$package_version" >"$home/.complete"
}

for version in "${releases[@]}"; do
  home="$cache/$version"
  if [[ ! -f "$home/.complete" ]]; then
    if ! unpack "$version" "$home" 2>/dev/null; then
      apt-get update -q >/dev/null
      unpack "$version" "$home" || exit 1
    fi
  fi
  package_version=$(cat "$home/.complete")
  root="$home/root"
  # Debian's multiarch libraries and the LLVM one, as the x86_64 wrappers list them.
  libdirs=$( { echo "$root/usr/lib/aarch64-linux-gnu"; echo "$root/lib/aarch64-linux-gnu"; echo "$root/usr/lib"
               find "$root" -name 'libLLVM*.so*' -printf '%h\n'; } | awk '!seen[$0]++' | paste -sd:)
  mkdir -p "$home/bin"
  for tool in rustc rustdoc; do
    real="$root/usr/bin/$tool"
    [[ -x "$real" ]] || real=$(find "$root/usr/bin" -name "$tool*" -type f | head -n1)
    for flavour in linked cargo; do
      # The linker is the cross one for the programs rustc and rustdoc link themselves; under cargo it is
      # cargo's to give (a target linker setting), so that the build script's own rustc runs show they take it.
      if [[ $flavour == linked ]]; then
        wrapper="$home/bin/$tool" extra='-C linker=aarch64-linux-gnu-gcc '
      else
        wrapper="$home/bin/cargo-$tool" extra=''
      fi
      {
        echo '#!/bin/sh'
        echo "# Debian's arm64 rustc-web $package_version under emulation, unpacked by tools/debian_rustc_aarch64.sh."
        printf 'exec qemu-aarch64-static -L %s -E LD_LIBRARY_PATH=%s %s %s"$@"\n' \
          "$(printf %q "$root")" "$(printf %q "$libdirs")" "$(printf %q "$real")" "$extra"
      } >"$wrapper"
      chmod +x "$wrapper"
    done
  done
  "$home/bin/rustc" -vV >/dev/null
done
echo "$cache"
