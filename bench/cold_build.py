#!/usr/bin/env python3
# Cold-build benchmark: a fresh `cargo build` of a one-function crate that takes tavrin, beside the same crate on syn and on bare proc_macro.
"""What it costs a Rust user to take the library: a cold `cargo build` of a
small crate with one annotated function, whose one dependency is the tavrin
package (path dependency), an attribute on syn 1.0 + quote, or a bare
proc_macro attribute. Every build starts from an empty target folder.

Usage: python3 bench/cold_build.py [--runs 9] [--cpus 0,1] [--syn-default] [--tavrin-rev REV]... [--no-timeline]
Prints, per mode, each peer's times, the paired ratios, and the timeline of each tavrin build.
See bench/README.md ("Cold build of a user's crate")."""
import argparse
import dataclasses
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

import build_timeline
import cold_build_crates as crates
import cpu_sampler
import debian_crates
import stats
import timeline_report

MODES = {
    # cargo's own default: path dependencies (and the user's crate) are
    # compiled incrementally, registry and git dependencies are not.
    "incremental": {},
    # Everything without incremental compilation, as cargo builds registry
    # and git dependencies: what a user taking tavrin from git gets.
    "no-incremental": {"CARGO_INCREMENTAL": "0"},
}

# Settings of the caller's environment that would make a cold build warm or
# change what is built; the benchmark runs without them.
_CLEARED_ENV = ("CARGO_INCREMENTAL", "CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "CARGO_BUILD_JOBS",
                "RUSTC_WRAPPER", "CARGO_BUILD_RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER",
                "CARGO_BUILD_RUSTC_WORKSPACE_WRAPPER", "RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS",
                "CARGO_BUILD_RUSTFLAGS", "CMAKE_CXX_COMPILER_LAUNCHER", "CMAKE_C_COMPILER_LAUNCHER",
                "RUSTC_BOOTSTRAP")

# The expanded function every peer must give (whitespace runs folded).
EXPECTED_EXPANSION = (
    '#[doc = " Creates a pool."] #[doc = ""] '
    '#[doc = "This corresponds to [`Pool_create`](https://www.tavrin.org/docs/manmaster/man3/Pool_create.html)."] '
    '#[doc(alias = "Pool_create")] pub fn create() -> u32 { 7 }')


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=9, help="timed rounds (default 9)")
    parser.add_argument("--cpus", default="0,1", help="taskset -c list for cargo and all it runs (default 0,1); "
                                                     "'none' leaves the builds unpinned")
    parser.add_argument("--modes", default=",".join(MODES), help=f"comma list of {', '.join(MODES)} (default both)")
    parser.add_argument("--syn-default", action="store_true",
                        help="add the syn peer with syn's default features only (no `full`)")
    parser.add_argument("--tavrin", default=crates.REPO_DIR,
                        help="the tavrin package folder of the main tavrin peer (default this tree)")
    parser.add_argument("--tavrin-rev", action="append", default=[], metavar="REV",
                        help="also a tavrin peer built from commit REV (git archive); repeatable")
    parser.add_argument("--no-tree", action="store_true", help="leave out the tavrin peer of --tavrin")
    parser.add_argument("--work", default=os.path.join(crates.REPO_DIR, "build-coldbench"),
                        help="work folder (default build-coldbench/)")
    parser.add_argument("--crate-cache", default=debian_crates.DEFAULT_CACHE,
                        help="where Debian's crate sources are unpacked")
    parser.add_argument("--seed", type=int, default=None, help="seed of the round orders")
    parser.add_argument("--no-check", action="store_true", help="skip the expansion check after the warm-up")
    parser.add_argument("--no-timeline", action="store_true",
                        help="build without --timings -vv and print no timeline (every peer alike either way)")
    args = parser.parse_args(argv)
    args.modes = [m for m in args.modes.split(",") if m]
    for mode in args.modes:
        if mode not in MODES:
            parser.error(f"unknown mode {mode!r}")
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    args.cpus = None if args.cpus == "none" else args.cpus
    return args


def build_env(mode):
    env = {k: v for k, v in os.environ.items() if k not in _CLEARED_ENV}
    # rustup puts cargo and rustc in ~/.cargo/bin, which a script's PATH may lack.
    env["PATH"] = os.path.join(os.path.expanduser("~"), ".cargo", "bin") + os.pathsep + env.get("PATH", "")
    env.update(MODES[mode])
    return env


