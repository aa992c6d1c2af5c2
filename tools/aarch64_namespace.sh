#!/usr/bin/env bash
# Runs a command where aarch64 programs run as they would natively: inside a user and mount namespace of
# its own, with a binfmt_misc of its own (Linux 6.7 and later) that hands aarch64 ELF programs to
# qemu-aarch64-static. Nothing outside the namespace sees the registration.
#
# Usage: tools/aarch64_namespace.sh SYSROOT COMMAND [ARG...]
#   SYSROOT  the arm64 libraries the programs load (qemu's QEMU_LD_PREFIX)
# Where the machine cannot do this (no qemu-aarch64-static, no user namespaces, no binfmt_misc inside
# one), prints a line starting `skipped: ` with the reason and exits with status 77.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 SYSROOT COMMAND [ARG...]" >&2
  exit 2
fi
skip() {
  echo "skipped: $*"
  exit 77
}

if [[ ${TAVRIN_AARCH64_NAMESPACE:-} != inside ]]; then
  qemu=$(command -v qemu-aarch64-static) || skip "no qemu-aarch64-static (Debian's qemu-user-static)"
  [[ -d $1 ]] || skip "no arm64 sysroot at $1 (tools/debian_rustc_aarch64.sh unpacks it)"
  if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    skip "this machine gives no user and mount namespace (unshare --user --map-root-user --mount)"
  fi
  export TAVRIN_AARCH64_NAMESPACE=inside TAVRIN_AARCH64_QEMU=$qemu
  exec unshare --user --map-root-user --mount --fork "$0" "$@"
fi

sysroot=$1
shift
if ! mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
  skip "binfmt_misc cannot be mounted in a user namespace here (Linux 6.7 or later needed, this is $(uname -r))"
fi
# The aarch64 ELF header: class 64-bit, little-endian, version 1, type executable or shared object, machine
# 183. F: qemu is opened now, so that it runs from inside any later mount or folder.
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
echo ":tavrin-aarch64:M::$magic:$mask:$TAVRIN_AARCH64_QEMU:F" >/proc/sys/fs/binfmt_misc/register ||
  skip "registering qemu with binfmt_misc in the user namespace failed"
export QEMU_LD_PREFIX=$sysroot
unset TAVRIN_AARCH64_NAMESPACE TAVRIN_AARCH64_QEMU
exec "$@"
