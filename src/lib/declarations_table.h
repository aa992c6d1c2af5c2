// The layout of the host's declarations table: the entries it reads from a procedural-macro shared object.
//
// The library defines its one entry with it (declarations.cpp); the tests
// and the benchmark's request counter read or make tables of the same
// layout. The table itself is `&'static [ProcMacro]`: the entries' address
// and their count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/run_entry.h"

namespace tavrin {

// Writable and process-wide: the host adds to the counters, the library
// never does. Every generation's host finds its own counters in four u32
// words that start at 1: the older one uses all four (free functions, token
// streams, source files, spans), the newer one the first two (token
// streams, spans).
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

constexpr uint32_t kAttributeMacroKind = 1;

// The table as the host reads it from the exported symbol.
struct ProcMacroDecls {
  const ProcMacroEntry* entries;
  size_t count;
};
static_assert(sizeof(ProcMacroDecls) == 16);

}  // namespace tavrin
