#!/usr/bin/env python3
# How the build takes the rustc it is given: known, untested and refused versions, the build-time check's verdicts, a command with arguments, and a build folder switched to another rustc.
"""Configures and builds the library target in one build folder, again and again, each time for another
rustc, and checks what the build says and leaves behind.

Usage: rustc_selection.py --work DIR [--default-rustc CMD] [--debian-1.85 RUSTC] [--jobs N]

The compilers that report another version are small wrapper scripts around a real rustc: they change
the version in the output of `rustc -vV` and `rustc -V` and pass everything else on, so the metadata
still comes from the real compiler. The scenarios that need Debian's 1.85 (tools/debian_rustc.sh) are
skipped, saying so, where it is not unpacked. One build folder serves every scenario, so the core is
compiled once; each scenario relinks and checks the library.

The closing line is `N passed, M failed, K skipped`; the exit status is 1 when any failed.
"""

import argparse
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TINY_CRATE = "use tavrin_macros::corresponds;\n#[corresponds(Pool_get)]\npub fn get() {}\n"
# What a rustc crash prints; none of it may reach the user through the build.
CRASH_TEXTS = ["panicked at", "internal compiler error", "stack backtrace", "unexpectedly panicked",
               "SIGSEGV"]


def wrapper(folder, real, release, crash_on_library=False):
    """A rustc script around the real command that reports `release` in place of the real one."""
    real_argv = shlex.split(real)
    vv = subprocess.run([*real_argv, "-vV"], capture_output=True, text=True, check=True).stdout
    real_release = re.search(r"^release: (\S+)$", vv, re.M).group(1)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "rustc")
    old = re.escape(real_release).replace("/", "\\/")
    crash = ('case "$*" in *tavrin_macros=*) kill -SEGV $$ ;; esac\n' if crash_on_library else "")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "# {real}, reporting itself as rustc {release}.\n"
                "case \"$*\" in\n"
                "  -vV|-V|--version|'--version --verbose'|'-V -v'|'-v -V')\n"
                "    {real} \"$@\" | sed -e 's/^rustc {old}/rustc {release}/' -e 's/^release: {old}$/release: {release}/'\n"
                "    exit ;;\n"
                "esac\n"
                "{crash}"
                "exec {real} \"$@\"\n".format(real=shlex.join(real_argv), release=release, old=old, crash=crash))
    os.chmod(path, 0o755)
    return path


class Scenarios:
    def __init__(self, work, jobs):
        self.work = work
        self.build = os.path.join(work, "build")
        self.jobs = jobs
        self.passed = self.failed = self.skipped = 0
        self.library = os.path.join(self.build, "libtavrin_macros.so")

    def cmake(self, argv, rustc):
        env = dict(os.environ)
        env.pop("RUSTDOC", None)
        if rustc is None:
            env.pop("RUSTC", None)
        else:
            env["RUSTC"] = rustc
        # Run from a folder of its own, so that a crash report written to the working folder shows.
        cwd = os.path.join(self.work, "cwd")
        os.makedirs(cwd, exist_ok=True)
        result = subprocess.run(["cmake", *argv], capture_output=True, text=True, env=env, cwd=cwd)
        return result.returncode, result.stdout + result.stderr

    def configure(self, rustc):
        return self.cmake(["-S", ROOT, "-B", self.build, "-G", "Ninja", "-DTAVRIN_BUILD_TESTS=OFF"], rustc)

    def build_library(self):
        return self.cmake(["--build", self.build, "--target", "tavrin_macros", "--parallel", str(self.jobs)], None)

    def generation(self):
        path = os.path.join(self.build, "tavrin_macros.generation")
        return open(path).read().strip() if os.path.exists(path) else None

    def loads_in(self, rustc):
        """Problems compiling a crate that uses the attribute with this rustc against the library."""
        crate = os.path.join(self.work, "tiny.rs")
        with open(crate, "w") as f:
            f.write(TINY_CRATE)
        result = subprocess.run([*shlex.split(rustc), "--edition", "2021", "--crate-type", "lib", "--emit=metadata",
                                 "--out-dir", self.work, "--extern", "tavrin_macros=" + self.library, crate],
                                capture_output=True, text=True)
        return [] if result.returncode == 0 else ["the library does not work in {}:\n{}".format(rustc, result.stderr)]

    def leftovers(self):
        """Problems of a build that failed its check: what it must not leave behind."""
        problems = []
        if os.path.exists(self.library):
            problems.append("a library was left in the build folder: " + self.library)
        reports = [p for p in glob.glob(os.path.join(self.work, "**", "rustc-ice-*.txt"), recursive=True)
                   if not p.startswith(os.path.join(self.build, "smoke-check") + os.sep)]
        if reports:
            problems.append("crash reports outside the check's folder: {}".format(reports))
        return problems

    def report(self, name, problems, output=""):
        if problems is None:
            self.skipped += 1
            print("skip " + name)
            return
        if problems:
            self.failed += 1
            print("FAIL " + name)
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
            if output:
                print("  output:\n    " + output.strip().replace("\n", "\n    "))
        else:
            self.passed += 1
            print("ok   " + name)


