#!/usr/bin/env python3
# Runs the rustc cases: compiles, expands and documents them with the real toolchain and the library.
"""Cases compiled by the real rustc against libtavrin_macros.so.

Usage: run_cases.py --rustc RUSTC --library LIB --work DIR [--rustdoc RUSTDOC] [--jobs N] [CASE ...]

RUSTC and RUSTDOC are shell command lines: a path or a name, or a command with arguments such as
`rustc +nightly`. RUSTDOC defaults to the rustdoc beside RUSTC's program, with the same arguments. LIB
must be the library built for that rustc. CASE filters by substring of the case path (e.g.
`fail/arguments`). BLESS=1 rewrites the `.expanded` files of the pass cases from the current output
instead of comparing against them (expanded_golden.py says which file a rustc release writes).

The cases hold for every rustc the library supports. Where rustc itself reports or prints something
otherwise in another release, the case says so: a marker for some releases only, or a golden of its own
for an older printer.

Case kinds, by directory:

  fail/*.rs     compiled as a library with --error-format=json, once in each edition (2015, 2018,
                2021 and 2024) unless the case names one. The errors (level "error", minus the
                closing "aborting due to" summary) must be exactly the ones marked in the file, in
                every edition: same message, same byte span, no error missing, none extra.
  pass/*.rs     must compile as a library with no error, no warning and nothing else on stderr.
                A case that the rustc under test cannot compile even with its attributes blanked
                out is skipped, saying so: that is a limit of that rustc release, not of the library.
                When NAME.expanded sits beside NAME.rs, the output of `-Zunpretty=expanded`
                (RUSTC_BOOTSTRAP=1) must equal it byte for byte, but for the injected prelude
                lines; an older rustc's printer may have NAME.MAJOR.MINOR.expanded of its own
                (expanded_golden.py).
  rustdoc/*.rs  documented with rustdoc; the pages and the search index are checked as the directives
                below ask. The documentation run must give no error, no warning and nothing else
                on stderr.
  generated/*.py
                small generators of pass cases too large to commit (deep nesting, thousands of
                parameters). Each defines `cases()`, a list of (NAME, TEXT); TEXT is written to the
                work folder as NAME.rs and run as a pass case named `generated/MODULE/NAME.rs`.

In every kind, "custom attribute panicked" anywhere in the compiler's output fails the case.

Error markers (fail cases). A marker is a comment line of its own and refers to the nearest line above
it that is not a marker line (so several markers can stack under one line):

    #[corresponds(type)]
    //            ^^^^ ERROR expected identifier, found keyword `type`

  The carets sit in the columns of the offending text: the expected span runs from the byte of the
  first caret's column to the end of the byte of the last caret's column, on the line referred to.
  Columns count characters (code points), so a caret under a non-ASCII character covers all of its
  bytes. The `//` may stand anywhere left of the carets, so a token in column 2 or later can be
  marked; keep the cases indented (inside a `mod`) when a token would start in column 0 or 1. Tabs
  are not allowed on either line.

    #[corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier

  `call-site` marks the span of the macro invocation as rustc reports it: the whole attribute, from
  its `#` to its closing `]`. The line referred to must hold exactly one `corresponds` attribute.

  An error of rustc's own whose text or span changed between releases carries the releases it holds
  for, `ERROR[<1.95]` or `ERROR[>=1.95]`, and counts only when the rustc under test is one of them:

    #[inline(sometimes)]
//  ^^^^^^^^^^^^^^^^^^^^ ERROR[>=1.95] malformed `inline` attribute input
//           ^^^^^^^^^ ERROR[<1.95] invalid argument

  One that rustc words otherwise in some editions carries those too, `edition<2018` or
  `edition>=2018`, after a comma where it also names releases: `ERROR[>=1.95, edition<2018]`.
  The library's own errors never do.

Directives, each on a comment line of its own, anywhere in the file:

  //@ edition: YEAR
        the edition to compile with (default 2021; a fail case without it is compiled in each
        edition).
  //@ unstable-features
        compile with RUSTC_BOOTSTRAP=1, so that the case may enable unstable features.
  //@ compile-flags: FLAG ...
        extra compiler flags (split at spaces) for every compilation of the case.
  //@ time-limit: SECONDS
        each compiler run of the case must end within this time (default 300), or the case fails:
        a parse that went super-linear shows as a failure, not as a hung run.
  //@ run
        pass case: compile as a binary (instead of a library) and run it; it must exit with status 0.
  //@ same-errors-without-attribute
        fail case: also compile the file with every `corresponds` attribute blanked out by spaces
        (so no byte offset moves); that variant must report the same errors, at the same spans, as
        the markers say. Used for errors inside the annotated items, which the attribute must not move.
  //@ doc-link: PAGE NAME
        rustdoc case: the page PAGE (relative to the crate's documentation directory; `PAGE#ID`
        narrows the check to the item whose heading has that id, up to the next item's heading)
        must hold, on one line as rustdoc writes it, the paragraph
          <p>This corresponds to
          <a href="https://www.tavrin.org/docs/manmaster/man3/NAME.html"><code>NAME</code></a>.</p>
        with NAME escaped as rustdoc escapes it (HTML in the text, non-ASCII bytes percent-encoded in
        the link target).
  //@ doc-alias: ALIAS -> KIND PATH
        rustdoc case: the search index has an alias row named ALIAS whose target row is an item of
        KIND (`fn`; `method` for methods of impls and provided trait methods) named by PATH's last
        segment; for a PATH of two segments the target's parent row must be named by the first
        (e.g. `Pool_get -> method Pool::get`).
  //@ doc-no-alias: ALIAS
        rustdoc case: the search index has no alias row named ALIAS.

rustdoc 1.95 keeps its search index in `search.index/`: `root.js` describes each column (bucket
row counts `N`, bucket hashes `H` that name the bucket files, a roaring bitmap `E` of the rows left
empty), and `COLUMN/HASH.js` holds a bucket's rows. An alias is a row of its own whose `name` is the
alias text and whose `alias` column holds the target row's number; the target's `entry` column
holds its item type and parent row. rustdoc 1.85 writes one `search-index.js` instead, whose aliases
are lower-cased keys of a map to item numbers (rustdoc_search_index.py describes it). The readers
decode exactly that much.

The closing line is exactly `N passed, M failed`; the exit status is 1 when any case failed.
"""

