// The cursor's token tests, group entry and the position rule.
#include "syntax/cursor.h"

#include "bridge/symbol_store.h"
#include "syntax/parse_steps.h"

namespace tavrin::syntax {

const TokenTree* Cursor::peek(size_t ahead) const {
  count_parse_step();
  const auto& t = trees();
  return index_ + ahead < t.size() ? &t[index_ + ahead] : nullptr;
}

const Ident* Cursor::ident(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t ? std::get_if<Ident>(t) : nullptr;
}
const Punct* Cursor::punct(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t ? std::get_if<Punct>(t) : nullptr;
}
const Literal* Cursor::literal(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t ? std::get_if<Literal>(t) : nullptr;
}
const Group* Cursor::group(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t ? std::get_if<Group>(t) : nullptr;
}

bool Cursor::at_word(std::string_view word, size_t ahead) const {
  const Ident* i = ident(ahead);
  return i && !i->is_raw && symbols::text(i->sym) == word;
}

bool Cursor::eat_word(std::string_view word) {
  if (!at_word(word)) return false;
  bump();
  return true;
}

bool Cursor::at_punct(char c, size_t ahead) const {
  const Punct* p = punct(ahead);
  return p && p->ch == c;
}

bool Cursor::at_op(std::string_view op) const {
  for (size_t i = 0; i < op.size(); ++i) {
    const Punct* p = punct(i);
    if (!p || p->ch != op[i]) return false;
    if (i + 1 < op.size() && p->spacing != Spacing::Joint) return false;
  }
  return !op.empty();
}

bool Cursor::eat_punct(char c) {
  if (!at_punct(c)) return false;
  bump();
  return true;
}

bool Cursor::eat_op(std::string_view op) {
  if (!at_op(op)) return false;
  index_ += op.size();
  return true;
}

bool Cursor::at_lifetime() const {
  const Punct* p = punct();
  return p && p->ch == '\'' && p->spacing == Spacing::Joint && ident(1) != nullptr;
}

bool Cursor::eat_lifetime() {
  if (!at_lifetime()) return false;
  index_ += 2;
  return true;
}

bool Cursor::at_group(Delimiter d, size_t ahead) const {
  const Group* g = group(ahead);
  return g && g->delimiter == d;
}

Cursor Cursor::enter() const {
  const uint32_t inner = buffer_->enter(level_, index_);
  return Cursor(*buffer_, inner, 0);
}

void Cursor::leave(const Cursor& inner) {
  if (!leftover_) {
    if (inner.leftover_) {
      leftover_ = inner.leftover_;
    } else {
      leftover_ = inner.first_remaining_token();
    }
  }
  bump();
}

bool Cursor::at_empty_invisible(size_t ahead) const {
  const Group* g = group(ahead);
  if (!g || g->delimiter != Delimiter::None) return false;
  if (!g->stream) return true;
  Cursor probe(*buffer_, level_, index_ + ahead);
  return !probe.enter().first_remaining_token().has_value();
}

std::optional<Span> Cursor::first_remaining_token() const {
  for (size_t i = index_; i < trees().size(); ++i) {
    count_parse_step();
    const TokenTree& t = trees()[i];
    const Group* g = std::get_if<Group>(&t);
    if (!g || g->delimiter != Delimiter::None) return whole_span(t);
    if (!g->stream) continue;
    Cursor probe(*buffer_, level_, i);
    if (auto inside = probe.enter().first_remaining_token()) return inside;
  }
  return std::nullopt;
}

ParseFailure Cursor::expected(std::string_view text) const {
  if (at_end()) {
    std::string full(message_text(Message::end_of_input_prefix));
    full += text;
    return ParseFailure{std::move(full), end_span()};
  }
  return ParseFailure{std::string(text), leading_span(*peek())};
}

ParseFailure Cursor::expected(Message m) const { return expected(message_text(m)); }

ParseFailure Cursor::expected_word(std::string_view word) const {
  return expected(syntax::expected_word(word));
}

InvisibleDescent InvisibleDescent::enter(Cursor& c) {
  InvisibleDescent d;
  while (const Group* g = c.group()) {
    if (g->delimiter != Delimiter::None) break;
    if (c.at_empty_invisible()) {
      c.bump();
      continue;
    }
    Cursor inner = c.enter();
    d.outer_.push_back(c);
    c = inner;
  }
  return d;
}

void InvisibleDescent::leave(Cursor& c) {
  while (!outer_.empty()) {
    Cursor outer = outer_.back();
    outer_.pop_back();
    outer.leave(c);
    c = outer;
  }
}

Status find_group(Cursor& c, Delimiter d, InvisibleDescent& descent) {
  const Cursor start = c;
  if (d != Delimiter::None) descent = InvisibleDescent::enter(c);
  if (c.at_group(d)) return Status::ok();
  Message m = Message::expected_invisible_group;
  switch (d) {
    case Delimiter::Parenthesis: m = Message::expected_parentheses; break;
    case Delimiter::Brace: m = Message::expected_curly_braces; break;
    case Delimiter::Bracket: m = Message::expected_square_brackets; break;
    case Delimiter::None: break;
  }
  return start.expected(m);
}

Status skip_group(Cursor& c, Delimiter d) {
  InvisibleDescent descent;
  TAVRIN_TRY(find_group(c, d, descent));
  c.bump();
  descent.leave(c);
  return Status::ok();
}

}  // namespace tavrin::syntax
