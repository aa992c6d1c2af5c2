#!/usr/bin/env python3
# Runs the cargo fixtures offline: crates whose only setup is a dependency line on the package.
"""Crates that take the attribute as a cargo dependency, built, tested, documented and run.

Usage: run_cargo_tests.py --work DIR [CHECK ...]

DIR holds everything the run writes: the shared target folder (`DIR/target`), the target folders
that a check needs fresh (another `--target-dir`, a target triple, a build folder apart, a git
checkout of this repository's committed state, a small tmpfs mounted as a target folder that fills
up, where mounting is allowed), and copies of fixtures. CHECK filters by
substring of a check's name. The checks build and run a copy of this checkout, its working tree
and commits, in `DIR/tavrin`: the package's folder has the package's name, as in a clone
named after it, whatever this checkout's folder is called.

The package also goes through `cargo package` and is served as a registry serves it, from a
directory source that stands for crates.io, to a crate whose dependency line is `tavrin = "0.1"`.
The README's commands for rustc without cargo run too, as the README writes them, with the build
folder moved into DIR; so do the README's example command and, for each toolchain, the editors'
proc-macro server with the library that cargo built for it.

Cargo runs offline with a clean environment: no RUSTC, RUSTFLAGS, wrapper or target folder of
the caller's reaches it, so every crate is built by cargo's own toolchain (rustup's default), and
`cargo +nightly` by the nightly where one is installed. A check that needs a tool which is not
installed (clippy, a nightly) is skipped with a message.

The fixtures, beside this script:

  pool/         a bindings crate: functions under the attribute, a unit test, a doctest, an
                integration test in tests/ and a binary in src/bin/
  downstream/   a crate that depends on pool and never names the package
  workspace/    a workspace of two members, each with its own dependency line
  edition2015/  a Rust 2015 crate whose use of the attribute is malformed
  rustc_route/  a crate and a downstream main.rs for the README's commands without cargo
  rustc_wrapper.sh  a trivial RUSTC_WRAPPER that logs each call
  build_script_cache.rs  the build script's cache tests, compiled alone with `rustc --test`

The closing line is exactly `N passed, M failed, K skipped`; the exit status is 1 when any check
failed.
"""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "rustc"))
import rustdoc_search_index  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tools"))
import build_facts  # noqa: E402

# What the caller's environment may set that would change what cargo builds or with what.
CALLER_VARIABLES = ("RUSTC", "RUSTDOC", "RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER", "RUSTFLAGS",
                    "RUSTDOCFLAGS", "CARGO_ENCODED_RUSTFLAGS", "CARGO_BUILD_TARGET",
                    "CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "CARGO_BUILD_BUILD_DIR",
                    "CARGO_BUILD_RUSTC", "CARGO_BUILD_RUSTC_WRAPPER", "RUSTUP_TOOLCHAIN", "CXX",
                    "CXXFLAGS", "LDFLAGS")
TIMEOUT_SECONDS = 900


class Failure(Exception):
    pass


class Skip(Exception):
    pass


class Run:
    """One cargo (or other) command's outcome."""

    def __init__(self, command, completed):
        self.command = command
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr

    def describe(self):
        return "$ {}\nexit status {}\n--- stdout\n{}--- stderr\n{}".format(
            " ".join(shlex.quote(part) for part in self.command), self.status, self.stdout,
            self.stderr)


