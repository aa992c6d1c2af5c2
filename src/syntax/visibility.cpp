// Visibility: `pub` and its restrictions, also inside a `$v:vis` fragment.
#include "syntax/grammar.h"
#include "syntax/token_tests.h"

namespace tavrin::syntax {

namespace {

// Inside the parentheses of a restriction.
//   pub(in crate::a) fn f() {}
//       ^
Status parse_restriction(Cursor& inner) {
  if (inner.eat_word("crate") || inner.eat_word("self") || inner.eat_word("super")) {
    return Status::ok();
  }
  if (inner.eat_word("in")) return parse_path(inner, PathStyle::Module);
  return inner.expected(Message::expected_visibility_restriction);
}

//   pub(crate) fn f() {}
//   ^
Status parse_pub(Cursor& c) {
  c.bump();
  // After `pub` in a function item, parentheses can only be a restriction.
  if (!c.at_group(Delimiter::Parenthesis)) return Status::ok();
  Cursor inner = c.enter();
  TAVRIN_TRY(parse_restriction(inner));
  c.leave(inner);
  return Status::ok();
}

}  // namespace

Status parse_visibility(Cursor& c) {
  // A `$v:vis` that matched nothing is an empty invisible group: as if
  // absent.
  while (c.at_empty_invisible()) c.bump();
  if (c.at_word("pub")) return parse_pub(c);
  if (!look_inside(c).at_word("pub")) return Status::ok();
  return through_invisible(c, parse_pub);
}

}  // namespace tavrin::syntax
