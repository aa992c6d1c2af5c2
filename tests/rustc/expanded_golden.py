# Picks the `.expanded` golden of a pass case for a rustc release, and compares rustc's printout with it.
"""A pass case NAME.rs may have NAME.expanded: its `-Zunpretty=expanded` printout as rustc BASE_RELEASE
and later print it. An older printer writes some things otherwise (what `panic!()` expands to, `#[cfg]`
attributes that hold); for such a release NAME.MAJOR.MINOR.expanded holds its printout, and serves the
releases from MAJOR.MINOR up to the next such file or BASE_RELEASE. Such a file exists only where the
printout differs from NAME.expanded: BLESS=1 with an older rustc writes it, or removes it when the
printouts agree.

On both sides the lines that rustc puts in front of the crate's own are left out of the comparison: the
injection of the standard library and its prelude, which rustc orders and marks differently from release
to release. Everything else is compared byte for byte.
"""

import difflib
import glob
import os
import re

BASE_RELEASE = (1, 95)

# The injected lines, each found once: rustc's and not the case's.
INJECTED = [
    re.compile(r"^#!\[feature\(prelude_import\)\]\n", re.M),
    re.compile(r"^#\[prelude_import\]\nuse (?:std|core)::prelude::rust_20[0-9][0-9]::\*;\n", re.M),
    re.compile(r"^(?:#\[macro_use\]\n)?extern crate std;\n", re.M),
]
TAGGED = re.compile(r"\.([0-9]+)\.([0-9]+)\.expanded$")


def without_injected_lines(text):
    for pattern in INJECTED:
        text = pattern.sub("", text, count=1)
    return text


def base_path(case_path):
    return os.path.splitext(case_path)[0] + ".expanded"


def tagged_path(case_path, release):
    return "{}.{}.{}.expanded".format(os.path.splitext(case_path)[0], *release)


def golden_for(case_path, release):
    """The golden that serves a release (major, minor), or None when the case has no golden."""
    base = base_path(case_path)
    if not os.path.exists(base):
        return None
    if release >= BASE_RELEASE:
        return base
    tagged = []
    for path in glob.glob(glob.escape(os.path.splitext(case_path)[0]) + ".*.*.expanded"):
        m = TAGGED.search(path)
        if m and (int(m.group(1)), int(m.group(2))) <= release:
            tagged.append(((int(m.group(1)), int(m.group(2))), path))
    return max(tagged)[1] if tagged else base


def compare(case_path, release, printout):
    """Problems found comparing rustc's printout with the case's golden for the release."""
    golden = golden_for(case_path, release)
    want = without_injected_lines(open(golden).read())
    got = without_injected_lines(printout)
    if got == want:
        return []
    diff = difflib.unified_diff(want.splitlines(True), got.splitlines(True), os.path.basename(golden),
                                "rustc -Zunpretty=expanded")
    return ["expanded output differs (injected prelude lines left out):\n" + "".join(diff)]


def bless(case_path, release, printout):
    """Writes the printout as the golden of the release: NAME.expanded from BASE_RELEASE on, else a
    release's own file, which is removed when it would say what NAME.expanded says."""
    base = base_path(case_path)
    if release >= BASE_RELEASE:
        with open(base, "w") as f:
            f.write(printout)
        return
    own = tagged_path(case_path, release)
    if without_injected_lines(open(base).read()) == without_injected_lines(printout):
        if os.path.exists(own):
            os.remove(own)
    else:
        with open(own, "w") as f:
            f.write(printout)
