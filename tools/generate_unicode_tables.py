#!/usr/bin/env python3
"""Writes src/tokens/unicode_tables.cpp from the Unicode 15.0 character database.

The string literal form escapes each character that is Grapheme_Extend or not
printable. Both sets come from the Unicode Character Database files shipped in
Debian's `unicode-data` package (UnicodeData.txt, DerivedCoreProperties.txt).
The output is committed so that the build never needs the database.

Usage: python3 tools/generate_unicode_tables.py [--ucd DIR] [--output FILE]
"""

import argparse
import os
import re
import sys

UNICODE_VERSION = "15.0.0"
MAX_CODE_POINT = 0x10FFFF
COMMAND = "python3 tools/generate_unicode_tables.py"

# General categories whose characters are not printable; U+0020 (Zs) is the
# one exception, handled below. "Cn" is every code point UnicodeData.txt does
# not assign.
NON_PRINTABLE_CATEGORIES = {"Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"}

# Grapheme_Base is derived as "[0..10FFFF] - Cc - Cf - Cs - Co - Cn - Zl - Zp
# - Grapheme_Extend"; comparing against it proves that UnicodeData.txt is the
# same version as DerivedCoreProperties.txt.
GRAPHEME_BASE_EXCLUDED = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp"}


class DataError(Exception):
    pass


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError as e:
        raise DataError(f"cannot read {path}: {e.strerror}") from e


def check_version(lines, path):
    # The first line names the file and its version, e.g.
    # "# DerivedCoreProperties-15.0.0.txt".
    first_line = lines[0] if lines else ""
    m = re.match(r"#\s*DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt\s*$", first_line)
    if not m:
        raise DataError(f"{path}: no version line at the top")
    if m.group(1) != UNICODE_VERSION:
        raise DataError(f"{path}: Unicode {m.group(1)}, "
                        f"but the tables must be Unicode {UNICODE_VERSION}")


def parse_general_categories(path):
    """Returns a list giving the general category of every code point."""
    categories = ["Cn"] * (MAX_CODE_POINT + 1)
    range_start = None  # (code point, name) of an open "<..., First>" entry
    previous = -1
    for number, line in enumerate(read_lines(path), 1):
        if not line.strip():
            continue
        fields = line.split(";")
        if len(fields) != 15:
            raise DataError(f"{path}:{number}: expected 15 fields, found {len(fields)}")
        cp = int(fields[0], 16)
        name, category = fields[1], fields[2]
        if cp <= previous or cp > MAX_CODE_POINT:
            raise DataError(f"{path}:{number}: code point {cp:04X} out of order")
        previous = cp
        if name.endswith(", First>"):
            if range_start is not None:
                raise DataError(f"{path}:{number}: range opened twice")
            range_start = (cp, name[: -len(", First>")], category)
            continue
        if name.endswith(", Last>"):
            if range_start is None or range_start[1] != name[: -len(", Last>")]:
                raise DataError(f"{path}:{number}: range end without its start")
            if range_start[2] != category:
                raise DataError(f"{path}:{number}: range ends differ in category")
            for c in range(range_start[0], cp + 1):
                categories[c] = category
            range_start = None
            continue
        if range_start is not None:
            raise DataError(f"{path}:{number}: range start without its end")
        categories[cp] = category
    if range_start is not None:
        raise DataError(f"{path}: range start at the end of the file")
    return categories


def parse_properties(lines, path, wanted):
    """Returns {property: set of code points} for the wanted properties, each
    checked against the "Total code points" line that closes its section."""
    found = {p: set() for p in wanted}
    current = None  # the property of the section being read
    for number, line in enumerate(lines, 1):
        total = re.match(r"#\s*Total code points:\s*(\d+)", line)
        if total:
            if current is not None and len(found[current]) != int(total.group(1)):
                raise DataError(f"{path}:{number}: {current} has {len(found[current])} "
                                f"code points, the file says {total.group(1)}")
            current = None
            continue
        data = line.split("#", 1)[0].strip()
        if not data:
            continue
        points, prop = (part.strip() for part in data.split(";"))
        if prop not in found:
            continue
        if current not in (None, prop):
            raise DataError(f"{path}:{number}: {prop} inside the {current} section")
        current = prop
        first, _, last = points.partition("..")
        for c in range(int(first, 16), int(last or first, 16) + 1):
            found[prop].add(c)
    for prop, points in found.items():
        if not points:
            raise DataError(f"{path}: no {prop} entries")
    return found


