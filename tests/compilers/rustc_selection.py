#!/usr/bin/env python3
# How the build takes the rustc it is given: known, untested and refused versions, the build-time check's verdicts, a command with arguments, and a build folder switched to another rustc.
"""Configures and builds the library target in one build folder, again and again, each time for another
rustc, and checks what the build says and leaves behind.

Usage: rustc_selection.py --work DIR [--facts FILE] [--default-rustc CMD] [--debian-1.85 RUSTC] [--jobs N]

The compilers that report another version are small wrapper scripts around a real rustc: they change
the version in the output of `rustc -vV` and `rustc -V` and pass everything else on, so the metadata
still comes from the real compiler. The scenarios that need Debian's 1.85 (tools/debian_rustc.sh) are
skipped, saying so, where it is not unpacked. The releases the wrappers report (one before the oldest, an
untested one, a known one) and the generations they lead to come from the release table, as the build
steps hand it out (FILE, the build folder's TAVRIN_BUILD_FACTS, or asked anew). One build folder serves every scenario, so the core is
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
sys.path.insert(0, os.path.join(ROOT, "tools"))
import build_facts  # noqa: E402

# The release of Debian's rustc that tools/debian_rustc.sh unpacks: a real compiler of the oldest generation.
DEBIAN_RELEASE = "1.85"
DEBIAN = "Debian " + DEBIAN_RELEASE
TINY_CRATE = "use tavrin_macros::corresponds;\n#[corresponds(Pool_get)]\npub fn get() {}\n"
# What a rustc crash prints.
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
    def __init__(self, work, jobs, facts):
        self.work, self.facts = work, facts
        self.build = os.path.join(work, "build")
        self.jobs = jobs
        self.passed = self.failed = self.skipped = 0
        self.library = os.path.join(self.build, facts["files"]["library"])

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
        path = os.path.join(self.build, self.facts["files"]["generation_stamp"])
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


class Wrapper:
    """A wrapper script, made when its scenario runs: `base` (a command) reporting itself as `release`."""

    def __init__(self, folder, base, release, crash_on_library=False):
        self.folder, self.base, self.release, self.crash_on_library = folder, base, release, crash_on_library

    def make(self, work):
        return wrapper(os.path.join(work, self.folder), self.base, self.release, self.crash_on_library)


class Scenario:
    """One rustc given to the build folder and what must come of it.

    rustc: a Wrapper, a command, or None for configuring without RUSTC. configures: whether configuring
    succeeds. configure_says / configure_never_says: texts the configure output holds / must not hold.
    builds: None where the library is not built, else whether its build succeeds; build_says /
    build_never_says: texts the output of configuring and building holds / must not hold. In every text
    `{rustc}` stands for the command given; every output is compared with its white space folded. keeps:
    the generation the passing build keeps. works_in: a rustc that must compile a crate using the
    library the build left. builds_again: a failed build that is built a second time fails again.
    needs: the name of a compiler this scenario cannot run without."""

    def __init__(self, name, rustc, configures=True, configure_says=(), configure_never_says=(), builds=None,
                 build_says=(), build_never_says=(), keeps=None, works_in=None, builds_again=False, needs=None):
        self.name, self.rustc, self.configures = name, rustc, configures
        self.configure_says, self.configure_never_says = configure_says, configure_never_says
        self.builds, self.build_says, self.build_never_says = builds, build_says, build_never_says
        self.keeps, self.works_in, self.builds_again, self.needs = keeps, works_in, builds_again, needs


def command_with_arguments(default_rustc):
    """rustup's `rustc +nightly` where there is a nightly, else the default rustc through `env`; and the
    version it reports."""
    rustup_rustc = shutil.which("rustc") or os.path.expanduser("~/.cargo/bin/rustc")
    nightly = subprocess.run([rustup_rustc, "+nightly", "-V"], capture_output=True, text=True)
    if nightly.returncode == 0:
        return shlex.join([rustup_rustc]) + " +nightly", nightly.stdout.strip()
    default_argv = shlex.split(default_rustc)
    version = subprocess.run([*default_argv, "-V"], capture_output=True, text=True).stdout.strip()
    return shlex.join(["env", "TAVRIN_SELECTION_TEST=1", *default_argv]), version


def scenarios(default_rustc, debian_185, facts):
    """The scenarios, in the order they run: the last three share the build folder's compiler. The default
    rustc speaks the newest generation, Debian's an older one."""
    with_arguments, version = command_with_arguments(default_rustc)
    refused, untested = build_facts.refused_release(facts), build_facts.untested_release(facts)
    newest, others = facts["generations"][0], facts["generations"][1:]
    known = build_facts.known_release(facts, newest)
    debian_generation = facts["releases"][DEBIAN_RELEASE]
    return [
        # Before the oldest known release: refused when configuring.
        Scenario("a rustc before {} is refused at configure time".format(facts["oldest"]),
                 Wrapper("as-" + refused, default_rustc, refused), configures=False,
                 configure_says=["older than any rustc whose"]),
        # An untested version around a rustc of the newest generation: flagged, and the newest kept.
        Scenario("an untested {} around the default rustc keeps generation {} and passes".format(untested, newest),
                 Wrapper("as-" + untested, default_rustc, untested), configure_says=["rustc " + untested, "is untested"],
                 builds=True, build_says=["keeping wire generation {}, the first that passed".format(newest)],
                 keeps=str(newest), works_in=default_rustc),
        # An untested version that crashes whenever it loads the library: no generation passes.
        Scenario("an untested rustc that no generation satisfies stops with the unknown-bridge message",
                 Wrapper("crashing-" + untested, default_rustc, untested, crash_on_library=True), builds=False,
                 build_says=["rustc {} speaks a bridge this library does not know (tried generations {})".format(
                     untested, build_facts.tried_text(facts))]
                 + ["generation {}: rustc crashed".format(g) for g in facts["generations"]]),
        # A known version whose check fails: stopped, nothing else tried, nothing left, even when built
        # again.
        Scenario("a {} around the real {} is stopped by the check, and no library is left".format(known, DEBIAN_RELEASE),
                 Wrapper("as-{}-real-{}".format(known, DEBIAN_RELEASE), debian_185, known), builds=False,
                 build_says=["the library for wire generation {} failed its check with {{rustc}} (rustc {}".format(
                     newest, known), "rustc crashed"],
                 build_never_says=["generation {}".format(g) for g in others], builds_again=True,
                 needs=DEBIAN),
        Scenario("an untested {} around the real {} falls back to generation {}".format(
                     untested, DEBIAN_RELEASE, debian_generation),
                 Wrapper("as-{}-real-{}".format(untested, DEBIAN_RELEASE), debian_185, untested), builds=True,
                 build_says=["keeping wire generation {}, the first that passed".format(debian_generation)],
                 keeps=str(debian_generation), works_in=debian_185, needs=DEBIAN),
        # A command with arguments.
        Scenario("RUSTC as a command with arguments: " + with_arguments, with_arguments,
                 configure_says=["building for " + version], builds=True, works_in=with_arguments),
        # Configured again without RUSTC (as the build itself does): the folder keeps its compiler.
        Scenario("configured again without RUSTC, the folder keeps its rustc", None,
                 configure_says=["building for " + version], configure_never_says=["rebuilding it for"]),
        # Configured again with another RUSTC: rebuilt for it, and the library loads in it.
        Scenario("configured again with another RUSTC, the folder is rebuilt for it", default_rustc,
                 configure_says=["rebuilding it for"], builds=True, works_in=default_rustc),
    ]