class Fixtures:
    def __init__(self, work):
        self.work = work
        self.shared_target = os.path.join(work, "target")
        home = os.path.expanduser("~")
        self.environment = {k: v for k, v in os.environ.items() if k not in CALLER_VARIABLES}
        self.environment["PATH"] = os.path.join(home, ".cargo", "bin") + os.pathsep + os.environ["PATH"]
        self.environment["CARGO_NET_OFFLINE"] = "true"
        self.environment["CARGO_TERM_COLOR"] = "never"
        self.environment["CARGO_TARGET_DIR"] = self.shared_target
        self._facts = None

    @property
    def facts(self):
        """The release table's facts and the build's file names, as the build steps give them."""
        if self._facts is None:
            self._facts = build_facts.load(rustc=shutil.which("rustc", path=self.environment["PATH"]))
        return self._facts

    def run(self, command, cwd, extra=None, check=True, timeout=TIMEOUT_SECONDS, preexec_fn=None):
        environment = dict(self.environment, **(extra or {}))
        completed = subprocess.run(command, cwd=cwd, env=environment, capture_output=True,
                                   text=True, timeout=timeout, preexec_fn=preexec_fn)
        run = Run(command, completed)
        if check and run.status != 0:
            raise Failure("the command failed\n" + run.describe())
        return run

    def cargo(self, directory, *arguments, toolchain=None, **options):
        command = ["cargo"] + (["+" + toolchain] if toolchain else []) + list(arguments)
        return self.run(command, os.path.join(HERE, directory), **options)

    def fresh_folder(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        return path

    def has_toolchain(self, toolchain):
        probe = self.run(["cargo", "+" + toolchain, "--version"], HERE, check=False)
        return probe.status == 0


def expect(condition, message, run=None):
    if not condition:
        raise Failure(message + ("\n" + run.describe() if run else ""))


def expect_passed_tests(run, names):
    for name in names:
        expect(re.search(r"^test {} \.\.\. ok$".format(re.escape(name)), run.stdout, re.M),
               "the test `{}` did not pass".format(name), run)


def library_copies(target):
    return library_copies_in(os.path.join(target, "debug", "deps"))


def library_copies_in(deps):
    return sorted(n for n in os.listdir(deps) if re.fullmatch(r"libtavrin_macros-[0-9a-f]+\.so", n))


def copy_compilers(target):
    """The rustc that wrote each library copy in the deps folder, as `rustc -V` prints it."""
    deps = os.path.join(target, "debug", "deps")
    compilers = set()
    for name in library_copies(target):
        with open(os.path.join(deps, name), "rb") as library:
            found = re.search(rb"rustc \d+\.\d+\.\d+[^)\x00]*\)", library.read())
        compilers.add(found.group(0).decode() if found else None)
    return compilers


def link_paragraph(name):
    return ('<p>This corresponds to <a href="https://www.tavrin.org/docs/manmaster/man3/{0}.html">'
            '<code>{0}</code></a>.</p>').format(name)


# The checks, in the order they run. Each takes the fixtures and fails by raising Failure.

def check_build(f):
    f.cargo("pool", "build", "--all-targets")
    expect(library_copies(f.shared_target), "no library in the deps folder")


def check_test(f):
    expect_pool_tests(f.cargo("pool", "test"))


def expect_pool_tests(run):
    """The pool fixture's unit test, integration test and doctest passed in `run`."""
    expect_passed_tests(run, ["tests::put_values_are_counted_and_summed",
                              "the_public_api_and_a_local_wrapper_work"])
    expect(re.search(r"^test src/lib\.rs - Pool::create \(line \d+\) \.\.\. ok$", run.stdout, re.M),
           "the doctest of Pool::create did not pass", run)


def check_doc(f):
    f.cargo("pool", "doc")
    expect_pool_docs(f.shared_target)


def expect_pool_docs(target):
    doc = os.path.join(target, "doc")
    pages = {"pool/struct.Pool.html": ["Pool_create", "Pool_put", "Pool_size"],
             "pool/fn.pool_sum.html": ["Pool_sum"]}
    for page, names in pages.items():
        text = open(os.path.join(doc, page), encoding="utf-8").read()
        for name in names:
            expect(link_paragraph(name) in text, "{} lacks the link to {}".format(page, name))
    index = rustdoc_search_index.SearchIndex(os.path.join(doc, "search.index"))
    for alias, target in [("Pool_sum", "pool_sum"), ("Pool_create", "create")]:
        rows = index.alias_rows(alias)
        targets = [index.name(index.alias_target(row)) for row in rows]
        expect(target in targets, "the alias {} leads to {}, not to {}".format(alias, targets, target))
    # The package's own page documents the attribute.
    facade = open(os.path.join(doc, "tavrin", "macro.corresponds.html"), encoding="utf-8").read()
    expect("#[corresponds(C_name)]" in facade, "the package's page lacks the attribute's use")


def check_run_binary(f):
    run = f.cargo("pool", "run", "--quiet", "--bin", "pool-info")
    expect(run.stdout == "pool of 2 values, sum 42\n", "the binary's output", run)


def check_downstream(f):
    run = f.cargo("downstream", "run", "--quiet")
    expect(run.stdout == "downstream sees 1 value(s), sum 7\n", "the downstream binary's output", run)


def check_workspace(f):
    # A target folder of its own, given on the command line.
    target = f.fresh_folder("workspace-target")
    run = f.cargo("workspace", "test", "--workspace", "--target-dir", target)
    expect_passed_tests(run, ["tests::value_is_42"])
    expect(re.search(r"^test first/src/lib\.rs - doubled \(line \d+\) \.\.\. ok$", run.stdout, re.M),
           "the doctest of the first member did not pass", run)


def check_edition_2015_messages(f):
    # The attribute's own message at the offending bytes, as in any other edition; a 2015 crate
    # would resolve the error tokens' `::core` at its own root if they carried its edition.
    run = f.cargo("edition2015", "build", "--message-format=json", check=False)
    expect(run.status != 0, "the malformed use compiled", run)
    source = open(os.path.join(HERE, "edition2015", "src", "lib.rs"), "rb").read()
    start = source.index(b"struct")
    messages = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
    errors = [(m["message"]["message"], s["byte_start"], s["byte_end"])
              for m in messages if m.get("reason") == "compiler-message" and m["message"]["level"] == "error"
              for s in m["message"]["spans"] if s["is_primary"]]
    expect(errors == [("expected `fn`", start, start + len(b"struct"))],
           "the errors (message, primary span): {}".format(errors), run)


def check_deny_warnings(f):
    f.cargo("pool", "build", "--all-targets", extra={"RUSTFLAGS": "-Dwarnings"})


def check_doc_after_other_builds(f):
    # Other RUSTFLAGS, and the package built as a workspace of its own, run
    # the package's build script in build folders of their own, each placing
    # a copy of the library. Documenting the crate afterwards with the first
    # settings still finds the library it was checked against.
    extra = {"CARGO_TARGET_DIR": f.fresh_folder("other-builds-target")}
    f.cargo("pool", "build", extra=extra)
    f.cargo("pool", "build", extra=dict(extra, RUSTFLAGS="-Dwarnings"))
    f.run(["cargo", "build"], ROOT, extra=extra)
    f.cargo("pool", "doc", extra=extra)
    expect_pool_docs(extra["CARGO_TARGET_DIR"])


def check_clippy(f):
    if f.run(["cargo", "clippy", "--version"], HERE, check=False).status != 0:
        raise Skip("cargo clippy is not installed")
    f.cargo("pool", "clippy", "--all-targets", "--", "-Dwarnings")


def check_nightly_alternately(f):
    if not f.has_toolchain("nightly"):
        raise Skip("no nightly toolchain is installed")
    f.cargo("pool", "build", toolchain="nightly")
    compilers = {f.run(["rustc"] + (["+" + t] if t else []) + ["-V"], HERE).stdout.strip()
                 for t in [None, "nightly"]}
    found = copy_compilers(f.shared_target)
    expect(found == compilers, "the libraries in deps are for {}, not for {}".format(
        sorted(map(str, found)), sorted(compilers)))
    # Each compiler keeps working beside the other's library, and neither
    # rebuilds what the other left.
    for toolchain in [None, "nightly", None]:
        run = f.cargo("pool", "test", toolchain=toolchain)
        expect_passed_tests(run, ["tests::put_values_are_counted_and_summed"])
        expect("Compiling tavrin" not in run.stderr, "the package was built again", run)


def check_rustc_wrapper(f):
    target = f.fresh_folder("wrapper-target")
    log = os.path.join(f.work, "wrapper.log")
    if os.path.exists(log):
        os.remove(log)
    run = f.cargo("pool", "build", extra={"RUSTC_WRAPPER": os.path.join(HERE, "rustc_wrapper.sh"),
                                          "TAVRIN_WRAPPER_LOG": log, "CARGO_TARGET_DIR": target})
    expect("Compiling tavrin" in run.stderr, "the build script did not run under the wrapper", run)
    calls = open(log, encoding="utf-8").read().splitlines()
    expect(any("--crate-name pool " in call for call in calls), "the wrapper did not compile pool")
    # The library's own compilations (the declaration crate) use the real
    # compiler, never the wrapper.
    expect(not any("declaration_crate" in call for call in calls),
           "the library's build went through the wrapper")


def check_proc_macro_server(f):
    # The editors' server of each toolchain loads the library that cargo
    # built for that toolchain.
    toolchains = [None] + (["nightly"] if f.has_toolchain("nightly") else [])
    for toolchain in toolchains:
        run = f.cargo("pool", "build", "--message-format=json", toolchain=toolchain)
        out_dirs = build_script_out_dirs(run, os.path.join(ROOT, "Cargo.toml"))
        expect(len(out_dirs) == 1, "the package's build script output: {}".format(out_dirs), run)
        rustc = "rustc" + (" +" + toolchain if toolchain else "")
        f.run([sys.executable, os.path.join(ROOT, "tests", "ide", "check_proc_macro_server.py"),
               "--rustc", rustc, "--library", os.path.join(out_dirs[0], "lib", "libtavrin_macros.so")],
              HERE)


def build_script_out_dirs(run, manifest):
    """The out_dir of each build script run of the package whose manifest is `manifest`, in the
    JSON messages of `run`. Such a message names its package only by id, whose text cargo writes
    in more than one form (the name left out when the package's folder has it), so the ids are
    the ones that cargo reports beside the manifest's path for the package's compilations."""
    messages = [json.loads(line) for line in run.stdout.splitlines()]
    ids = {message["package_id"] for message in messages
           if message.get("reason") == "compiler-artifact"
           and os.path.realpath(message["manifest_path"]) == os.path.realpath(manifest)}
    return [message["out_dir"] for message in messages
            if message.get("reason") == "build-script-executed" and message["package_id"] in ids]


def check_example_command(f):
    run = f.run([os.path.join(ROOT, "examples", "build_example.sh")], ROOT)
    doc = os.path.join(f.shared_target, "doc", "bindings")
    expect("documentation: {}\n".format(os.path.join(doc, "index.html")) in run.stdout,
           "the example does not say where its docs are", run)
    expanded = run.stdout.split("one expanded function, Pool::get:\n", 1)[-1]
    for line in ['#[doc(alias = "Pool_get")]', "pub fn get(&self, index: usize) -> Option<u64> {"]:
        expect(line in expanded, "the expanded function lacks {}".format(line), run)
    page = open(os.path.join(doc, "struct.Pool.html"), encoding="utf-8").read()
    expect(link_paragraph("Pool_get") in page, "the example's page lacks the link to Pool_get")


def host_triple(f):
    verbose = f.run(["rustc", "-vV"], HERE).stdout
    return re.search(r"^host: (\S+)$", verbose, re.M).group(1)


def check_target_layouts(f):
    # The release profile has folders of its own; with an explicit --target
    # the profile folders move under the triple; with a build folder apart
    # from the target folder the deps folder moves there; under the nightly
    # cargo's per-unit layout there is no deps folder, and each unit's own
    # out folder is searched. In each the crate builds, its tests and
    # doctests pass, its docs have the link, and one cache entry serves
    # both profiles.
    nightly = f.has_toolchain("nightly")
    new_layout = ["-Zbuild-dir-new-layout"]
    layouts = [
        ("--release", None, ["--release"], {}, f.shared_target),
        ("--target", None, ["--target", host_triple(f)], {"CARGO_TARGET_DIR": f.fresh_folder("triple-target")},
         os.path.join(f.work, "triple-target", host_triple(f))),
        ("a build folder", None, [], {"CARGO_TARGET_DIR": f.fresh_folder("split-target"),
                                      "CARGO_BUILD_BUILD_DIR": f.fresh_folder("split-build")},
         os.path.join(f.work, "split-build")),
    ]
    if nightly:
        layouts += [
            ("the per-unit layout", "nightly", new_layout, {"CARGO_TARGET_DIR": f.fresh_folder("per-unit-target")},
             os.path.join(f.work, "per-unit-target")),
            ("the per-unit layout in a build folder", "nightly", new_layout,
             {"CARGO_TARGET_DIR": f.fresh_folder("per-unit-split-target"),
              "CARGO_BUILD_BUILD_DIR": f.fresh_folder("per-unit-split-build")},
             os.path.join(f.work, "per-unit-split-build")),
        ]
    for title, toolchain, arguments, extra, build_root in layouts:
        run = f.cargo("pool", "test", *arguments, toolchain=toolchain, extra=extra)
        expect(re.search(r"^test src/lib\.rs - Pool::create \(line \d+\) \.\.\. ok$", run.stdout, re.M),
               "{}: the doctest did not pass".format(title), run)
        expect("tavrin: OUT_DIR" not in run.stderr, "{}: the layout was not recognized".format(title), run)
        other_profile = [] if "--release" in arguments else ["--release"]
        f.cargo("pool", "build", *(arguments + other_profile), toolchain=toolchain, extra=extra)
        run = f.cargo("pool", "doc", *arguments, toolchain=toolchain, extra=extra)
        target = extra.get("CARGO_TARGET_DIR", f.shared_target)
        if "--target" in arguments:
            target = os.path.join(target, arguments[1])
        expect_pool_docs(target)
        cache = os.path.join(build_root, "tavrin-cache")
        entries = [n for n in os.listdir(cache) if not n.startswith(".")] if os.path.isdir(cache) else []
        if build_root != f.shared_target:
            expect(len(entries) == 1, "{}: the cache {} holds {}, not one entry for both profiles".format(
                title, cache, entries))


def pool_taking(f, name, dependency):
    """A copy of the pool fixture in WORK/name whose dependency line on the package is
    `tavrin = <dependency>`."""
    crate = f.fresh_folder(name)
    for part in ["src", "tests"]:
        shutil.copytree(os.path.join(HERE, "pool", part), os.path.join(crate, part))
    manifest = open(os.path.join(HERE, "pool", "Cargo.toml"), encoding="utf-8").read()
    manifest, count = re.subn(r'^tavrin = .*$', lambda _: "tavrin = " + dependency, manifest, flags=re.M)
    expect(count == 1, "the pool fixture's manifest has no one dependency line on the package")
    with open(os.path.join(crate, "Cargo.toml"), "w", encoding="utf-8") as out:
        out.write(manifest)
    return crate


def check_git_dependency(f):
    # The package by git, cloned from this checkout's committed state; a
    # file URL touches no network.
    crate = pool_taking(f, "git-user", '{{ git = "file://{}" }}'.format(ROOT))
    extra = {"CARGO_NET_OFFLINE": "false", "CARGO_NET_GIT_FETCH_WITH_CLI": "true",
             "CARGO_HOME": f.fresh_folder("git-cargo-home"),
             "CARGO_TARGET_DIR": f.fresh_folder("git-target")}
    run = f.run(["cargo", "run", "--quiet", "--bin", "pool-info"], crate, extra=extra)
    expect(run.stdout == "pool of 2 values, sum 42\n", "the binary's output", run)


def path_without(tools, directory):
    """A folder that links every program on PATH except `tools`, for a PATH that lacks them."""
    os.makedirs(directory, exist_ok=True)
    for folder in reversed(os.environ["PATH"].split(os.pathsep) + [os.path.expanduser("~/.cargo/bin")]):
        if not os.path.isdir(folder) or os.path.abspath(folder) == os.path.abspath(directory):
            continue
        for name in os.listdir(folder):
            source = os.path.join(folder, name)
            link = os.path.join(directory, name)
            if name in tools or not os.access(source, os.X_OK) or os.path.isdir(source):
                continue
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(source, link)
    return directory


def write_script(path, text):
    with open(path, "w", encoding="utf-8") as script:
        script.write(text)
    os.chmod(path, 0o755)
    return path


def check_compiler_errors(f):
    # Each way the build script's tools can fail names what failed and why:
    # the program it ran and the variable it came from, the tool's own first
    # meaningful line (not the driver's closing `collect2: error:` or the
    # `In file included from` above it), and the cause in words where the
    # settings tell it.
    target = f.fresh_folder("compiler-errors-target")
    tools = f.fresh_folder("fake-tools")
    os.makedirs(tools)
    missing = os.path.join(tools, "no-such-compiler")
    host_variable = "CXX_" + host_triple(f).replace("-", "_")
    # g++ that says it is g++ 11, as an older compiler would.
    old_compiler = write_script(os.path.join(tools, "g++-11"),
                                "#!/bin/sh\nexec g++ -U__GNUC__ -D__GNUC__=11 \"$@\"\n")
    # rustc that cannot compile the declaration crate.
    real_rustc = shutil.which("rustc", path=f.environment["PATH"])
    failing_rustc = write_script(os.path.join(tools, "rustc"), (
        "#!/bin/sh\n"
        "for arg; do case $arg in */{}) echo 'error: no metadata today' >&2; exit 1;; esac; done\n"
        "exec {} \"$@\"\n").format(os.path.basename(f.facts["files"]["declaration_crate"]), shlex.quote(real_rustc)))
    # rustc that tells a build script (OUT_DIR is set for it alone) a release
    # that is no version, while cargo's own query gets the real one.
    garbled_rustc = write_script(os.path.join(tools, "garbled-rustc"), (
        "#!/bin/sh\n"
        "if [ -n \"$OUT_DIR\" ] && [ \"$*\" = -vV ]; then {0} -vV | sed 's/^release: .*/release: banana/'; exit; fi\n"
        "exec {0} \"$@\"\n").format(shlex.quote(real_rustc)))
    no_cxx_path = path_without({"c++"}, os.path.join(tools, "path-without-c++"))
    spaced = os.path.join(tools, "my tools", "g++")
    os.makedirs(os.path.dirname(spaced))
    os.symlink(shutil.which("g++"), spaced)
    spaced_first_word = spaced.split(" ")[0]
    # Each case: what it changes, the start of the build script's message,
    # and texts that its first lines must hold. Where every compile fails,
    # whichever fails first (a batch or a generation's object) is reported.
    cases = [
        ("no compiler at CXX", {"CXX": missing},
         "tavrin: the C++ compiler `{}` (from CXX) could not be run".format(missing), ["g++ 12 or clang 14"]),
        ("no compiler at the host's CXX", {host_variable: missing, "CXX": "g++"},
         "tavrin: the C++ compiler `{}` (from {}) could not be run".format(missing, host_variable), ["(os error 2)"]),
        ("no default c++", {"PATH": no_cxx_path},
         "tavrin: the C++ compiler `c++` (the default, as CXX is not set) could not be run", ["(os error 2)"]),
        ("a CXX path with a space", {"CXX": spaced},
         "tavrin: the C++ compiler `{0}` (from CXX, split on whitespace into `{0}` `tools/g++`) could not be run".format(
             spaced_first_word), ["(os error 2)", "CXX is split on whitespace"]),
        ("g++ 11", {"CXX": old_compiler},
         "tavrin: compiling batch_", ["tavrin_macros needs a C++20 compiler: g++ 12 or clang 14, or newer"]),
        ("a flag the compiler refuses", {"CXXFLAGS": "-include no-such-header.h"},
         "tavrin: compiling ", ["no-such-header.h: No such file or directory"]),
        # Whichever C++ runtime symbol the linker misses first (operator new,
        # a guarded static's __cxa_guard_acquire) follows the code's layout.
        ("a C compiler as CXX", {"CXX": "gcc"},
         "tavrin: linking generation ", ["undefined reference to `",
                                         "`gcc` links as a C compiler does, without the C++ standard library"]),
        ("a 32-bit build", {"CXXFLAGS": "-m32"},
         "tavrin: compiling ", ["fatal error: bits/c++config.h", "CXXFLAGS has `-m32`, which builds for another"]),
        ("code that is not position-independent", {"CXXFLAGS": "-fno-PIC"},
         "tavrin: linking generation ", ["can not be used when making a shared object; recompile with -fPIC",
                                         "CXXFLAGS has `-fno-PIC`"]),
        ("a standard older than C++20", {"CXXFLAGS": "-std=c++17"},
         "tavrin: compiling ", [": error: ", "CXXFLAGS sets `-std=c++17`, older than C++20"]),
        ("ThreadSanitizer", {"CXXFLAGS": "-fsanitize=thread"},
         "tavrin: the library for wire generation ", ["CXXFLAGS has `-fsanitize=thread`",
                                                      "rustc cannot load a library built with it"]),
        ("AddressSanitizer", {"CXXFLAGS": "-fsanitize=address"},
         "tavrin: the library for wire generation ", ["ASan runtime does not come first",
                                                      "CXXFLAGS has `-fsanitize=address`"]),
        ("a compiler that writes nothing", {"CXX": "true"},
         "tavrin: compiling ", ["of the C++ library with `true` (from CXX) exited successfully but wrote no",
                                "it did not act as a C++ compiler"]),
        ("the metadata step fails", {"RUSTC": failing_rustc},
         "tavrin: the metadata step failed: `{}` could not compile the declaration crate".format(failing_rustc),
         ["error: no metadata today"]),
        ("a garbled rustc release", {"RUSTC": garbled_rustc},
         "tavrin: `{} -vV` reports the release `banana`, which is not a rustc version".format(garbled_rustc), []),
    ]
    problems = []
    for title, extra, first_line, texts in cases:
        extra["CARGO_TARGET_DIR"] = target
        run = f.cargo("pool", "build", extra=extra, check=False)
        message = build_script_lines(run)
        first_lines = "\n".join(message[:MESSAGE_LINES])
        if run.status == 0 or not message or not message[0].startswith(first_line) or any(
                text not in first_lines for text in texts):
            problems.append("{}: the build script's message does not start with {!r} or its first lines lack {!r}\n{}".format(
                title, first_line, texts, run.describe()))
    expect(not problems, "\n".join(problems))


# How many lines of a failure's message must say what failed and why.
MESSAGE_LINES = 8


def build_script_lines(run):
    """The lines that the build script wrote to its standard error, as cargo shows them."""
    lines = [line.strip() for line in run.stderr.splitlines()]
    if "--- stderr" not in lines[:-1]:
        return []
    message = lines[lines.index("--- stderr") + 1:]
    while message and not message[-1]:
        message.pop()
    return message


def build_script_message(run):
    """The first line that the build script wrote to its standard error."""
    return (build_script_lines(run) or [""])[0]


def check_full_disk_names_its_cause(f):
    # The target folder on a small tmpfs, filled once the build script is
    # built: the library's build fails with "no space left on device" and
    # the folder, though its log could not be written; the build on the
    # freed disk succeeds. Without the right to mount, a compiler that fails
    # as the assembler does on a full disk stands in.
    folder = os.path.join(f.work, "full-disk")
    if os.path.ismount(folder):
        unmount(folder)
    folder = f.fresh_folder("full-disk")
    os.makedirs(folder)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", folder],
                             capture_output=True, text=True).returncode == 0
    extra = {"CARGO_TARGET_DIR": os.path.join(folder, "target")}
    try:
        # A compiler that cannot report its version stops the build script
        # before it writes anything: the script is built, the disk still free.
        run = f.cargo("pool", "build", extra=dict(extra, CXX="false"), check=False)
        expect(run.status != 0 and "`false` (from CXX) failed to report its version" in run.stderr,
               "the build script did not stop at CXX=false", run)
        full = dict(extra)
        if mounted:
            free = os.statvfs(folder)
            with open(os.path.join(folder, "filler"), "wb") as filler:
                filler.write(bytes(free.f_bavail * free.f_frsize - 64 * 1024))
        else:
            print("note: full-disk: mounting a tmpfs was refused; a compiler that fails writing its object stands in")
            stand_in_folder = f.fresh_folder("full-disk-compiler")
            os.makedirs(stand_in_folder)
            stand_in = write_script(os.path.join(stand_in_folder, "g++"), (
                "#!/bin/sh\n"
                "for arg; do case $arg in *.o) echo \"/tmp/cc.s: Fatal error: $arg: No space left on device\" >&2; exit 1;;"
                " esac; done\nexec g++ \"$@\"\n"))
            full["CXX"] = stand_in
        run = f.cargo("pool", "build", extra=full, check=False)
        message = "\n".join(build_script_lines(run)[:MESSAGE_LINES])
        expect(run.status != 0 and message.startswith("tavrin: ") and "No space left on device" in message
               and "no space left on device in " + os.path.join(folder, "target") in message,
               "the full disk's build does not name its cause", run)
        if mounted:
            os.remove(os.path.join(folder, "filler"))
            f.cargo("pool", "build", extra=full)
            target = extra["CARGO_TARGET_DIR"]
            staged = [os.path.join(root, name) for root, folders, files in os.walk(target)
                      for name in files + folders if re.fullmatch(r"\..+\.\d+", name)]
            expect(not staged, "the failed build left staged files: {}".format(staged))
    finally:
        if mounted:
            unmount(folder)


