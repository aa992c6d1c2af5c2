#!/usr/bin/env python3
# Every `// case:` comment in the sources names a fixture that holds the case, so a reader can jump from a branch to the case that exercises it.
"""Usage: case_references.py [ROOT]

Scans src/ and rust/ under ROOT (default: this checkout) for comments of the form

    // case: tests/rustc/fail/item_kinds.rs "expected `fn`"[, more]

each a fixture and, in double quotes, the text of the message the branch gives: the fixture must
exist and expect that message at least once (a `//~ ERROR` or `^ ERROR` marker whose text holds
it), so a reference cannot point at a file that no longer tests the branch. A fixture that is no
`.rs` case (a script with a table of cases) must hold the quoted text, the name of its case. The closing line is
`N passed, M failed`: one check per comment.
"""
import os
import re
import sys

REFERENCE = re.compile(r"//\s*case:\s*(.+)$")
ITEM = r'(\S+)\s+"([^"]+)"'
LIST = re.compile(r"\s*{0}(\s*,\s*{0})*\s*".format(r'\S+\s+"[^"]+"'))
MARKER = re.compile(r"//.*\bERROR(\[[^\]]*\])?\s+(.*)$")


def references(root):
    for folder in ("src", "rust"):
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = REFERENCE.search(line)
                        if match:
                            yield os.path.relpath(path, root), number, match.group(1)


def problems(root, text):
    """What is wrong with one comment's references, a text for each."""
    if not LIST.fullmatch(text):
        return ['is not `FIXTURE "MESSAGE"[, ...]`: {!r}'.format(text.strip())]
    return [p for p in (problem(root, *item) for item in re.findall(ITEM, text)) if p]


def problem(root, fixture, message):
    """What is wrong with one reference, or None."""
    path = os.path.join(root, fixture)
    if not os.path.isfile(path):
        return "names {}, which does not exist".format(fixture)
    with open(path, encoding="utf-8") as text:
        lines = text.readlines()
    if fixture.endswith(".rs"):
        expected = [m.group(2) for m in map(MARKER.search, lines) if m]
        if not any(message in marker for marker in expected):
            return "names {}, which expects no message with {!r}".format(fixture, message)
    elif not any(message in line for line in lines):
        # Another fixture (a table of cases in a script): the text names its case.
        return "names {}, which has no case {!r}".format(fixture, message)
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    passed = failed = 0
    for source, number, text in references(root):
        wrong = problems(root, text)
        if not wrong:
            passed += 1
        for each in wrong:
            failed += 1
            print("FAIL {}:{} {}".format(source, number, each))
    if passed + failed == 0:
        failed += 1
        print("FAIL no `// case:` reference found under", root)
    print("{} passed, {} failed".format(passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
