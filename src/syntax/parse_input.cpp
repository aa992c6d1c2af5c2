// Levels of the parse input, fetched on entry.
#include "syntax/parse_input.h"

namespace tavrin::syntax {

ParseInput::ParseInput(std::vector<TokenTree> top, Span end_span, GroupOpener& opener)
    : top_{std::move(top), end_span}, opener_(opener), symbols_(&symbols::local()) {}

uint32_t ParseInput::enter(const Group& group) {
  Level inner{{}, group.span.close};
  if (group.stream) inner.trees = opener_.open(*group.stream);
  entered_.push_back(std::move(inner));
  return static_cast<uint32_t>(entered_.size());
}

}  // namespace tavrin::syntax