import argparse
import concurrent.futures
import html
import json
import os
import re
import runpy
import shlex
import shutil
import subprocess
import sys
import urllib.parse

# The helper modules beside this script are imported from the source tree: leave no cache there.
sys.dont_write_bytecode = True
from case_file import (CaseError, blank_attributes, compile_env, compile_flags,  # noqa: E402
                       describe_span, directive_value, has_directive, read_directives, read_markers,
                       time_limit)
from rustdoc_search_index import open_search_index  # noqa: E402
import expanded_golden  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MANUAL_PAGE = "https://www.tavrin.org/docs/manmaster/man3/{}.html"
PANIC_TEXT = "custom attribute panicked"
# A guard against a hung compiler only; no case is expected to come near it.
COMPILER_TIME_LIMIT = 300

# rustdoc's item type numbers in the search index (its `itemTypes` table).
ITEM_TYPES = {"fn": 7, "method": 13}

# The editions a fail case is compiled in, each in turn, unless it names one: the library's messages
# and their spans must not depend on the edition of the crate that uses it.
FAIL_EDITIONS = ("2015", "2018", "2021", "2024")


class Toolchain:
    """The rustc and rustdoc commands (lists of words), the release of that rustc as (major, minor),
    the library built for it, the work folder and the time limit of one compiler run."""

    def __init__(self, rustc, rustdoc, release, library, work, seconds=COMPILER_TIME_LIMIT):
        self.rustc = rustc
        self.rustdoc = rustdoc
        self.release = release
        self.library = library
        self.work = work
        self.seconds = seconds

    def with_time_limit(self, seconds):
        return Toolchain(self.rustc, self.rustdoc, self.release, self.library, self.work, seconds)

    def run(self, argv, env_extra=None):
        env = dict(os.environ)
        env.pop("RUSTC_BOOTSTRAP", None)
        if env_extra:
            env.update(env_extra)
        return subprocess.run(argv, capture_output=True, text=True, env=env, timeout=self.seconds)

    def rustc_argv(self, source, edition, crate_type, extra):
        return [*self.rustc, "--edition", edition, "--crate-type", crate_type, "--error-format=json",
                "--extern", "tavrin_macros=" + self.library, *extra, source]



