#!/usr/bin/env python3
# The build-time check's verdicts, run directly on a built library: it passes the right crate, refuses a crate whose expansion or errors are not the expected ones, and falls back to a later candidate.
"""Usage: smoke_check_verdicts.py --rustc CMD --library LIB --steps PROGRAM --facts FILE --work DIR

LIB is a library built for the rustc CMD (a shell command line). Each verdict runs the build steps'
check (PROGRAM, the build folder's tavrin_build_steps) on a copy of it, with the committed crate or a
variant of it, and checks the exit status, the reason given and what is left in place. An untested
rustc is the real one behind a script that reports a release the table does not list. FILE is the
build folder's TAVRIN_BUILD_FACTS: the release table's generations and the build's file names. The
closing line is `N passed, M failed`.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rustc_selection import build_facts, wrapper  # noqa: E402


def check(steps, rustc, work, crate_root, library, generations):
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
    parser.add_argument("--facts", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    facts = build_facts.load(args.facts)
    files = facts["files"]
    untested = build_facts.untested_release(facts)
    untested_rustc = wrapper(os.path.join(work, "as-" + untested), args.rustc, untested)
    crate_text = open(os.path.join(ROOT, files["smoke_crate"])).read()
    # The generations: the newest, which the default rustc speaks, and an older one to fall back to.
    newest, older = facts["generations"][0], facts["generations"][-1]
    every = ",".join(str(g) for g in facts["generations"])
    passed = failed = 0

    def case(name, crate_text_or_none, want_status, want_texts, setup=None, tested=True, generations=str(newest)):
        nonlocal passed, failed
        folder = os.path.join(work, name.replace(" ", "_"))
        os.makedirs(folder)
        library = os.path.join(folder, files["library"])
        shutil.copyfile(args.library, library)
        # The check reads the crate and the release table from a source folder.
        crate_root = ROOT
        if crate_text_or_none is not None:
            crate_root = os.path.join(folder, "source")
            for data_file in (files["releases_list"], files["smoke_crate"]):
                os.makedirs(os.path.dirname(os.path.join(crate_root, data_file)), exist_ok=True)
            shutil.copyfile(os.path.join(ROOT, files["releases_list"]), os.path.join(crate_root, files["releases_list"]))
            with open(os.path.join(crate_root, files["smoke_crate"]), "w") as f:
                f.write(crate_text_or_none)
        if setup:
            setup(folder, library)
        rustc = args.rustc if tested else untested_rustc
        status, out = check(args.steps, rustc, folder, crate_root, library, generations)
        problems = []
        if (status == 0) != (want_status == 0):
            problems.append("exit status {}".format(status))
        for text in want_texts:
            if text not in out:
                problems.append("no `{}` in the output".format(text))
        stamp = os.path.join(folder, files["generation_stamp"])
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

    case("the committed crate passes", None, 0, [": wire generation {}".format(newest)])
    case("another name in the doc attributes fails",
         crate_text.replace("#[corresponds(Pool_create)]", "#[corresponds(Pool_make)]"), 1,
         ["the expansion of `create` lacks its three doc attributes"])
    case("an extra failure fails", crate_text + "\n#[corresponds(Pool_e)]\npub enum E { A }\n", 1,
         ["rustc reported `expected `fn``"])
    case("a missing failure fails",
         crate_text.replace("#[corresponds(Pool_free)]\npub struct NotAFunction", "pub struct NotAFunction"), 1,
         ["no error `expected `fn`` at bytes"])

    def broken_first(folder, library):
        # The newest generation's file is not a library; the older candidate is the good one.
        candidate = build_facts.generation_file(facts, os.path.join(folder, "candidates"), older, files["library"])
        os.makedirs(os.path.dirname(candidate))
        shutil.copyfile(library, candidate)
        with open(library, "w") as f:
            f.write("not a shared object\n")
    folder = case("an untested rustc falls back to the next generation", None, 0,
                  ["(untested): keeping wire generation {}, the first that passed".format(older)],
                  setup=broken_first, generations="{},{}".format(newest, older), tested=False)
    kept = open(os.path.join(folder, files["library"]), "rb").read()
    if kept != open(args.library, "rb").read():
        failed += 1
        print("FAIL the kept library is not the candidate that passed")
    elif open(os.path.join(folder, files["generation_stamp"])).read().strip() != str(older):
        failed += 1
        print("FAIL the stamp does not say generation {}".format(older))

    case("an untested rustc that no generation satisfies", None, 1,
         ["rustc {} speaks a bridge this library does not know (tried generations {})".format(
             untested, build_facts.tried_text(facts)),
          "generation {}: the library for it was not built".format(older)],
         setup=lambda folder, library: open(library, "w").write("not a shared object\n"),
         generations=every, tested=False)
    print("{} passed, {} failed".format(passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
