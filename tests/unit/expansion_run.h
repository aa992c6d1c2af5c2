// Running the expansion `corresponds` through a fake host, and what it left there.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "bridge/host_method.h"
#include "host/fake_host.h"
#include "model/token_model.h"

namespace tavrin::testing {

struct Expansion {
  ResultRecord result;
  // The output's top-level trees, as the host holds them; none without an
  // output. Their symbols are the thread's until its next invocation.
  std::vector<TokenTree> trees;
  // The expansion's own requests, in order.
  std::vector<HostMethod> requests;
  // Streams alive in the host right after the invocation.
  size_t live_streams = 0;
};

// A step run inside the invocation before the expansion: from the two input
// streams, the two the expansion is given. Its requests are not counted as
// the expansion's.
using InputStep = std::pair<StreamHandle, StreamHandle> (*)(StreamHandle args, StreamHandle item);

// Expands `item` under `#[corresponds(args)]`, both added to the host as new
// streams, in one invocation.
Expansion expand(FakeHost& host, std::string_view args, std::string_view item, InputStep before = nullptr);
// The same for an item already in the host.
Expansion expand(FakeHost& host, std::string_view args, StreamHandle item, InputStep before = nullptr);

}  // namespace tavrin::testing
