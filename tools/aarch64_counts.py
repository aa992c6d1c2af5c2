#!/usr/bin/env python3
# The aarch64 stage's closing line: its counts by what was proved, read from what the stage's tests wrote.
"""Prints the aarch64 stage's counts, from its build folder:

  N passed, M failed: unit tests A, rustc cases with RUSTC_1 B (generation G), with RUSTC_2 C (...), cargo consumer D

Each part is `P passed, F failed`. The unit tests are the GoogleTest cases of every test program that ran
once as a whole (CTest counts each program as one test); the rustc cases are those of tests/rustc/run_cases.py
with the build's own rustc (rustc_ui) and with each other compiler (tools/test_each_rustc.py's logs); the
cargo consumer is tests/cargo/cargo_consumer.py's checks. A part whose test did not run is missing.

  aarch64_counts.py BUILD
"""
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_facts  # noqa: E402

COUNT = re.compile(r"^(\d+) (?:compilers )?passed, (\d+) failed", re.M)


def test_outputs(build):
    """Each CTest test's output in the last run, by name."""
    log = os.path.join(build, "Testing", "Temporary", "LastTest.log")
    outputs = {}
    if not os.path.exists(log):
        return outputs
    text = open(log, errors="replace").read()
    for m in re.finditer(r"^\d+/\d+ Testing: (\S+)\n(.*?)^<end of output>", text, re.M | re.S):
        outputs[m.group(1)] = m.group(2)
    return outputs


def last_count(text):
    found = COUNT.findall(text or "")
    return (int(found[-1][0]), int(found[-1][1])) if found else None


def gtest_count(text):
    passed = sum(int(n) for n in re.findall(r"^\[  PASSED  \] (\d+) tests?\.", text, re.M))
    failed = sum(int(n) for n in re.findall(r"^\[  FAILED  \] (\d+) tests?, listed below", text, re.M))
    return passed, failed


def main(build):
    outputs = test_outputs(build)
    parts = []
    unit = [gtest_count(outputs[name]) for name in ("unit_tests", "fuzz_replay_tests") if name in outputs]
    if unit:
        parts.append(("unit tests", (sum(p for p, _ in unit), sum(f for _, f in unit))))
    stamp = build_facts.load()["files"]["generation_stamp"]
    generation = open(os.path.join(build, stamp)).read().strip() if os.path.exists(os.path.join(build, stamp)) else "?"
    if last_count(outputs.get("rustc_ui")):
        parts.append(("rustc cases with the build's rustc (generation {})".format(generation),
                      last_count(outputs["rustc_ui"])))
    for folder in sorted(glob.glob(os.path.join(build, "rustc", "*"))):
        cases = os.path.join(folder, "rustc-cases.log")
        if os.path.exists(cases) and last_count(open(cases, errors="replace").read()):
            generation_file = os.path.join(folder, "library", stamp)
            generation = open(generation_file).read().strip() if os.path.exists(generation_file) else "?"
            parts.append(("rustc cases with {} (generation {})".format(os.path.basename(folder), generation),
                          last_count(open(cases, errors="replace").read())))
    if last_count(outputs.get("cargo_consumer")):
        parts.append(("cargo consumer", last_count(outputs["cargo_consumer"])))
    passed = sum(p for _, (p, _) in parts)
    failed = sum(f for _, (_, f) in parts)
    print("{} passed, {} failed: {}".format(
        passed, failed, "; ".join("{} {} passed, {} failed".format(name, p, f) for name, (p, f) in parts)))


if __name__ == "__main__":
    main(sys.argv[1])
