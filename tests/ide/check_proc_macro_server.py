#!/usr/bin/env python3
# Drives the editors' proc-macro server of a toolchain through its JSON protocol with the library.
"""The rust-analyzer proc-macro server loads the library, lists the attribute and expands with it.

Usage: check_proc_macro_server.py --rustc RUSTC --library LIB

RUSTC (a path, or a command with arguments such as `rustc +nightly`) names the toolchain whose
`libexec/rust-analyzer-proc-macro-srv` is started; LIB must be the library built for that rustc.
Where the toolchain ships no server, the check is skipped with a message (exit status 0).

The server reads one JSON request per line and answers one JSON line each. Token trees travel in
its flat form, whose layout changes between toolchains, so the requests are written out for one
small input (`#[corresponds(NAME)] fn f() {}`) and the reply is judged by its `text` table: the
identifier and literal texts of the output trees.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys

SERVER_ENVIRONMENT = {"RUST_ANALYZER_INTERNALS_DO_NOT_USE": "this is unstable"}
TIMEOUT_SECONDS = 120


def item_fn_f():
    # `fn f() {}`: the root subtree, the `()` and `{}` groups; the identifiers `fn` and `f`.
    return {"subtree": [0, 0, 0, 0, 4, 1, 1, 1, 4, 4, 2, 2, 2, 4, 4], "literal": [], "punct": [],
            "ident": [0, 0, 0, 0, 1, 0], "token_tree": [3, 7, 4, 8], "text": ["fn", "f"]}


def argument(name):
    # One identifier in the root subtree.
    return {"subtree": [0, 0, 0, 0, 1], "literal": [], "punct": [], "ident": [0, 0, 0],
            "token_tree": [3], "text": [name]}


def expand_request(library, name):
    return {"ExpandMacro": {
        "lib": library, "env": [], "current_dir": None,
        "macro_body": item_fn_f(), "macro_name": "corresponds", "attributes": argument(name),
        "has_global_spans": {"def_site": 0, "call_site": 0, "mixed_site": 0},
        "span_data_table": []}}


def doc_line(name):
    return ("This corresponds to [`{0}`](https://www.tavrin.org/docs/manmaster/man3/{0}.html)."
            .format(name))


# Each case: the request, and what the reply must be.
def cases(library):
    return [
        ("lists the attribute",
         {"ListMacros": {"dylib_path": library}},
         lambda reply: reply == {"ListMacros": {"Ok": [["corresponds", "Attr"]]}}),
        ("expands a function",
         expand_request(library, "Pool_get"),
         lambda reply: sorted(ok_texts(reply)) == sorted(
             ["fn", "f", "doc", "", doc_line("Pool_get"), "alias", "Pool_get"])),
        ("reports a keyword argument as a compile error",
         expand_request(library, "type"),
         lambda reply: "compile_error" in ok_texts(reply) and any(
             "expected identifier, found keyword `type`" in text for text in ok_texts(reply))),
    ]


def ok_texts(reply):
    return reply.get("ExpandMacro", {}).get("Ok", {}).get("text", [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rustc", required=True)
    parser.add_argument("--library", required=True)
    args = parser.parse_args()
    library = os.path.abspath(args.library)
    sysroot = subprocess.run(shlex.split(args.rustc) + ["--print", "sysroot"], check=True,
                             capture_output=True, text=True).stdout.strip()
    server = os.path.join(sysroot, "libexec", "rust-analyzer-proc-macro-srv")
    if not os.access(server, os.X_OK):
        print("skipped: the toolchain at {} ships no rust-analyzer-proc-macro-srv".format(sysroot))
        return 0

    checks = cases(library)
    requests = "".join(json.dumps(request) + "\n" for _, request, _ in checks)
    environment = dict(os.environ, **SERVER_ENVIRONMENT)
    run = subprocess.run([server], input=requests, capture_output=True, text=True,
                         env=environment, timeout=TIMEOUT_SECONDS)
    replies = [line for line in run.stdout.splitlines() if line.strip()]
    failed = 0
    for index, (title, _, judge) in enumerate(checks):
        reply = json.loads(replies[index]) if index < len(replies) else None
        if reply is not None and judge(reply):
            print("ok: " + title)
            continue
        failed += 1
        print("FAILED: {}\n  reply: {}".format(title, replies[index] if reply is not None else "none"))
    if failed:
        print("server exit status {}; its stderr:\n{}".format(run.returncode, run.stderr))
    print("{} passed, {} failed".format(len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
