#!/usr/bin/env bash
# Unpacks a Debian rustc-web toolchain into a cache folder, beside the system's, without installing it.
#
# Usage: tools/debian_rustc.sh VERSION [CACHE]
#   VERSION  a release as Debian packages it in rustc-web, major.minor (e.g. 1.85, 1.96)
#   CACHE    where toolchains are kept (default: $TAVRIN_RUSTC_CACHE, else ~/.cache/tavrin/debian-rustc)
# Prints the path of the toolchain's rustc wrapper; its rustdoc wrapper sits beside it. A toolchain that
# is already unpacked is reused (its wrappers are written again). About 1 GB each.
set -euo pipefail
# shellcheck source=tools/debian_packages.sh
source "$(dirname "$0")/debian_packages.sh"

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 VERSION [CACHE]" >&2
  exit 2
fi
version=$1
if [[ ! "$version" =~ ^[0-9]+\.[0-9]+$ ]]; then
  echo "VERSION must be major.minor, such as 1.85" >&2
  exit 2
fi
cache=${2:-${TAVRIN_RUSTC_CACHE:-$HOME/.cache/tavrin/debian-rustc}}
home="$cache/$version"

# Downloads the packages and unpacks them into $home/root; $home/.complete
# then holds the Debian version, and marks the unpacking as whole. Returns 1
# with the reason on stderr. (Called as a condition, where `set -e` does not
# hold: every step checks its own status.)
unpack() {
  package_version=$(debian_point_release rustc-web "$version") || return 1
  # The LLVM that the standard library package links against.
  llvm=$(apt-cache show "libstd-rust-web-$version=$package_version" |
    sed -n 's/^Depends:.*\b\(libllvm[0-9]\+\)\b.*/\1/p' | head -n1)
  if [[ -z "$llvm" ]]; then
    echo "cannot tell which libllvm libstd-rust-web-$version=$package_version needs" >&2
    return 1
  fi

  unpack_packages "$home" "rustc-web=$package_version" "libstd-rust-web-$version=$package_version" \
    "libstd-rust-web-dev=$package_version" "rust-web-src=$package_version" "$llvm" || return 1
  mkdir -p "$home/bin" || return 1
  echo "$package_version" >"$home/.complete"
}

if [[ ! -f "$home/.complete" ]]; then
  # Package lists that are missing, or stale (a newer point release replaced
  # the version they name), are refreshed once.
  if ! unpack 2>/dev/null; then
    apt-get update >/dev/null
    unpack || exit 1
  fi
fi
package_version=$(cat "$home/.complete")
mkdir -p "$home/bin"

# The unpacked libraries first, then the caller's. No empty entry: that would
# search the working folder, and load whatever library lies there.
libdirs=$( { echo "$home/root/usr/lib/x86_64-linux-gnu"; echo "$home/root/usr/lib"
             find "$home/root" -name 'libLLVM*.so*' -printf '%h\n'; } | awk '!seen[$0]++' | paste -sd:)
for tool in rustc rustdoc; do
  real="$home/root/usr/bin/$tool"
  if [[ ! -x "$real" ]]; then
    # Debian names some binaries after the release.
    real=$(find "$home/root/usr/bin" -name "$tool*" -type f | head -n1)
  fi
  # The paths are quoted for the shell, so that a cache folder with spaces or
  # quotes in its name still gives a working wrapper.
  {
    echo '#!/bin/sh'
    echo "# Debian's rustc-web $package_version, unpacked by tools/debian_rustc.sh."
    printf 'LD_LIBRARY_PATH=%s${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} exec %s "$@"\n' \
      "$(printf %q "$libdirs")" "$(printf %q "$real")"
  } >"$home/bin/$tool"
  chmod +x "$home/bin/$tool"
done
"$home/bin/rustc" -vV >/dev/null
echo "$home/bin/rustc"
