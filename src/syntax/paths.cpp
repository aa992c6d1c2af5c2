// Paths: segments, generic arguments, qualified paths.
#include "syntax/grammar.h"
#include "syntax/token_tests.h"

namespace tavrin::syntax {

namespace {

// `Fn(A, B) -> C`: parenthesized arguments of a type path segment.
//   F: Fn(u8, u16) -> u32
//        ^
Status parse_parenthesized_args(Cursor& c) {
  Cursor inner = c.enter();
  TAVRIN_TRY(parse_type_list(inner));
  c.leave(inner);
  if (c.eat_op("->")) return parse_type_no_bounds(c);
  return Status::ok();
}

// What may follow one segment's name.
//   Vec<T>::Iter   HashMap::<K, V>::new   Fn(A) -> B
//      ^                  ^                 ^
Status parse_segment_args(Cursor& c, PathStyle style) {
  if (style == PathStyle::Module) return Status::ok();
  if (at_path_sep(c) && c.at_punct('<', 2)) {
    c.bump();
    c.bump();
    return parse_generic_args(c);
  }
  if (style != PathStyle::Type) return Status::ok();
  if (c.at_punct('<')) return parse_generic_args(c);
  if (at_path_sep(c) && c.at_group(Delimiter::Parenthesis, 2)) {
    c.bump();
    c.bump();
  }
  if (c.at_group(Delimiter::Parenthesis)) return parse_parenthesized_args(c);
  return Status::ok();
}

// `<T>` or `<T as Trait>`, the `::` after it included.
//   <T as Iterator>::Item
//   ^
Status parse_qualified_self(Cursor& c) {
  c.bump();
  TAVRIN_TRY(parse_type(c));
  if (c.eat_word("as")) TAVRIN_TRY(parse_path(c, PathStyle::Type));
  if (!c.eat_punct('>')) return c.expected_word(">");
  if (!at_path_sep(c)) return c.expected_word("::");
  return Status::ok();
}

Status parse_plain_path(Cursor& c, PathStyle style) {
  if (c.at_punct('<') && style != PathStyle::Module) {
    TAVRIN_TRY(parse_qualified_self(c));
  } else {
    if (at_path_sep(c)) {
      c.bump();
      c.bump();
    }
    if (!at_path_segment(c)) return c.expected(Message::expected_path);
    c.bump();
    TAVRIN_TRY(parse_segment_args(c, style));
  }
  //   std::collections::HashMap<K, V>
  //      ^
  while (at_path_sep(c)) {
    // A turbofish after a segment's arguments was taken by them; a `::`
    // now begins a segment.
    c.bump();
    c.bump();
    if (!at_path_segment(c)) return c.expected(Message::expected_identifier);
    c.bump();
    TAVRIN_TRY(parse_segment_args(c, style));
  }
  return Status::ok();
}

// A const argument that no type could be: `{ N + 1 }`, `3`, `-1`, `true`,
// a `$x:literal` fragment.
bool at_unambiguous_const_arg(const Cursor& c) {
  return c.at_group(Delimiter::Brace) || at_any_literal(c) || c.at_punct('-');
}

// A `$t:ty`, or an `$e:expr` that rustc already read as an expression,
// where a type or a const argument may stand. A type is taken only if it
// fills the group; `+ bounds` may follow it, as after any type.
//   Foo<$t>   Foo<$e>   Tr<Item = $e>
//       ^         ^               ^
Status parse_type_or_const_fragment(Cursor& c) {
  Cursor ahead = c;
  const bool whole_type =
      !through_invisible(ahead, parse_type).failed() && (c.leftover() || !ahead.leftover());
  if (!whole_type) {
    c.bump();
    return Status::ok();
  }
  c = ahead;
  if (c.eat_punct('+')) return parse_bounds(c);
  return Status::ok();
}

// From a `<`, past its matching `>` (an arrow's `>` does not count); false
// when the level ends first.
bool skip_angle_brackets(Cursor& c) {
  int depth = 0;
  while (!c.at_end()) {
    if (c.eat_op("->")) continue;
    if (c.at_punct('<')) ++depth;
    if (c.at_punct('>') && --depth == 0) {
      c.bump();
      return true;
    }
    c.bump();
  }
  return false;
}

// `Item = T`, `Item: Bound`, `Item<'a> = T`, `method(): Send`: an
// associated-item constraint begins here (a name, its own arguments or
// parentheses, then `=` or a lone `:`).
bool at_constraint(const Cursor& c) {
  if (!at_name(c)) return false;
  Cursor ahead = c;
  ahead.bump();
  // The name's own arguments are stepped over by counting angle brackets,
  // not parsed: parsing them here and again as a type would double the
  // work at every level of `Vec<Vec<...>>`.
  if (ahead.at_punct('<') && !skip_angle_brackets(ahead)) return false;
  if (ahead.at_group(Delimiter::Parenthesis)) ahead.bump();
  return ahead.at_punct('=') || at_single_colon(ahead);
}

//   Iterator<Item = u8>   Deref<Target: Clone>   Tr<Item<'a> = &'a u8>
//            ^                  ^                   ^
Status parse_constraint(Cursor& c) {
  c.bump();
  if (c.at_punct('<')) TAVRIN_TRY(parse_generic_args(c));
  // Return-type notation, `method(..): Send`: the parentheses are not
  // looked into.
  if (c.at_group(Delimiter::Parenthesis)) c.bump();
  if (c.eat_punct('=')) {
    if (at_unambiguous_const_arg(c)) return parse_const_arg(c);
    if (c.at_group(Delimiter::None)) return parse_type_or_const_fragment(c);
    return parse_type(c);
  }
  c.bump();
  return parse_bounds(c);
}

//   HashMap<K, V>   Foo<'a, 3, {N + 1}, -1, Item = u8>
//           ^
Status parse_generic_arg(Cursor& c) {
  if (eat_any_lifetime(c)) {
    // `Box<'a + Trait>`, a trait object of older code.
    if (c.eat_punct('+')) return parse_bounds(c);
    return Status::ok();
  }
  if (at_unambiguous_const_arg(c)) return parse_const_arg(c);
  if (at_constraint(c)) return parse_constraint(c);
  if (c.at_group(Delimiter::None)) return parse_type_or_const_fragment(c);
  if (!at_type_start(c)) return c.expected(Message::expected_generic_argument);
  return parse_type(c);
}

}  // namespace

bool at_path_start(const Cursor& c) {
  const Cursor at = look_inside(c);
  return at_path_segment(at) || at_path_sep(at) || at.at_punct('<');
}

Status parse_path(Cursor& c, PathStyle style) {
  if (c.at_group(Delimiter::None)) {
    if (!at_path_start(c)) return c.expected(Message::expected_path);
    return through_invisible(c, [style](Cursor& inner) { return parse_plain_path(inner, style); });
  }
  return parse_plain_path(c, style);
}

//   Vec<Vec<u8>>
//      ^
Status parse_generic_args(Cursor& c) {
  c.bump();
  // Each `>` stands alone: `>>` closes two lists, whatever its spacing.
  while (!c.eat_punct('>')) {
    TAVRIN_TRY(parse_generic_arg(c));
    if (c.eat_punct(',')) continue;
    if (!c.at_punct('>')) return c.expected(Message::expected_comma_or_close_angle);
  }
  return Status::ok();
}

}  // namespace tavrin::syntax