def unmount(folder):
    """Unmounts `folder`; lazily when a process that has just ended still holds it."""
    if subprocess.run(["umount", folder], capture_output=True).returncode != 0:
        subprocess.run(["umount", "--lazy", folder], check=False)


def check_verbose_build_shows_its_steps(f):
    # `cargo build -vv` shows what the build script did: the cache key's
    # inputs and its miss, each compile with the command as run (CXX of two
    # words, a wrapper and the compiler), the metadata step, the assembly,
    # the link, the check with its rustc; then, built again for another
    # profile, the cache's hit and no compile. Cargo shows the build
    # script's own lines on its standard output.
    tools = f.fresh_folder("verbose-tools")
    os.makedirs(tools)
    # The wrapper also notes each run: each batch is compiled once.
    runs = os.path.join(tools, "runs")
    wrapper = write_script(os.path.join(tools, "wrap"),
                           "#!/bin/sh\necho \"$*\" >> {}\nexec \"$@\"\n".format(shlex.quote(runs)))
    extra = {"CXX": wrapper + " g++", "CARGO_TARGET_DIR": f.fresh_folder("verbose-target")}
    run = f.cargo("pool", "build", "-vv", extra=extra)
    batches = sorted(set(re.findall(r"^batch (\d+):", open(os.path.join(ROOT, "src", "library.list")).read(), re.M)))
    step = r"^\[tavrin [^]]*\] tavrin: {}"
    wanted = [r"the library cache's key: tavrin \S+, rustc \d+\.\d+.*the C\+\+ compiler `{} g\+\+` \(from CXX\)".format(
                  re.escape(wrapper)),
              r"library cache miss, building into \S+tavrin-cache"]
    wanted += [r"compiling batch_{0} in \d+ ms: {1} g\+\+ .* -c \S+/batch_{0}\.cpp -o \S+/batch_{0}\.o$".format(
                   n, re.escape(wrapper)) for n in batches]
    wanted += [r"compiling generation_\d+ in \d+ ms: ", r"the metadata step in \d+ ms: \S*rustc --crate-type proc-macro ",
               r"assembling the metadata in \d+ ms: .* -c \S+" + re.escape(f.facts["files"]["metadata_assembly"]),
               r"linking generation \d+ in \d+ ms: .* -shared ",
               r"the build-time check in \d+ ms with `\S*rustc` \(rustc \d+\.\d+"]
    missing = [w for w in wanted if not re.search(step.format(w), run.stdout, re.M)]
    expect(not missing, "the -vv build does not show {}".format(missing), run)
    with open(runs) as noted:
        noted = noted.read()
    twice = [n for n in batches if len(re.findall(r" -c \S+/batch_{}\.cpp ".format(n), noted)) != 1]
    expect(not twice, "batches not compiled exactly once: {}\n{}".format(
        twice, noted), run)
    run = f.cargo("pool", "build", "-vv", "--release", extra=extra)
    expect(re.search(step.format(r"library cache hit, built before \(wire generation \d+\): \S+tavrin-cache"), run.stdout, re.M)
           and not re.search(step.format("compiling "), run.stdout, re.M),
           "the -vv build for another profile does not show the cache's hit alone", run)