# ---------------------------------------------------------------- compiler output

class Diagnostic:
    def __init__(self, level, message, span, rendered):
        self.level = level
        self.message = message
        self.span = span  # (file_name, byte_start, byte_end) or None
        self.rendered = rendered


def parse_diagnostics(stderr):
    """The diagnostics of a --error-format=json run, and the lines of stderr that were not JSON."""
    diagnostics, other = [], []
    for line in stderr.splitlines():
        try:
            d = json.loads(line)
        except ValueError:
            if line.strip():
                other.append(line)
            continue
        if not isinstance(d, dict) or "level" not in d:
            other.append(line)
            continue
        primary = [s for s in d.get("spans", []) if s.get("is_primary")]
        span = None
        if primary:
            s = primary[0]
            span = (s["file_name"], s["byte_start"], s["byte_end"])
        diagnostics.append(Diagnostic(d["level"], d["message"], span, d.get("rendered") or ""))
    return diagnostics, other


def is_summary(d):
    return d.span is None and d.message.startswith(("aborting due to", "For more information"))


def errors_of(diagnostics):
    return [d for d in diagnostics if d.level.startswith("error") and not is_summary(d)]


def warnings_of(diagnostics):
    return [d for d in diagnostics if d.level == "warning"]


def panicked(result):
    return PANIC_TEXT in result.stderr or PANIC_TEXT in result.stdout

def rendered(diagnostics):
    return "".join(d.rendered for d in diagnostics)



# ---------------------------------------------------------------- case kinds

def compare_errors(data, source, expected, result):
    """Problems found comparing the run's errors with the expected (message, start, end) list."""
    diagnostics, other = parse_diagnostics(result.stderr)
    problems = []
    if panicked(result):
        problems.append("the compiler reported `{}`".format(PANIC_TEXT))
    actual = []
    for d in errors_of(diagnostics):
        if d.span is None:
            problems.append("error without a span: {}".format(d.message))
        elif d.span[0] != source:
            problems.append("error in another file ({}): {}".format(d.span[0], d.message))
        else:
            actual.append((d.message, d.span[1], d.span[2]))
    missing = list(expected)
    extra = []
    for error in actual:
        if error in missing:
            missing.remove(error)
        else:
            extra.append(error)
    for message, start, end in sorted(missing, key=lambda e: e[1]):
        problems.append("missing error at {}: {}".format(describe_span(data, start, end), message))
    for message, start, end in sorted(extra, key=lambda e: e[1]):
        problems.append("unexpected error at {} [bytes {}..{}]: {}".format(
            describe_span(data, start, end), start, end, message))
    if expected and result.returncode == 0:
        problems.append("the compiler exited with status 0")
    if problems:
        problems.append("compiler output:\n" + rendered(diagnostics) + "\n".join(other))
    return problems


def run_fail_case(tools, path, workdir):
    data = open(path, "rb").read()
    directives = read_directives(data.decode("utf-8"), "fail")
    pinned = directive_value(directives, "edition")
    problems = []
    for edition in [pinned] if pinned else FAIL_EDITIONS:
        expected = read_markers(data, tools.release, edition)
        if not expected:
            raise CaseError("a fail case needs at least one error marker in edition " + edition)
        found = run_fail_case_in(tools, path, data, directives, expected, edition, workdir)
        problems += found if pinned else ["edition {}: {}".format(edition, p) for p in found]
    return problems


def run_fail_case_in(tools, path, data, directives, expected, edition, workdir):
    problems = []
    env = compile_env(directives)
    flags = compile_flags(directives)
    source = source_in_edition(path, data, edition, os.path.join(workdir, "case_" + edition + ".rs"))
    argv = tools.rustc_argv(source, edition, "lib", [*flags, "--emit=metadata", "--out-dir", workdir])
    problems += compare_errors(data, source, expected, tools.run(argv, env))
    if has_directive(directives, "same-errors-without-attribute"):
        variant = source_in_edition(None, blank_attributes(data), edition,
                                    os.path.join(workdir, "without_attribute_" + edition + ".rs"))
        argv = tools.rustc_argv(variant, edition, "lib", [*flags, "--emit=metadata", "--out-dir", workdir])
        found = compare_errors(data, variant, expected, tools.run(argv, env))
        problems += ["without the attribute: " + p for p in found]
    return problems


