# The peers of the benchmark: what each one compiles and with which macro,
# and the build of the Rust macros and of the request-counting stand-ins.
import dataclasses
import os
import re
import shlex
import shutil
import subprocess
import sys

import crate_gen

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(BENCH_DIR), "tools"))
import build_facts  # noqa: E402


@dataclasses.dataclass(frozen=True)
class Peer:
    key: str
    title: str
    form: str          # which crate text (crate_gen.FORM_*)
    macro: str = None  # which macro library (a key of the built libraries), or none


# The closed set of peers, in table order; "identity" is the reference of
# every ratio.
PEERS = (
    Peer("none", "no attribute", crate_gen.FORM_PLAIN),
    Peer("identity", "identity macro (Rust)", crate_gen.FORM_ANNOTATED, "identity"),
    Peer("floor", "doc attributes in the source, identity macro", crate_gen.FORM_DOCUMENTED, "identity"),
    Peer("rust", "same expansion, bare proc_macro (Rust)", crate_gen.FORM_ANNOTATED, "bare_expansion"),
    Peer("tavrin", "tavrin_macros (C++)", crate_gen.FORM_ANNOTATED, "tavrin"),
)
PEER_BY_KEY = {peer.key: peer for peer in PEERS}
REFERENCE = "identity"

# The Rust macros, each a file of bench/peers/.
RUST_MACROS = ("identity", "bare_expansion")


def _check(command, what):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{what} failed:\n{' '.join(command)}\n{result.stderr}")
    return result.stdout


def build_rust_macro(rustc, name, work):
    """The Rust peer `name`, built as rustc builds a release proc macro. It
    takes the library's crate name, so one crate text serves every macro."""
    out_dir = os.path.join(work, "macros", name)
    os.makedirs(out_dir, exist_ok=True)
    out = os.path.join(out_dir, "libtavrin_macros.so")
    _check([*rustc, "--edition", "2021", "--crate-type", "proc-macro", "--crate-name", "tavrin_macros",
            "-C", "opt-level=3", "-o", out, os.path.join(BENCH_DIR, "peers", f"{name}.rs")],
           f"building the {name} peer")
    return out


def copy_library(library, work):
    """The library as it is now, in its own folder (rustc wants lib<crate>.so)."""
    out_dir = os.path.join(work, "macros", "tavrin")
    os.makedirs(out_dir, exist_ok=True)
    out = os.path.join(out_dir, "libtavrin_macros.so")
    shutil.copyfile(library, out)
    return out


def build_counting_shim(target, work, name, cxx):
    """A stand-in for `target` that counts each invocation's requests (see
    counting_shim.cpp). rustc wants the file named lib<crate>.so, hence one
    folder per shim."""
    out_dir = os.path.join(work, "counting", name)
    os.makedirs(out_dir, exist_ok=True)
    metadata = os.path.join(out_dir, "metadata.bin")
    _check(["objcopy", "--dump-section", f".rustc={metadata}", target, os.path.join(out_dir, "scratch.so")],
           "dumping the .rustc section")
    symbols = _check(["nm", "-D", "--defined-only", target], "listing the exports")
    match = re.search(r"__rustc_proc_macro_decls_[0-9a-f]+__", symbols)
    if not match:
        raise SystemExit(f"{target} exports no declarations table")
    out = os.path.join(out_dir, "libtavrin_macros.so")
    # Paths go into string literals of the shim's source: refuse what would
    # end or escape them.
    for path in (os.path.abspath(target), metadata):
        if '"' in path or "\\" in path or "\n" in path:
            raise SystemExit(f"unsupported character in path {path!r}")
    _check([cxx, "-std=c++20", "-O2", "-shared", "-fPIC", "-fvisibility=hidden",
            "-static-libstdc++", "-static-libgcc",
            f'-DTARGET_PATH="{os.path.abspath(target)}"', f'-DDECLS_SYMBOL="{match.group(0)}"',
            f'-DMETADATA_FILE="{metadata}"', "-I" + os.path.join(os.path.dirname(BENCH_DIR), "src"),
            os.path.join(BENCH_DIR, "counting_shim.cpp"),
            "-o", out, "-ldl"], "building the counting stand-in")
    return out


def _split_top(text):
    """`text` split at the commas outside any brackets."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        depth += ch in "(<"
        depth -= ch in ")>"
        if ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    parts.append(text[start:].strip())
    return parts


def host_method_names(source_dir, rustc):
    """Method names by the one-byte tag of the generation that the release table gives the
    rustc command `rustc` (a list), from the bridge's method list: HOST_METHOD(name,
    GENERATION(tag, signature), ...), one column per generation that the releases speak, newest
    first (the build steps give both). Nothing for an untested release or a generation whose tags
    are two bytes (the counting stand-in keys a request by its first byte): a tag this cannot name
    is printed as a number."""
    facts = build_facts.load(rustc=shlex.join(rustc), verdict=True)
    if not facts["rustc"]["tested"]:
        return {}
    columns = facts["generations"]
    column = columns.index(facts["rustc"]["candidates"][0])
    names = {}
    for line in open(os.path.join(source_dir, "src", "bridge", "host_methods.def")):
        match = re.fullmatch(r"HOST_METHOD\((.*)\)", line.strip())
        if not match:
            continue
        name, *cells = _split_top(match.group(1))
        if len(cells) != len(columns):
            raise SystemExit(f"host_methods.def: `{name}` has {len(cells)} columns for the "
                             f"{len(columns)} generations of the release table")
        tag = re.fullmatch(r"GENERATION\(TAG\((\d+)\),.*\)", cells[column])
        if tag:
            names[int(tag.group(1))] = name
    return names
