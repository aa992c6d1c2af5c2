// Turning a fake host's stream into comparable tree shapes.
#include "tree_shape.h"

#include "host/token_dump.h"

namespace tavrin::fuzz {

// Flattens a live stream depth first into shapes that can be compared without the host, and tells
// which of them amount to nothing.
std::vector<TreeShape> shapes_of(const testing::FakeHost& host, StreamHandle stream) {
  std::vector<TreeShape> out;
  for (const TokenTree& tree : host.trees(stream)) {
    TreeShape s;
    s.line = testing::dump_line(host, tree, testing::SpanForm::byte_range);
    s.at_call_site = host.is_call_site(whole_span(tree));
    if (const auto* g = std::get_if<Group>(&tree)) {
      s.invisible = g->delimiter == Delimiter::None;
      // A group may have no stream; `inner` then stays empty, just as for an empty one.
      if (g->stream) s.inner = shapes_of(host, *g->stream);
    }
    out.push_back(std::move(s));
  }
  return out;
}

bool holds_no_token(const TreeShape& shape) {
  // A visible group counts as a token even when empty, so `()` inside an invisible group makes the
  // whole false.
  if (!shape.invisible) return false;
  for (const TreeShape& t : shape.inner) {
    if (!holds_no_token(t)) return false;
  }
  return true;
}

}  // namespace tavrin::fuzz