EXTERN_CRATE = re.compile(rb"^[ ]*extern[ ]+crate[ ]+tavrin_macros\b", re.M)


def source_in_edition(path, data, edition, variant):
    """The file to compile `data` from in an edition: `path` itself where it can be (None: always
    write the variant). A 2015 crate names a crate in its `use` paths only once it declares it, so
    the 2015 variant gets `extern crate tavrin_macros;` after its last line, where no byte offset
    moves, unless the case declares it itself."""
    if edition == "2015" and not EXTERN_CRATE.search(data):
        data = data + (b"" if data.endswith(b"\n") else b"\n") + b"extern crate tavrin_macros;\n"
    elif path is not None:
        return path
    with open(variant, "wb") as f:
        f.write(data)
    return variant


def run_pass_case(tools, path, workdir):
    data = open(path, "rb").read()
    directives = read_directives(data.decode("utf-8"), "pass")
    edition = directive_value(directives, "edition", "2021")
    if read_markers(data, tools.release, edition):
        raise CaseError("a pass case must not carry error markers")
    problems = []
    env = compile_env(directives)
    flags = compile_flags(directives)

    if has_directive(directives, "run"):
        binary = os.path.join(workdir, "case_binary")
        result = tools.run(tools.rustc_argv(path, edition, "bin", [*flags, "-o", binary]), env)
        problems += clean_build_problems(result, "compiling as a binary")
        if not problems:
            run = tools.run([binary])
            if run.returncode != 0:
                problems.append("the binary exited with status {}:\n{}{}".format(
                    run.returncode, run.stdout, run.stderr))
    else:
        result = tools.run(tools.rustc_argv(path, edition, "lib", [*flags, "--out-dir", workdir]), env)
        problems += clean_build_problems(result, "compiling")
        if result.returncode != 0:
            rustc_limit(tools, data, edition, flags, env, workdir)

    if expanded_golden.golden_for(path, tools.release):
        argv = tools.rustc_argv(path, edition, "lib", [*flags, "-Zunpretty=expanded"])
        result = tools.run(argv, {"RUSTC_BOOTSTRAP": "1"})
        if result.returncode != 0 or panicked(result):
            diagnostics, other = parse_diagnostics(result.stderr)
            problems.append("-Zunpretty=expanded failed:\n" + rendered(diagnostics) + "\n".join(other))
        elif os.environ.get("BLESS") == "1":
            expanded_golden.bless(path, tools.release, result.stdout)
        else:
            problems += expanded_golden.compare(path, tools.release, result.stdout)
    return problems


class RustcLimit(Exception):
    """A pass case that this rustc cannot compile even without the attribute: a limit of rustc's own
    in this release (an older parser's stack, say), which says nothing about the library."""


def rustc_limit(tools, data, edition, flags, env, workdir):
    """Raises RustcLimit when the case fails to compile with every `corresponds` attribute blanked out."""
    variant = os.path.join(workdir, "without_attribute.rs")
    with open(variant, "wb") as f:
        f.write(blank_attributes(data))
    result = tools.run(tools.rustc_argv(variant, edition, "lib", [*flags, "--out-dir", workdir]), env)
    if result.returncode != 0:
        raise RustcLimit("rustc {}.{} cannot compile the case even without the attribute (status {})".format(
            *tools.release, result.returncode))


def clean_build_problems(result, what):
    diagnostics, other = parse_diagnostics(result.stderr)
    problems = []
    if panicked(result):
        problems.append("{}: the compiler reported `{}`".format(what, PANIC_TEXT))
    noise = errors_of(diagnostics) + warnings_of(diagnostics)
    # Anything on stderr that is not a diagnostic was printed by someone else: the library, say.
    if result.returncode != 0 or noise or other:
        problems.append("{}: status {}, {} error(s), {} warning(s), {} other line(s) on stderr:\n{}{}".format(
            what, result.returncode, len(errors_of(diagnostics)), len(warnings_of(diagnostics)), len(other),
            rendered(diagnostics), "\n".join(other)))
    return problems


