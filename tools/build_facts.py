# The release table's facts and the build's file names, as the build steps hand them out: the scripts of the
# tests and the benchmarks read them here instead of spelling a release, a generation or a file name.
"""load(path) reads the JSON that the CMake build's `describe` wrote (TAVRIN_BUILD_FACTS, in
<build>/library/); without a path, the build steps are compiled into a scratch folder with `rustc` and
asked (`tavrin_build_steps facts`), for a script that runs without a build folder; with `verdict`, they are
asked about that rustc too.

The facts: "oldest" ("1.85"), "known" (the releases as messages name them), "releases" ({"1.95": 2, ...}),
"generations" (newest first), "generation_folders" ({"2": "generation-2", ...}) and "files" (the names
of the build's files: "library", "library_list", "smoke_crate", "generation_stamp", "metadata_assembly", ...);
and, for the build's rustc (or the one asked about), "rustc": its "release", whether it is "tested" and the
"candidates", the generations it may speak, in the order the build tries them.
"""
import json
import os
import shlex
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load(path=None, rustc=None, verdict=False):
    if path:
        with open(path) as f:
            return json.load(f)
    rustc = shlex.split(rustc) if rustc else [shutil.which("rustc") or os.path.expanduser("~/.cargo/bin/rustc")]
    with tempfile.TemporaryDirectory(prefix="tavrin-facts-") as scratch:
        steps = os.path.join(scratch, "tavrin_build_steps")
        subprocess.run([*rustc, "--edition", "2021", "--crate-type", "bin", "-C", "debuginfo=0", "-o", steps,
                        os.path.join(ROOT, "rust", "build_steps", "tool.rs")], check=True, cwd=scratch,
                       capture_output=True)
        asked = [steps, "facts", ROOT] + (["--", *rustc] if verdict else [])
        out = subprocess.run(asked, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def _release(text):
    major, minor = text.split(".")[:2]
    return int(major), int(minor)


def refused_release(facts):
    """A release just before the oldest the build takes, as `rustc -vV` reports one ("1.84.0")."""
    major, minor = _release(facts["oldest"])
    return "{}.{}.0".format(major, minor - 1)


def untested_release(facts):
    """The first release from the oldest on that the table does not list ("1.86.0")."""
    major, minor = _release(facts["oldest"])
    while "{}.{}".format(major, minor) in facts["releases"]:
        minor += 1
    return "{}.{}.0".format(major, minor)


def known_release(facts, generation):
    """The newest listed release of `generation` ("1.97.0")."""
    listed = [r for r, g in facts["releases"].items() if g == generation]
    return max(listed, key=_release) + ".0"


def tried_text(facts):
    """The generations an untested rustc tries, as the build's messages list them ("2, 1")."""
    return ", ".join(str(g) for g in facts["generations"])


def generation_file(facts, folder, generation, name):
    """<folder>/<generation's folder>/<name>."""
    return os.path.join(folder, facts["generation_folders"][str(generation)], name)
