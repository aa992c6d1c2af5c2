// Steps as function entries of the library's core: that core is compiled
// with -finstrument-functions, so every call in it (inlined ones too)
// enters here. A parse that retries a production without bound multiplies
// these calls; a linear one spends a bounded number per token.
#include "step_count.h"

namespace tavrin::fuzz {
namespace {

thread_local uint64_t t_steps = 0;
thread_local bool t_counted = false;

}  // namespace

// Defined for every build: only the counting core calls them.
extern "C" {
__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void*, void*) {
  ++t_steps;
  t_counted = true;
}
__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void*, void*) {}
}

bool steps_are_counted() { return t_counted; }
void reset_steps() { t_steps = 0; }
uint64_t steps() { return t_steps; }

// Measured over the seeds (3,000 functions of the toolchain's library
// sources and the rustc cases): about 1,500 steps for the run entry and the
// output whatever the input, and at most about 150 per token on inputs of
// 30 tokens or more (g++ counting; clang's count is lower). The budget
// leaves a wide margin above that: an input that passes it does work of a
// different order, not a constant factor more.
uint64_t linear_budget(size_t tokens) {
  constexpr uint64_t kPerToken = 1000;
  constexpr uint64_t kFixed = 20000;
  return kFixed + kPerToken * tokens;
}

bool within_linear_budget(uint64_t steps, size_t tokens) { return steps <= linear_budget(tokens); }

}  // namespace tavrin::fuzz
