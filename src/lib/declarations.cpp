// The two exported symbols' C++ half: the one entry that the declarations
// table points at. The table itself (exported under the crate hash's name)
// and the metadata come from the assembly file that the build generates from
// the declaration crate, so that this file compiles before the crate hash is
// known.
#include <cstddef>
#include <cstdint>

#include "bridge/run_entry.h"
#include "lib/corresponds.h"

namespace tavrin {

// Writable and process-wide: the host adds to the counters, we never do.
// Every generation's host finds its own counters in four u32 words that
// start at 1: the older one uses all four (free functions, token streams,
// source files, spans), the newer one the first two (token streams, spans).
struct HandleCounters {
  uint32_t words[4];
};
static_assert(sizeof(HandleCounters) == 16);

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

namespace {

constinit HandleCounters COUNTERS = [] {
  HandleCounters c{};
  for (auto& w : c.words) w = 1;
  return c;
}();

extern "C" Buffer corresponds_run(BridgeConfig config) noexcept {
  return run_attr_invocation(config, &corresponds);
}

constexpr uint32_t kAttributeMacro = 1;
constexpr char kName[] = {'c', 'o', 'r', 'r', 'e', 's', 'p', 'o', 'n', 'd', 's'};

}  // namespace
}  // namespace tavrin

// The generated table points at these entries, and says there is one.
extern "C" __attribute__((visibility("hidden"))) const tavrin::ProcMacroEntry tavrin_proc_macro_entries[1];
extern "C" const tavrin::ProcMacroEntry tavrin_proc_macro_entries[1] = {
    {tavrin::kAttributeMacro, 0, tavrin::kName, sizeof tavrin::kName, &tavrin::COUNTERS, &tavrin::corresponds_run, {0, 0}},
};
