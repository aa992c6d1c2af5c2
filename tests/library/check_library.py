#!/usr/bin/env python3
"""Checks on the built shared object that rustc loads.

- it exports exactly two dynamic symbols: the declarations table and the
  crate metadata, both carrying the same crate hash (8 to 16 hex digits);
- it needs no C++ runtime of the system (linked in statically);
- the metadata lives in a `.rustc` section that is not loaded;
- loading it runs no constructor of ours (only the C runtime's and the
  statically linked C++ runtime's, and in a sanitizer build the
  sanitizer's own). On aarch64 that excludes libgcc's
  `init_have_lse_atomics`, which the C++ runtime's outline atomics would
  pull in: the build defines the flag it sets (rust/build_steps/platform.rs),
  so the constructor must be absent and the flag ours, read-only.

The symbols are read with the binutils of the library's own architecture
(`aarch64-linux-gnu-nm` for an aarch64 library on an x86_64 machine): the
machine's own may not know another architecture's symbols (it reads ARM's
mapping symbols `$x` and `$d` as names).

  check_library.py [--sanitizer LIST] LIBRARY
LIST is what the build gave -fsanitize (e.g. address,undefined).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


# ELF machine numbers, the architecture's name as `uname -m` gives it and its
# binutils' prefix as Debian's cross packages name them.
ARCHITECTURES = {62: ("x86_64", "x86_64-linux-gnu-"), 183: ("aarch64", "aarch64-linux-gnu-")}


def architecture(library):
    with open(library, "rb") as f:
        header = f.read(20)
    if header[:4] != b"\x7fELF" or header[5] != 1:
        sys.exit(f"{library} is not a little-endian ELF file")
    machine = int.from_bytes(header[18:20], "little")
    if machine not in ARCHITECTURES:
        sys.exit(f"{library} is for ELF machine {machine}, which this check does not know")
    return ARCHITECTURES[machine][0]


def binutils(arch):
    """A function that names the tool of that architecture's binutils: the
    prefixed one where installed, else the machine's own for its own
    architecture."""
    prefix = next(p for a, p in ARCHITECTURES.values() if a == arch)

    def tool(name):
        if shutil.which(prefix + name):
            return prefix + name
        if os.uname().machine == arch:
            return name
        sys.exit(f"the library is for {arch}: {prefix}{name} is needed to read it")

    return tool


# The module constructors that a sanitizer adds to every instrumented
# object: g++ gives them priority 99 (priorities up to 100 belong to the
# implementation, so no source of ours can have one), clang names them.
SANITIZER_CONSTRUCTORS = re.compile(r"_sub_I_00099_\d+|(asan|tsan|msan|ubsan)\.module_ctor")


def is_sanitizer_constructor(name, sanitizer):
    return bool(sanitizer) and SANITIZER_CONSTRUCTORS.fullmatch(name) is not None


def main(library, sanitizer):
    arch = architecture(library)
    tool = binutils(arch)
    failures = []
    checks_failed = 0
    checks = 0

    def check_done():
        # One check ends: count whether it added a failure.
        nonlocal checks, checks_failed
        checks += 1
        if len(failures) > check_done.seen:
            checks_failed += 1
        check_done.seen = len(failures)

    check_done.seen = 0

    symbols = [line.split()[-1] for line in run(tool("nm"), "-D", "--defined-only", library).splitlines() if line.strip()]
    decls = [s for s in symbols if re.fullmatch(r"__rustc_proc_macro_decls_[0-9a-f]{8,16}__", s)]
    meta = [s for s in symbols if re.fullmatch(r"rust_metadata_tavrin_macros_[0-9a-f]{8,16}", s)]
    if len(symbols) != 2 or len(decls) != 1 or len(meta) != 1:
        failures.append(f"exported symbols are {symbols}, want the declarations table and the metadata")
    elif decls[0][len("__rustc_proc_macro_decls_"):-2] != meta[0][len("rust_metadata_tavrin_macros_"):]:
        failures.append(f"the two symbols carry different hashes: {symbols}")
    check_done()

    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*?)\]", run(tool("readelf"), "-d", library))
    for lib in needed:
        if lib.startswith(("libstdc++", "libgcc_s")):
            failures.append(f"needs the system's {lib}: the C++ runtime must be linked in statically")
    check_done()

    sections = run(tool("readelf"), "-S", "-W", library)
    rustc = [l for l in sections.splitlines() if re.search(r"\]\s+\.rustc\s", l)]
    if len(rustc) != 1:
        failures.append("no .rustc section")
    elif re.search(r"\sPROGBITS\s.*\s[WAX]*A[WAX]*\s", rustc[0]):
        failures.append(f".rustc is loaded into memory: {rustc[0].strip()}")
    check_done()

    # Resolve every .init_array entry to the function it names.
    dump = run(tool("objdump"), "-s", "-j", ".init_array", library)
    words = []
    for line in dump.splitlines():
        m = re.match(r"^\s*[0-9a-f]+ ((?:[0-9a-f]{8} ?){1,4})", line)
        if m:
            words += m.group(1).split()
    addresses = [int.from_bytes(bytes.fromhex(words[i] + words[i + 1]), "little") for i in range(0, len(words) - 1, 2)]
    names = {}
    all_symbols = run(tool("nm"), library)
    for line in all_symbols.splitlines():
        parts = line.split()
        # `$x`, `$d`: ARM's mapping symbols mark code and data, and name nothing.
        if len(parts) == 3 and not parts[2].startswith("$"):
            names.setdefault(int(parts[0], 16), parts[2])
    for address in addresses:
        name = names.get(address, hex(address))
        if is_sanitizer_constructor(name, sanitizer):
            continue
        # Our sources are .cpp files; the C++ runtime's are .cc.
        if re.match(r"_GLOBAL__sub_I_.*\.cpp$", name) or not (
            name in ("frame_dummy",) or name.startswith("_GLOBAL__sub_I_")
        ):
            failures.append(f"a constructor runs at load time: {name}")
    check_done()

    if arch == "aarch64":
        # The outline atomics' flag: ours, read-only and never set, so that
        # libgcc's constructor that would set it is not linked in.
        flag = re.findall(r"^[0-9a-f]+ (\S) __aarch64_have_lse_atomics$", all_symbols, re.M)
        if flag != ["r"]:
            failures.append(f"__aarch64_have_lse_atomics is {flag or 'missing'}, want the build's local read-only flag (r)")
        if re.search(r" init_have_lse_atomics$", all_symbols, re.M):
            failures.append("libgcc's init_have_lse_atomics is linked in")
        check_done()

    for f in failures:
        print("FAIL:", f)
    print(f"{checks - checks_failed} passed, {checks_failed} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--sanitizer", default="")
    parser.add_argument("library")
    args = parser.parse_args()
    sys.exit(main(args.library, args.sanitizer))