def touched(path):
    """Gives `path` a new modification time for the length of a `with`, then its old one."""
    class Touch:
        def __enter__(self):
            self.before = os.stat(path)
            os.utime(path, None)

        def __exit__(self, *_):
            os.utime(path, ns=(self.before.st_atime_ns, self.before.st_mtime_ns))
    return Touch()


def check_failing_build_shows_its_log(f):
    # A good compiler that starts failing on the library's sources once a
    # marker file exists: the rebuild after a source change fails, with the
    # compiler's own first error.
    tools = f.fresh_folder("failing-compiler")
    os.makedirs(tools)
    marker = os.path.join(tools, "fail-now")
    compiler = write_script(os.path.join(tools, "g++"), (
        "#!/bin/sh\n"
        "if [ -e {} ]; then\n"
        "  for arg; do case $arg in */batch_*.cpp) echo 'error: broken source' >&2; exit 1;; esac; done\n"
        "fi\n"
        "exec g++ \"$@\"\n").format(shlex.quote(marker)))
    extra = {"CXX": compiler, "CARGO_TARGET_DIR": f.fresh_folder("failing-build-target")}
    f.cargo("pool", "build", extra=extra)
    open(marker, "w").close()
    with edited(os.path.join(ROOT, "src", "lib", "declarations.cpp")):
        run = f.cargo("pool", "build", extra=extra, check=False)
    expect(run.status != 0 and build_script_message(run).startswith("tavrin: compiling batch_")
           and "error: broken source" in run.stderr, "the failing build's own message and error", run)


