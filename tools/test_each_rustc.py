#!/usr/bin/env python3
# The real-rustc tests for every other rustc on the machine: each gets its own library build, checked at build time, then the rustc cases, the shared-object checks, the corpus of its sources and the example crate.
"""Runs the rustc tests against every rustc found besides the default one.

Usage: test_each_rustc.py --build DIR [--default-rustc CMD] [--unit-tests PROGRAM] [--jobs N]

Compilers, each given once (one whose `rustc -vV` matches an earlier one's is left out):
  - the rustup nightly, where rustup has one (`rustup which rustc --toolchain nightly`);
  - every Debian rustc-web that tools/debian_rustc.sh has unpacked into its cache
    ($TAVRIN_RUSTC_CACHE, else ~/.cache/tavrin/debian-rustc).
A compiler whose host is not the default rustc's is left out, saying so: the libraries built here are
for the default rustc's host (the aarch64 stage sets TAVRIN_RUSTC_CACHE to the arm64 compilers).
The default rustc (--default-rustc, a shell command line) is the one the main build tests, so it is
only named to be left out here.

For each compiler, in DIR/<label>/:
  - the library alone is configured and built for it (no unit tests): the build-time check runs as
    part of that build;
  - tests/rustc/run_cases.py runs every case, rustdoc included, with that rustc and its rustdoc;
  - tests/library/check_library.py checks the shared object;
  - the corpus test of the main build's unit-test program (--unit-tests) reads that toolchain's
    library sources (TAVRIN_CORPUS_RUSTC), where the main build has the program;
  - examples/bindings is compiled and documented with that rustc and rustdoc against the library,
    the way the README shows for builds without cargo, and its page of `Pool::create` must link
    to the manual page of Pool_create.
The unit tests with the fake host cover every wire generation in the main build, so they are not
built again per compiler. The closing line is `N compilers passed, M failed`; the exit status is 1
when any failed.
"""

import argparse
import glob
import os
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import build_facts  # noqa: E402
MANUAL_LINK = 'href="https://www.tavrin.org/docs/manmaster/man3/Pool_create.html"'