def _command(cpus, *command):
    return ["taskset", "-c", cpus, *command] if cpus else list(command)


def timed_build(crate_dir, target_dir, env, cpus, log_path, hint="", package=None):
    """One cold build: the target folder removed first (untimed), then
    `cargo build` timed to its end. The CPU time is cargo's and all it waited
    for (rustc, build scripts, CMake and the C++ compiler), from wait4. With
    `package` (the dependency's crate name), cargo runs with --timings and
    -vv, each line of its output is timed as it arrives, the pinned CPUs are
    sampled, and the run carries its timeline (build_timeline.py)."""
    shutil.rmtree(target_dir, ignore_errors=True)
    if os.path.exists(target_dir):
        raise SystemExit(f"could not remove {target_dir}")
    command = _command(cpus, "cargo", "build", "--offline", "--target-dir", target_dir,
                       *(("-vv", "--timings") if package else ()))
    lines = []
    start = time.perf_counter()
    sampler = cpu_sampler.Sampler(cpu_sampler.cpu_list(cpus), start).start() if package and cpus else None
    process = subprocess.Popen(command, cwd=crate_dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    for raw in process.stdout:
        lines.append((time.perf_counter() - start, raw.decode(errors="replace").rstrip("\n")))
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    samples = sampler.stop() if sampler else []
    process.stdout.close()
    with open(log_path, "w") as log:
        log.writelines(f"{t:8.3f} {line}\n" for t, line in lines)
    if os.waitstatus_to_exitcode(status) != 0:
        tail = "\n".join(line for _, line in lines)[-4000:]
        raise SystemExit(f"cargo build failed in {crate_dir} ({' '.join(command)}):\n{tail}{hint}")
    run = {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime,
           "user": usage.ru_utime, "sys": usage.ru_stime, "max_rss_mb": usage.ru_maxrss / 1024.0}
    if package:
        run["timeline"] = timeline_of(lines, target_dir, package, wall, samples, cpus)
    return run


def timeline_of(lines, target_dir, package, wall, samples, cpus):
    """The build's jobs in time and where the CPUs idled, as the results
    keep them (a run without cargo's report has no units, only steps)."""
    report = os.path.join(target_dir, "cargo-timings", "cargo-timing.html")
    html = open(report, errors="replace").read() if os.path.exists(report) else ""
    jobs = build_timeline.jobs(lines, html, package, wall)
    cpu_ids = cpu_sampler.cpu_list(cpus) if cpus else []
    count = len(cpu_ids) or len(os.sched_getaffinity(0))
    phases = build_timeline.idle_phases(jobs, count)
    busy = build_timeline.busy_by_phase(phases, samples, cpu_ids)
    measured = {}
    for cpu in cpu_ids:
        ticks = build_timeline.ticks_between(samples, cpu, samples[0][0], samples[-1][0]) if samples else None
        spans = build_timeline.idle_spans(samples, cpu)
        measured[str(cpu)] = {
            "idle_share": 1 - ticks[0] / ticks[1] if ticks and ticks[1] else None,
            "steal_share": ticks[2] / ticks[1] if ticks and ticks[1] else None,
            "spans": [{"start": a, "end": b, "running": build_timeline.running_over(jobs, a, b)} for a, b in spans]}
    return {"cpus": count, "jobs": [dataclasses.asdict(j) for j in jobs], "measured": measured,
            "idle": [{"start": a, "end": b, "idle_cpus": idle, "running": list(running)}
                     for a, b, idle, running in phases],
            "busy": [{"running": list(running), "per_cpu": {str(c): f for c, f in per_cpu.items()}}
                     for running, per_cpu in busy.items()]}


def expansion(crate_dir, target_dir, env):
    """The user's crate expanded, in the target folder of a finished build."""
    env = dict(env, RUSTC_BOOTSTRAP="1")
    result = subprocess.run(["cargo", "rustc", "--offline", "--quiet", "--lib", "--target-dir", target_dir,
                             "--", "-Zunpretty=expanded"], cwd=crate_dir, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"expanding {crate_dir} failed:\n{result.stderr[-4000:]}")
    text = result.stdout
    start = text.find('#[doc = " Creates a pool."]')
    return re.sub(r"\s+", " ", text[start:]).strip() if start >= 0 else text


def check_expansions(cells, env, log):
    """Each peer's macro, run by cargo's rustc, gives the function back with
    the three doc attributes, exactly as the library does."""
    for peer, (crate_dir, target_dir) in cells:
        got = expansion(crate_dir, target_dir, env)
        if got != EXPECTED_EXPANSION:
            raise SystemExit(f"{peer.title} expands the function to\n  {got}\nnot\n  {EXPECTED_EXPANSION}")
        log(f"  {peer.title}: the expected three doc attributes")


def summarize(values):
    return {"median": stats.median(values), "spread": stats.relative_spread(values),
            "min": min(values), "max": max(values)}


def ratio_rows(results, numerators, denominators, runs):
    """Each tavrin peer over each Rust peer, round by round (the two builds
    of a round ran minutes apart at most, under much the same load)."""
    rows = []
    for num in numerators:
        for den in denominators:
            row = {"numerator": num.key, "denominator": den.key}
            for field in ("wall", "cpu"):
                per_round = [results[num.key][r][field] / results[den.key][r][field] for r in range(runs)]
                row[field] = {"per_round": per_round, **summarize(per_round)}
            rows.append(row)
    return rows


def _ratio_text(summary):
    return (f"{summary['median']:6.2f} (spread {summary['spread']:5.1%}, "
            f"{summary['min']:.2f}-{summary['max']:.2f})")


def tool_version(command, env):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    return result.stdout.strip() or result.stderr.strip()


def tree_state(folder):
    """The commit of a tavrin folder and whether the build's inputs carry
    uncommitted changes (others may be editing this tree)."""
    head = subprocess.run(["git", "-C", folder, "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
    if head.returncode != 0:
        return "not a git tree"
    changed = subprocess.run(["git", "-C", folder, "status", "--porcelain", "--", "Cargo.toml", "rust", "src",
                              "rustc", "cmake", "CMakeLists.txt"], capture_output=True, text=True).stdout
    changed = [line[3:] for line in changed.splitlines()]
    return f"HEAD {head.stdout.strip()}" + (f", uncommitted changes in {', '.join(changed)}" if changed else "")


class Report:
    def __init__(self, path):
        self._file = open(path, "w")

    def __call__(self, text=""):
        print(text, flush=True)
        self._file.write(text + "\n")


def main(argv):
    args = parse_args(argv)
    work = os.path.abspath(args.work)
    os.makedirs(os.path.join(work, "logs"), exist_ok=True)
    log = Report(os.path.join(work, "report.txt"))

    try:
        registry, versions = debian_crates.registry(args.crate_cache, log=log)
    except debian_crates.Unavailable as failure:
        raise SystemExit(f"the syn peer's crates: {failure}")
    crates.write_cargo_config(work, registry)

    tavrin_peers = [] if args.no_tree else [crates.tavrin_peer(os.path.abspath(args.tavrin))]
    sources = {} if args.no_tree else {tavrin_peers[0].key: tree_state(os.path.abspath(args.tavrin))}
    for revision in args.tavrin_rev:
        folder, short = crates.export_revision(revision, work)
        peer = crates.tavrin_peer(folder, short)
        tavrin_peers.append(peer)
        sources[peer.key] = f"commit {short} (exported to {folder})"
    if not tavrin_peers:
        raise SystemExit("no tavrin peer: --no-tree needs --tavrin-rev")
    # A tree that others are editing may not build at every moment.
    hints = {} if args.no_tree else {
        tavrin_peers[0].key: "\n(the tavrin tree may be in the middle of an edit: "
                             "--no-tree --tavrin-rev HEAD measures the last commit instead)"}
    rust_peers = crates.rust_peers(args.syn_default)
    peers = tavrin_peers + rust_peers

    env_of = {mode: build_env(mode) for mode in args.modes}
    some_env = env_of[args.modes[0]]
    crate_dirs = {}
    for peer in peers:
        crate_dirs[peer.key] = crates.write_user_crate(work, peer)
        locked = subprocess.run(["cargo", "generate-lockfile", "--offline"], cwd=crate_dirs[peer.key],
                                env=some_env, capture_output=True, text=True)
        if locked.returncode != 0:
            raise SystemExit(f"resolving {peer.title}'s dependencies failed (do the Debian crate versions "
                             f"{versions} fit the peers' requirements?):\n{locked.stderr}")
    cells = {(mode, peer): (crate_dirs[peer.key], os.path.join(work, "target", mode, peer.key))
             for mode in args.modes for peer in peers}

    log(f"cold cargo build of a one-function crate, {args.runs} rounds, "
        f"{'pinned to CPUs ' + args.cpus if args.cpus else 'unpinned'}, target folder removed before each build")
    log(f"{tool_version(['cargo', '--version'], some_env)}; {tool_version(['rustc', '--version'], some_env)}")
    log(f"Debian crates: {', '.join(f'{k} {v}' for k, v in versions.items())}")
    for key, state in sources.items():
        log(f"{key}: {state}")
    load_before = os.getloadavg()
    log(f"load average at the start: {load_before[0]:.2f} (1 min), {load_before[1]:.2f} (5 min); "
        f"{os.cpu_count()} CPUs; the machine is shared, so wall times are noisy")

    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 30)
    order = random.Random(seed)
    log(f"warm-up round (untimed), order seed {seed}")
    for (mode, peer), (crate_dir, target_dir) in cells.items():
        timed_build(crate_dir, target_dir, env_of[mode], args.cpus,
                    os.path.join(work, "logs", f"{mode}-{peer.key}.log"), hints.get(peer.key, ""),
                    None if args.no_timeline else peer.crate)
    if not args.no_check:
        log("expansion check:")
        first = args.modes[0]
        check_expansions([(peer, cell) for (mode, peer), cell in cells.items() if mode == first],
                         env_of[first], log)

    results = {mode: {peer.key: [] for peer in peers} for mode in args.modes}
    keys = list(cells)
    started = time.monotonic()
    for round_index in range(args.runs):
        order.shuffle(keys)
        for mode, peer in keys:
            crate_dir, target_dir = cells[(mode, peer)]
            run = timed_build(crate_dir, target_dir, env_of[mode], args.cpus,
                              os.path.join(work, "logs", f"{mode}-{peer.key}.log"), hints.get(peer.key, ""),
                              None if args.no_timeline else peer.crate)
            results[mode][peer.key].append(run)
        log(f"round {round_index + 1}/{args.runs} done ({time.monotonic() - started:.0f} s)")
    load_after = os.getloadavg()

    summary = {"seed": seed, "runs": args.runs, "cpus": args.cpus, "versions": versions, "sources": sources,
               "load_before": load_before, "load_after": load_after, "modes": {}}
    width = max(len(p.title) for p in peers) + 2
    for mode in args.modes:
        log()
        log(f"mode {mode}" + (" (CARGO_INCREMENTAL=0)" if MODES[mode] else " (cargo's default)"))
        log(f"{'peer':<{width}}{'median s':>9}{'spread':>8}{'min':>7}{'max':>7}{'CPU s':>8}{'spread':>8}"
            f"{'peak RSS MB':>12}")
        mode_summary = {"peers": {}, "ratios": []}
        for peer in peers:
            runs = results[mode][peer.key]
            wall = summarize([r["wall"] for r in runs])
            cpu = summarize([r["cpu"] for r in runs])
            rss = stats.median([r["max_rss_mb"] for r in runs])
            log(f"{peer.title:<{width}}{wall['median']:>9.2f}{wall['spread']:>8.1%}{wall['min']:>7.2f}"
                f"{wall['max']:>7.2f}{cpu['median']:>8.2f}{cpu['spread']:>8.1%}{rss:>12.0f}")
            mode_summary["peers"][peer.key] = {"title": peer.title, "wall": wall, "cpu": cpu,
                                               "max_rss_mb": rss, "runs": runs}
        log("(spread: IQR/median; CPU: user+sys of cargo and every process it waited for, from wait4;"
            " peak RSS: the largest single process)")
        log("paired ratios, median of the per-round ratios (spread of those ratios, min-max):")
        for row in ratio_rows(results[mode], tavrin_peers, rust_peers, args.runs):
            label = f"{row['numerator']} / {row['denominator']}"
            log(f"  {label:<{width}} wall {_ratio_text(row['wall'])}   CPU {_ratio_text(row['cpu'])}")
            mode_summary["ratios"].append(row)
        if not args.no_timeline:
            for peer in tavrin_peers:
                timeline_report.print_timeline(log, peer.title, results[mode][peer.key])
            timeline_report.print_idle_totals(log, [(p.title, results[mode][p.key]) for p in peers])
        summary["modes"][mode] = mode_summary
    log()
    log(f"load average at the end: {load_after[0]:.2f} (1 min), {load_after[1]:.2f} (5 min)")
    log(f"report: {os.path.join(work, 'report.txt')}; raw runs: {os.path.join(work, 'results.json')}")
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump(summary, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1:])
