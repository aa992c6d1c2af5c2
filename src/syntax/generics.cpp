// Generic parameters, bounds and where clauses.
#include "syntax/grammar.h"
#include "syntax/nesting_limit.h"
#include "syntax/token_tests.h"

namespace tavrin::syntax {

namespace {

// `'a: 'b + 'c`, `T: Clone = u8`, `const N: usize = 3`, attributes first.
//   fn f<'a: 'b, T: Clone + 'a, const N: usize = 3>
//        ^
Status parse_generic_param(Cursor& c) {
  TAVRIN_TRY(parse_outer_attributes(c));
  if (eat_any_lifetime(c)) {
    if (at_single_colon(c)) {
      c.bump();
      parse_lifetime_bounds(c);
    }
    return Status::ok();
  }
  if (c.eat_word("const")) {
    if (!at_name(c)) return c.expected(Message::expected_identifier);
    c.bump();
    if (!at_single_colon(c)) return c.expected_word(":");
    c.bump();
    TAVRIN_TRY(parse_type(c));
    if (c.eat_punct('=')) return parse_const_arg(c);
    return Status::ok();
  }
  if (!at_name(c)) return c.expected(Message::expected_generic_parameter);
  c.bump();
  if (at_single_colon(c)) {
    c.bump();
    TAVRIN_TRY(parse_bounds(c));
  }
  if (c.eat_punct('=')) return parse_type(c);
  return Status::ok();
}

// `use<'a, T>`: the generic parameters an `impl Trait` captures.
//   -> impl Sized + use<'a, T>
//                   ^
Status parse_precise_capture(Cursor& c) {
  c.bump();
  c.bump();
  while (!c.eat_punct('>')) {
    if (!eat_any_lifetime(c)) {
      if (!at_path_segment(c)) return c.expected(Message::expected_generic_argument);
      c.bump();
    }
    if (c.eat_punct(',')) continue;
    if (!c.at_punct('>')) return c.expected(Message::expected_comma_or_close_angle);
  }
  return Status::ok();
}

// `?`, `~const`, `const`, `async` before a trait. All but `?` are nightly
// only; taking them only accepts more.
void parse_bound_modifiers(Cursor& c) {
  while (true) {
    if (c.eat_punct('?') || c.eat_word("const")) continue;
    if (c.at_punct('~') && c.at_word("const", 1)) {
      c.bump();
      c.bump();
      continue;
    }
    if (c.at_word("async") && (at_path_segment(c, 1) || at_path_sep(c, 1))) {
      c.bump();
      continue;
    }
    return;
  }
}

//   T: for<'a> Fn(&'a u8) + ?Sized + 'a + (Clone)
//      ^
Status parse_bound(Cursor& c) {
  if (eat_any_lifetime(c)) return Status::ok();
  if (c.at_group(Delimiter::None)) {
    return through_invisible(c, [](Cursor& inner) { return parse_bounds(inner); });
  }
  if (c.at_group(Delimiter::Parenthesis)) {
    Cursor inner = c.enter();
    TAVRIN_TRY(parse_bound(inner));
    c.leave(inner);
    return Status::ok();
  }
  if (c.at_word("use") && c.at_punct('<', 1)) return parse_precise_capture(c);
  TAVRIN_TRY(parse_for_binder(c));
  parse_bound_modifiers(c);
  TAVRIN_TRY(parse_for_binder(c));
  return parse_path(c, PathStyle::Type);
}

// One predicate of a where clause.
//   where 'a: 'b, for<'x> F: Fn(&'x u8), <T as Tr>::X: Copy
//         ^
Status parse_where_predicate(Cursor& c) {
  if (eat_any_lifetime(c)) {
    if (!at_single_colon(c)) return c.expected_word(":");
    c.bump();
    parse_lifetime_bounds(c);
    return Status::ok();
  }
  TAVRIN_TRY(parse_for_binder(c));
  TAVRIN_TRY(parse_type(c));
  // `T = U` and `T == U`: rustc's parser takes an equality, and refuses
  // it later.
  if (c.eat_op("==") || c.eat_punct('=')) return parse_type(c);
  if (!at_single_colon(c)) return c.expected_word(":");
  c.bump();
  return parse_bounds(c);
}

// The body, perhaps inside a `$b:block` fragment's invisible group, or
// the end of the tokens: where a where clause stops.
bool at_where_clause_end(const Cursor& c) {
  const Cursor at = look_inside(c);
  return at.at_end() || at.at_group(Delimiter::Brace);
}

}  // namespace

//   fn f<T>(...)
//       ^
Status parse_generic_params(Cursor& c) {
  if (!c.eat_punct('<')) return Status::ok();
  while (!c.eat_punct('>')) {
    TAVRIN_TRY(parse_generic_param(c));
    if (c.eat_punct(',')) continue;
    if (!c.at_punct('>')) return c.expected(Message::expected_comma_or_close_angle);
  }
  return Status::ok();
}

Status parse_for_binder(Cursor& c) {
  if (!c.at_word("for") || !c.at_punct('<', 1)) return Status::ok();
  c.bump();
  return parse_generic_params(c);
}

bool at_bound_start(const Cursor& from) {
  const Cursor c = look_inside(from);
  if (c.at_lifetime() || c.at_punct('?') || c.at_punct('~')) return true;
  if (c.at_group(Delimiter::Parenthesis) || at_path_sep(c) || at_path_segment(c)) return true;
  if (c.at_word("for") || c.at_word("const")) return true;
  return c.at_word("use") && c.at_punct('<', 1);
}

Status parse_bounds(Cursor& c) {
  const NestingGuard nesting;
  if (nesting.too_deep()) return too_deeply_nested(c);
  while (at_bound_start(c)) {
    TAVRIN_TRY(parse_bound(c));
    if (!c.eat_punct('+')) break;
  }
  return Status::ok();
}

void parse_lifetime_bounds(Cursor& c) {
  while (eat_any_lifetime(c)) {
    if (!c.eat_punct('+')) return;
  }
}

//   fn f<T>(x: T) where T: Clone, { ... }
//                 ^
Status parse_where_clause(Cursor& c) {
  if (!c.eat_word("where")) return Status::ok();
  while (!at_where_clause_end(c)) {
    TAVRIN_TRY(parse_where_predicate(c));
    if (!c.eat_punct(',')) break;
  }
  return Status::ok();
}

}  // namespace tavrin::syntax
