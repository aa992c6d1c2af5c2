#!/usr/bin/env python3
# Build-script compile benchmark: what cargo's compile of the package's build script costs, on one CPU.
"""The first thing a cold build of a dependent does is compile the package's build script,
unoptimized (the build-override profile), while the second CPU waits for it. This benchmark takes
the rustc command that cargo runs for it from `cargo build -vv` of the tests' `pool` crate, then
runs that command again --runs times pinned to one CPU (--cpu), each time into a fresh output
folder: with CARGO_INCREMENTAL=0 (as cargo builds registry and git dependencies) and with an empty
incremental folder (cargo's default for a path dependency). The same command on an empty
`fn main() {}` is the floor. Medians of the CPU time (user and system) and of the wall time.

With --instructions, each command also runs once under callgrind, the compiler and the linker it
runs: instruction counts repeat exactly, where the times on a shared machine spread by 10% or more.

Usage: python3 bench/build_script_compile.py [--work DIR] [--runs 9] [--cpu 0] [--source DIR]... [--instructions]
--source names other checkouts to measure beside this one, interleaved, as in a before and after.
See bench/README.md ("Compile of the build script")."""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import time

import stats

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
POOL = os.path.join(ROOT, "tests", "cargo", "pool")
SCRIPT = os.path.join("rust", "build_script", "main.rs")
_CLEARED_ENV = ("CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "CARGO_BUILD_BUILD_DIR", "RUSTC_WRAPPER",
                "RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS", "CARGO_INCREMENTAL")


def compile_command(environment, target):
    """cargo's rustc command for the build script, as -vv shows it: its variables and its words."""
    run = subprocess.run(["cargo", "build", "-vv", "--target-dir", target], cwd=POOL, env=environment,
                         capture_output=True, text=True, check=True)
    for line in run.stderr.splitlines():
        line = line.strip()
        if line.startswith("Running `") and "--crate-name build_script_main" in line and SCRIPT in line:
            words = shlex.split(line[len("Running `"):-1])
            program = next(i for i, w in enumerate(words) if "=" not in w)
            return dict(word.split("=", 1) for word in words[:program]), words[program:]
    sys.exit("cargo did not compile the package's build script:\n" + run.stderr)


def with_output(words, out, incremental):
    """The command with its own output folder, and an empty incremental folder or none."""
    result, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "--out-dir":
            result += ["--out-dir", out]
            skip = True
        elif word.startswith("incremental="):
            result[-1:] = []
        elif word.startswith("dependency="):
            result.append("dependency=" + out)
        elif word.endswith(SCRIPT):
            # Relative, so that the folder it runs in names the checkout.
            result.append(SCRIPT)
        else:
            result.append(word)
    if incremental:
        result += ["-C", "incremental=" + os.path.join(out, "incremental")]
    return result


def timed(words, cwd, environment, cpu):
    """CPU (children's user and system) and wall time of one run of the command, pinned."""
    before = os.times()
    start = time.perf_counter()
    run = subprocess.run(["taskset", "-c", str(cpu)] + words, cwd=cwd, env=environment, capture_output=True,
                         text=True)
    wall = time.perf_counter() - start
    after = os.times()
    if run.returncode != 0:
        sys.exit("the compile failed:\n" + run.stdout + run.stderr)
    return (after.children_user - before.children_user) + (after.children_system - before.children_system), wall


def instructions(words, cwd, environment, out):
    """The instructions that one run of the command executes, its children's (the linker) included."""
    counts = os.path.join(out, "callgrind")
    os.makedirs(counts)
    run = subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes", "--cache-sim=no", "--branch-sim=no",
                          "-q", "--callgrind-out-file=" + os.path.join(counts, "out.%p")] + words,
                         cwd=cwd, env=environment, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("the compile under callgrind failed:\n" + run.stdout + run.stderr)
    total = 0
    for name in os.listdir(counts):
        with open(os.path.join(counts, name)) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    total += int(line.split()[1])
                    break
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench_build_script_compile"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--source", action="append", default=[], help="another checkout to measure beside this one")
    parser.add_argument("--instructions", action="store_true", help="also count each compile's instructions")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    environment = {k: v for k, v in os.environ.items() if k not in _CLEARED_ENV}
    environment["PATH"] = os.path.expanduser("~/.cargo/bin") + os.pathsep + environment["PATH"]
    environment["CARGO_NET_OFFLINE"] = "true"
    variables, words = compile_command(environment, os.path.join(work, "target"))
    environment.update(variables)

    empty = os.path.join(work, "empty")
    os.makedirs(os.path.dirname(os.path.join(empty, SCRIPT)))
    with open(os.path.join(empty, SCRIPT), "w") as f:
        f.write("fn main() {}\n")
    sources = [("this checkout", ROOT)] + [(path, os.path.abspath(path)) for path in args.source]
    sources.append(("empty build script", empty))
    results = {}
    for _ in range(args.runs):
        for mode in ("CARGO_INCREMENTAL=0", "incremental"):
            for name, source in sources:
                out = os.path.join(work, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                command = with_output(words, out, mode == "incremental")
                results.setdefault((mode, name), []).append(timed(command, source, environment, args.cpu))
    print("the build script's compile as cargo runs it, pinned to CPU {}, {} runs each:".format(args.cpu, args.runs))
    for (mode, name), times in results.items():
        cpu = stats.median([t[0] for t in times])
        wall = stats.median([t[1] for t in times])
        print("  {:<20} {:<30} CPU {:.3f} s, wall {:.3f} s".format(mode, name, cpu, wall))
    if args.instructions:
        print("instructions (callgrind, the compiler and the linker it runs), one run each:")
        for mode in ("CARGO_INCREMENTAL=0", "incremental"):
            for name, source in sources:
                out = os.path.join(work, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                count = instructions(with_output(words, out, mode == "incremental"), source, environment, out)
                print("  {:<20} {:<30} {:,} M".format(mode, name, count // 1_000_000))


if __name__ == "__main__":
    main()
