// Patterns, as function parameters take them: bindings, wildcards, rest,
// tuples, structs, slices, references, literals, ranges, paths, macros.
#include "syntax/grammar.h"
#include "syntax/nesting_limit.h"
#include "syntax/token_tests.h"

namespace tavrin::syntax {

namespace {

Status parse_pattern_without_range(Cursor& c);

// Patterns separated by commas, each perhaps `..`: the contents of a tuple,
// a tuple struct or a slice pattern.
//   (a, .., b)   [first, rest @ ..]
//    ^            ^
Status parse_pattern_list(Cursor& inner) {
  while (!inner.at_end()) {
    TAVRIN_TRY(parse_pattern(inner));
    if (!inner.eat_punct(',')) break;
  }
  return Status::ok();
}

Status parse_group_of_patterns(Cursor& c) {
  Cursor inner = c.enter();
  TAVRIN_TRY(parse_pattern_list(inner));
  c.leave(inner);
  return Status::ok();
}

// A field's name: an identifier, or a tuple index.
bool at_field_name(const Cursor& c) {
  const Literal* index = c.literal();
  return at_name(c) || (index && index->kind == LitKind::Integer);
}

// One field of a struct pattern. (rustc's parser takes a tuple index and
// `box` in the short form too, and refuses them later.)
//   S { a, ref mut b, c: (x, y), 0: z, .. }
//       ^
Status parse_field_pattern(Cursor& inner) {
  TAVRIN_TRY(parse_outer_attributes(inner));
  if (at_field_name(inner) && at_single_colon(inner, 1)) {
    inner.bump();
    inner.bump();
    return parse_pattern(inner);
  }
  inner.eat_word("box");
  inner.eat_word("ref");
  inner.eat_word("mut");
  if (!at_field_name(inner)) return inner.expected(Message::expected_identifier);
  inner.bump();
  return Status::ok();
}

//   S { a, b: x, .. }
//     ^
Status parse_struct_fields(Cursor& c) {
  Cursor inner = c.enter();
  while (!inner.at_end()) {
    // `..` is last: whatever follows it is left over.
    if (inner.eat_op("..")) break;
    TAVRIN_TRY(parse_field_pattern(inner));
    if (!inner.eat_punct(',')) break;
  }
  c.leave(inner);
  return Status::ok();
}

// A path pattern and what may follow it: `{ fields }`, `(patterns)`, or
// `!` and a group for a macro.
//   Point { x, y }   Some(v)   <T>::C   m!(...)
//   ^
Status parse_path_pattern(Cursor& c) {
  TAVRIN_TRY(parse_path(c, PathStyle::Expression));
  if (c.at_group(Delimiter::Brace)) return parse_struct_fields(c);
  if (c.at_group(Delimiter::Parenthesis)) return parse_group_of_patterns(c);
  eat_macro_call_arguments(c);
  return Status::ok();
}

// `ref mut x @ sub`.
//   ref mut name @ Some(_)
//   ^
Status parse_binding(Cursor& c) {
  c.eat_word("ref");
  c.eat_word("mut");
  if (!at_name(c)) return c.expected(Message::expected_identifier);
  c.bump();
  if (c.eat_punct('@')) return parse_pattern_no_alt(c);
  return Status::ok();
}

// A name that binds, not one that a path, a struct, a tuple struct or a
// macro continues.
bool at_plain_binding(const Cursor& c) {
  if (!at_name(c)) return false;
  if (at_path_sep(c, 1) || c.at_group(Delimiter::Brace, 1) || c.at_group(Delimiter::Parenthesis, 1)) {
    return false;
  }
  return !(c.at_punct('!', 1) && c.group(2));
}

// `3`, `-3`, `'a'`, `true`, `b"x"`; `$x` and `-$x` for a `$x:literal`.
bool at_literal_pattern(const Cursor& c) {
  return at_any_literal(c) || (c.at_punct('-') && at_any_literal(c, 1));
}

void bump_literal_pattern(Cursor& c) {
  c.eat_punct('-');
  eat_any_literal(c);
}

// The end of a range: a literal, a path, or a fragment's invisible group.
bool at_range_end(const Cursor& c) {
  const Cursor at = look_inside(c);
  return at_literal_pattern(at) || at_path_start(at);
}

//   1..=5   'a'..='z'   A::MIN..=A::MAX
//           ^
Status parse_range_end(Cursor& c) {
  if (at_literal_pattern(c)) {
    bump_literal_pattern(c);
    return Status::ok();
  }
  if (c.at_group(Delimiter::None)) return through_invisible(c, parse_pattern_without_range);
  return parse_path(c, PathStyle::Expression);
}

//   &mut (a, b)   &&x
//   ^
Status parse_reference_pattern(Cursor& c) {
  c.bump();
  c.eat_word("mut");
  return parse_pattern_without_range(c);
}

bool at_pattern_start(const Cursor& from);

bool at_pattern_start_after_box(const Cursor& c) {
  Cursor after = c;
  after.bump();
  return at_pattern_start(after);
}

// Whether a pattern can begin here (looking into invisible groups).
bool at_pattern_start(const Cursor& from) {
  const Cursor c = look_inside(from);
  if (c.at_word("_") || c.at_op("..") || c.at_punct('&') || at_literal_pattern(c)) return true;
  if (c.at_word("box") && at_pattern_start_after_box(c)) return true;
  if (c.at_group(Delimiter::Parenthesis) || c.at_group(Delimiter::Bracket)) return true;
  if (c.at_word("ref") || c.at_word("mut") || at_path_start(c)) return true;
  return c.at_word("const") && c.at_group(Delimiter::Brace, 1);
}

// Every pattern form but a range around it.
Status parse_pattern_without_range(Cursor& c) {
  const NestingGuard nesting;
  if (nesting.too_deep()) return too_deeply_nested(c);
  if (c.at_group(Delimiter::None)) {
    // A fragment that cannot be a pattern is refused where it stands.
    if (!at_pattern_start(c)) return c.expected(Message::expected_pattern);
    // A `$p:path` fragment that a struct or tuple struct pattern goes on
    // after: `$p { a }`, `$p(x)`.
    if ((c.at_group(Delimiter::Brace, 1) || c.at_group(Delimiter::Parenthesis, 1)) && at_path_start(c)) {
      return parse_path_pattern(c);
    }
    return through_invisible(c, parse_pattern);
  }
  if (c.eat_word("_")) return Status::ok();
  if (at_dot_dot(c)) {
    c.bump();
    c.bump();
    return Status::ok();
  }
  if (c.at_punct('&')) return parse_reference_pattern(c);
  // `box x`: unstable, but rustc's parser takes it (and refuses it only in
  // code that is not configured out).
  if (c.at_word("box") && at_pattern_start_after_box(c)) {
    c.bump();
    return parse_pattern_without_range(c);
  }
  if (c.at_group(Delimiter::Parenthesis) || c.at_group(Delimiter::Bracket)) {
    return parse_group_of_patterns(c);
  }
  if (at_literal_pattern(c)) {
    bump_literal_pattern(c);
    return Status::ok();
  }
  if (c.at_word("ref") || c.at_word("mut") || at_plain_binding(c)) return parse_binding(c);
  // An inline const block (`const { ... }`).
  if (c.at_word("const") && c.at_group(Delimiter::Brace, 1)) {
    c.bump();
    c.bump();
    return Status::ok();
  }
  if (at_path_start(c)) return parse_path_pattern(c);
  return c.expected(Message::expected_pattern);
}

}  // namespace

//   fn f(x @ 1..=5: u8)   fn f((..=9 | 10..): (u8,))
//            ^                  ^
Status parse_pattern_no_alt(Cursor& c) {
  // Open at the start: `..=5`, `..5`.
  if (c.eat_op("..=") || c.eat_op("...")) return parse_range_end(c);
  if (c.at_op("..")) {
    Cursor after = c;
    after.bump();
    after.bump();
    if (at_range_end(after)) {
      c = after;
      return parse_range_end(c);
    }
  }
  TAVRIN_TRY(parse_pattern_without_range(c));
  if (c.eat_op("..=") || c.eat_op("...")) return parse_range_end(c);
  // Open at the end: `5..`.
  if (c.eat_op("..") && at_range_end(c)) return parse_range_end(c);
  return Status::ok();
}

//   (A | B)
//    ^
Status parse_pattern(Cursor& c) {
  c.eat_punct('|');
  TAVRIN_TRY(parse_pattern_no_alt(c));
  while (c.eat_punct('|')) TAVRIN_TRY(parse_pattern_no_alt(c));
  return Status::ok();
}

}  // namespace tavrin::syntax
