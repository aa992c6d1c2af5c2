// A position in one level of a TokenBuffer, with the parse's memory of the
// first token left unparsed in a group it entered (the leftover check).
//
// Look-ahead is a copy: `Cursor ahead = c; ...; c = ahead;` adopts the
// look-ahead's progress and its leftovers; dropping the copy drops both.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "syntax/parse_failure.h"
#include "syntax/token_buffer.h"

namespace tavrin::syntax {

class Cursor {
 public:
  Cursor(TokenBuffer& buffer, uint32_t level, size_t index = 0)
      : buffer_(&buffer), level_(level), index_(index) {}

  // --- Where the cursor stands -------------------------------------------
  bool at_end() const { return index_ >= trees().size(); }
  // The tree `ahead` places on, or nullptr past the end of the level.
  const TokenTree* peek(size_t ahead = 0) const;
  size_t index() const { return index_; }
  uint32_t level() const { return level_; }
  Span end_span() const { return buffer_->level(level_).end_span; }
  // Steps over one tree. At the end it does nothing.
  void bump() {
    if (!at_end()) ++index_;
  }

  // --- Single tokens (invisible groups are not looked through) -----------
  const Ident* ident(size_t ahead = 0) const;
  const Punct* punct(size_t ahead = 0) const;
  const Literal* literal(size_t ahead = 0) const;
  const Group* group(size_t ahead = 0) const;

  // An identifier that is not raw and has exactly this text (keywords).
  bool at_word(std::string_view word, size_t ahead = 0) const;
  bool eat_word(std::string_view word);
  // Any identifier, raw or not.
  bool at_any_ident(size_t ahead = 0) const { return ident(ahead) != nullptr; }

  // Punctuation written as `op`: its characters as consecutive puncts, each
  // but the last joint to the next. `at_punct(c)` ignores spacing.
  bool at_punct(char c, size_t ahead = 0) const;
  bool at_op(std::string_view op) const;
  bool eat_punct(char c);
  bool eat_op(std::string_view op);
  // A lifetime or label: `'` joint to an identifier.
  bool at_lifetime() const;
  bool eat_lifetime();

  bool at_group(Delimiter d, size_t ahead = 0) const;

  // --- Groups ------------------------------------------------------------
  // At a group: a cursor over its contents (fetched on first entry).
  Cursor enter() const;
  // Steps past the group `inner` was entered from. If `inner` stopped before
  // the group's end, its first remaining token is remembered as a leftover
  // (the first one remembered stays), as are leftovers found inside it.
  void leave(const Cursor& inner);
  // The first token from here on, looking into invisible groups depth first
  // (their empty ones hold none); its whole span, or nothing.
  std::optional<Span> first_remaining_token() const;
  // True when the group at `ahead` is invisible and holds no token at all.
  bool at_empty_invisible(size_t ahead = 0) const;

  // --- Messages ----------------------------------------------------------
  // The position rule: a message about where the cursor stands. At the end
  // it gets the "unexpected end of input, " prefix and the end span;
  // otherwise it points at the token (a group at its opening delimiter).
  ParseFailure expected(Message m) const;
  ParseFailure expected(std::string_view text) const;
  // "expected `WORD`" by the same rule.
  ParseFailure expected_word(std::string_view word) const;

  const std::optional<Span>& leftover() const { return leftover_; }

 private:
  const std::vector<TokenTree>& trees() const { return buffer_->level(level_).trees; }

  TokenBuffer* buffer_;
  uint32_t level_;
  size_t index_;
  std::optional<Span> leftover_;
};

// A step that looked through invisible groups to reach its token, and must
// leave them again afterwards. `enter` goes in from `c` (stepping over empty
// invisible groups as if absent) and leaves `c` at the innermost position;
// `leave` climbs back out, past each group, recording leftovers.
class InvisibleDescent {
 public:
  static InvisibleDescent enter(Cursor& c);
  void leave(Cursor& c);
  bool entered() const { return !outer_.empty(); }

 private:
  std::vector<Cursor> outer_;
};

// Parses `step` at the first token that is not an invisible group, then
// leaves the groups it went into: the form of every fragment that a
// `macro_rules!` expansion may hand over wrapped (types, paths, patterns,
// visibilities, expressions, identifiers).
template <class Step>
Status through_invisible(Cursor& c, Step&& step) {
  InvisibleDescent descent = InvisibleDescent::enter(c);
  TAVRIN_TRY(step(c));
  descent.leave(c);
  return Status::ok();
}

// The required-group step: from `c`, entering invisible groups first, a
// group of delimiter `d` must stand; the message when it does not is placed
// at the position where the step began. `contents` then parses inside it,
// and `c` moves past the group and the invisible groups around it.
Status find_group(Cursor& c, Delimiter d, InvisibleDescent& descent);

template <class Contents>
Status in_group(Cursor& c, Delimiter d, Contents&& contents) {
  InvisibleDescent descent;
  TAVRIN_TRY(find_group(c, d, descent));
  Cursor inner = c.enter();
  TAVRIN_TRY(contents(inner));
  c.leave(inner);
  descent.leave(c);
  return Status::ok();
}

// The same step for a group whose contents are not parsed (a body): `c`
// moves past it.
Status skip_group(Cursor& c, Delimiter d);

}  // namespace tavrin::syntax
