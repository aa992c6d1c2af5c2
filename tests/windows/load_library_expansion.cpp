// A Windows DLL of the library as rustc.exe would use it: loaded with LoadLibrary, its declarations table
// found by its exported name with GetProcAddress, its run entry driven through the fake host of the
// generation it was linked for. Prints the expansion of the example and of a malformed item, and fails
// where either is not the library's.
//
//   load_library_expansion <dll> <generation> <declarations symbol>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/wire_profile.h"
#include "fake_host.h"
#include "lib/declarations_table.h"

namespace {

using tavrin::ProcMacroDecls;
using tavrin::testing::FakeHost;

// One expansion of `#[corresponds(args)] item`: its output as the fake host prints it, or why there is none.
std::string expand(const ProcMacroDecls& decls, const tavrin::wire::Profile& profile, const char* args,
                   const char* item) {
  FakeHost host(profile);
  const auto result = tavrin::testing::take_result(
      decls.entries[0].run(host.config(host.add_stream(args), host.add_stream(item))));
  if (result.panicked) return "panicked: " + result.panic_text.value_or("");
  if (!result.stream) return "no output stream";
  return host.to_string(*result.stream);
}

bool shows(const char* what, const std::string& got, const std::string& expected) {
  std::printf("%s: %s\n", what, got.c_str());
  if (got == expected) return true;
  std::printf("  expected: %s\n", expected.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: load_library_expansion <dll> <generation> <declarations symbol>\n");
    return 2;
  }
  const tavrin::wire::Profile* profile = tavrin::wire::profile_for(std::atoi(argv[2]));
  if (profile == nullptr) {
    std::fprintf(stderr, "no host profile for generation %s\n", argv[2]);
    return 2;
  }
  // Never freed, as rustc keeps every procedural-macro library loaded for the life of the process.
  HMODULE library = LoadLibraryA(argv[1]);
  if (library == nullptr) {
    std::fprintf(stderr, "LoadLibrary(%s) failed: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  const auto* decls = reinterpret_cast<const ProcMacroDecls*>(GetProcAddress(library, argv[3]));
  if (decls == nullptr || decls->count != 1) {
    std::fprintf(stderr, "%s exports no declarations table of one entry named %s\n", argv[1], argv[3]);
    return 1;
  }
  const std::string name(decls->entries[0].name, decls->entries[0].name_len);
  bool ok = shows("declares", name, "corresponds");
  ok &= shows("expands", expand(*decls, *profile, "Pool_create", "pub fn create() {}"),
              "#[doc = \"\"] #[doc = \"This corresponds to [`Pool_create`](https://www.tavrin.org/docs/manmaster/"
              "man3/Pool_create.html).\"] #[doc (alias = \"Pool_create\")] pub fn create() {}");
  ok &= shows("reports", expand(*decls, *profile, "x", "struct S;"),
              ":: core :: compile_error ! { \"expected `fn`\" }");
  return ok ? 0 : 1;
}
