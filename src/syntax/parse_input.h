// The trees under parse: the input stream's top level, and the contents of
// each group the parse entered (a level each). A group's contents are
// fetched when it is entered; the parse enters each group at most once, so
// nothing is kept for a second entry.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/symbol_store.h"
#include "model/token_model.h"
#include "model/views.h"
#include "syntax/group_opener.h"
#include "syntax/parse_steps.h"

namespace tavrin::syntax {

class ParseInput {
 public:
  static constexpr uint32_t kTop = 0;

  ParseInput(std::vector<TokenTree> top, Span end_span, GroupOpener& opener);
  // The steps go on the thread's count once, when the parse is over.
  ~ParseInput() { add_parse_steps(steps_); }
  ParseInput(const ParseInput&) = delete;
  ParseInput& operator=(const ParseInput&) = delete;

  // A level's trees. Their storage never moves while the input lives (a
  // level added later moves the levels, not their trees), so the view stays
  // valid.
  ArrayRef<const TokenTree> trees(uint32_t level) const { return at(level).trees; }
  // What a message about the end of a level points at: the call site at
  // the top, the closing delimiter inside a group.
  Span end_span(uint32_t level) const { return at(level).end_span; }

  // A new level holding the contents of `group` (none fetched when it is
  // empty).
  uint32_t enter(const Group& group);

  // One parse step, counted in the input itself: no thread-local write
  // at every step of every invocation.
  void count_step() const { ++steps_; }
  // A symbol's text from the store of the thread that made the input (also
  // found once).
  StringRef text(Symbol sym) const { return symbols_->text(sym); }

  // Calls `f` with the trees of each level, the top first. The entered
  // levels came from clones, so their handles are the parse's own; the
  // caller releases every handle that does not go to the output.
  template <class F>
  void for_each_level(F&& f) const {
    f(ArrayRef<const TokenTree>(top_.trees));
    for (const Level& level : entered_) f(ArrayRef<const TokenTree>(level.trees));
  }

 private:
  struct Level {
    std::vector<TokenTree> trees;
    Span end_span;
  };
  const Level& at(uint32_t level) const { return level == kTop ? top_ : entered_[level - 1]; }

  // The top level lives here, so that an input that enters no group
  // allocates nothing of its own.
  Level top_;
  std::vector<Level> entered_;
  GroupOpener& opener_;
  mutable uint64_t steps_ = 0;
  const symbols::Store* symbols_;
};

}  // namespace tavrin::syntax