def run_rustdoc_case(tools, path, workdir):
    data = open(path, "rb").read()
    directives = read_directives(data.decode("utf-8"), "rustdoc")
    edition = directive_value(directives, "edition", "2021")
    crate = os.path.splitext(os.path.basename(path))[0]
    outdir = os.path.join(workdir, "doc")
    shutil.rmtree(outdir, ignore_errors=True)
    argv = [*tools.rustdoc, "--edition", edition, "--crate-type", "lib", "--crate-name", crate,
            "--error-format=json", "--extern", "tavrin_macros=" + tools.library, *compile_flags(directives),
            "-o", outdir, path]
    problems = clean_build_problems(tools.run(argv, compile_env(directives)), "documenting")
    if problems:
        return problems
    checks = [(n, v) for n, v in directives if n.startswith("doc-")]
    if not checks:
        raise CaseError("a rustdoc case needs at least one doc-link or doc-alias directive")
    index = None
    for name, value in checks:
        if name == "doc-link":
            problems += check_doc_link(os.path.join(outdir, crate), value)
        elif name in ("doc-alias", "doc-no-alias"):
            if index is None:
                index = open_search_index(outdir, crate)
            problems += check_alias(index, name, value)
    return problems


def expected_doc_paragraph(name):
    href = urllib.parse.quote(MANUAL_PAGE.format(name), safe="".join(chr(c) for c in range(0x21, 0x7F)))
    return '<p>This corresponds to <a href="{}"><code>{}</code></a>.</p>'.format(
        html.escape(href, quote=True), html.escape(name, quote=False))


def check_doc_link(docdir, value):
    parts = (value or "").split()
    if len(parts) != 2:
        raise CaseError("doc-link wants `PAGE NAME`, got {!r}".format(value))
    page, name = parts
    page, _, anchor = page.partition("#")
    page_path = os.path.join(docdir, page)
    if not os.path.exists(page_path):
        return ["doc-link: no page {} (pages: {})".format(page, ", ".join(sorted(os.listdir(docdir))))]
    text = open(page_path, encoding="utf-8").read()
    where = page
    if anchor:
        where = page + "#" + anchor
        start = text.find(' id="{}"'.format(anchor))
        if start < 0:
            return ["doc-link: {} has no element with id {}".format(page, anchor)]
        # The item's section ends where the next item's heading begins.
        following = re.compile(r' id="(?:method|tymethod|associatedconstant|associatedtype|impl)[.-]')
        m = following.search(text, start + 1)
        text = text[start:m.start() if m else len(text)]
    want = expected_doc_paragraph(name)
    if want in text:
        return []
    near = [m.group(0) for m in re.finditer(r"<p>This corresponds to .*?</p>", text)]
    return ["doc-link: {} lacks {}\n  found: {}".format(where, want, near or "no doc line at all")]


def check_alias(index, kind, value):
    if kind == "doc-no-alias":
        alias = (value or "").strip()
        if index.alias_targets(alias):
            return ["doc-no-alias: the search index has an alias named {}".format(alias)]
        return []
    m = re.match(r"^(\S+)\s*->\s*(fn|method)\s+(\S+)$", value or "")
    if not m:
        raise CaseError("doc-alias wants `ALIAS -> KIND PATH`, got {!r}".format(value))
    alias, item_kind, path = m.groups()
    segments = path.split("::")
    targets = index.alias_targets(alias)
    if not targets:
        return ["doc-alias: no alias named {} in the search index".format(alias)]
    want_parent = segments[0] if len(segments) == 2 else None
    for name, item_type, parent in targets:
        if name == segments[-1] and item_type == ITEM_TYPES[item_kind] and (want_parent is None or parent == want_parent):
            return []
    return ["doc-alias: alias {} does not lead to {} {}; its targets (name, type, parent): {}".format(
        alias, item_kind, path, targets)]

# ---------------------------------------------------------------- driver

KINDS = {"fail": run_fail_case, "pass": run_pass_case, "rustdoc": run_rustdoc_case}