def expect(problems, condition, text):
    if not condition:
        problems.append(text)


def no_crash_text(problems, output):
    for text in CRASH_TEXTS:
        expect(problems, text not in output, "rustc's crash output reached the user: `{}`".format(text))


def run(s, default_rustc, debian_185):
    # Before the oldest known release: refused when configuring.
    old = wrapper(os.path.join(s.work, "as-1.84"), default_rustc, "1.84.0")
    status, out = s.configure(old)
    problems = []
    expect(problems, status != 0, "configuring for 1.84 succeeded")
    expect(problems, "older than any rustc whose" in " ".join(out.split()), "no refusal of 1.84 in the output")
    s.report("a rustc before 1.85 is refused at configure time", problems, out if problems else "")

    # An untested version around a rustc of the newest generation: flagged, and generation 2 kept.
    untested = wrapper(os.path.join(s.work, "as-1.90"), default_rustc, "1.90.0")
    status, out = s.configure(untested)
    problems = []
    expect(problems, status == 0, "configuring failed")
    expect(problems, "rustc 1.90.0" in out and "is untested" in " ".join(out.split()), "1.90 is not flagged untested")
    if status == 0:
        status, out_build = s.build_library()
        out += out_build
        expect(problems, status == 0, "the build failed")
        expect(problems, "keeping wire generation 2, the first that passed" in out, "no word of generation 2 kept")
        expect(problems, s.generation() == "2", "kept generation {}, not 2".format(s.generation()))
        if status == 0:
            problems += s.loads_in(default_rustc)
    s.report("an untested 1.90 around the default rustc keeps generation 2 and passes", problems, out if problems else "")

    # An untested version that crashes whenever it loads the library: no generation passes.
    crashing = wrapper(os.path.join(s.work, "crashing-1.90"), default_rustc, "1.90.0", crash_on_library=True)
    status, out = s.configure(crashing)
    problems = []
    if status == 0:
        status, out_build = s.build_library()
        out += out_build
        expect(problems, status != 0, "the build succeeded")
        expect(problems, "rustc 1.90.0 speaks a bridge this library does not know (tried generations 2, 1)" in out,
               "the message of an unknown bridge is missing")
        for generation in ("2", "1"):
            expect(problems, "generation {}: rustc crashed".format(generation) in out,
                   "no reason given for generation " + generation)
        no_crash_text(problems, out)
        problems += s.leftovers()
    else:
        problems.append("configuring failed")
    s.report("an untested rustc that no generation satisfies stops with the unknown-bridge message", problems,
             out if problems else "")

    if debian_185 is None:
        s.report("a 1.96 around the real 1.85 is stopped by the check (no Debian 1.85: tools/debian_rustc.sh 1.85)", None)
        s.report("an untested 1.90 around the real 1.85 falls back to generation 1 (no Debian 1.85)", None)
    else:
        # A known version whose check fails: stopped, nothing else tried, nothing left.
        known = wrapper(os.path.join(s.work, "as-1.96-real-1.85"), debian_185, "1.96.0")
        status, out = s.configure(known)
        problems = []
        if status == 0:
            status, out_build = s.build_library()
            out += out_build
            expect(problems, status != 0, "the build succeeded")
            expect(problems, "the library for wire generation 2 failed its check with {} (rustc 1.96.0".format(known)
                   in out, "the message naming the rustc and the generation is missing")
            expect(problems, "rustc crashed" in out, "the reason is not that rustc crashed")
            expect(problems, "generation 1" not in out, "another generation was tried")
            no_crash_text(problems, out)
            problems += s.leftovers()
            # Building again checks again; it still leaves nothing.
            status, out_again = s.build_library()
            expect(problems, status != 0, "the second build succeeded")
            problems += s.leftovers()
        else:
            problems.append("configuring failed")
        s.report("a 1.96 around the real 1.85 is stopped by the check, and no library is left", problems,
                 out if problems else "")

        fallback = wrapper(os.path.join(s.work, "as-1.90-real-1.85"), debian_185, "1.90.0")
        status, out = s.configure(fallback)
        problems = []
        if status == 0:
            status, out_build = s.build_library()
            out += out_build
            expect(problems, status == 0, "the build failed")
            expect(problems, "keeping wire generation 1, the first that passed" in out, "no word of generation 1 kept")
            expect(problems, s.generation() == "1", "kept generation {}, not 1".format(s.generation()))
            no_crash_text(problems, out)
            if status == 0:
                problems += s.loads_in(debian_185)
        else:
            problems.append("configuring failed")
        s.report("an untested 1.90 around the real 1.85 falls back to generation 1", problems, out if problems else "")

    # A command with arguments: rustup's `rustc +nightly` where there is a nightly, else through `env`.
    rustup_rustc = shutil.which("rustc") or os.path.expanduser("~/.cargo/bin/rustc")
    nightly = subprocess.run([rustup_rustc, "+nightly", "-V"], capture_output=True, text=True)
    if nightly.returncode == 0:
        with_arguments, version = shlex.join([rustup_rustc]) + " +nightly", nightly.stdout.strip()
    else:
        default_argv = shlex.split(default_rustc)
        with_arguments = shlex.join(["env", "TAVRIN_SELECTION_TEST=1", *default_argv])
        version = subprocess.run([*default_argv, "-V"], capture_output=True, text=True).stdout.strip()
    status, out = s.configure(with_arguments)
    problems = []
    expect(problems, status == 0, "configuring failed")
    expect(problems, "building for " + version in out, "the build is not for " + version)
    if status == 0:
        status, out_build = s.build_library()
        out += out_build
        expect(problems, status == 0, "the build failed")
        if status == 0:
            problems += s.loads_in(with_arguments)
    s.report("RUSTC as a command with arguments: " + with_arguments, problems, out if problems else "")

    # Configured again without RUSTC (as the build itself does): the folder keeps its compiler.
    status, out = s.configure(None)
    problems = []
    expect(problems, status == 0 and "building for " + version in out, "the folder did not keep " + version)
    expect(problems, "rebuilding it for" not in out, "the folder switched compilers without RUSTC")
    s.report("configured again without RUSTC, the folder keeps its rustc", problems, out if problems else "")

    # Configured again with another RUSTC: rebuilt for it, and the library loads in it.
    status, out = s.configure(default_rustc)
    problems = []
    expect(problems, status == 0, "configuring failed")
    expect(problems, "rebuilding it for" in out, "no word of the switch")
    if status == 0:
        status, out_build = s.build_library()
        out += out_build
        expect(problems, status == 0, "the build failed")
        if status == 0:
            problems += s.loads_in(default_rustc)
    s.report("configured again with another RUSTC, the folder is rebuilt for it", problems, out if problems else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--default-rustc", help="a rustc of the newest generation (default: rustc on PATH or in "
                        "~/.cargo/bin)")
    parser.add_argument("--debian-1.85", dest="debian_185", help="Debian's rustc 1.85 (default: the one "
                        "tools/debian_rustc.sh unpacked, if any)")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_args()

    default_rustc = args.default_rustc or shutil.which("rustc") or os.path.expanduser("~/.cargo/bin/rustc")
    debian_185 = args.debian_185
    if debian_185 is None:
        cache = os.environ.get("TAVRIN_RUSTC_CACHE") or os.path.expanduser("~/.cache/tavrin/debian-rustc")
        candidate = os.path.join(cache, "1.85", "bin", "rustc")
        if os.path.exists(os.path.join(cache, "1.85", ".complete")) and os.access(candidate, os.X_OK):
            debian_185 = candidate
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    s = Scenarios(work, args.jobs)
    run(s, default_rustc, debian_185)
    print("{} passed, {} failed, {} skipped".format(s.passed, s.failed, s.skipped))
    return 1 if s.failed else 0


if __name__ == "__main__":
    sys.exit(main())
