#!/usr/bin/env python3
# The benchmark through the real rustc: tavrin_macros beside Rust peers on a
# generated bindings crate, the requests per invocation, peak RSS, and the
# item shapes that must expand in near rustc's own time.
"""Benchmark of tavrin_macros through the real rustc.

Run from anywhere in the source tree:

    python3 bench/rustc_bench.py                         # about 8 minutes
    python3 bench/rustc_bench.py --rss-functions 100000  # adds the 100,000-function RSS case (~10 min)

It builds the library (the `default` preset, in build/), builds the Rust
peers itself, and writes its crates, logs, the report and the raw numbers to
build/bench_rustc/. See bench/README.md for what each part measures.
"""
import argparse
import json
import os
import random
import re
import shlex
import shutil
import subprocess
import sys

import crate_gen
import expansion_check
import hang_files
import peers
import report
import rustc_runs

SOURCE_DIR = os.path.dirname(peers.BENCH_DIR)


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--functions", type=int, default=5000, help="annotated functions per crate (5000)")
    parser.add_argument("--bodies", default="1,10,50", help="statements per body, one crate each (1,10,50)")
    parser.add_argument("--runs", type=int, default=9, help="interleaved timed runs of each peer (9)")
    parser.add_argument("--analysis", action="store_true",
                        help="time the crates with rustc's analysis too (about 5 times longer; "
                             "expand_crate runs before it and does not change)")
    parser.add_argument("--count-runs", type=int, default=5,
                        help="compiles of each crate and macro through the request counter (5)")
    parser.add_argument("--rss-functions", type=int, default=0,
                        help="functions of the peak-RSS case (0: skip it; the target is stated at 100000)")
    parser.add_argument("--rss-runs", type=int, default=3, help="runs of each peer in the RSS case (3)")
    parser.add_argument("--hang-runs", type=int, default=5, help="runs of each hang file, with and without (5)")
    parser.add_argument("--hang-timeout", type=float, default=60.0, help="seconds before a hang run is killed (60)")
    parser.add_argument("--skip", default="", help="parts to leave out: crate,requests,hang (comma separated)")
    parser.add_argument("--rustc", help="the rustc command to run (default: the one the build was configured with)")
    parser.add_argument("--library", help="a built libtavrin_macros.so (default: build it in build/)")
    parser.add_argument("--work", default=os.path.join(SOURCE_DIR, "build", "bench_rustc"),
                        help="folder for crates, logs and results (build/bench_rustc)")
    parser.add_argument("--taskset", help="CPU list to pin rustc to (taskset -c), for quieter timings")
    parser.add_argument("--seed", type=int, default=1, help="seed of the generated crates and run order (1)")
    return parser.parse_args()


def configured_rustc(build_dir):
    """The rustc command that the build folder's library was made for."""
    cache = os.path.join(build_dir, "CMakeCache.txt")
    if os.path.exists(cache):
        text = open(cache).read()
        for key in ("TAVRIN_RUSTC_COMMAND:STRING", "TAVRIN_RUSTC:FILEPATH"):
            match = re.search(rf"^{re.escape(key)}=(.+)$", text, re.M)
            if match:
                return match.group(1)
    return None


def build_library(build_dir):
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "default"], cwd=SOURCE_DIR, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "tavrin_macros", "-j4"], cwd=SOURCE_DIR,
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "libtavrin_macros.so")


def must_succeed(result, what, command):
    if result.timed_out or result.returncode != 0 or result.expand_crate is None:
        sys.stderr.write(f"{what} failed (exit {result.returncode}, timed out: {result.timed_out}):\n"
                         f"{' '.join(command)}\n{result.stderr[-4000:]}\n")
        raise SystemExit(1)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def crate_sources(work, functions, statements, seed, tag):
    """One crate text per form, written once."""
    return {form: write(os.path.join(work, "crates", f"{tag}_{form}.rs"),
                        crate_gen.generate(functions, statements, form, seed))
            for form in crate_gen.FORMS}


