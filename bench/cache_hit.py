#!/usr/bin/env python3
# Cache-hit benchmark: the build script's own run when the library is in the target folder's cache.
"""What a build that reruns the package's build script costs when the library is cached (another
profile, other RUSTFLAGS, a source touched but not changed): the build script checks the cached
entry against its record and the copies against the entry, and builds nothing.

The tests' `pool` crate is built once into WORK/target; then cargo runs the build script again
(`src/library.list` touched), and the command it shows under `-vv` is run again --runs times with
the environment cargo gave it. Each run is timed as a whole process, rustc -vV and the C++
compiler's --version included.

Usage: python3 bench/cache_hit.py [--work DIR] [--runs 21]
See bench/README.md ("Cache hit of the build script")."""
import argparse
import os
import shlex
import subprocess
import sys
import time

import stats

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
POOL = os.path.join(ROOT, "tests", "cargo", "pool")
_CLEARED_ENV = ("CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "CARGO_BUILD_BUILD_DIR", "RUSTC_WRAPPER",
                "RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS", "CXX", "CXXFLAGS")


def build_script_command(environment):
    """The build script's run as cargo shows it under -vv: its environment and its program."""
    touched = os.path.join(ROOT, "src", "library.list")
    before = os.stat(touched)
    os.utime(touched, None)
    try:
        run = subprocess.run(["cargo", "build", "-vv"], cwd=POOL, env=environment, capture_output=True, text=True,
                             check=True)
    finally:
        os.utime(touched, ns=(before.st_atime_ns, before.st_mtime_ns))
    for line in run.stderr.splitlines():
        line = line.strip()
        if line.startswith("Running `") and "build-script-" in line and "tavrin" in line:
            words = shlex.split(line[len("Running `"):-1])
            # cargo shows the variables it sets; the rest are the ones it was given.
            variables = dict(environment, **dict(word.split("=", 1) for word in words[:-1]))
            return variables, words[-1]
    sys.exit("cargo did not run the package's build script:\n" + run.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench_cache_hit"))
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    environment = {k: v for k, v in os.environ.items() if k not in _CLEARED_ENV}
    environment["PATH"] = os.path.expanduser("~/.cargo/bin") + os.pathsep + environment["PATH"]
    environment["CARGO_TARGET_DIR"] = os.path.join(os.path.abspath(args.work), "target")
    environment["CARGO_NET_OFFLINE"] = "true"
    subprocess.run(["cargo", "build"], cwd=POOL, env=environment, capture_output=True, check=True)
    variables, program = build_script_command(environment)
    times = []
    for _ in range(args.runs):
        start = time.perf_counter()
        run = subprocess.run([program], cwd=variables["CARGO_MANIFEST_DIR"], env=variables, capture_output=True,
                             text=True)
        times.append(time.perf_counter() - start)
        if run.returncode != 0 or "cargo:warning" in run.stdout or "cargo:rustc-link-search=" not in run.stdout:
            sys.exit("the build script's run was no clean cache hit:\n" + run.stdout + run.stderr)
    median = stats.median(times)
    print("build script on a cache hit, {} runs: median {:.1f} ms, min {:.1f} ms, max {:.1f} ms".format(
        args.runs, median * 1000, min(times) * 1000, max(times) * 1000))


if __name__ == "__main__":
    main()
