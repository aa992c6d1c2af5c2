// A position in one level of a ParseInput, with the parse's memory of the
// first token left unparsed in a group it entered (the leftover check).
//
// syntax/ holds the cursor, the parse input and the messages; the
// recognizers that walk with them (the item and identifier parses) live in
// diagnostics/.
//
// Look-ahead is a copy: `Cursor ahead = c; ...; c = ahead;` adopts the
// look-ahead's progress and its leftovers; dropping the copy drops both.
// Every tree the cursor looks at counts one parse step (parse_steps.h).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/views.h"
#include "syntax/parse_failure.h"
#include "syntax/parse_input.h"

namespace tavrin::syntax {

class Cursor {
 public:
  Cursor(ParseInput& input, uint32_t level, size_t index = 0)
      : input_(&input), trees_(input.trees(level)), level_(level), index_(index) {}

  // --- Where the cursor stands -------------------------------------------
  bool at_end() const { return index_ >= trees_.size(); }
  // The tree `ahead` places on, or nullptr past the end of the level.
  const TokenTree* peek(size_t ahead = 0) const {
    input_->count_step();
    return index_ + ahead < trees_.size() ? &trees_[index_ + ahead] : nullptr;
  }
  // The tree `back` places before the cursor, or nullptr before the start.
  const TokenTree* behind(size_t back) const {
    input_->count_step();
    return back <= index_ && back > 0 ? &trees_[index_ - back] : nullptr;
  }
  size_t index() const { return index_; }
  ArrayRef<const TokenTree> trees() const { return trees_; }
  Span end_span() const { return input_->end_span(level_); }
  // Steps over one tree. At the end it does nothing.
  void bump() {
    if (!at_end()) ++index_;
  }

  // --- Single tokens (invisible groups are not looked through) -----------
  const Ident* ident(size_t ahead = 0) const { return kind<Ident>(ahead); }
  const Punct* punct(size_t ahead = 0) const { return kind<Punct>(ahead); }
  const Literal* literal(size_t ahead = 0) const { return kind<Literal>(ahead); }
  const Group* group(size_t ahead = 0) const { return kind<Group>(ahead); }

  // An identifier that is not raw and has exactly this text (keywords).
  bool at_word(StringRef word, size_t ahead = 0) const {
    const Ident* i = ident(ahead);
    return i && !i->is_raw && input_->text(i->sym) == word;
  }
  bool eat_word(StringRef word) {
    if (!at_word(word)) return false;
    bump();
    return true;
  }
  // A punctuation character, whatever its spacing.
  bool at_punct(char c, size_t ahead = 0) const {
    const Punct* p = punct(ahead);
    return p && p->ch == c;
  }
  bool at_group(Delimiter d, size_t ahead = 0) const {
    const Group* g = group(ahead);
    return g && g->delimiter == d;
  }
  // An invisible group that came without a stream: it holds nothing.
  bool at_streamless_invisible(size_t ahead = 0) const {
    const Group* g = group(ahead);
    return g && g->delimiter == Delimiter::None && !g->stream;
  }
  // Whether the tree `ahead` places on is the last one of its level that
  // holds anything: only stream-less invisible groups come after it.
  bool at_last_holding_tree(size_t ahead = 0) const;

  // --- Groups ------------------------------------------------------------
  // At a group: a cursor over its contents, fetched now (each group is
  // entered once).
  Cursor enter() const;
  // Steps past the group `inner` was entered from. If `inner` stopped before
  // the group's end, its first remaining token is remembered as a leftover
  // (the first one remembered stays), as are leftovers found inside it.
  void leave(const Cursor& inner);
  // The first token from here on, looking into invisible groups depth first
  // (their empty ones hold none); its whole span, or nothing. A loop over
  // an explicit stack: any depth costs memory, never the thread's stack.
  std::optional<Span> first_remaining_token() const;

  // --- Messages ----------------------------------------------------------
  // The position rule: a message about where the cursor stands. At the end
  // it takes the end-of-input form and points at the end span; otherwise it
  // points at the token (a group at its opening delimiter).
  ParseFailure expected(Message m, StringRef argument = {}) const;

  const std::optional<Span>& leftover() const { return leftover_; }

 private:
  template <class T>
  const T* kind(size_t ahead) const {
    const TokenTree* t = peek(ahead);
    return t ? std::get_if<T>(t) : nullptr;
  }

  ParseInput* input_;
  // The level's trees, whose storage never moves while the input lives.
  ArrayRef<const TokenTree> trees_;
  uint32_t level_;
  size_t index_;
  std::optional<Span> leftover_;
};

// A step that looks through invisible groups to reach its token, and must
// leave them again afterwards. `enter` goes in from `c`, as many levels as
// there are, stepping over empty invisible groups as if absent, and leaves
// `c` at the first tree that is not an invisible group (or at the end);
// `leave` climbs back out past each group, recording leftovers. The groups
// it is in are kept on an explicit stack.
class InvisibleDescent {
 public:
  static InvisibleDescent enter(Cursor& c);
  void leave(Cursor& c);

 private:
  std::vector<Cursor> outer_;
};

// The required-group step: from `c`, entering invisible groups first (for a
// visible delimiter), a group of delimiter `d` must stand; the message when
// it does not is placed where the step began. The group is not entered:
// `c` moves past it and past the invisible groups around it.
std::optional<ParseFailure> skip_group(Cursor& c, Delimiter d);

}  // namespace tavrin::syntax