def ranges_of(predicate):
    """Sorted, disjoint, non-adjacent [first, last] ranges of the code points
    for which predicate holds."""
    ranges = []
    start = None
    for c in range(MAX_CODE_POINT + 2):
        inside = c <= MAX_CODE_POINT and predicate(c)
        if inside and start is None:
            start = c
        elif not inside and start is not None:
            ranges.append((start, c - 1))
            start = None
    return ranges


def build_tables(ucd):
    core_path = os.path.join(ucd, "DerivedCoreProperties.txt")
    core_lines = read_lines(core_path)
    check_version(core_lines, core_path)
    props = parse_properties(core_lines, core_path, ["Grapheme_Extend", "Grapheme_Base"])
    extend, base = props["Grapheme_Extend"], props["Grapheme_Base"]
    categories = parse_general_categories(os.path.join(ucd, "UnicodeData.txt"))

    for c in range(MAX_CODE_POINT + 1):
        expected_base = categories[c] not in GRAPHEME_BASE_EXCLUDED and c not in extend
        if expected_base != (c in base):
            raise DataError(f"U+{c:04X} ({categories[c]}): UnicodeData.txt does not match "
                            f"DerivedCoreProperties.txt; are both Unicode {UNICODE_VERSION}?")

    grapheme_extend = ranges_of(lambda c: c in extend)
    non_printable = ranges_of(lambda c: c != 0x20 and categories[c] in NON_PRINTABLE_CATEGORIES)
    return grapheme_extend, non_printable


def format_table(name, ranges, comment):
    lines = [f"// {comment} ({len(ranges)} ranges).",
             f"constexpr CodePointRange {name}[] = {{"]
    per_line = 4
    for i in range(0, len(ranges), per_line):
        chunk = ranges[i:i + per_line]
        lines.append("    " + " ".join(f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in chunk))
    lines.append("};")
    return "\n".join(lines)


def render(grapheme_extend, non_printable):
    return f"""\
// Generated from Unicode {UNICODE_VERSION} data by `{COMMAND}`; do not edit.
#include "tokens/unicode_tables.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace tavrin::unicode {{
namespace {{

struct CodePointRange {{
  char32_t first;
  char32_t last;
}};

{format_table("kGraphemeExtend", grapheme_extend, "Grapheme_Extend")}

{format_table("kNonPrintable", non_printable,
              "General categories Zs (but U+0020), Zl, Zp, Cc, Cf, Cs, Co and Cn")}

// The tables are sorted and disjoint: the candidate is the last range that
// starts at or before c.
template <std::size_t N>
bool contains(const CodePointRange (&table)[N], char32_t c) {{
  auto after = std::upper_bound(std::begin(table), std::end(table), c,
                                [](char32_t v, const CodePointRange& r) {{ return v < r.first; }});
  return after != std::begin(table) && c <= std::prev(after)->last;
}}

}}  // namespace

bool is_grapheme_extend(char32_t c) {{ return contains(kGraphemeExtend, c); }}

bool is_printable(char32_t c) {{ return !contains(kNonPrintable, c); }}

}}  // namespace tavrin::unicode
"""


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default="/usr/share/unicode",
                        help="directory holding UnicodeData.txt and DerivedCoreProperties.txt")
    parser.add_argument("--output",
                        default=os.path.join(root, "src", "tokens", "unicode_tables.cpp"))
    args = parser.parse_args()
    try:
        grapheme_extend, non_printable = build_tables(args.ucd)
    except DataError as e:
        print(f"generate_unicode_tables: {e}", file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(render(grapheme_extend, non_printable))
    print(f"wrote {args.output}: {len(grapheme_extend)} Grapheme_Extend ranges, "
          f"{len(non_printable)} non-printable ranges")
    return 0


if __name__ == "__main__":
    sys.exit(main())