def edited(path):
    """Appends a comment to `path` for the length of a `with`: new content, so nothing cached
    stands for it; then its old bytes and time."""
    class Edit:
        def __enter__(self):
            self.before = os.stat(path)
            with open(path, "rb") as old:
                self.bytes = old.read()
            with open(path, "ab") as file:
                file.write(b"// edited by a cargo fixture\n")

        def __exit__(self, *_):
            with open(path, "wb") as file:
                file.write(self.bytes)
            os.utime(path, ns=(self.before.st_atime_ns, self.before.st_mtime_ns))
    return Edit()


def check_cpp_change_rebuilds(f):
    with touched(os.path.join(ROOT, "src", "lib", "declarations.cpp")):
        run = f.cargo("pool", "build")
    expect("Compiling tavrin" in run.stderr and "Compiling pool" in run.stderr,
           "a changed C++ source did not rebuild the package and its dependent", run)


def build_tools_on_path(names):
    """Every program on PATH whose name is one of `names` or one of them with a version after it
    (python3.11, cmake3)."""
    found = set()
    for folder in os.environ["PATH"].split(os.pathsep) + [os.path.expanduser("~/.cargo/bin")]:
        if os.path.isdir(folder):
            found.update(n for n in os.listdir(folder) if re.fullmatch(r"({})[0-9.\-]*".format(
                "|".join(map(re.escape, names))), n))
    return found


def check_without_build_tools(f):
    # A new crate with one dependency line builds, tests (its doctest too)
    # and documents with the link on a PATH that has a C++ compiler, cargo
    # and rustc, and none of the project's own build tools.
    lacking = build_tools_on_path(["cmake", "ninja", "python", "python3", "make", "objcopy", "nm"])
    path = path_without(lacking, f.fresh_folder("path-without-build-tools"))
    extra = {"PATH": path, "CARGO_TARGET_DIR": f.fresh_folder("without-build-tools-target")}
    for tool in ["cmake", "ninja", "python3", "make", "objcopy", "nm"]:
        expect(shutil.which(tool, path=path) is None, "{} is still on the PATH".format(tool))
    run = f.cargo("pool", "test", extra=extra)
    expect("Compiling tavrin" in run.stderr, "the package was not built there", run)
    expect_pool_tests(run)
    f.cargo("pool", "doc", extra=extra)
    expect_pool_docs(extra["CARGO_TARGET_DIR"])


def compiler_log_wrapper(folder, log):
    """A C++ compiler that logs each of its runs, then runs g++."""
    os.makedirs(folder, exist_ok=True)
    return write_script(os.path.join(folder, "g++"), "#!/bin/sh\necho \"$*\" >> {}\nexec g++ \"$@\"\n".format(
        shlex.quote(log)))


def check_built_once_per_compiler(f):
    # The library is built once for a rustc, its sources and the C++
    # settings: another profile, other RUSTFLAGS or a compiler variable set
    # back take it from the target folder's cache; new settings or new
    # sources build it again.
    tools = f.fresh_folder("logging-compilers")
    log = os.path.join(tools, "runs.log")
    first, second = compiler_log_wrapper(os.path.join(tools, "a"), log), compiler_log_wrapper(os.path.join(tools, "b"), log)
    target = f.fresh_folder("built-once-target")

    def compile_runs():
        return sum(" -c " in line for line in open(log)) if os.path.exists(log) else 0

    def compiles(title, arguments, extra, want):
        before = compile_runs()
        run = f.cargo("pool", "build", *arguments, extra=dict({"CARGO_TARGET_DIR": target}, **extra))
        runs = compile_runs() - before
        expect((runs > 0) == want, "{}: the C++ compiler ran {} times".format(title, runs), run)

    compiles("the first build", [], {"CXX": first}, True)
    compiles("--release", ["--release"], {"CXX": first}, False)
    compiles("RUSTFLAGS=-Dwarnings", [], {"CXX": first, "RUSTFLAGS": "-Dwarnings"}, False)
    compiles("another CXX", [], {"CXX": second}, True)
    compiles("CXX set back", [], {"CXX": first}, False)
    compiles("other CXXFLAGS", [], {"CXX": first, "CXXFLAGS": "-DTAVRIN_UNUSED=1"}, True)
    with edited(os.path.join(ROOT, "src", "lib", "doc_attributes.cpp")):
        compiles("an edited source", [], {"CXX": first}, True)
    compiles("the source as it was", [], {"CXX": first}, False)


def cargo_library(f, source, target):
    """The library that cargo builds for the package at `source`, into `target`."""
    f.run(["cargo", "build"], source, extra={"CARGO_TARGET_DIR": target})
    built = [os.path.join(root, "libtavrin_macros.so") for root, _, files in os.walk(os.path.join(target, "tavrin-cache"))
             if "libtavrin_macros.so" in files]
    expect(len(built) == 1, "the cache holds {} libraries, not one".format(len(built)))
    return open(built[0], "rb").read()


def cmake_library(f, source, build, build_type):
    f.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DTAVRIN_BUILD_TESTS=OFF",
           "-DCMAKE_BUILD_TYPE=" + build_type], source)
    f.run(["cmake", "--build", build, "--target", "tavrin_macros"], source)
    return open(os.path.join(build, "libtavrin_macros.so"), "rb").read()


def check_same_bytes_anywhere(f):
    # Two clones at different paths, built into different target and build
    # folders: the same library bytes through cargo, and through CMake; and
    # CMake's Release build, whose flags end as the cargo route's do, is the
    # same bytes as cargo's.
    if shutil.which("cmake", path=f.environment["PATH"]) is None:
        raise Skip("cmake is not installed")
    first = copy_checkout(ROOT, os.path.join(f.fresh_folder("same-bytes-a"), "tavrin"))
    second = copy_checkout(ROOT, os.path.join(f.fresh_folder("same-bytes-b"), "deeper", "checkout"))
    cargo_first = cargo_library(f, first, os.path.join(f.work, "same-bytes-a", "target"))
    cargo_second = cargo_library(f, second, os.path.join(f.work, "same-bytes-b", "elsewhere"))
    expect(cargo_first == cargo_second, "cargo built other bytes from another folder")
    cmake_builds = {}
    for build_type in ["RelWithDebInfo", "Release"]:
        cmake_first = cmake_library(f, first, os.path.join(f.work, "same-bytes-a", "build-" + build_type), build_type)
        cmake_second = cmake_library(f, second, os.path.join(f.work, "same-bytes-b", "b", build_type), build_type)
        expect(cmake_first == cmake_second, "CMake ({}) built other bytes from another folder".format(build_type))
        cmake_builds[build_type] = cmake_first
    for library in list(cmake_builds.values()) + [cargo_first]:
        for folder in [first, second, f.work]:
            expect(folder.encode() not in library, "a library holds the path {}".format(folder))
    expect(cmake_builds["Release"] == cargo_first, "CMake's Release build and cargo's give other bytes")


