#!/usr/bin/env python3
# Every `// case: <fixture>` comment in the sources names fixtures that exist, so a reader can jump from a branch to the case that exercises it.
"""Usage: case_references.py [ROOT]

Scans src/ and rust/ under ROOT (default: this checkout) for comments of the form
`// case: tests/rustc/fail/item_kinds.rs[, more]` and fails for each named file that is not there.
The closing line is `N passed, M failed`: one check per reference.
"""
import os
import re
import sys

REFERENCE = re.compile(r"//\s*case:\s*(.+)$")


def references(root):
    for folder in ("src", "rust"):
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = REFERENCE.search(line)
                        if match:
                            for fixture in match.group(1).split(","):
                                yield os.path.relpath(path, root), number, fixture.strip()


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    passed = failed = 0
    for source, number, fixture in references(root):
        if os.path.isfile(os.path.join(root, fixture)):
            passed += 1
        else:
            failed += 1
            print("FAIL {}:{} names {}, which does not exist".format(source, number, fixture))
    if passed + failed == 0:
        failed += 1
        print("FAIL no `// case:` reference found under", root)
    print("{} passed, {} failed".format(passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
