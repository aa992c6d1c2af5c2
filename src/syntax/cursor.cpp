// The cursor's token tests, group entry, the descent through invisible
// groups and the position rule.
#include "syntax/cursor.h"

#include "bridge/panic_raise.h"
#include "syntax/parse_steps.h"

namespace tavrin::syntax {

bool Cursor::at_last_holding_tree(size_t ahead) const {
  for (size_t after = ahead + 1; peek(after); ++after) {
    if (!at_streamless_invisible(after)) return false;
  }
  return true;
}

Cursor Cursor::enter() const {
  // Read without std::get: its exception type is much code to compile for
  // a step that every caller takes only at a group.
  const Group* g = group();
  if (!g) panic("the parse entered a token that is not a group");
  return Cursor(*input_, input_->enter(*g), 0);
}

void Cursor::leave(const Cursor& inner) {
  if (!leftover_) leftover_ = inner.leftover_ ? inner.leftover_ : inner.first_remaining_token();
  bump();
}

std::optional<Span> Cursor::first_remaining_token() const {
  struct Position {
    uint32_t level;
    size_t index;
  };
  std::vector<Position> outer;
  Position at{level_, index_};
  while (true) {
    const auto level = input_->trees(at.level);
    if (at.index >= level.size()) {
      if (outer.empty()) return std::nullopt;
      // The group just searched held no token: go on after it.
      at = outer.back();
      outer.pop_back();
      ++at.index;
      continue;
    }
    input_->count_step();
    const TokenTree& t = level[at.index];
    const Group* g = std::get_if<Group>(&t);
    if (!g || g->delimiter != Delimiter::None) return whole_span(t);
    if (!g->stream) {
      ++at.index;
      continue;
    }
    outer.push_back(at);
    at = Position{input_->enter(*g), 0};
  }
}

ParseFailure Cursor::expected(Message m, StringRef argument) const {
  if (at_end()) return ParseFailure{m, argument, end_span(), true};
  return ParseFailure{m, argument, leading_span(*peek()), false};
}

InvisibleDescent InvisibleDescent::enter(Cursor& c) {
  InvisibleDescent d;
  while (true) {
    if (const Group* g = c.group(); g && g->delimiter == Delimiter::None) {
      if (!g->stream) {
        c.bump();
        continue;
      }
      d.outer_.push_back(c);
      c = c.enter();
      continue;
    }
    if (!c.at_end() || d.outer_.empty()) return d;
    // The end of a group in which only empty invisible groups stood: it
    // held no token, so it is stepped over as if absent.
    c = d.outer_.back();
    d.outer_.pop_back();
    c.bump();
  }
}

void InvisibleDescent::leave(Cursor& c) {
  while (!outer_.empty()) {
    Cursor outer = std::move(outer_.back());
    outer_.pop_back();
    outer.leave(c);
    c = std::move(outer);
  }
}

namespace {

Message missing_group_message(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return Message::expected_parentheses;
    case Delimiter::Brace: return Message::expected_curly_braces;
    case Delimiter::Bracket: return Message::expected_square_brackets;
    case Delimiter::None: break;
  }
  return Message::expected_invisible_group;
}

}  // namespace

std::optional<ParseFailure> skip_group(Cursor& c, Delimiter d) {
  // The group right here, as it nearly always is: no descent to begin.
  if (c.at_group(d)) {
    c.bump();
    return std::nullopt;
  }
  const Cursor start = c;
  InvisibleDescent descent;
  if (d != Delimiter::None) descent = InvisibleDescent::enter(c);
  if (!c.at_group(d)) return start.expected(missing_group_message(d));
  c.bump();
  descent.leave(c);
  return std::nullopt;
}

}  // namespace tavrin::syntax