def folded(text):
    return " ".join(text.split())


def says(problems, output, rustc, present, absent):
    for text in present:
        text = text.format(rustc=rustc)
        if text not in folded(output):
            problems.append("the output does not say `{}`".format(text))
    for text in absent:
        text = text.format(rustc=rustc)
        if text in folded(output):
            problems.append("the output says `{}`".format(text))


def run_scenario(s, scenario):
    """The problems of one scenario and the output they were found in."""
    rustc = scenario.rustc.make(s.work) if isinstance(scenario.rustc, Wrapper) else scenario.rustc
    status, out = s.configure(rustc)
    problems = []
    if (status == 0) != scenario.configures:
        problems.append("configuring failed" if scenario.configures else "configuring succeeded")
        return problems, out
    says(problems, out, rustc, scenario.configure_says, scenario.configure_never_says)
    if scenario.builds is None:
        return problems, out
    status, out_build = s.build_library()
    out += out_build
    if (status == 0) != scenario.builds:
        problems.append("the build failed" if scenario.builds else "the build succeeded")
    says(problems, out, rustc, scenario.build_says, scenario.build_never_says)
    # What a rustc crash prints never reaches the user through the build.
    says(problems, out, rustc, (), CRASH_TEXTS)
    if scenario.keeps is not None and s.generation() != scenario.keeps:
        problems.append("kept generation {}, not {}".format(s.generation(), scenario.keeps))
    if status == 0 and scenario.works_in is not None:
        problems += s.loads_in(scenario.works_in)
    if status != 0:
        problems += s.leftovers()
        if scenario.builds_again:
            status, _ = s.build_library()
            if status == 0:
                problems.append("the second build succeeded")
            problems += s.leftovers()
    return problems, out


def run(s, default_rustc, debian_185):
    # The compilers a scenario may need, and how to get each.
    compilers = {DEBIAN: (debian_185, "tools/debian_rustc.sh " + DEBIAN_RELEASE)}
    for scenario in scenarios(default_rustc, debian_185, s.facts):
        if scenario.needs and compilers[scenario.needs][0] is None:
            s.report("{} (no {}: {})".format(scenario.name, scenario.needs, compilers[scenario.needs][1]), None)
            continue
        problems, out = run_scenario(s, scenario)
        s.report(scenario.name, problems, out if problems else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--facts", help="the build steps' facts (default: asked of the build steps anew)")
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
        candidate = os.path.join(cache, DEBIAN_RELEASE, "bin", "rustc")
        if os.path.exists(os.path.join(cache, DEBIAN_RELEASE, ".complete")) and os.access(candidate, os.X_OK):
            debian_185 = candidate
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    s = Scenarios(work, args.jobs, build_facts.load(args.facts, default_rustc))
    run(s, default_rustc, debian_185)
    print("{} passed, {} failed, {} skipped".format(s.passed, s.failed, s.skipped))
    return 1 if s.failed else 0


if __name__ == "__main__":
    sys.exit(main())
