# The cold-build benchmark's work folder: one small user crate per peer, the cargo source replacement, the exported tavrin revisions.
import dataclasses
import io
import os
import subprocess
import tarfile

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(BENCH_DIR)
PEERS_DIR = os.path.join(BENCH_DIR, "peers")

# The user's crate: one annotated function, as a bindings crate starts.
USER_SOURCE = """\
//! A bindings crate of one function.
use {crate}::corresponds;

/// Creates a pool.
#[corresponds(Pool_create)]
pub fn create() -> u32 {{
    7
}}
"""

USER_MANIFEST = """\
[package]
name = "user_{key}"
version = "0.1.0"
edition = "2021"
publish = false

[dependencies]
{dependency}

# A workspace of its own: the crate sits inside this repository's tree.
[workspace]
"""


@dataclasses.dataclass(frozen=True)
class Peer:
    key: str          # folder and table name
    title: str
    crate: str        # the dependency's crate name, as the user's `use` names it
    dependency: str   # the user's dependency line
    tavrin: bool      # the library (a numerator of the ratios) or a Rust peer


def _toml_string(text):
    if any(c in text for c in '"\\\n'):
        raise SystemExit(f"unsupported character in path {text!r}")
    return f'"{text}"'


def tavrin_peer(source_dir, label=None):
    key = "tavrin" if label is None else f"tavrin@{label}"
    title = "tavrin (this tree)" if label is None else f"tavrin at {label}"
    return Peer(key, title, "tavrin", f"tavrin = {{ path = {_toml_string(source_dir)} }}", True)


def rust_peers(with_syn_default):
    syn = os.path.join(PEERS_DIR, "syn_corresponds")
    bare = os.path.join(PEERS_DIR, "bare_corresponds")
    peers = [Peer("syn", "syn 1.0 (full) + quote", "syn_corresponds",
                  f"syn_corresponds = {{ path = {_toml_string(syn)} }}", False)]
    if with_syn_default:
        peers.append(Peer("syn-default", "syn 1.0 (default features) + quote", "syn_corresponds",
                          f"syn_corresponds = {{ path = {_toml_string(syn)}, default-features = false }}", False))
    peers.append(Peer("bare", "bare proc_macro", "bare_corresponds",
                      f"bare_corresponds = {{ path = {_toml_string(bare)} }}", False))
    return peers


def export_revision(revision, work):
    """The package's files at `revision`, exported with `git archive` into the
    work folder (the repository itself is left as it is). Returns the folder
    and the commit's short hash."""
    commit = subprocess.run(["git", "-C", REPO_DIR, "rev-parse", "--short", f"{revision}^{{commit}}"],
                            capture_output=True, text=True)
    if commit.returncode != 0:
        raise SystemExit(f"no commit {revision!r}: {commit.stderr.strip()}")
    short = commit.stdout.strip()
    folder = os.path.join(work, "tavrin-revisions", short)
    if not os.path.exists(os.path.join(folder, "Cargo.toml")):
        archive = subprocess.run(["git", "-C", REPO_DIR, "archive", "--format=tar", short],
                                 capture_output=True, check=True)
        os.makedirs(folder, exist_ok=True)
        with tarfile.open(fileobj=io.BytesIO(archive.stdout)) as tar:
            tar.extractall(folder)
    return folder, short


def write_cargo_config(work, registry):
    """Source replacement: crates.io is served by the unpacked Debian crates.
    cargo finds it from any user crate below `work`."""
    os.makedirs(os.path.join(work, ".cargo"), exist_ok=True)
    with open(os.path.join(work, ".cargo", "config.toml"), "w") as f:
        f.write("[source.crates-io]\nreplace-with = \"debian\"\n\n"
                f"[source.debian]\ndirectory = {_toml_string(registry)}\n")


def write_user_crate(work, peer):
    folder = os.path.join(work, "crates", peer.key)
    os.makedirs(os.path.join(folder, "src"), exist_ok=True)
    _write_if_changed(os.path.join(folder, "Cargo.toml"),
                      USER_MANIFEST.format(key=peer.key.replace("-", "_").replace("@", "_"),
                                           dependency=peer.dependency))
    _write_if_changed(os.path.join(folder, "src", "lib.rs"), USER_SOURCE.format(crate=peer.crate))
    return folder


def _write_if_changed(path, text):
    # An unchanged file keeps its time stamp, so a kept Cargo.lock stays valid.
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path, "w") as f:
        f.write(text)
