// Expressions, by their extent only: array lengths, const arguments and
// const defaults. rustc parses them when it compiles the output.
#include "syntax/grammar.h"
#include "syntax/token_tests.h"

namespace tavrin::syntax {

//   [u8; size_of::<T>() * 2]
//        ^
Status parse_expression_to_end(Cursor& inner) {
  if (inner.at_end()) return inner.expected(Message::expected_expression);
  skip_to_end(inner);
  return Status::ok();
}

// A const argument or default stands without braces only when it is a
// block, a literal (perhaps negated), or a path.
//   const N: usize = { 1 + 2 }   Foo<-1>   Foo<{ N + 1 }>
//                    ^               ^         ^
Status parse_const_arg(Cursor& c) {
  // A block, or an `$e:expr` fragment that rustc has already read.
  if (c.at_group(Delimiter::Brace) || c.at_group(Delimiter::None)) {
    c.bump();
    return Status::ok();
  }
  if (eat_any_literal(c)) return Status::ok();
  // `-1`, or `-$x` for a `$x:literal`.
  if (c.at_punct('-') && at_any_literal(c, 1)) {
    c.bump();
    eat_any_literal(c);
    return Status::ok();
  }
  if (at_path_start(c)) return parse_path(c, PathStyle::Expression);
  return c.expected(Message::expected_expression);
}

}  // namespace tavrin::syntax