def generated_cases():
    """(rel, text) of every case that a generator in generated/ makes."""
    directory = os.path.join(HERE, "generated")
    if not os.path.isdir(directory):
        return []
    out = []
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".py"):
            continue
        generator = runpy.run_path(os.path.join(directory, name))
        for case_name, text in generator["cases"]():
            out.append(("generated/{}/{}.rs".format(name[:-3], case_name), text))
    return out


def discover(filters):
    """(kind, rel, path, text) of each case; text is None for a committed case file."""
    cases = []
    for kind in KINDS:
        directory = os.path.join(HERE, kind)
        if not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            if name.endswith(".rs"):
                rel = kind + "/" + name
                if not filters or any(f in rel for f in filters):
                    cases.append((kind, rel, os.path.join(directory, name), None))
    for rel, text in generated_cases():
        if not filters or any(f in rel for f in filters):
            cases.append(("pass", rel, None, text))
    return cases


def run_case(tools, kind, rel, path, text):
    workdir = os.path.join(tools.work, rel.replace("/", "_")[:-3])
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    try:
        if text is not None:
            path = os.path.join(workdir, os.path.basename(rel))
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        with open(path, encoding="utf-8") as f:
            seconds = time_limit(read_directives(f.read(), kind), COMPILER_TIME_LIMIT)
        return KINDS[kind](tools.with_time_limit(seconds), path, workdir)
    except RustcLimit as e:
        return e
    except CaseError as e:
        return ["broken case: {}".format(e)]
    except subprocess.TimeoutExpired as e:
        return ["a compiler run took longer than the case's {:g} s: {}".format(e.timeout, " ".join(e.cmd)[:300])]
    except (OSError, ValueError, KeyError) as e:
        return ["harness failure: {}: {}".format(type(e).__name__, e)]


def rustc_release(rustc):
    """The (major, minor) of the rustc's release, from `rustc -vV`, or None."""
    result = subprocess.run([*rustc, "-vV"], capture_output=True, text=True, timeout=COMPILER_TIME_LIMIT)
    m = re.search(r"^release: ([0-9]+)\.([0-9]+)\.", result.stdout, re.M)
    return (int(m.group(1)), int(m.group(2))) if m else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rustc", required=True)
    parser.add_argument("--rustdoc", help="default: rustdoc beside --rustc")
    parser.add_argument("--library", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("cases", nargs="*", help="substrings of case paths to run")
    args = parser.parse_args()

    rustc = shlex.split(args.rustc)
    if not rustc:
        print("--rustc is empty", file=sys.stderr)
        return 2
    rustc[0] = shutil.which(rustc[0]) or rustc[0]
    if args.rustdoc:
        rustdoc = shlex.split(args.rustdoc)
        rustdoc[0] = shutil.which(rustdoc[0]) or rustdoc[0]
    else:
        rustdoc = [os.path.join(os.path.dirname(os.path.abspath(rustc[0])), "rustdoc"), *rustc[1:]]
    library = os.path.abspath(args.library)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    for tool in (rustc[0], rustdoc[0], library):
        if not os.path.exists(tool):
            print("not found: " + tool, file=sys.stderr)
            return 2
    release = rustc_release(rustc)
    if release is None:
        print("cannot read the release of `{} -vV`".format(shlex.join(rustc)), file=sys.stderr)
        return 2
    tools = Toolchain(rustc, rustdoc, release, library, work)
    print("rustc {}.{}: {}".format(*release, shlex.join(rustc)))

    cases = discover(args.cases)
    if not cases:
        print("no cases match", file=sys.stderr)
        return 2
    passed = failed = skipped = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [(rel, pool.submit(run_case, tools, kind, rel, path, text)) for kind, rel, path, text in cases]
        for rel, future in futures:
            problems = future.result()
            if isinstance(problems, RustcLimit):
                skipped += 1
                print("skip {}: {}".format(rel, problems))
            elif problems:
                failed += 1
                print("FAIL " + rel)
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
            else:
                passed += 1
                print("ok   " + rel)
    if skipped:
        print("{} skipped for limits of this rustc's own".format(skipped))
    print("{} passed, {} failed".format(passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
