#!/usr/bin/env python3
# The build-time check's verdicts, run directly on a built library: it passes the right crate, refuses a crate whose expansion or errors are not the expected ones, and falls back to a later candidate.
"""Usage: smoke_check_verdicts.py --rustc CMD --library LIB --steps PROGRAM --work DIR

LIB is a library built for the rustc CMD (a shell command line). Each verdict runs the build steps'
check (PROGRAM, the build folder's tavrin_build_steps) on a copy of it, with the committed crate or a
variant of it, and checks the exit status, the reason given and what is left in place. An untested
rustc is the real one behind a script that reports release 1.90.0. The closing line is
`N passed, M failed`.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CRATE_NAME = os.path.join("rustc", "smoke_crate.rs")
CRATE = os.path.join(ROOT, CRATE_NAME)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rustc_selection import wrapper  # noqa: E402


def check(steps, rustc, work, crate_root, library, generations="2"):
    """(status, output) of one run of the check, in a fresh folder; the crate is crate_root's."""
    args = [steps, "check", crate_root, library, os.path.join(work, "candidates"),
            os.path.join(work, "smoke-check"), generations, "--", *shlex.split(rustc)]
    result = subprocess.run(args, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rustc", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--steps", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    untested_rustc = wrapper(os.path.join(work, "as-1.90"), args.rustc, "1.90.0")
    crate_text = open(CRATE).read()
    passed = failed = 0

    def case(name, crate_text_or_none, want_status, want_texts, setup=None, tested=True, **kwargs):
        nonlocal passed, failed
        folder = os.path.join(work, name.replace(" ", "_"))
        os.makedirs(folder)
        library = os.path.join(folder, "libtavrin_macros.so")
        shutil.copyfile(args.library, library)
        # The check reads the crate and the release table from a source folder.
        crate_root = ROOT
        if crate_text_or_none is not None:
            crate_root = os.path.join(folder, "source")
            os.makedirs(os.path.join(crate_root, "rustc"))
            shutil.copyfile(os.path.join(ROOT, "rustc", "releases.list"), os.path.join(crate_root, "rustc", "releases.list"))
            with open(os.path.join(crate_root, CRATE_NAME), "w") as f:
                f.write(crate_text_or_none)
        if setup:
            setup(folder, library)
        rustc = args.rustc if tested else untested_rustc
        status, out = check(args.steps, rustc, folder, crate_root, library, **kwargs)
        problems = []
        if (status == 0) != (want_status == 0):
            problems.append("exit status {}".format(status))
        for text in want_texts:
            if text not in out:
                problems.append("no `{}` in the output".format(text))
        stamp = os.path.join(folder, "tavrin_macros.generation")
        if want_status == 0 and not os.path.exists(library):
            problems.append("the passing library is gone")
        if want_status != 0 and (os.path.exists(library) or os.path.exists(stamp)):
            problems.append("the refused library (or its stamp) is still there")
        if problems:
            failed += 1
            print("FAIL " + name + "\n  " + "\n  ".join(problems) + "\n  output:\n    " + out.replace("\n", "\n    "))
        else:
            passed += 1
            print("ok   " + name)
        return folder

    case("the committed crate passes", None, 0, [": wire generation 2"])
    case("another name in the doc attributes fails",
         crate_text.replace("#[corresponds(Pool_create)]", "#[corresponds(Pool_make)]"), 1,
         ["the expansion of `create` lacks its three doc attributes"])
    case("an extra failure fails", crate_text + "\n#[corresponds(Pool_e)]\npub enum E { A }\n", 1,
         ["rustc reported `expected `fn``"])
    case("a missing failure fails",
         crate_text.replace("#[corresponds(Pool_free)]\npub struct NotAFunction", "pub struct NotAFunction"), 1,
         ["no error `expected `fn`` at bytes"])

    def broken_first(folder, library):
        # The newest generation's file is not a library; the next candidate is the good one.
        os.makedirs(os.path.join(folder, "candidates", "generation-1"))
        shutil.copyfile(library, os.path.join(folder, "candidates", "generation-1", "libtavrin_macros.so"))
        with open(library, "w") as f:
            f.write("not a shared object\n")
    folder = case("an untested rustc falls back to the next generation", None, 0,
                  ["(untested): keeping wire generation 1, the first that passed"],
                  setup=broken_first, generations="2,1", tested=False)
    kept = open(os.path.join(folder, "libtavrin_macros.so"), "rb").read()
    if kept != open(args.library, "rb").read():
        failed += 1
        print("FAIL the kept library is not the candidate that passed")
    elif open(os.path.join(folder, "tavrin_macros.generation")).read().strip() != "1":
        failed += 1
        print("FAIL the stamp does not say generation 1")

    case("an untested rustc that no generation satisfies", None, 1,
         ["rustc 1.90.0 speaks a bridge this library does not know (tried generations 2, 1)",
          "generation 1: the library for it was not built"],
         setup=lambda folder, library: open(library, "w").write("not a shared object\n"),
         generations="2,1", tested=False)
    print("{} passed, {} failed".format(passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
