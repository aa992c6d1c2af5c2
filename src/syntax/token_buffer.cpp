// Lazy fetching of group contents.
#include "syntax/token_buffer.h"

namespace tavrin::syntax {

// Keeps the trees as a growing list of levels: the top one is made here, and each group adds one
// on its first entry. The parent's child slot then holds the new level's id, so a second entry
// returns it without asking the opener.
TokenBuffer::TokenBuffer(std::vector<TokenTree> top, Span end_span, GroupOpener& opener)
    : opener_(opener) {
  Level l;
  l.child.assign(top.size(), -1);
  l.trees = std::move(top);
  l.end_span = end_span;
  levels_.push_back(std::move(l));
}

uint32_t TokenBuffer::enter(uint32_t level, size_t index) {
  if (levels_[level].child[index] >= 0) return static_cast<uint32_t>(levels_[level].child[index]);
  const auto& group = std::get<Group>(levels_[level].trees[index]);
  Level inner;
  if (group.stream) inner.trees = opener_.open(*group.stream);
  inner.child.assign(inner.trees.size(), -1);
  inner.end_span = group.span.close;
  // A deque keeps references from level() valid as it grows.
  levels_.push_back(std::move(inner));
  const auto id = static_cast<int32_t>(levels_.size() - 1);
  levels_[level].child[index] = id;
  return static_cast<uint32_t>(id);
}

std::vector<StreamHandle> TokenBuffer::fetched_handles() const {
  std::vector<StreamHandle> out;
  // Starts past the top level, whose trees were passed in, not fetched.
  for (size_t i = 1; i < levels_.size(); ++i) {
    for (const auto& t : levels_[i].trees) {
      if (auto* g = std::get_if<Group>(&t); g && g->stream) out.push_back(*g->stream);
    }
  }
  return out;
}

}  // namespace tavrin::syntax
