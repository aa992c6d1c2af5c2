// Types: paths, references, pointers, slices, arrays, tuples, function
// pointers, `impl` and `dyn` bounds, `!`, `_`, macros in type position.
#include "syntax/grammar.h"
#include "syntax/nesting_limit.h"
#include "syntax/token_tests.h"

namespace tavrin::syntax {

namespace {

// `()`, `(T)`, `(T,)`, `(A, B)`.
//   x: (u8, u16)
//      ^
Status parse_parenthesized_type(Cursor& c) {
  Cursor inner = c.enter();
  TAVRIN_TRY(parse_type_list(inner));
  c.leave(inner);
  return Status::ok();
}

// `[T]` and `[T; LEN]`; the length is an expression filling the rest.
//   x: [u8; N * 2]
//      ^
Status parse_bracketed_type(Cursor& c) {
  Cursor inner = c.enter();
  TAVRIN_TRY(parse_type(inner));
  if (inner.eat_punct(';')) TAVRIN_TRY(parse_expression_to_end(inner));
  c.leave(inner);
  return Status::ok();
}

// `&'a mut T`. Each `&` stands alone: `&&T` is two references.
//   x: &'a mut T
//      ^
Status parse_reference_type(Cursor& c) {
  c.bump();
  eat_any_lifetime(c);
  c.eat_word("mut");
  return parse_type_no_bounds(c);
}

//   x: *const T
//      ^
Status parse_pointer_type(Cursor& c) {
  c.bump();
  if (!c.eat_word("const") && !c.eat_word("mut")) {
    return c.expected(Message::expected_pointer_mutability);
  }
  return parse_type_no_bounds(c);
}

// Inside the parentheses of a function pointer: types, each perhaps named
// (by a pattern, as rustc's parser takes it), a C-variadic `...`.
//   fn(x: u8, _: u16, ...)
//      ^
Status parse_fn_pointer_params(Cursor& inner) {
  while (!inner.at_end()) {
    TAVRIN_TRY(parse_outer_attributes(inner));
    TAVRIN_TRY(parse_param(inner));
    if (!inner.eat_punct(',')) break;
  }
  return Status::ok();
}

// After any `for<...>`: `unsafe` (or `safe`, which rustc's parser takes
// and refuses later), `extern "ABI"`, `fn`, parameters, and a return type.
//   unsafe extern "C" fn(u8) -> u8
//   ^
Status parse_fn_pointer(Cursor& c) {
  if (!c.eat_word("unsafe")) c.eat_word("safe");
  if (c.eat_word("extern")) TAVRIN_TRY(parse_abi(c));
  if (!c.eat_word("fn")) return c.expected_word("fn");
  TAVRIN_TRY(in_group(c, Delimiter::Parenthesis, parse_fn_pointer_params));
  if (c.eat_op("->")) return parse_type_no_bounds(c);
  return Status::ok();
}

bool at_fn_pointer(const Cursor& c) {
  if (c.at_word("safe")) return c.at_word("fn", 1) || c.at_word("extern", 1);
  return c.at_word("fn") || c.at_word("unsafe") || c.at_word("extern");
}

// `for<'a> fn(&'a u8)`, or a trait object without `dyn` in older code
// (`for<'a> Fn(&'a u8)`).
//   x: for<'a> fn(&'a u8)
//      ^
Status parse_for_type(Cursor& c) {
  Cursor ahead = c;
  TAVRIN_TRY(parse_for_binder(ahead));
  if (at_fn_pointer(ahead)) {
    c = ahead;
    return parse_fn_pointer(c);
  }
  return parse_bounds(c);
}

// A path, or a macro invoked in type position.
//   x: Vec<u8>   x: m!(u8)
//      ^
Status parse_path_type(Cursor& c) {
  TAVRIN_TRY(parse_path(c, PathStyle::Type));
  eat_macro_call_arguments(c);
  return Status::ok();
}

// `dyn` begins a trait object, unless (in 2015 code) it names a type.
bool at_dyn_type(const Cursor& c) {
  if (!c.at_word("dyn") || at_path_sep(c, 1)) return false;
  Cursor after = c;
  after.bump();
  return at_bound_start(after);
}

// A trait object of older code that begins with something no path does:
// `?Sized`, `'a + Trait` (the lifetime perhaps a fragment), `use<'a>`.
// rustc's parser takes these, and refuses most of them later.
bool at_bare_bounds(const Cursor& c) {
  if (c.at_punct('?')) return true;
  if (at_any_lifetime(c)) {
    Cursor after = c;
    return eat_any_lifetime(after) && after.at_punct('+');
  }
  return c.at_word("use") && c.at_punct('<', 1);
}

}  // namespace

Status parse_type_list(Cursor& inner) {
  while (!inner.at_end()) {
    TAVRIN_TRY(parse_type(inner));
    if (!inner.eat_punct(',')) break;
  }
  return Status::ok();
}

Status parse_abi(Cursor& c) {
  const Cursor at = look_inside(c);
  if (!at.literal()) return Status::ok();
  if (!at_string_literal(at)) return c.expected(Message::expected_string_literal);
  return through_invisible(c, [](Cursor& inner) {
    inner.bump();
    return Status::ok();
  });
}

bool at_type_start(const Cursor& from) {
  // A `$l:lifetime` fragment begins bounds only with the `+` after it.
  if (at_bare_bounds(from)) return true;
  const Cursor c = look_inside(from);
  if (at_bare_bounds(c)) return true;
  if (c.at_group(Delimiter::Parenthesis) || c.at_group(Delimiter::Bracket)) return true;
  if (c.at_punct('!') || c.at_punct('&') || c.at_punct('*') || c.at_punct('<')) return true;
  if (at_path_sep(c) || at_path_segment(c)) return true;
  if (c.at_word("_") || at_fn_pointer(c) || c.at_word("impl")) return true;
  return c.at_word("for") && c.at_punct('<', 1);
}

Status parse_type_no_bounds(Cursor& c) {
  const NestingGuard nesting;
  if (nesting.too_deep()) return too_deeply_nested(c);
  if (at_bare_bounds(c)) return parse_bounds(c);
  if (c.at_group(Delimiter::None)) {
    // A fragment that cannot be a type is refused where it stands, at its
    // opening delimiter, as the position rule has it.
    if (!at_type_start(c)) return c.expected(Message::expected_type);
    return through_invisible(c, parse_type);
  }
  if (c.at_group(Delimiter::Parenthesis)) return parse_parenthesized_type(c);
  if (c.at_group(Delimiter::Bracket)) return parse_bracketed_type(c);
  if (c.at_punct('&')) return parse_reference_type(c);
  if (c.at_punct('*')) return parse_pointer_type(c);
  if (c.eat_punct('!') || c.eat_word("_")) return Status::ok();
  if (at_fn_pointer(c)) return parse_fn_pointer(c);
  if (c.at_word("for") && c.at_punct('<', 1)) return parse_for_type(c);
  if (c.eat_word("impl")) return parse_bounds(c);
  if (at_dyn_type(c)) {
    c.bump();
    return parse_bounds(c);
  }
  if (at_path_start(c)) return parse_path_type(c);
  return c.expected(Message::expected_type);
}

//   x: impl Iterator<Item = u8> + Send
//      ^
Status parse_type(Cursor& c) {
  TAVRIN_TRY(parse_type_no_bounds(c));
  // A trait object in older code, `Box<Trait + Send>`; rustc refuses `+`
  // where it is ambiguous, so taking it everywhere only accepts more.
  if (c.eat_punct('+')) return parse_bounds(c);
  return Status::ok();
}

}  // namespace tavrin::syntax
