// Token tests the grammar shares.
#include "syntax/token_tests.h"

#include <string_view>

#include "bridge/symbol_store.h"
#include "syntax/reserved_words.h"

namespace tavrin::syntax {

namespace {

// Answers what stands at a cursor, or some trees ahead, without moving it; only the eat and skip
// functions advance the cursor they are given. Words are judged by their interned text against the
// reserved words. Fragments in invisible groups are examined on a copied cursor first, and
// through_invisible works on the real one only once the copy has shown a match.
bool is_word_of_2015_names(std::string_view text) {
  return text == "async" || text == "await" || text == "dyn" || text == "try";
}

}  // namespace

bool is_name(const Ident& ident) {
  if (ident.is_raw) return true;
  const std::string_view text = symbols::text(ident.sym);
  return !is_reserved_word(text) || is_word_of_2015_names(text);
}

bool is_path_keyword(const Ident& ident) {
  // A raw word is taken by is_name and is no keyword here, whatever its text.
  if (ident.is_raw) return false;
  const std::string_view text = symbols::text(ident.sym);
  return text == "self" || text == "super" || text == "crate" || text == "Self";
}

bool is_path_segment(const Ident& ident) { return is_name(ident) || is_path_keyword(ident); }

bool at_name(const Cursor& c, size_t ahead) {
  const Ident* i = c.ident(ahead);
  return i && is_name(*i);
}

bool at_path_segment(const Cursor& c, size_t ahead) {
  const Ident* i = c.ident(ahead);
  return i && is_path_segment(*i);
}

bool at_path_sep(const Cursor& c, size_t ahead) {
  const Punct* first = c.punct(ahead);
  // Spacing tells `::` from `: :`, where the first colon is not joint.
  return first && first->ch == ':' && first->spacing == Spacing::Joint && c.at_punct(':', ahead + 1);
}

bool at_single_colon(const Cursor& c, size_t ahead) {
  return c.at_punct(':', ahead) && !at_path_sep(c, ahead);
}

bool at_dot_dot(const Cursor& c) {
  if (!c.at_op("..")) return false;
  const Punct* second = c.punct(1);
  // In `..=` the second dot is joint and `=` follows, so the answer is false; in `.. =` the dot is
  // not joint, so the `=` belongs to something else.
  if (second->spacing != Spacing::Joint) return true;
  return !c.at_punct('.', 2) && !c.at_punct('=', 2);
}

bool at_any_lifetime(const Cursor& c) { return look_inside(c).at_lifetime(); }

bool eat_any_lifetime(Cursor& c) {
  if (c.eat_lifetime()) return true;
  if (!c.at_group(Delimiter::None) || !at_any_lifetime(c)) return false;
  // Anything after the lifetime inside the group is left over there.
  const Status stepped = through_invisible(c, [](Cursor& inner) {
    inner.eat_lifetime();
    return Status::ok();
  });
  return !stepped.failed();
}

namespace {

bool at_plain_literal(const Cursor& c, size_t ahead = 0) {
  return c.literal(ahead) || c.at_word("true", ahead) || c.at_word("false", ahead);
}

}  // namespace

bool at_any_literal(const Cursor& c, size_t ahead) {
  if (at_plain_literal(c, ahead)) return true;
  if (!c.at_group(Delimiter::None, ahead)) return false;
  Cursor group = c;
  for (size_t i = 0; i < ahead; ++i) group.bump();
  const Cursor inside = look_inside(group);
  return at_plain_literal(inside) || (inside.at_punct('-') && at_plain_literal(inside, 1));
}

bool eat_any_literal(Cursor& c) {
  if (at_plain_literal(c)) {
    c.bump();
    return true;
  }
  // Past this test only an invisible group is left, since the plain case returned above. It begins
  // with a literal or with `-` and a literal, so the optional `-` and one bump take exactly that.
  if (!at_any_literal(c)) return false;
  // Anything after the literal inside the group is left over there.
  const Status stepped = through_invisible(c, [](Cursor& inner) {
    inner.eat_punct('-');
    inner.bump();
    return Status::ok();
  });
  return !stepped.failed();
}

bool at_string_literal(const Cursor& c) {
  const Literal* l = c.literal();
  return l && (l->kind == LitKind::Str || l->kind == LitKind::StrRaw);
}

Cursor look_inside(const Cursor& c) {
  Cursor probe = c;
  InvisibleDescent::enter(probe);
  return probe;
}

void eat_macro_call_arguments(Cursor& c) {
  const Group* g = c.group(1);
  // A group with invisible delimiters does not count as macro arguments, so the cursor stays
  // before the `!`.
  if (!c.at_punct('!') || !g || g->delimiter == Delimiter::None) return;
  c.bump();
  c.bump();
}

void skip_to_end(Cursor& c) {
  while (!c.at_end()) c.bump();
}

}  // namespace tavrin::syntax