def check_untested_and_refused_rustc(f):
    # Through cargo as through CMake: an untested release builds with a
    # warning and the generation whose check passes; a release older than
    # any the bridge knows is refused, naming the compiler.
    sys.path.insert(0, os.path.join(ROOT, "tests", "compilers"))
    from rustc_selection import wrapper
    real = shutil.which("rustc", path=f.environment["PATH"])
    folder = f.fresh_folder("reported-rustc")
    facts = f.facts
    untested_release, refused_release = build_facts.untested_release(facts), build_facts.refused_release(facts)
    untested = wrapper(os.path.join(folder, "as-" + untested_release), real, untested_release)
    run = f.cargo("pool", "build", "-vv", extra={"RUSTC": untested, "CARGO_TARGET_DIR": os.path.join(folder, "target")})
    expect("is untested: this library was tested with rustc {}".format(facts["known"]) in run.stderr,
           "no warning of an untested rustc", run)
    kept = [n for n in os.listdir(os.path.join(folder, "target", "tavrin-cache")) if not n.startswith(".")]
    generation = open(os.path.join(folder, "target", "tavrin-cache", kept[0], "generation")).read().strip()
    newest = str(facts["generations"][0])
    expect(generation == newest, "kept generation {}, not {}".format(generation, newest))
    refused = wrapper(os.path.join(folder, "as-" + refused_release), real, refused_release)
    extra = {"RUSTC": refused, "CARGO_TARGET_DIR": os.path.join(folder, "target-" + refused_release)}
    # cargo refuses it first, by the manifest's rust-version; past that, the
    # build script does.
    run = f.cargo("pool", "build", extra=extra, check=False)
    expect(run.status != 0 and "tavrin@0.1.0 requires rustc {}".format(facts["oldest"]) in run.stderr,
           "cargo did not refuse rustc {} by the package's rust-version".format(refused_release), run)
    run = f.cargo("pool", "build", "--ignore-rust-version", extra=extra, check=False)
    expect(run.status != 0 and build_script_message(run).startswith(
        "tavrin: {} is rustc {}".format(refused, refused_release)) and "older than any rustc whose" in run.stderr,
        "rustc {} was not refused with its name".format(refused_release), run)


def check_package_itself(f):
    run = f.run(["cargo", "test"], ROOT)
    expect(re.search(r"^test result: ok\. 2 passed", run.stdout, re.M) and "Doc-tests tavrin" in run.stderr,
           "the package's doctests (one that runs the attribute, one compile_fail)", run)


def check_package_page_shows_attribute(f):
    # The package's own page as docs.rs documents it, with a nightly rustdoc
    # and `--cfg docsrs`: the attribute is listed and shown as an attribute
    # macro, with its documentation, and no bang macro stands in for it. The
    # doctests still pass, with those flags and on the default toolchain.
    if not f.has_toolchain("nightly"):
        raise Skip("no nightly toolchain is installed")
    target = f.fresh_folder("docsrs-target")
    docsrs = {"CARGO_TARGET_DIR": target, "RUSTDOCFLAGS": "--cfg docsrs"}
    f.run(["cargo", "+nightly", "doc", "-p", "tavrin"], ROOT, extra=docsrs)
    doc = os.path.join(target, "doc", "tavrin")
    index = open(os.path.join(doc, "index.html"), encoding="utf-8").read()
    section = re.search(r">Attribute Macros<.*?</dl>", index, re.S)
    expect(section and 'href="attr.corresponds.html"' in section.group(0),
           "the package's index lists no attribute macro `corresponds`")
    expect(not os.path.exists(os.path.join(doc, "macro.corresponds.html")),
           "a bang macro stands in for the attribute on the package's page")
    page = open(os.path.join(doc, "attr.corresponds.html"), encoding="utf-8").read()
    expect('<pre class="rust item-decl"><code>#[corresponds]</code></pre>' in page,
           "the attribute's page does not show `#[corresponds]`")
    from html import unescape
    text = " ".join(unescape(re.sub(r"<[^>]+>", "", page)).split())
    for needed in ['#[doc = ""]',
                   '#[doc = "This corresponds to [`C_name`](https://www.tavrin.org/docs/manmaster/man3/C_name.html)."]',
                   '#[doc(alias = "C_name")]',
                   "The alias is left out when C_name equals the function\u2019s own name.",
                   "The argument is exactly one identifier (a raw one like r#type too)"]:
        expect(needed in text, "the attribute's page lacks {!r}".format(needed))
    for toolchain, extra in [("nightly", docsrs), (None, {})]:
        command = ["cargo"] + (["+" + toolchain] if toolchain else []) + ["test", "--doc"]
        run = f.run(command, ROOT, extra=extra)
        for case in [r"\(line \d+\)", r"\(line \d+\) - compile fail"]:
            expect(re.search(r"^test rust/lib\.rs - {} \.\.\. ok$".format(case), run.stdout, re.M),
                   "a doctest of the package did not pass", run)


def check_docsrs_on_stable(f):
    # `--cfg docsrs` given to a stable rustdoc, as anyone's `cargo doc` may: the package documents
    # with the stand-in that a stable rustdoc shows (no `#![feature]`, E0554 there), and the
    # dependent's pages have their links.
    release = re.search(r"^release: (\S+)$", f.run(["rustdoc", "-vV"], HERE).stdout, re.M).group(1)
    if release.endswith(("-nightly", "-dev")):
        raise Skip("the default rustdoc is a nightly, {}".format(release))
    target = f.fresh_folder("docsrs-stable-target")
    f.cargo("pool", "doc", extra={"CARGO_TARGET_DIR": target, "RUSTDOCFLAGS": "--cfg docsrs"})
    expect_pool_docs(target)


def check_package_contents(f):
    run = f.run(["cargo", "package", "--list", "--allow-dirty"], ROOT)
    expect("warning" not in run.stderr, "cargo warns about the package", run)
    listed = run.stdout.split()
    files = f.facts["files"]
    for needed in ["Cargo.toml", "rust/lib.rs", "rust/build_script/main.rs", "rust/build_steps/metadata.rs",
                   files["declaration_crate"], files["smoke_crate"], files["releases_list"], files["library_list"],
                   "src/lib/declarations.cpp", "LICENSE-MIT", "LICENSE-APACHE"]:
        expect(needed in listed, "the package lacks {}".format(needed))
    stray = [name for name in listed if name.split("/")[0] in ("tests", "bench", "examples", ".ci", "cmake")]
    expect(not stray, "the package carries files the build does not need: {}".format(stray[:5]))


def check_package_as_a_registry_serves_it(f):
    # The package as `cargo package` makes it and a registry serves it: the
    # `.crate` unpacked into a directory source that stands for crates.io,
    # and a crate whose one setup is `tavrin = "0.1"` builds, tests (its
    # doctest too) and documents from it, offline. A file that the build
    # needs and the manifest's `include` leaves out fails here. `cargo
    # package` itself first builds the packaged crate alone from its files.
    target = f.fresh_folder("package-target")
    f.run(["cargo", "package", "--allow-dirty", "--target-dir", target], ROOT)
    packages = [n for n in os.listdir(os.path.join(target, "package")) if n.endswith(".crate")]
    expect(len(packages) == 1, "cargo package made {}, not one .crate".format(packages))
    source = directory_source(os.path.join(target, "package", packages[0]), f.fresh_folder("registry-source"))
    crate = pool_taking(f, "registry-user", '"0.1"')
    os.makedirs(os.path.join(crate, ".cargo"))
    with open(os.path.join(crate, ".cargo", "config.toml"), "w", encoding="utf-8") as config:
        config.write('[source.crates-io]\nreplace-with = "packaged"\n\n'
                     '[source.packaged]\ndirectory = "{}"\n'.format(source))
    extra = {"CARGO_TARGET_DIR": f.fresh_folder("registry-user-target")}
    run = f.run(["cargo", "test"], crate, extra=extra)
    expect_pool_tests(run)
    expect(re.search(r"^\s*Compiling tavrin v0\.1\.0$", run.stderr, re.M),
           "the package was not built as a registry's (no path after its version)", run)
    lock = open(os.path.join(crate, "Cargo.lock"), encoding="utf-8").read()
    expect(re.search(r'name = "tavrin"\nversion = "0\.1\.0"\nsource = "registry\+', lock),
           "Cargo.lock does not take the package from the registry:\n" + lock)
    f.run(["cargo", "doc"], crate, extra=extra)
    expect_pool_docs(extra["CARGO_TARGET_DIR"])


