#!/usr/bin/env python3
# The aarch64 rule of the load-time check, both ways: a shared object whose C++ runtime pulls in libgcc's init_have_lse_atomics fails check_library.py, and the build's flag keeps it out.
"""Links a small C++ shared object twice, as the library is linked (static C++ runtime, the build's export
list and generated assembly), and runs check_library.py on each:

  - with the generated assembly as the build wrote it (the outline atomics' flag in it): every check passes;
  - with the flag taken out: libgcc's constructor is linked in, and the check reports it.

The object throws and catches an exception and has a static local, so the C++ runtime's exception and
guard code (whose atomics are the outline helpers) is linked, as in the library.

  atomics_constructor.py --cxx CXX --assembly FILE --export-list FILE --work DIR
The assembly and the export list are the ones the metadata step generated (the build's
TAVRIN_METADATA_ASSEMBLY and TAVRIN_EXPORT_LIST).
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FLAG = "__aarch64_have_lse_atomics"
SOURCE = r'''
#include <stdexcept>
#include <string>

// The declarations table of the generated assembly points here.
extern "C" const void *const tavrin_proc_macro_entries[4] = {};

__attribute__((visibility("default"))) int thrown(int x) {
  static std::string name = "thrown";
  try {
    if (x > 0) throw std::runtime_error(name);
  } catch (const std::exception &) {
    return 1;
  }
  return 0;
}
'''


def without_flag(assembly):
    """The assembly without the flag's section: from its .section line to the next .section line."""
    kept, skipping = [], False
    for line in assembly.splitlines(keepends=True):
        if line.lstrip().startswith(".section"):
            skipping = FLAG in line
        if not skipping:
            kept.append(line)
    return "".join(kept)


def check(cxx, export_list, work, assembly, name):
    source = os.path.join(work, "thrower.cpp")
    asm = os.path.join(work, name + ".S")
    library = os.path.join(work, "lib" + name + ".so")
    with open(source, "w") as f:
        f.write(SOURCE)
    with open(asm, "w") as f:
        f.write(assembly)
    subprocess.run([cxx, "-std=c++20", "-O2", "-fPIC", "-shared", "-static-libstdc++", "-static-libgcc",
                    "-Wl,--version-script=" + export_list, "-Wl,--no-undefined",
                    "-o", library, source, asm], check=True)
    run = subprocess.run([sys.executable, os.path.join(HERE, "check_library.py"), library],
                         capture_output=True, text=True)
    return run.returncode, run.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--assembly", required=True)
    parser.add_argument("--export-list", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    with open(args.assembly) as f:
        assembly = f.read()
    failures = []
    if FLAG not in assembly:
        failures.append("the generated assembly defines no " + FLAG)
    status, output = check(args.cxx, args.export_list, args.work, assembly, "with_flag")
    if status != 0:
        failures.append("with the flag, check_library.py fails:\n" + output)
    status, output = check(args.cxx, args.export_list, args.work, without_flag(assembly), "without_flag")
    wanted = ["FAIL: a constructor runs at load time: init_have_lse_atomics",
              "FAIL: libgcc's init_have_lse_atomics is linked in"]
    if status == 0 or any(line not in output.splitlines() for line in wanted):
        failures.append("without the flag, check_library.py does not report libgcc's constructor:\n" + output)
    for failure in failures:
        print("FAIL:", failure)
    print("{} passed, {} failed".format(3 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
