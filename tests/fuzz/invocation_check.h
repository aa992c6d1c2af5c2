// One fuzz input run as a whole invocation through the run entry, over the
// fake host, and the checks on what came back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "finding.h"
#include "tree_shape.h"

namespace tavrin::fuzz {

struct InvocationRun {
  // False when the fake lexer refused a text: rustc would never hand the
  // macro such tokens, so nothing was run.
  bool ran = false;
  // Token trees of both inputs, at every depth.
  size_t tokens = 0;
  // Steps the run entry took (0 unless the core counts them).
  uint64_t steps = 0;
  Finding finding;
};

// Runs the invocation and checks, under a host that serves every request:
// - the result record is well formed and no panic came back;
// - the slot is idle again and exactly one stream (the output) is alive;
// - the output is either the function with its documentation attributes
//   (the item's own trees, token for token and span for span, with four or
//   six trees of the call site among its outer attributes) or the
//   compile-error tokens. Empty invisible groups after the body are no part
//   of the function and may be left out, and an item wrapped whole in
//   invisible groups may come back unwrapped.
InvocationRun check_invocation(const uint8_t* data, size_t size);

// The reprint check alone: the output must be the item's trees with the doc
// attributes' trees (at the call site) among them.
Finding compare_reprint(const std::vector<TreeShape>& item, const std::vector<TreeShape>& output);

// The same, then the step count against the linear budget.
InvocationRun check_invocation_steps(const uint8_t* data, size_t size);

}  // namespace tavrin::fuzz
