// The trees under parse: the input stream's top level, and the contents of
// each group the parse entered (a level each). A group's contents are
// fetched when it is entered; the parse enters each group at most once, so
// nothing is kept for a second entry.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "model/token_model.h"
#include "syntax/group_opener.h"

namespace tavrin::syntax {

class ParseInput {
 public:
  static constexpr uint32_t kTop = 0;

  ParseInput(std::vector<TokenTree> top, Span end_span, GroupOpener& opener);

  std::span<const TokenTree> trees(uint32_t level) const { return levels_[level].trees; }
  // What a message about the end of a level points at: the call site at
  // the top, the closing delimiter inside a group.
  Span end_span(uint32_t level) const { return levels_[level].end_span; }

  // A new level holding the contents of `group` (none fetched when it is
  // empty). Levels never move, so views of their trees stay valid.
  uint32_t enter(const Group& group);

  // Calls `f` with every stream handle that any level holds. The entered
  // levels came from clones, so their handles are the parse's own; the
  // caller releases every handle that does not go to the output.
  template <class F>
  void for_each_handle(F&& f) const {
    for (const Level& level : levels_) {
      for (const TokenTree& t : level.trees) {
        if (const auto* g = std::get_if<Group>(&t); g && g->stream) f(*g->stream);
      }
    }
  }

 private:
  struct Level {
    std::vector<TokenTree> trees;
    Span end_span;
  };
  std::deque<Level> levels_;
  GroupOpener& opener_;
};

}  // namespace tavrin::syntax
