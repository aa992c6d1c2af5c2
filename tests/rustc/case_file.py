# Reads a rustc case file: its directives, its error markers, and the variant without the attribute.
"""The case-file syntax is documented at the top of run_cases.py."""

import re

# `ERROR` may carry the rustc releases and the editions it holds for, as in `ERROR[<1.95]`,
# `ERROR[>=1.95]` or `ERROR[>=1.95, edition<2018]`.
CARET_MARKER = re.compile(
    r"^(?P<lead>[ ]*//[ ]*)(?P<carets>\^+)[ ]+ERROR(?:\[(?P<when>[^\]]*)\])?[ ]+(?P<msg>.*?)[ ]*$")
CALL_SITE_MARKER = re.compile(
    r"^[ ]*//~[ ]+call-site[ ]+ERROR(?:\[(?P<when>[^\]]*)\])?[ ]+(?P<msg>.*?)[ ]*$")
RELEASE_CONDITION = re.compile(r"^(?P<op><|>=)(?P<major>[0-9]+)\.(?P<minor>[0-9]+)$")
EDITION_CONDITION = re.compile(r"^edition(?P<op><|>=)(?P<year>[0-9]{4})$")
ANY_MARKER = re.compile(r"^\s*//(~|\s*\^)")
DIRECTIVE = re.compile(r"^\s*//@\s*(?P<name>[a-z0-9-]+)\s*(?::\s*(?P<value>.*?))?\s*$")
ATTRIBUTE_START = re.compile(rb"#\s*\[\s*(?:::\s*)?(?:tavrin_macros\s*::\s*)?corresponds\b")


class CaseError(Exception):
    """A broken case file: a malformed marker or directive."""


# The directives each kind of case understands; any other is a typo that would silently check nothing.
KNOWN_DIRECTIVES = {
    "fail": {"edition", "unstable-features", "compile-flags", "time-limit", "same-errors-without-attribute"},
    "pass": {"edition", "unstable-features", "compile-flags", "time-limit", "run"},
    "rustdoc": {"edition", "unstable-features", "compile-flags", "time-limit", "doc-link", "doc-alias",
                "doc-no-alias"},
}


def read_directives(text, kind):
    directives = []
    for line in text.splitlines():
        if not line.lstrip().startswith("//@"):
            continue
        m = DIRECTIVE.match(line)
        if not m:
            raise CaseError("malformed directive: {!r}".format(line))
        if m.group("name") not in KNOWN_DIRECTIVES[kind]:
            raise CaseError("unknown directive `{}` in a {} case".format(m.group("name"), kind))
        directives.append((m.group("name"), m.group("value")))
    return directives


def directive_value(directives, name, default=None):
    values = [v for n, v in directives if n == name]
    if len(values) > 1:
        raise CaseError("directive `{}` given more than once".format(name))
    return values[0] if values else default


def has_directive(directives, name):
    return any(n == name for n, _ in directives)


def compile_flags(directives):
    return (directive_value(directives, "compile-flags") or "").split()


def time_limit(directives, default):
    """Seconds each compiler run of the case may take: the `time-limit` directive, or the default."""
    value = directive_value(directives, "time-limit")
    if value is None:
        return default
    try:
        seconds = float(value)
    except ValueError:
        raise CaseError("time-limit wants a number of seconds, got {!r}".format(value))
    if seconds <= 0:
        raise CaseError("time-limit must be positive, got {!r}".format(value))
    return seconds


def compile_env(directives):
    return {"RUSTC_BOOTSTRAP": "1"} if has_directive(directives, "unstable-features") else None


def line_starts(data):
    starts = [0]
    for i, b in enumerate(data):
        if b == 0x0A:
            starts.append(i + 1)
    return starts


def column_to_byte(line_text, column):
    """Byte offset, within the line, of the character in the given column."""
    if column > len(line_text):
        raise CaseError("marker reaches past the end of its line: {!r}".format(line_text))
    return len(line_text[:column].encode("utf-8"))


