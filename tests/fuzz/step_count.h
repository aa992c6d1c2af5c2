// The work one invocation does, counted in parse steps rather than seconds,
// and the judgement of that count against the size of the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin::fuzz {

// The parse's steps on this thread since the last reset (one per token
// tree the cursor examines).
void reset_steps();
uint64_t steps();

// Whether `steps` is work linear in `tokens`, the number of token trees of
// both inputs at every depth. A grammar that backtracks without bound
// exceeds it long before a timeout would notice.
bool within_linear_budget(uint64_t steps, size_t tokens);
uint64_t linear_budget(size_t tokens);

}  // namespace tavrin::fuzz
