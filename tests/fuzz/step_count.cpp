// The slowness judgement over the parse's own step count.
#include "step_count.h"

#include "syntax/parse_steps.h"

namespace tavrin::fuzz {

void reset_steps() { syntax::reset_parse_steps(); }
uint64_t steps() { return syntax::parse_steps(); }

// Measured over the seeds (3,000 functions of the toolchain's library
// sources and the rustc cases): at most 4.4 steps per token, 3.2 on inputs
// of 20 tokens or more, 351 steps at the most. The budget leaves a wide
// margin above that: an input that passes it does work of a different
// order, not a constant factor more.
uint64_t linear_budget(size_t tokens) {
  constexpr uint64_t kPerToken = 16;
  constexpr uint64_t kFixed = 64;
  return kFixed + kPerToken * tokens;
}

bool within_linear_budget(uint64_t steps, size_t tokens) { return steps <= linear_budget(tokens); }

}  // namespace tavrin::fuzz
