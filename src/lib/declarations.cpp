// The two exported symbols' C++ half: the one entry that the declarations
// table points at. The table itself (exported under the crate hash's name)
// and the metadata come from the assembly file that the build generates from
// the declaration crate, so that this file compiles before the crate hash is
// known.
#include "lib/corresponds.h"
#include "lib/declarations_table.h"

namespace tavrin {
namespace {

constinit HandleCounters COUNTERS = [] {
  HandleCounters c{};
  for (auto& w : c.words) w = 1;
  return c;
}();

extern "C" Buffer corresponds_run(BridgeConfig config) noexcept {
  return run_attr_invocation(config, &corresponds);
}

constexpr char kName[] = {'c', 'o', 'r', 'r', 'e', 's', 'p', 'o', 'n', 'd', 's'};

}  // namespace
}  // namespace tavrin

// The generated table points at these entries, and says there is one.
extern "C" __attribute__((visibility("hidden"))) const tavrin::ProcMacroEntry tavrin_proc_macro_entries[1];
extern "C" const tavrin::ProcMacroEntry tavrin_proc_macro_entries[1] = {
    {tavrin::kAttributeMacroKind, 0, tavrin::kName, sizeof tavrin::kName, &tavrin::COUNTERS, &tavrin::corresponds_run, {0, 0}},
};