def output(argv):
    """stdout of a command, stripped, or None when it cannot run."""
    try:
        result = subprocess.run(argv, capture_output=True, text=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return result.stdout.strip() if result.returncode == 0 else None


def find_compilers(default_rustc):
    """(label, rustc command line, rustdoc command line) of each other compiler, known versions once."""
    found = []
    rustup = shutil.which("rustup") or os.path.expanduser("~/.cargo/bin/rustup")
    if os.path.exists(rustup):
        nightly = output([rustup, "which", "rustc", "--toolchain", "nightly"])
        if nightly:
            found.append(("nightly", shlex.quote(nightly)))
    cache = os.environ.get("TAVRIN_RUSTC_CACHE") or os.path.expanduser("~/.cache/tavrin/debian-rustc")
    for home in sorted(glob.glob(os.path.join(cache, "*"))):
        rustc = os.path.join(home, "bin", "rustc")
        if os.path.exists(os.path.join(home, ".complete")) and os.access(rustc, os.X_OK):
            found.append(("debian-" + os.path.basename(home), shlex.quote(rustc)))
    default_version = output([*shlex.split(default_rustc), "-vV"])
    seen = {default_version}
    compilers = []
    for label, rustc in found:
        version = output([*shlex.split(rustc), "-vV"])
        if version is None or version in seen:
            continue
        # A library is for its rustc's host: a compiler of another host (rustup's x86_64 nightly beside
        # an emulated aarch64 rustc) belongs to another build.
        if host_of(version) != host_of(default_version):
            print("{}: left out, its host is {}, this build's {}".format(
                label, host_of(version), host_of(default_version)))
            continue
        seen.add(version)
        rustdoc = os.path.join(os.path.dirname(shlex.split(rustc)[0]), "rustdoc")
        compilers.append((label, rustc, shlex.quote(rustdoc)))
    return compilers


def host_of(verbose_version):
    """The `host:` line of `rustc -vV`, or None."""
    for line in (verbose_version or "").splitlines():
        if line.startswith("host:"):
            return line[len("host:"):].strip()
    return None


class Step:
    """Runs the steps of one compiler, logging each command's output to a file of the step's name."""

    def __init__(self, folder, env):
        self.folder = folder
        self.env = env
        self.failed = None

    def run(self, name, argv, extra_env=None, cwd=ROOT):
        if self.failed:
            return False
        env = dict(self.env)
        env.update(extra_env or {})
        log = os.path.join(self.folder, name + ".log")
        with open(log, "w") as f:
            result = subprocess.run(argv, stdout=f, stderr=subprocess.STDOUT, env=env, cwd=cwd)
        if result.returncode != 0:
            self.failed = "{} failed (status {}); its output, {}:\n{}".format(
                name, result.returncode, log, tail(log))
            return False
        print("  ok  {}".format(name))
        return True


def tail(path, lines=40):
    with open(path, errors="replace") as f:
        return "".join(f.readlines()[-lines:])


def document_example(step, rustc, rustdoc, library, folder):
    """The example crate compiled and documented with this compiler, as the README's rustc route does it.
    The crate names the attribute through the package (`tavrin::corresponds`), so the library is given
    under that name."""
    crate = os.path.join(ROOT, "examples", "bindings", "src", "lib.rs")
    common = ["--edition", "2021", "--crate-name", "bindings", "--crate-type", "lib",
              "--extern", "tavrin=" + library, "-L", "dependency=" + os.path.dirname(library), "-D", "warnings"]
    if not step.run("example-rustc", [*shlex.split(rustc), *common, "--out-dir", folder, crate]):
        return
    docs = os.path.join(folder, "doc")
    shutil.rmtree(docs, ignore_errors=True)
    if not step.run("example-rustdoc", [*shlex.split(rustdoc), *common, "-o", docs, crate]):
        return
    pages = glob.glob(os.path.join(docs, "bindings", "**", "*.html"), recursive=True)
    if not any(MANUAL_LINK in open(p, encoding="utf-8").read() for p in pages):
        step.failed = "example: no page under {} links to Pool_create's manual page".format(docs)
        return
    print("  ok  example documented, with the link to Pool_create")


def test_compiler(label, rustc, rustdoc, build, unit_tests, jobs):
    folder = os.path.join(build, label)
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ)
    env["RUSTC"] = rustc
    env["RUSTDOC"] = rustdoc
    step = Step(folder, env)
    library_build = os.path.join(folder, "library")
    files = build_facts.load(rustc=rustc)["files"]
    library = os.path.join(library_build, files["library"])
    step.run("configure", ["cmake", "-S", ROOT, "-B", library_build, "-G", "Ninja",
                           "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTAVRIN_BUILD_TESTS=OFF"])
    step.run("build", ["cmake", "--build", library_build, "--target", "tavrin_macros", "--parallel", str(jobs)])
    if not step.failed:
        with open(os.path.join(library_build, files["generation_stamp"])) as f:
            print("  ok  the library passed its build-time check with wire generation " + f.read().strip())
    step.run("rustc-cases", [sys.executable, os.path.join(ROOT, "tests", "rustc", "run_cases.py"),
                             "--rustc", rustc, "--rustdoc", rustdoc, "--library", library,
                             "--work", os.path.join(folder, "rustc_cases"), "--jobs", str(jobs)])
    step.run("library-checks", [sys.executable, os.path.join(ROOT, "tests", "library", "check_library.py"), library])
    if unit_tests and os.access(unit_tests, os.X_OK):
        step.run("corpus", [unit_tests, "--gtest_filter=Corpus.*"], {"TAVRIN_CORPUS_RUSTC": rustc})
    if not step.failed:
        document_example(step, rustc, rustdoc, library, os.path.join(folder, "example"))
    return step.failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="folder for the builds, one sub-folder per compiler")
    parser.add_argument("--default-rustc", default=os.environ.get("RUSTC") or "rustc",
                        help="the rustc the main build tests, left out here")
    parser.add_argument("--unit-tests", help="the main build's unit-test program, for the corpus test")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    compilers = find_compilers(args.default_rustc)
    if not compilers:
        print("no other rustc found: only the default one is tested (tools/debian_rustc.sh unpacks more)")
        return 0
    passed = failed = 0
    for label, rustc, rustdoc in compilers:
        print("{}: {}".format(label, output([*shlex.split(rustc), "-V"])))
        problem = test_compiler(label, rustc, rustdoc, build, args.unit_tests, args.jobs)
        if problem:
            failed += 1
            print("FAIL {}: {}".format(label, problem))
        else:
            passed += 1
    print("{} compilers passed, {} failed".format(passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
