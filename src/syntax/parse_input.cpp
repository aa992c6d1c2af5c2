// Levels of the parse input, fetched on entry.
#include "syntax/parse_input.h"

namespace tavrin::syntax {

ParseInput::ParseInput(std::vector<TokenTree> top, Span end_span, GroupOpener& opener) : opener_(opener) {
  levels_.push_back(Level{std::move(top), end_span});
}

uint32_t ParseInput::enter(const Group& group) {
  Level inner{{}, group.span.close};
  if (group.stream) inner.trees = opener_.open(*group.stream);
  levels_.push_back(std::move(inner));
  return static_cast<uint32_t>(levels_.size() - 1);
}

}  // namespace tavrin::syntax