def peer_command(rustc, peer, sources, libraries, output, extra=()):
    extern = libraries[peer.macro] if peer.macro else None
    return rustc_runs.rustc_command(rustc, sources[peer.form], output, extern, extra)


def timed_rounds(rustc, cases, libraries, runs, seed, taskset, work, extra=(), warm_up=True):
    """Runs every (case, peer) once per round, the peers in a fresh order each
    round, after one untimed warm-up round unless `warm_up` is false.
    Returns results[case][peer]."""
    order_rng = random.Random(seed)
    results = {case: {peer.key: [] for peer in peers.PEERS} for case in cases}
    output = os.path.join(work, "out", "bindings.rmeta")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    first = 0 if warm_up else 1
    for round_index in range(first, runs + 1):
        for case, sources in cases.items():
            order = list(peers.PEERS)
            order_rng.shuffle(order)
            for peer in order:
                command = peer_command(rustc, peer, sources, libraries, output, extra)
                result = rustc_runs.run(command, timeout=1800, taskset=taskset)
                must_succeed(result, f"{peer.key} on {case}", command)
                if round_index > 0:
                    results[case][peer.key].append(result)
        print(f"  round {round_index}/{runs} done", file=sys.stderr)
    return results


def request_counts(rustc, cases, libraries, work, cxx, extra, runs):
    """Per case and macro peer: the counting stand-in's records of `runs`
    compiles, interleaved (counts[case][peer] is a list of records)."""
    shims = {name: peers.build_counting_shim(path, work, name, cxx) for name, path in libraries.items()}
    counts = {case: {peer.key: [] for peer in peers.PEERS if peer.macro} for case in cases}
    output = os.path.join(work, "out", "counted.rmeta")
    for _ in range(runs):
        for case, sources in cases.items():
            for peer in peers.PEERS:
                if not peer.macro:
                    continue
                record = os.path.join(work, "counting", f"{case}_{peer.key}.json")
                if os.path.exists(record):
                    os.remove(record)
                command = rustc_runs.rustc_command(rustc, sources[peer.form], output, shims[peer.macro], extra)
                result = rustc_runs.run(command, timeout=1800, env_extra={"TAVRIN_BENCH_REQUESTS_OUT": record})
                must_succeed(result, f"counting {peer.key} on {case}", command)
                counts[case][peer.key].append(json.load(open(record)))
    return counts


def hang_ratios(rustc, library, runs, timeout, taskset, work):
    """Each hang file with the attribute against rustc alone, -Z no-analysis."""
    output = os.path.join(work, "out", "hang.rmeta")
    rows = []
    for name, description, generator, size in hang_files.SHAPES:
        with_attribute, without = hang_files.sources(generator, size)
        path_with = write(os.path.join(work, "hang", f"{name}.rs"), with_attribute)
        path_without = write(os.path.join(work, "hang", f"{name}_plain.rs"), without)
        command_with = rustc_runs.rustc_command(rustc, path_with, output, library, ["-Z", "no-analysis"])
        command_without = rustc_runs.rustc_command(rustc, path_without, output, None, ["-Z", "no-analysis"])
        plain, annotated = [], []
        killed = False
        for _ in range(runs):
            result = rustc_runs.run(command_without, timeout=timeout, taskset=taskset)
            must_succeed(result, f"{name} without the attribute", command_without)
            plain.append(result)
            if killed:
                continue
            result = rustc_runs.run(command_with, timeout=timeout, taskset=taskset)
            if result.timed_out:
                killed = True
                continue
            must_succeed(result, f"{name} with the attribute", command_with)
            annotated.append(result)
        rows.append(report.HangRow(description, plain, annotated, killed, timeout))
        print(f"  {name} done", file=sys.stderr)
    return rows


def rss_case(rustc, functions, runs, libraries, seed, taskset, work):
    """Peak RSS of every peer on a crate of `functions` one-statement bodies,
    through rustc's whole analysis. The peak does not depend on a warm cache."""
    sources = crate_sources(work, functions, 1, seed, f"rss{functions}")
    results = timed_rounds(rustc, {"rss": sources}, libraries, runs, seed, taskset, work, warm_up=False)
    return results["rss"]


