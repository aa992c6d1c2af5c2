// A function's parameters (receivers, typed patterns, a C-variadic last)
// and its return type.
#include "syntax/grammar.h"
#include "syntax/token_tests.h"

namespace tavrin::syntax {

namespace {

bool at_self(const Cursor& c) { return c.at_word("self") && !at_path_sep(c, 1); }

// `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`,
// `self: Type`, `mut self: Type`.
bool at_receiver(const Cursor& c) {
  Cursor ahead = c;
  if (ahead.eat_punct('&')) eat_any_lifetime(ahead);
  ahead.eat_word("mut");
  return at_self(ahead);
}

//   fn f(&'a mut self, x: u8)   fn f(mut self: Pin<&mut Self>)
//        ^                           ^
Status parse_receiver(Cursor& c) {
  if (c.eat_punct('&')) {
    eat_any_lifetime(c);
    c.eat_word("mut");
    c.bump();
    return Status::ok();
  }
  c.eat_word("mut");
  c.bump();
  if (!at_single_colon(c)) return Status::ok();
  c.bump();
  return parse_type(c);
}

// After `pat:` a type, or `...` for a named C-variadic.
//   fn f(x: u8, args: ...)
//           ^
Status parse_param_type(Cursor& c) {
  if (c.eat_op("...")) return Status::ok();
  return parse_type(c);
}

}  // namespace

//   fn f(#[cfg(x)] (a, b): (u8, u8), u8, ...)
//                  ^
Status parse_param(Cursor& c) {
  // rustc's parser takes a C-variadic anywhere; whether it may stand there
  // is checked later, and not at all in code that is configured out.
  if (c.eat_op("...")) return Status::ok();
  Cursor pattern = c;
  const Status parsed = parse_pattern_no_alt(pattern);
  if (!parsed.failed() && at_single_colon(pattern)) {
    c = pattern;
    c.bump();
    return parse_param_type(c);
  }
  // A 2015 trait method may leave a parameter unnamed: the type alone,
  // `fn f(u8) {}`; a function pointer's parameters mostly are.
  Cursor type = c;
  if (!parse_type(type).failed() && (type.at_end() || type.at_punct(','))) {
    c = type;
    return Status::ok();
  }
  if (parsed.failed()) return parsed;
  return pattern.expected_word(":");
}

//   fn f(&self, x: u8, ...)
//        ^
Status parse_fn_params(Cursor& inner) {
  while (!inner.at_end()) {
    TAVRIN_TRY(parse_outer_attributes(inner));
    if (at_receiver(inner)) {
      TAVRIN_TRY(parse_receiver(inner));
    } else {
      TAVRIN_TRY(parse_param(inner));
    }
    // After a parameter, neither `,` nor the end: that token is left over.
    if (!inner.eat_punct(',')) break;
  }
  return Status::ok();
}

//   fn f() -> u8 { ... }
//          ^
Status parse_return_type(Cursor& c) {
  if (!c.eat_op("->")) return Status::ok();
  return parse_type(c);
}

}  // namespace tavrin::syntax
