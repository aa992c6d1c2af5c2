// The parse's work, counted: one step for every token tree the cursor looks
// at. Tests and fuzz targets reset the count before a parse and read it
// after the parse input is gone, to judge the work against the size of the
// input; the count is the calling thread's own, so parses on other threads
// never mix into it.
#pragma once

#include <cstdint>

namespace tavrin::syntax {

namespace detail {
// Trivially destructible, initialized at load: no thread-exit work.
extern constinit thread_local uint64_t parse_step_count;
}  // namespace detail

// Steps counted on this thread since its start or the last reset.
inline uint64_t parse_steps() { return detail::parse_step_count; }
inline void reset_parse_steps() { detail::parse_step_count = 0; }

// Adds a finished parse's steps to this thread's count: each parse input
// counts its own steps and adds them once, when it goes.
inline void add_parse_steps(uint64_t steps) { detail::parse_step_count += steps; }

}  // namespace tavrin::syntax