def call_site_span(line_bytes, line_start):
    found = list(ATTRIBUTE_START.finditer(line_bytes))
    if len(found) != 1:
        raise CaseError("a call-site marker needs exactly one `corresponds` attribute on its line, "
                        "found {}: {!r}"
                        .format(len(found), line_bytes.decode("utf-8", "replace")))
    start = found[0].start()
    end = attribute_end(line_bytes, line_bytes.index(b"[", start))
    if end is None:
        raise CaseError("a call-site marker's attribute must close on its own line")
    return line_start + start, line_start + end


def attribute_end(data, open_bracket):
    """Offset just past the `]` closing the bracket at open_bracket, skipping string literals."""
    depth = 0
    i = open_bracket
    while i < len(data):
        c = data[i:i + 1]
        if c == b'"':
            i += 1
            while i < len(data) and data[i:i + 1] != b'"':
                i += 2 if data[i:i + 1] == b"\\" else 1
        elif c == b"[":
            depth += 1
        elif c == b"]":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return None


def condition_holds(conditions, release, edition):
    """Whether a marker's conditions hold for a rustc release given as (major, minor) and an edition
    (a year, as text): None holds everywhere; else each of the comma-separated conditions must hold,
    a release (`<1.95`, `>=1.95`) or an edition (`edition<2018`, `edition>=2018`)."""
    if conditions is None:
        return True
    holds = True
    for condition in (c.strip() for c in conditions.split(",")):
        m = RELEASE_CONDITION.match(condition)
        e = EDITION_CONDITION.match(condition)
        if m:
            bound = (int(m.group("major")), int(m.group("minor")))
            holds &= release < bound if m.group("op") == "<" else release >= bound
        elif e:
            year = int(e.group("year"))
            holds &= int(edition) < year if e.group("op") == "<" else int(edition) >= year
        else:
            raise CaseError("malformed condition [{}]: want <MAJOR.MINOR, >=MAJOR.MINOR, edition<YEAR or "
                            "edition>=YEAR, separated by commas".format(condition))
    return holds


def read_markers(data, release, edition):
    """The expected errors of a fail case for a rustc release (major, minor) in an edition: a list of
    (message, byte_start, byte_end). A marker with conditions counts only where they hold."""
    text = data.decode("utf-8")
    lines = text.split("\n")
    starts = line_starts(data)
    expected = []
    target = None
    for number, line in enumerate(lines):
        if not ANY_MARKER.match(line):
            target = number
            continue
        caret = CARET_MARKER.match(line)
        call_site = CALL_SITE_MARKER.match(line)
        if not caret and not call_site:
            raise CaseError("line {}: malformed marker: {!r}".format(number + 1, line))
        if target is None:
            raise CaseError("line {}: marker with no line above it".format(number + 1))
        target_line = lines[target]
        if "\t" in line or "\t" in target_line:
            raise CaseError("line {}: tabs are not allowed on marked lines".format(number + 1))
        marker = caret or call_site
        if caret:
            first = len(caret.group("lead"))
            last = first + len(caret.group("carets"))
            start = starts[target] + column_to_byte(target_line, first)
            end = starts[target] + column_to_byte(target_line, last)
        else:
            start, end = call_site_span(target_line.encode("utf-8"), starts[target])
        # Every marker is read, so that one for another release cannot rot unnoticed.
        if condition_holds(marker.group("when"), release, edition):
            expected.append((marker.group("msg"), start, end))
    return expected


def blank_attributes(data):
    """The source with every `corresponds` attribute replaced by spaces, byte for byte."""
    out = bytearray(data)
    for m in ATTRIBUTE_START.finditer(data):
        end = attribute_end(data, data.index(b"[", m.start()))
        if end is None:
            raise CaseError("unclosed `corresponds` attribute at byte {}".format(m.start()))
        for i in range(m.start(), end):
            if out[i] != 0x0A:
                out[i] = 0x20
    return bytes(out)


def describe_span(data, start, end):
    starts = line_starts(data)
    line = max(i for i, s in enumerate(starts) if s <= start)
    col = len(data[starts[line]:start].decode("utf-8", "replace"))
    return "{}:{} {!r}".format(line + 1, col + 1, data[start:end].decode("utf-8", "replace"))

