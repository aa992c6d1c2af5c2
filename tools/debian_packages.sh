# Debian's packages fetched and unpacked into a folder of the project's, never installed: the steps the
# toolchain scripts (debian_rustc.sh, debian_rustc_aarch64.sh) share. Sourced, not run.
#
# Both functions are called as conditions, where `set -e` does not hold: each step checks its own
# status, and a failure returns 1 with the reason on stderr.

# The full Debian version of PACKAGE (with its architecture, e.g. rustc-web:arm64) for the release
# MAJOR.MINOR, newest first: Debian replaces point releases, so none is written down.
debian_point_release() {
  local package=$1 release=$2 found
  found=$(apt-cache madison "$package" 2>/dev/null | awk -v v="$release" '
    { gsub(/ /, "", $3); if (index($3, v ".") == 1) { print $3; exit } }')
  if [[ -z "$found" ]]; then
    echo "Debian has no $package $release (apt-cache madison $package lists the versions)" >&2
    return 1
  fi
  echo "$found"
}

# Downloads PACKAGE... (name=version or name:arch=version) and unpacks them all into HOME/root,
# which is made anew; the downloads go again once unpacked.
unpack_packages() {
  local home=$1
  shift
  rm -rf "$home"
  mkdir -p "$home/debs" "$home/root" || return 1
  # apt warns that it downloads as root outside its sandbox; that is expected here.
  if ! (cd "$home/debs" && apt-get download -q "$@" >"$home/download.log" 2>&1); then
    cat "$home/download.log" >&2
    return 1
  fi
  local deb
  for deb in "$home"/debs/*.deb; do
    dpkg -x "$deb" "$home/root" || return 1
  done
  rm -rf "$home/debs"
}
