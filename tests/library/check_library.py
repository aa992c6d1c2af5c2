#!/usr/bin/env python3
"""Checks on the built shared object that rustc loads.

- it exports exactly two dynamic symbols: the declarations table and the
  crate metadata, both carrying the same crate hash (8 to 16 hex digits);
- it needs no C++ runtime of the system (linked in statically);
- the metadata lives in a `.rustc` section that is not loaded;
- loading it runs no constructor of ours (only the C runtime's and the
  statically linked C++ runtime's, and in a sanitizer build the
  sanitizer's own).

  check_library.py [--sanitizer LIST] LIBRARY
LIST is what the build gave -fsanitize (e.g. address,undefined).
"""
import argparse
import re
import subprocess
import sys


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


# The module constructors that a sanitizer adds to every instrumented
# object: g++ gives them priority 99 (priorities up to 100 belong to the
# implementation, so no source of ours can have one), clang names them.
SANITIZER_CONSTRUCTORS = re.compile(r"_sub_I_00099_\d+|(asan|tsan|msan|ubsan)\.module_ctor")


def is_sanitizer_constructor(name, sanitizer):
    return bool(sanitizer) and SANITIZER_CONSTRUCTORS.fullmatch(name) is not None


def main(library, sanitizer):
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

    symbols = [line.split()[-1] for line in run("nm", "-D", "--defined-only", library).splitlines() if line.strip()]
    decls = [s for s in symbols if re.fullmatch(r"__rustc_proc_macro_decls_[0-9a-f]{8,16}__", s)]
    meta = [s for s in symbols if re.fullmatch(r"rust_metadata_tavrin_macros_[0-9a-f]{8,16}", s)]
    if len(symbols) != 2 or len(decls) != 1 or len(meta) != 1:
        failures.append(f"exported symbols are {symbols}, want the declarations table and the metadata")
    elif decls[0][len("__rustc_proc_macro_decls_"):-2] != meta[0][len("rust_metadata_tavrin_macros_"):]:
        failures.append(f"the two symbols carry different hashes: {symbols}")
    check_done()

    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*?)\]", run("readelf", "-d", library))
    for lib in needed:
        if lib.startswith(("libstdc++", "libgcc_s")):
            failures.append(f"needs the system's {lib}: the C++ runtime must be linked in statically")
    check_done()

    sections = run("readelf", "-S", "-W", library)
    rustc = [l for l in sections.splitlines() if re.search(r"\]\s+\.rustc\s", l)]
    if len(rustc) != 1:
        failures.append("no .rustc section")
    elif re.search(r"\sPROGBITS\s.*\s[WAX]*A[WAX]*\s", rustc[0]):
        failures.append(f".rustc is loaded into memory: {rustc[0].strip()}")
    check_done()

    # Resolve every .init_array entry to the function it names.
    dump = run("objdump", "-s", "-j", ".init_array", library)
    words = []
    for line in dump.splitlines():
        m = re.match(r"^\s*[0-9a-f]+ ((?:[0-9a-f]{8} ?){1,4})", line)
        if m:
            words += m.group(1).split()
    addresses = [int.from_bytes(bytes.fromhex(words[i] + words[i + 1]), "little") for i in range(0, len(words) - 1, 2)]
    names = {}
    for line in run("nm", library).splitlines():
        parts = line.split()
        if len(parts) == 3:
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
