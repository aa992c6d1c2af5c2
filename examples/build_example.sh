#!/usr/bin/env bash
# The main job: builds the example bindings crate with cargo, documents it, and shows one expansion.
#
# Usage: examples/build_example.sh
# The crate takes the attribute as any cargo user does, from its one dependency line on this
# package; cargo's build script builds the library for the rustc that cargo runs ($RUSTC, else
# rustc on PATH, else ~/.cargo/bin/rustc). Everything goes to the target folder ($CARGO_TARGET_DIR,
# else target/ here).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# rustup installs cargo in ~/.cargo/bin, which a script's PATH may lack; one on PATH comes first.
export PATH="$PATH:$HOME/.cargo/bin"
command -v cargo >/dev/null || { echo "no cargo on PATH nor in ~/.cargo/bin" >&2; exit 1; }
manifest="$root/examples/bindings/Cargo.toml"
target=${CARGO_TARGET_DIR:-$root/target}
mkdir -p "$target"
target=$(cd "$target" && pwd)
cargo_args=(--manifest-path "$manifest" --target-dir "$target")

echo "compiling the bindings crate with $(${RUSTC:-rustc} --version)"
cargo build "${cargo_args[@]}"

echo "documenting it"
RUSTDOCFLAGS="${RUSTDOCFLAGS:-} -D warnings" cargo doc "${cargo_args[@]}"
echo "documentation: $target/doc/bindings/index.html"

# -Zunpretty is unstable; RUSTC_BOOTSTRAP lets the stable compiler print the expansion anyway.
expanded="$target/bindings.expanded.rs"
RUSTC_BOOTSTRAP=1 cargo rustc --quiet "${cargo_args[@]}" --lib -- -Zunpretty=expanded >"$expanded"
echo "expanded source: $expanded"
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
' "$expanded"
