#!/usr/bin/env python3
# Instruction counts through the real rustc under callgrind: the library
# beside the bare-proc_macro peer on one generated crate, rustc's totals and
# each macro's own instructions per invocation.
"""Instruction counts of tavrin_macros and the bare-proc_macro peer, under callgrind.

    python3 bench/callgrind_bench.py --library build-perf/libtavrin_macros.so   # about 30 s

Generates a crate of --functions (1,000) annotated functions, then runs
`valgrind --tool=callgrind` over `rustc --emit=metadata -Z no-analysis` once
with the library and once with the bare-proc_macro peer (bench/peers/
bare_expansion.rs, built as a release proc macro under the library's crate
name). It prints rustc's total instructions for each, their ratio, and the
instructions executed inside each macro's own shared object per invocation:
the self cost of every function whose ELF object is the macro's file, over
every thread (rustc expands on a worker thread; callgrind keeps all threads
in one profile). The sum is checked against callgrind_annotate's. Nothing of
it runs in the tests.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

import crate_gen
import expansion_check
import peers

SOURCE_DIR = os.path.dirname(peers.BENCH_DIR)

# The macros compared, in table order: the key of the built library and its title.
MACROS = (("tavrin", "tavrin_macros (C++)"), ("bare_expansion", "same expansion, bare proc_macro (Rust)"))


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--library", help="a built libtavrin_macros.so (default: build it in --build-dir)")
    parser.add_argument("--build-dir", default=os.path.join(SOURCE_DIR, "build"),
                        help="the build folder whose library is measured and whose rustc is used (build)")
    parser.add_argument("--rustc", help="the rustc command (default: the one the build was configured with, else rustc)")
    parser.add_argument("--functions", type=int, default=1000, help="annotated functions in the crate (1000)")
    parser.add_argument("--statements", type=int, default=1, help="statements per function body (1)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the generated crate (1)")
    parser.add_argument("--work", help="folder for the crate, the macros and the profiles "
                                       "(default: bench_callgrind in the build folder)")
    parser.add_argument("--top", type=int, default=0,
                        help="also list the N costliest functions inside each macro's object (0)")
    parser.add_argument("--skip-expansion-check", action="store_true",
                        help="do not first check that both macros give the same expansion")
    return parser.parse_args()


def rustc_command(args):
    if args.rustc:
        return shlex.split(args.rustc)
    cache = os.path.join(args.build_dir, "CMakeCache.txt")
    if os.path.exists(cache):
        text = open(cache).read()
        for key in ("TAVRIN_RUSTC_COMMAND:STRING", "TAVRIN_RUSTC:FILEPATH"):
            match = re.search(rf"^{re.escape(key)}=(.+)$", text, re.M)
            if match:
                return shlex.split(match.group(1))
    return ["rustc"]


def compiler_binary(rustc):
    """The compiler itself, not a rustup proxy: callgrind follows no child
    and no exec, so it must start the process that expands the crate."""
    sysroot = subprocess.run([*rustc, "--print", "sysroot"], capture_output=True, text=True, check=True).stdout.strip()
    binary = os.path.join(sysroot, "bin", "rustc")
    if not os.access(binary, os.X_OK):
        raise SystemExit(f"no compiler at {binary} (the sysroot of {' '.join(rustc)})")
    return binary


def library_path(args):
    if args.library:
        return os.path.abspath(args.library)
    subprocess.run(["cmake", "--build", args.build_dir, "--target", "tavrin_macros"], cwd=SOURCE_DIR, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(os.path.abspath(args.build_dir), "libtavrin_macros.so")


# --- The profile ------------------------------------------------------------

def function_self_costs(path):
    """Reads a callgrind.out file: (the total Ir, {(object file, function):
    its self cost}). The cost line after a calls= line is the call's
    inclusive cost, not the caller's own."""
    names = {"ob": {}, "fn": {}}  # compressed ids; ob= and cob= share one table, fn= and cfn= another
    costs = {}
    total = None
    where = [None, None]  # the current object and function
    after_call = False
    with open(path, errors="replace") as f:
        for line in f:
            head = line[0]
            if head.isdigit() or head in "+-*":
                if after_call:
                    after_call = False
                    continue
                fields = line.split()
                if len(fields) > 1:
                    key = (where[0], where[1])
                    costs[key] = costs.get(key, 0) + int(fields[1])
                continue
            if line.startswith("calls="):
                after_call = True
                continue
            match = _NAME_LINE.match(line)
            if match:
                kind, ident, name = match.groups()
                table = names["ob" if kind.endswith("ob") else "fn"]
                if name is not None:
                    table[ident] = name
                if kind == "ob":
                    where[0] = table.get(ident, ident)
                elif kind == "fn":
                    where[1] = table.get(ident, ident)
                continue
            if line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
    return total, costs


