#!/usr/bin/env bash
# Builds the example bindings crate with rustc against the library, documents it, and shows one expansion.
#
# Usage: build_example.sh LIBRARY OUTDIR
#   LIBRARY  the built libtavrin_macros.so
#   OUTDIR   where the rlib, the documentation (OUTDIR/doc) and the expanded source go
# The compiler is $RUSTC, else rustc on PATH, else ~/.cargo/bin/rustc; rustdoc is $RUSTDOC, else the
# rustdoc beside that compiler. The library only loads in the rustc it was built for.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 LIBRARY OUTDIR" >&2
  exit 2
fi
library=$(realpath "$1")
outdir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
crate_root="$here/bindings/src/lib.rs"

find_rustc() {
  if [[ -n "${RUSTC:-}" ]]; then
    command -v "$RUSTC" || { echo "RUSTC=$RUSTC not found" >&2; return 1; }
  elif command -v rustc >/dev/null; then
    command -v rustc
  elif [[ -x "$HOME/.cargo/bin/rustc" ]]; then
    echo "$HOME/.cargo/bin/rustc"
  else
    echo "no rustc: set RUSTC, or put rustc on PATH" >&2
    return 1
  fi
}
rustc=$(find_rustc)
rustdoc=${RUSTDOC:-$(dirname "$rustc")/rustdoc}
if [[ ! -x "$rustdoc" ]]; then
  rustdoc=$(command -v rustdoc) || { echo "no rustdoc beside $rustc nor on PATH" >&2; exit 1; }
fi
if [[ ! -f "$library" ]]; then
  echo "no library at $library: build it first (cmake --build build)" >&2
  exit 1
fi

mkdir -p "$outdir"
outdir=$(realpath "$outdir")
common=(--edition 2021 --crate-name bindings --extern "tavrin_macros=$library")

echo "compiling the bindings crate with $("$rustc" --version)"
"$rustc" "${common[@]}" --crate-type rlib -D warnings -o "$outdir/libbindings.rlib" "$crate_root"

echo "documenting it with $("$rustdoc" --version)"
rm -rf "$outdir/doc"
"$rustdoc" "${common[@]}" --crate-type lib -D warnings -o "$outdir/doc" "$crate_root"
echo "documentation: $outdir/doc/bindings/index.html"

# -Zunpretty is unstable; RUSTC_BOOTSTRAP lets the stable compiler print the expansion anyway.
RUSTC_BOOTSTRAP=1 "$rustc" "${common[@]}" --crate-type rlib -Zunpretty=expanded "$crate_root" \
  >"$outdir/bindings.expanded.rs"
echo "expanded source: $outdir/bindings.expanded.rs"
echo "one expanded function, Pool::get:"
echo

# Print the attributes right above `fn get(` and the function itself, up to its closing brace.
# The printer may break a long `#[doc = ...]` over two lines, so a line inside an open `#[` counts
# as attribute too.
awk '
  function braces(line,   opened, closed) {
    opened = gsub(/\{/, "{", line); closed = gsub(/\}/, "}", line); return opened - closed
  }
  printing {
    print; depth += braces($0)
    if (depth <= 0) exit
    next
  }
  /^[ \t]*#\[/ || in_attribute {
    block = block $0 "\n"
    in_attribute = ($0 !~ /\][ \t]*$/)
    next
  }
  /[ \t]fn get\(/ {
    printf "%s", block; print
    depth = braces($0); printing = 1
    if (depth <= 0 && $0 ~ /\}/) exit
    next
  }
  { block = "" }
' "$outdir/bindings.expanded.rs"
