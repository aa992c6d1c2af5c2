# Debian's packaged crate sources (syn 1.0, quote, proc-macro2, unicode-ident) unpacked as a cargo directory source.
"""No Rust registry is reachable here, but Debian ships crate sources as
`librust-*-dev` packages, each unpacking to /usr/share/cargo/registry/<name>-<version>/.
They are fetched with `apt-get download` (no install, no root needed for the
files themselves) and unpacked with `dpkg -x` into a cache folder that later
runs reuse; cargo reads that folder as a `directory` source."""
import json
import os
import re
import shutil
import subprocess

DEFAULT_CACHE = os.path.join(os.path.expanduser("~"), ".cache", "tavrin", "bench-crates")

# Each crate: the Debian packages that may carry it, the first one whose
# version fits is taken (a newer Debian names syn 1 `librust-syn-1-dev` and
# ships syn 2 as `librust-syn-dev`), and the major version wanted.
CRATES = (
    ("syn", ("librust-syn-1-dev", "librust-syn-dev"), "1"),
    ("quote", ("librust-quote-1-dev", "librust-quote-dev"), "1"),
    ("proc-macro2", ("librust-proc-macro2-1-dev", "librust-proc-macro2-dev"), "1"),
    ("unicode-ident", ("librust-unicode-ident-1-dev", "librust-unicode-ident-dev"), "1"),
)

_READY = "ready.json"


class Unavailable(Exception):
    """The crate sources cannot be had; the message says why."""


def registry(cache=DEFAULT_CACHE, log=print):
    """The folder of unpacked crate sources (a cargo `directory` source),
    fetched and unpacked on first use. Returns (folder, {crate: version})."""
    folder = os.path.join(cache, "root", "usr", "share", "cargo", "registry")
    ready = os.path.join(cache, _READY)
    if os.path.exists(ready):
        with open(ready) as f:
            versions = json.load(f)
        if all(os.path.isdir(os.path.join(folder, f"{name}-{v}")) for name, v in versions.items()):
            return folder, versions
    shutil.rmtree(cache, ignore_errors=True)
    os.makedirs(os.path.join(cache, "debs"))
    packages = [_choose_package(names, major, log) for _, names, major in CRATES]
    _download([p for p, _ in packages], os.path.join(cache, "debs"), log)
    for deb in sorted(os.listdir(os.path.join(cache, "debs"))):
        _run(["dpkg", "-x", os.path.join(cache, "debs", deb), os.path.join(cache, "root")], f"unpacking {deb}")
    versions = {}
    for name, _, major in CRATES:
        version = _unpacked_version(folder, name, major)
        _ensure_checksum_file(os.path.join(folder, f"{name}-{version}"), log)
        versions[name] = version
    with open(ready, "w") as f:
        json.dump(versions, f, indent=1)
    return folder, versions


def _choose_package(names, major, log):
    """The first of `names` that apt knows as a real package of the wanted
    major version; the package lists are refreshed once if none is."""
    for attempt in range(2):
        for name in names:
            version = _candidate_version(name)
            if version and _upstream(version).split(".")[0] == major:
                return name, version
        if attempt == 0:
            log(f"apt knows none of {', '.join(names)} at version {major}.x; refreshing the package lists")
            _apt_update()
    raise Unavailable(f"no Debian package of {names[0]} version {major}.x: tried {', '.join(names)}")


def _candidate_version(package):
    result = subprocess.run(["apt-cache", "show", "--no-all-versions", package],
                            capture_output=True, text=True)
    match = re.search(r"^Version:\s*(\S+)", result.stdout, re.M)
    return match.group(1) if result.returncode == 0 and match else None


def _upstream(debian_version):
    # 1.0.107-1 -> 1.0.107; an epoch (2:) goes too.
    return debian_version.split(":")[-1].rsplit("-", 1)[0]


def _download(packages, into, log):
    for attempt in range(2):
        result = subprocess.run(["apt-get", "download", *packages], cwd=into, capture_output=True, text=True)
        if result.returncode == 0:
            return
        if attempt == 0:
            log("apt-get download failed (stale package lists?); refreshing them once")
            _apt_update()
    raise Unavailable(f"apt-get download {' '.join(packages)} failed:\n{result.stderr}")


def _apt_update():
    result = subprocess.run(["apt-get", "update"], capture_output=True, text=True)
    if result.returncode != 0:
        raise Unavailable(f"apt-get update failed (it needs root):\n{result.stderr}")


def _unpacked_version(folder, name, major):
    """The one unpacked version of `name` with the wanted major version."""
    pattern = re.compile(re.escape(name) + r"-(\d+\.\d+\.\d+\S*)$")
    found = [m.group(1) for m in map(pattern.match, os.listdir(folder) if os.path.isdir(folder) else [])
             if m and m.group(1).split(".")[0] == major]
    if len(found) != 1:
        raise Unavailable(f"expected one {name} {major}.x in {folder}, found {found or 'none'}")
    return found[0]


def _ensure_checksum_file(crate, log):
    """cargo's directory source wants `.cargo-checksum.json` with a "files"
    table (empty: nothing is verified) and a "package" entry, which goes into
    Cargo.lock. Debian writes one, but for some crates its "package" is a
    placeholder text rather than the crate file's hash; any text is taken as
    it is, a missing file or entry is written."""
    path = os.path.join(crate, ".cargo-checksum.json")
    try:
        with open(path) as f:
            checksum = json.load(f)
        if isinstance(checksum, dict) and isinstance(checksum.get("files"), dict) and "package" in checksum:
            return
    except (OSError, ValueError):
        checksum = None
    log(f"writing a checksum file for {os.path.basename(crate)} ({'unreadable' if checksum is None else 'incomplete'})")
    with open(path, "w") as f:
        json.dump({"package": None, "files": {}}, f)


def _run(command, what):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise Unavailable(f"{what} failed:\n{' '.join(command)}\n{result.stderr}")