_NAME_LINE = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*?))?\s*$")
# "  1,234 (0.01%)  file:function [object]"; the object is left out on the
# lines of a function's inlined files.
_ANNOTATED = re.compile(r"^\s*([\d,]+)\s+\([\s\d.]+%\)\s+[^:]*:(.*?)(?: \[((?:/|\?\?\?)[^\[\]]*)\])?\s*$")


def check_against_annotate(path, total, costs, obj):
    """callgrind_annotate must agree: the same total, and for each function
    it places in `obj` the same self cost. It keys functions by name alone,
    so where a name also stands in another object (operator new, from the
    static libstdc++ and from LLVM's) it gives the sum over all of them."""
    out = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", "--inclusive=no", path],
                         capture_output=True, text=True, check=True).stdout
    by_name = {}
    for (_, function), cost in costs.items():
        by_name[function] = by_name.get(function, 0) + cost
    if sum(costs.values()) != total:
        raise SystemExit(f"{path}: the functions' self costs sum to {sum(costs.values())}, the total is {total}")
    annotated = {}
    for line in out.splitlines():
        match = _ANNOTATED.match(line)
        if match:
            name = match.group(2)
            annotated[name] = annotated.get(name, 0) + int(match.group(1).replace(",", ""))
    ours = {function for (o, function) in costs if o == obj}
    for function in ours:
        if annotated.get(function, 0) != by_name[function]:
            raise SystemExit(f"{path}: {function} costs {by_name[function]} by the profile's records, "
                             f"{annotated.get(function, 0)} by callgrind_annotate")


def profile(binary, crate, extern, out_file):
    """Runs rustc over `crate` under callgrind, the macro `extern`, one
    profile for all its threads."""
    command = ["valgrind", "--tool=callgrind", "--trace-children=no", "--separate-threads=no",
               f"--callgrind-out-file={out_file}", binary, "--edition", "2021", "--crate-type", "lib",
               "--crate-name", "bindings", "--emit=metadata", "-Z", "no-analysis",
               "-o", os.path.splitext(out_file)[0] + ".rmeta", crate, "--extern", f"tavrin_macros={extern}"]
    result = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ, RUSTC_BOOTSTRAP="1"))
    if result.returncode != 0:
        raise SystemExit(f"rustc under callgrind failed:\n{' '.join(command)}\n{result.stderr[-4000:]}")


def main():
    args = parse_args()
    rustc = rustc_command(args)
    binary = compiler_binary(rustc)
    work = os.path.abspath(args.work or os.path.join(args.build_dir, "bench_callgrind"))
    os.makedirs(work, exist_ok=True)

    libraries = {"tavrin": peers.copy_library(library_path(args), work)}
    for name in ("identity", "bare_expansion"):
        libraries[name] = peers.build_rust_macro(rustc, name, work)
    if not args.skip_expansion_check:
        expansion_check.check_same_expansion(rustc, libraries, work)

    crate = os.path.join(work, "crate.rs")
    with open(crate, "w") as f:
        f.write(crate_gen.generate(args.functions, args.statements, crate_gen.FORM_ANNOTATED, args.seed))

    rows = {}
    for key, _ in MACROS:
        out_file = os.path.join(work, f"callgrind.{key}.out")
        profile(binary, crate, libraries[key], out_file)
        total, costs = function_self_costs(out_file)
        obj = os.path.realpath(libraries[key])
        check_against_annotate(out_file, total, costs, obj)
        functions = sorted(((cost, function) for (o, function), cost in costs.items() if o == obj), reverse=True)
        own = sum(cost for cost, _ in functions)
        rows[key] = (total, own, functions, out_file)

    print(f"rustc {binary}, a crate of {args.functions} annotated functions, "
          f"{args.statements}-statement bodies, -Z no-analysis")
    print(f"{'macro':42} {'rustc Ir':>14} {'own Ir':>12} {'own Ir/invocation':>18}")
    for key, title in MACROS:
        total, own, _, _ = rows[key]
        print(f"{title:42} {total:>14,} {own:>12,} {own / args.functions:>18,.0f}")
    ours, peer = rows["tavrin"], rows["bare_expansion"]
    print(f"rustc total, tavrin_macros / bare peer: {ours[0] / peer[0]:.4f}")
    print(f"own instructions, tavrin_macros / bare peer: {ours[1] / peer[1]:.3f}")
    for key, title in MACROS:
        if args.top:
            print(f"\n{title}: costliest functions in its object (self Ir per invocation) — {rows[key][3]}")
            for cost, name in rows[key][2][:args.top]:
                print(f"{cost / args.functions:>10,.1f}  {name[:150]}")


if __name__ == "__main__":
    main()