def main():
    args = parse_args()
    skip = set(filter(None, args.skip.split(",")))
    build_dir = os.path.join(SOURCE_DIR, "build")
    library = os.path.abspath(args.library) if args.library else build_library(build_dir)
    # A command, perhaps with arguments (`rustc +nightly`), as the build takes it.
    rustc = shlex.split(args.rustc or configured_rustc(build_dir) or os.environ.get("RUSTC") or
                        shutil.which("rustc") or os.path.expanduser("~/.cargo/bin/rustc"))
    cxx = os.environ.get("CXX") or shutil.which("g++") or "c++"
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    version = subprocess.run([*rustc, "-V"], capture_output=True, text=True, check=True).stdout.strip()
    bodies = [int(b) for b in args.bodies.split(",") if b]

    libraries = {name: peers.build_rust_macro(rustc, name, work) for name in peers.RUST_MACROS}
    # A copy, so that a rebuild of the library during the run changes nothing.
    libraries["tavrin"] = library = peers.copy_library(library, work)
    expansion_check.check_same_expansion(rustc, libraries, work)

    out = report.Report(os.path.join(work, "report.txt"))
    out.line(f"tavrin_macros through {version} ({shlex.join(rustc)})")
    crate_flags = [] if args.analysis else ["-Z", "no-analysis"]
    out.line(f"library {args.library or 'build/libtavrin_macros.so'} (run from a copy); "
             "Rust peers built with -C opt-level=3")
    out.line("crates: rustc --emit=metadata -Z time-passes " + " ".join(crate_flags))
    if args.taskset:
        out.line(f"rustc pinned to CPUs {args.taskset}")
    raw = {"rustc": version}

    if "crate" not in skip:
        cases = {f"body{b}": crate_sources(work, args.functions, b, args.seed, f"body{b}") for b in bodies}
        print(f"timing {len(cases)} crates x {len(peers.PEERS)} peers x {args.runs} runs", file=sys.stderr)
        results = timed_rounds(rustc, cases, libraries, args.runs, args.seed, args.taskset, work, crate_flags)
        counts = {} if "requests" in skip else request_counts(rustc, cases, libraries, work, cxx, crate_flags,
                                                                    args.count_runs)
        names = peers.host_method_names(SOURCE_DIR, rustc)
        for b in bodies:
            case = f"body{b}"
            out.crate_table(f"bodies of {b} statement{'s' if b != 1 else ''}, {args.functions:,} functions, "
                            f"{args.runs} interleaved runs", results[case], counts.get(case, {}), names)
        out.crate_targets({b: results[f"body{b}"] for b in bodies}, {b: counts.get(f"body{b}") for b in bodies})
        raw["crates"] = {case: {key: [vars(r) | {"stderr": None} for r in runs] for key, runs in per.items()}
                         for case, per in results.items()}
        raw["requests"] = counts

    if args.rss_functions:
        print(f"peak RSS case: {args.rss_functions:,} functions", file=sys.stderr)
        rss = rss_case(rustc, args.rss_functions, args.rss_runs, libraries, args.seed, args.taskset, work)
        out.rss_table(args.rss_functions, args.rss_runs, rss)
        raw["rss"] = {key: [vars(r) | {"stderr": None} for r in runs] for key, runs in rss.items()}

    if "hang" not in skip:
        print("hang files", file=sys.stderr)
        rows = hang_ratios(rustc, library, args.hang_runs, args.hang_timeout, args.taskset, work)
        out.hang_table(rows, args.hang_runs)
        raw["hang"] = [row.as_json() for row in rows]

    write(os.path.join(work, "results.json"), json.dumps(raw, indent=1))
    out.line(f"\nreport: {out.path}; raw numbers: {os.path.join(work, 'results.json')}")
    out.close()


if __name__ == "__main__":
    main()