def directory_source(package, folder):
    """The `.crate` at `package` unpacked into `folder`, a cargo `directory` source: each crate
    in a folder of its own, beside a `.cargo-checksum.json` with the sha256 of every file and of
    the `.crate`. Returns `folder`."""
    import hashlib
    import tarfile
    os.makedirs(folder)
    with tarfile.open(package) as archive:
        archive.extractall(folder, filter="data")
    crates = os.listdir(folder)
    expect(len(crates) == 1, "the .crate holds {}, not one folder".format(crates))
    crate = os.path.join(folder, crates[0])

    def sha256(path):
        with open(path, "rb") as file:
            return hashlib.sha256(file.read()).hexdigest()
    files = {os.path.relpath(os.path.join(root, name), crate): sha256(os.path.join(root, name))
             for root, _, names in os.walk(crate) for name in names}
    with open(os.path.join(crate, ".cargo-checksum.json"), "w", encoding="utf-8") as checksums:
        json.dump({"files": files, "package": sha256(package)}, checksums)
    return folder


def readme_text():
    return open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()


def readme_library_build(build_dir):
    """The README's command that builds only the library, with its build folder moved."""
    command = re.search(r"`(cmake -S \. -B build [^`]*)`", readme_text())
    if not command:
        raise Failure("the README has no `cmake -S . -B build ...` command for the library alone")
    moved = command.group(1).replace(" -B build ", " -B {} ".format(shlex.quote(build_dir)))
    return moved.replace(" --build build ", " --build {} ".format(shlex.quote(build_dir)))


def readme_rustc_commands(library_dir):
    block = re.search(r"```sh\n(lib=[^\n]*\n.*?)```", readme_text(), re.S)
    if not block:
        raise Failure("the README has no shell block that starts with `lib=`")
    return re.sub(r"^lib=.*$", "lib=" + shlex.quote(library_dir), block.group(1), count=1,
                  flags=re.M)


def check_readme_rustc_route(f):
    work = f.fresh_folder("rustc-route")
    shutil.copytree(os.path.join(HERE, "rustc_route"), work)
    build = os.path.join(f.work, "rustc-route-build")
    shutil.rmtree(build, ignore_errors=True)
    # `cmake`, `rustc` and `rustdoc` as a shell finds them: the library and
    # the crates are built by the same toolchain.
    f.run(["bash", "-euo", "pipefail", "-c", readme_library_build(build)], ROOT)
    run = f.run(["bash", "-euo", "pipefail", "-c", readme_rustc_commands(build)], work)
    expect(re.search(r"^test src/lib\.rs - pool_open \(line \d+\) \.\.\. ok$", run.stdout, re.M),
           "the doctest did not pass", run)
    page = open(os.path.join(work, "doc", "mycrate", "fn.pool_open.html"), encoding="utf-8").read()
    expect(link_paragraph("Pool_open") in page, "the page lacks the link")
    app = f.run([os.path.join(work, "app")], work)
    expect(app.stdout == "opened a pool of 5\n", "the downstream crate's output", app)


def cache_entry(target):
    """The one entry folder in the target folder's library cache."""
    cache = os.path.join(target, "tavrin-cache")
    entries = [n for n in os.listdir(cache) if not n.startswith(".")]
    expect(len(entries) == 1, "the cache holds {}, not one entry".format(entries))
    return os.path.join(cache, entries[0])


def installed_copies(target, profile):
    """Every copy of the library that the build script put for `profile`: in the deps folder and
    in each of its runs' own folders."""
    deps = os.path.join(target, profile, "deps")
    copies = [os.path.join(deps, n) for n in library_copies_in(deps)]
    build = os.path.join(target, profile, "build")
    copies += [os.path.join(build, n, "out", "lib", "libtavrin_macros.so") for n in os.listdir(build)
               if os.path.exists(os.path.join(build, n, "out", "lib", "libtavrin_macros.so"))]
    return copies


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def write_bytes(path, data):
    with open(path, "wb") as file:
        file.write(data)


