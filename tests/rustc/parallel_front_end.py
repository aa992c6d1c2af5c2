#!/usr/bin/env python3
"""rustc's parallel front end against the library, where a nightly is installed.

Usage: parallel_front_end.py --build DIR --work DIR [--rustc RUSTC] [--functions N] [--threads N]

Builds the library for the nightly rustc in the --build folder (it is tied to the rustc that loads
it; a folder already configured for that rustc is reused as it is), generates in --work a
crate of N functions (default 20,000) under `corresponds`, one in a hundred of them malformed, and
compiles it twice: serially (-Zthreads=1) and with the parallel front end (-Zthreads=8). Both the
expansion (-Zunpretty=expanded, with its diagnostics) and a full check of the crate (its JSON
diagnostics) must be identical, byte for byte, between the two runs, and so must the exit status.
Without a nightly (no RUSTC given and `rustup which rustc --toolchain nightly` fails) it reports
the skip and succeeds.
"""
import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]

# The malformed uses, in turn: each gives one compile error at its own token.
MALFORMED = [
    "#[corresponds(a b)]\npub fn bad_{n}() {{}}\n",
    "#[corresponds(type)]\npub fn bad_{n}() {{}}\n",
    "#[corresponds()]\npub fn bad_{n}() {{}}\n",
    "#[corresponds(X_{n})]\npub struct Bad{n};\n",
]

# Well-formed uses of several shapes, so that the expansion is not one path.
WELL_FORMED = [
    "#[corresponds(Pool_f{n})]\npub fn f{n}(x: u32) -> u32 {{ x + {n} }}\n",
    "/// Docs of g{n}.\n#[corresponds(Pool_g{n})]\n#[inline]\npub(crate) fn g{n}<'a, T: Clone>(x: &'a T) -> T "
    "where T: Copy {{ *x }}\n",
    "#[corresponds(h{n})]\npub unsafe extern \"C\" fn h{n}(p: *const u8, _n: usize) -> u8 {{ unsafe {{ *p }} }}\n",
]


def nightly_rustc(given):
    if given:
        return given
    rustup = shutil.which("rustup") or str(Path.home() / ".cargo/bin/rustup")
    try:
        out = subprocess.run([rustup, "which", "rustc", "--toolchain", "nightly"], capture_output=True, text=True)
    except OSError:
        return None
    path = out.stdout.strip()
    return path if out.returncode == 0 and path and os.access(path, os.X_OK) else None


def build_library(build, rustc):
    env = dict(os.environ, RUSTC=rustc)
    if not (build / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(SOURCE_DIR), "-B", str(build), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTAVRIN_BUILD_TESTS=OFF"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "--target", "tavrin_macros"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return build / "libtavrin_macros.so"


def generate_crate(path, functions):
    parts = ["#![allow(dead_code, clippy::all)]\nuse tavrin_macros::corresponds;\n\n"]
    for n in range(functions):
        if n % 100 == 99:
            parts.append(MALFORMED[(n // 100) % len(MALFORMED)].format(n=n))
        else:
            parts.append(WELL_FORMED[n % len(WELL_FORMED)].format(n=n))
    path.write_text("".join(parts))


def compile_crate(rustc, library, crate, out_dir, threads, mode):
    command = [rustc, "--edition", "2021", "--crate-type", "lib", "--crate-name", "parallel_case",
               f"-Zthreads={threads}", "--error-format=json", "--extern", f"tavrin_macros={library}",
               "--out-dir", str(out_dir), str(crate)]
    command += ["-Zunpretty=expanded"] if mode == "expanded" else ["--emit=metadata"]
    done = subprocess.run(command, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--rustc")
    parser.add_argument("--functions", type=int, default=20000)
    parser.add_argument("--threads", type=int, default=8)
    args = parser.parse_args()

    rustc = nightly_rustc(args.rustc)
    if not rustc:
        print("parallel front end: skipped, no nightly rustc is installed")
        return 0
    build = args.build.resolve()
    library = build_library(build, rustc)
    work = args.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    crate = work / "lib.rs"
    generate_crate(crate, args.functions)

    failures = 0
    for mode in ("expanded", "check"):
        runs = {}
        for threads in (1, args.threads):
            out_dir = work / f"{mode}-{threads}"
            out_dir.mkdir(exist_ok=True)
            runs[threads] = compile_crate(rustc, library, crate, out_dir, threads, mode)
        serial, parallel = runs[1], runs[args.threads]
        errors = serial[2].count(b'"level":"error"')
        if b"custom attribute panicked" in serial[2] + parallel[2]:
            print(f"FAIL {mode}: the attribute panicked")
            failures += 1
        # Every malformed use reports its error (and rustc adds its summary).
        if errors < args.functions // 100:
            print(f"FAIL {mode}: {errors} errors, want one per malformed use ({args.functions // 100})")
            failures += 1
        for name, index in (("exit status", 0), ("output", 1), ("diagnostics", 2)):
            if serial[index] != parallel[index]:
                where = "" if index == 0 else f" (first difference at byte {first_difference(serial[index], parallel[index])})"
                print(f"FAIL {mode}: the {name} differs between -Zthreads=1 and -Zthreads={args.threads}{where}")
                (work / f"{mode}-{name.replace(' ', '_')}-serial").write_bytes(bytes(str(serial[index]), "utf-8")
                                                                            if index == 0 else serial[index])
                (work / f"{mode}-{name.replace(' ', '_')}-parallel").write_bytes(
                    bytes(str(parallel[index]), "utf-8") if index == 0 else parallel[index])
                failures += 1
        if not failures:
            print(f"ok   {mode}: {args.functions} functions, {errors} error diagnostics, {len(serial[1])} bytes of "
                  f"output, identical with -Zthreads={args.threads}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
