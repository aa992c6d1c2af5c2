#!/usr/bin/env python3
# One cargo consumer with a toolchain given: the pool fixture built, tested, documented and run by the machine's cargo with another rustc (Debian's arm64 one under emulation).
"""The pool fixture of run_cargo_tests.py with the rustc and rustdoc given, not cargo's own.

Usage: cargo_consumer.py --rustc RUSTC --rustdoc RUSTDOC --work DIR [--linker LINKER] [--cxx CXX]

cargo builds the fixture (`cargo build --all-targets`), tests it (its unit test, integration test and
the doctest of `Pool::create`), documents it (the links to the manual pages, the search aliases) and runs
its binary, with the same checks as run_cargo_tests.py, in a copy of this checkout under DIR. RUSTC and RUSTDOC are programs. LINKER is the
linker cargo is told for the rustc's host (CARGO_TARGET_<HOST>_LINKER): cargo links with it and hands it to
the package's build script as RUSTC_LINKER, so the rustc given needs no linker of its own. CXX is the C++
compiler for that host (CXX_<host>), as a user of a cross toolchain sets it.

The closing line is exactly `N passed, M failed, K skipped`.
"""
import argparse
import os
import subprocess
import sys

import run_cargo_tests as fixtures

CHECKS = [
    ("build", fixtures.check_build),
    ("test with the doctest", fixtures.check_test),
    ("doc", fixtures.check_doc),
    ("run the binary", fixtures.check_run_binary),
]


def host_of(rustc):
    text = subprocess.run([rustc, "-vV"], check=True, capture_output=True, text=True).stdout
    return next(line.split(":", 1)[1].strip() for line in text.splitlines() if line.startswith("host:"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rustc", required=True)
    parser.add_argument("--rustdoc", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--linker")
    parser.add_argument("--cxx")
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    # As run_cargo_tests.py does: a copy of this checkout, in a folder with the package's name.
    fixtures.ROOT = fixtures.copy_named_tavrin(work)
    fixtures.HERE = os.path.join(fixtures.ROOT, "tests", "cargo")
    f = fixtures.Fixtures(work)
    host = host_of(args.rustc)
    print("host {}: {}".format(host, subprocess.run([args.rustc, "-V"], capture_output=True, text=True).stdout.strip()))
    f.environment["RUSTC"] = args.rustc
    f.environment["RUSTDOC"] = args.rustdoc
    if args.linker:
        f.environment["CARGO_TARGET_{}_LINKER".format(host.upper().replace("-", "_"))] = args.linker
    if args.cxx:
        f.environment["CXX_" + host.replace("-", "_")] = args.cxx
    passed = failed = 0
    for name, check in CHECKS:
        try:
            check(f)
        except fixtures.Failure as failure:
            failed += 1
            print("FAIL {}: {}".format(name, failure))
            continue
        passed += 1
        print("ok   {}".format(name))
    print("{} passed, {} failed, 0 skipped".format(passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