def check_damaged_cache_entry(f):
    # A cached library damaged in each way that breaks rustc later (cut,
    # zeroed, another shared object, a proc macro of the same crate hash that
    # gives the item back unchanged, its metadata cut) is found before it is
    # copied: the next build of another profile and the next documentation
    # run build it again, say which entry was damaged, and end with the
    # right library, whose links are on the page.
    target = f.fresh_folder("damaged-cache-target")
    extra = {"CARGO_TARGET_DIR": target}
    f.cargo("pool", "build", extra=extra)
    entry = cache_entry(target)
    library = os.path.join(entry, "libtavrin_macros.so")
    metadata = os.path.join(entry, f.facts["files"]["raw_metadata"])
    good, good_metadata = read_bytes(library), read_bytes(metadata)
    declaration = [os.path.join(root, "libtavrin_macros_declaration.so")
                   for root, _, files in os.walk(os.path.join(target, "debug", "build"))
                   if "libtavrin_macros_declaration.so" in files]
    expect(declaration, "the build left no declaration crate")
    libc = f.run(["c++", "-print-file-name=libc.so.6"], HERE).stdout.strip()
    expect(os.path.isabs(libc), "no libc.so.6 found: {}".format(libc))
    # What is written over which file of the entry.
    damages = [
        ("emptied", library, b""),
        ("cut in half", library, good[:len(good) // 2]),
        ("zeroed", library, bytes(len(good))),
        ("libc.so.6 in its place", library, read_bytes(libc)),
        ("the declaration crate in its place", library, read_bytes(declaration[0])),
        ("its metadata cut", metadata, good_metadata[:len(good_metadata) // 2]),
    ]
    warning = "tavrin: the library cache entry {} is damaged (".format(entry)
    problems = []
    for title, damaged, data in damages:
        for arguments, profile in [(["build", "--release"], "release"), (["doc"], "debug")]:
            write_bytes(damaged, data)
            shutil.rmtree(os.path.join(target, "doc"), ignore_errors=True)
            # The build script runs again (cargo sees a source newer than
            # its last run), with the same key.
            with touched(os.path.join(ROOT, "src", "library.list")):
                run = f.cargo("pool", *arguments, extra=extra, check=False)
            shown = "{}, cargo {}".format(title, " ".join(arguments))
            if run.status != 0:
                problems.append("{}: the command failed\n{}".format(shown, run.describe()))
                continue
            if not any(line.startswith("warning: tavrin@") and warning in line for line in run.stderr.splitlines()):
                problems.append("{}: no warning that names {}\n{}".format(shown, entry, run.describe()))
            copies = installed_copies(target, profile)
            wrong = [c for c in copies if read_bytes(c) != good]
            if not copies or wrong or read_bytes(library) != good:
                problems.append("{}: the entry or the copies {} are not the library".format(shown, wrong))
            if profile == "debug":
                try:
                    expect_pool_docs(target)
                except (Failure, OSError) as error:
                    problems.append("{}: {}".format(shown, error))
    expect(not problems, "\n".join(problems))
    # Damaged copies of a whole entry are written again from it; what a
    # killed build staged (its process gone, the files older than this
    # build) is removed, and what a running one stages is left alone.
    copies = installed_copies(target, "debug")
    for copy in copies:
        write_bytes(copy, bytes(len(good)))
    dead, alive = 4194399, os.getpid()
    leftovers = [os.path.join(os.path.dirname(entry), ".{}-libtavrin_macros.so.{}".format(os.path.basename(entry), dead))]
    leftovers += [os.path.join(os.path.dirname(c), ".{}.{}".format(os.path.basename(c), dead)) for c in copies]
    running = os.path.join(os.path.dirname(copies[0]), ".{}.{}".format(os.path.basename(copies[0]), alive))
    for path in leftovers + [running]:
        write_bytes(path, good[:1000])
        os.utime(path, (1700000000, 1700000000))
    with touched(os.path.join(ROOT, "src", "library.list")):
        run = f.cargo("pool", "doc", extra=extra)
    expect(warning not in run.stderr, "the whole entry was taken for a damaged one", run)
    expect(all(read_bytes(c) == good for c in installed_copies(target, "debug")), "a damaged copy stayed")
    expect(not any(os.path.exists(p) for p in leftovers), "a killed build's staged files stayed: {}".format(
        [p for p in leftovers if os.path.exists(p)]))
    expect(os.path.exists(running), "a running build's staged copy was removed")
    os.remove(running)
    expect_pool_docs(target)


def check_build_script_cache_units(f):
    # The cache's own tests, compiled alone: stores at once, damaged
    # entries, what killed builds leave, and, under a file size limit that
    # stands in for a full disk, a store that cannot be written.
    work = f.fresh_folder("cache-units")
    os.makedirs(work)
    binary = os.path.join(work, "cache-tests")
    f.run(["rustc", "--edition", "2021", "--test", "-o", binary,
           os.path.join(ROOT, "tests", "cargo", "build_script_cache.rs")], work)
    extra = {"TAVRIN_TEST_WORK": work}
    run = f.run([binary], work, extra=extra)
    expect_passed_tests(run, ["a_stored_entry_comes_back_whole", "damage_is_found_and_the_next_store_replaces_it",
                              "stores_at_once_never_remove_a_whole_entry",
                              "stores_at_once_over_damaged_entries_leave_whole_ones",
                              "leftovers_of_dead_builds_go_and_the_rest_stays"])
    import resource
    import signal

    def full_disk():
        resource.setrlimit(resource.RLIMIT_FSIZE, (256 * 1024, 256 * 1024))
        # A write past the limit then fails with EFBIG instead of ending the process.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    run = f.run([binary, "a_full_disk_leaves_no_partial_entry", "--exact", "--ignored"], work, extra=extra,
                preexec_fn=full_disk)
    expect_passed_tests(run, ["a_full_disk_leaves_no_partial_entry"])


def check_stray_files_in_sources(f):
    # An editor's lock link that leads nowhere, a backup and a pipe among
    # the C++ sources of a path dependency: the build neither fails nor
    # waits on them, and they are not part of what the cache is keyed by;
    # an edit to a compiled source or header still builds the library again.
    checkout = copy_checkout(ROOT, os.path.join(f.fresh_folder("stray-files"), "tavrin"))
    source = os.path.join(checkout, "src", "syntax", "cursor.cpp")
    os.symlink("user@host.12345:1700000000", os.path.join(checkout, "src", "syntax", ".#cursor.cpp"))
    backup = source + "~"
    shutil.copyfile(source, backup)
    os.mkfifo(os.path.join(checkout, "src", "tokens", "pipe.h"))
    tools = f.fresh_folder("stray-files-compiler")
    log = os.path.join(tools, "runs.log")
    extra = {"CXX": compiler_log_wrapper(tools, log), "CARGO_TARGET_DIR": os.path.join(f.work, "stray-files", "target")}
    pool = os.path.join(checkout, "tests", "cargo", "pool")

    def build(title, want_compiles):
        before = sum(" -c " in line for line in open(log)) if os.path.exists(log) else 0
        run = f.run(["cargo", "build"], pool, extra=extra, timeout=300)
        compiles = sum(" -c " in line for line in open(log)) - before
        expect("Compiling tavrin" in run.stderr, "{}: the build script did not run".format(title), run)
        expect((compiles > 0) == want_compiles, "{}: the C++ compiler ran {} times".format(title, compiles), run)

    build("the first build", True)
    with open(backup, "a") as file:
        file.write("// an unsaved change\n")
    build("a changed backup", False)
    with edited(source):
        build("an edited source", True)
    with edited(os.path.join(checkout, "src", "syntax", "cursor.h")):
        build("an edited header", True)


CHECKS = [
    ("build", check_build),
    ("test", check_test),
    ("doc", check_doc),
    ("run-binary", check_run_binary),
    ("downstream", check_downstream),
    ("workspace", check_workspace),
    ("edition-2015-messages", check_edition_2015_messages),
    ("proc-macro-server", check_proc_macro_server),
    ("example-command", check_example_command),
    ("target-layouts", check_target_layouts),
    ("git-dependency", check_git_dependency),
    ("deny-warnings", check_deny_warnings),
    ("doc-after-other-builds", check_doc_after_other_builds),
    ("clippy", check_clippy),
    ("nightly-alternately", check_nightly_alternately),
    ("rustc-wrapper", check_rustc_wrapper),
    ("compiler-errors", check_compiler_errors),
    ("failing-build-shows-its-log", check_failing_build_shows_its_log),
    ("full-disk-names-its-cause", check_full_disk_names_its_cause),
    ("verbose-build-shows-its-steps", check_verbose_build_shows_its_steps),
    ("cpp-change-rebuilds", check_cpp_change_rebuilds),
    ("without-build-tools", check_without_build_tools),
    ("built-once-per-compiler", check_built_once_per_compiler),
    ("same-bytes-anywhere", check_same_bytes_anywhere),
    ("damaged-cache-entry", check_damaged_cache_entry),
    ("build-script-cache-units", check_build_script_cache_units),
    ("stray-files-in-sources", check_stray_files_in_sources),
    ("untested-and-refused-rustc", check_untested_and_refused_rustc),
    ("package-itself", check_package_itself),
    ("package-page-shows-attribute", check_package_page_shows_attribute),
    ("docsrs-on-stable", check_docsrs_on_stable),
    ("package-contents", check_package_contents),
    ("package-as-a-registry-serves-it", check_package_as_a_registry_serves_it),
    ("readme-rustc-route", check_readme_rustc_route),
]


def copy_checkout(source, copy):
    """The checkout at `source` as it is, at `copy`: its commits, and its working tree's files
    (tracked and untracked, not ignored) with their times."""
    shutil.rmtree(copy, ignore_errors=True)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    subprocess.run(["git", "clone", "--quiet", "--no-checkout", "--no-hardlinks", source, copy], check=True)
    subprocess.run(["git", "-C", copy, "read-tree", "HEAD"], check=True)
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=True).stdout
    for name in filter(None, listed.decode().split("\0")):
        path = os.path.join(source, name)
        if os.path.lexists(path):
            os.makedirs(os.path.dirname(os.path.join(copy, name)), exist_ok=True)
            shutil.copy2(path, os.path.join(copy, name), follow_symlinks=False)
    return copy


def copy_named_tavrin(work):
    """This checkout as the checks build it, in WORK/tavrin.

    Cargo writes the id of a package whose folder has the package's name in a form of its own, so
    the checks see the package in a folder named `tavrin`, as in a clone named after it, whatever
    this checkout's folder is called. The files keep their times, so that cargo and the build
    script find the builds of an earlier run up to date."""
    return copy_checkout(ROOT, os.path.join(work, "tavrin"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("filters", nargs="*")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    global ROOT, HERE
    ROOT = copy_named_tavrin(work)
    HERE = os.path.join(ROOT, "tests", "cargo")
    fixtures = Fixtures(work)
    passed = failed = skipped = 0
    for name, check in CHECKS:
        if args.filters and not any(part in name for part in args.filters):
            continue
        try:
            check(fixtures)
            passed += 1
            print("ok: " + name, flush=True)
        except Skip as reason:
            skipped += 1
            print("skipped: {}: {}".format(name, reason), flush=True)
        except (Failure, OSError, subprocess.SubprocessError) as error:
            failed += 1
            print("FAILED: {}\n{}".format(name, error), flush=True)
    print("{} passed, {} failed, {} skipped".format(passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
