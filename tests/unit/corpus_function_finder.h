// Finds every function item with a body in a lexed Rust source file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/fake_host.h"

namespace tavrin::testing {

// One function item as a macro would be handed it: its outer attributes,
// visibility and qualifiers, `fn`, the signature and the body.
struct FoundFunction {
  std::string name;
  std::vector<TokenTree> trees;
  uint32_t lo = 0;  // source-map offset of its first token
};

struct FoundFunctions {
  std::vector<FoundFunction> functions;  // in source order
  // Source-map offsets of `fn NAME` that end neither in a body nor in `;`
  // at their own level: text the finder does not understand.
  std::vector<uint32_t> unresolved;
};

// Walks the trees of `stream` (a stream of `host`) and the groups within,
// at every level where items stand: the top level, `impl`, `trait`, `mod`
// and `extern` blocks, and function bodies and other blocks. Macro
// definitions, the arguments of macro invocations and attributes are not
// entered: what they hold is not an item, or not yet one. `fn` followed by
// anything but a name (a function pointer type) is no item; functions
// without a body (`fn f();`) are left out.
FoundFunctions find_function_items(const FakeHost& host, StreamHandle stream);

}  // namespace tavrin::testing
