// The two exported symbols' C++ half: the declarations table (exported under
// the crate hash's name) and what it points at. The metadata comes from the
// generated assembly file.
#include <cstddef>
#include <cstdint>

#include "bridge/run_entry.h"
#include "lib/corresponds.h"
#include "rustc/declaration_symbols.h"

namespace tavrin {

// Writable and process-wide: the host adds to the counters, we never do.
// Every generation's host finds its own counters in four u32 words that
// start at 1: the older one uses all four (free functions, token streams,
// source files, spans), the newer one the first two (token streams, spans).
struct HandleCounters {
  uint32_t words[4];
};
static_assert(sizeof(HandleCounters) == 16);

namespace {

constinit HandleCounters COUNTERS = [] {
  HandleCounters c{};
  for (auto& w : c.words) w = 1;
  return c;
}();

extern "C" Buffer corresponds_run(BridgeConfig config) noexcept {
  return run_attr_invocation(config, &corresponds);
}

// The host's `ProcMacro` entry for an attribute macro: a 4-byte kind tag,
// the name, the address of the counters record, the run entry, and the
// unused space of the larger variant.
struct ProcMacroEntry {
  uint32_t kind;
  uint32_t padding;
  const char* name;
  size_t name_len;
  HandleCounters* counters;
  Buffer (*run)(BridgeConfig) noexcept;
  uint64_t unused[2];
};
static_assert(sizeof(ProcMacroEntry) == 56);
static_assert(offsetof(ProcMacroEntry, counters) == 24);
static_assert(offsetof(ProcMacroEntry, run) == 32);

constexpr uint32_t kAttributeMacro = 1;
constexpr char kName[] = {'c', 'o', 'r', 'r', 'e', 's', 'p', 'o', 'n', 'd', 's'};

const ProcMacroEntry kEntries[] = {
    {kAttributeMacro, 0, kName, sizeof kName, &COUNTERS, &corresponds_run, {0, 0}},
};

}  // namespace

struct ProcMacroDecls {
  const ProcMacroEntry* entries;
  size_t count;
};

}  // namespace tavrin

// The host finds the table under this name, which carries the crate hash.
extern "C" __attribute__((visibility("default"))) const tavrin::ProcMacroDecls tavrin_decls asm(
    TAVRIN_DECLS_SYMBOL);
extern "C" const tavrin::ProcMacroDecls tavrin_decls = {tavrin::kEntries, 1};
