// A token tree as the fuzz checks compare it: every field that the host
// would see, spans as byte ranges, groups with their trees.
#pragma once

#include <string>
#include <vector>

#include "host/fake_host.h"

namespace tavrin::fuzz {

struct TreeShape {
  // Its line of the tests' dump (token_dump.h), spans as byte ranges: the
  // same line only for the same fields.
  std::string line;
  bool at_call_site = false;
  bool invisible = false;  // a group with delimiter None
  std::vector<TreeShape> inner;
  friend bool operator==(const TreeShape&, const TreeShape&) = default;
};

// The shapes of a live stream's trees, without consuming it.
std::vector<TreeShape> shapes_of(const testing::FakeHost& host, StreamHandle stream);

// An invisible group with nothing inside but invisible groups: no token.
bool holds_no_token(const TreeShape& shape);

}  // namespace tavrin::fuzz
