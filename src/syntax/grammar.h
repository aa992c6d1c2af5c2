// The Rust signature grammar, as recognizers: each production checks and
// steps over its tokens and builds nothing, since the reprint gives back the
// very trees it read. Written from the Rust Reference. Where the grammar is
// in doubt it accepts: a false refusal stops a user's build, a false
// acceptance only lets rustc report the error.
//
// Every production looks through invisible groups where a `macro_rules!`
// fragment of its kind may stand (`$t:ty`, `$p:pat`, `$p:path`, `$v:vis`,
// `$e:expr`, `$l:literal`).
//
// A production that runs inside a group it was handed may stop where its
// grammar ends: the tokens after it are the group's leftovers, which the
// whole-stream frame reports as "unexpected token".
#pragma once

#include "syntax/cursor.h"

namespace tavrin::syntax {

// --- The steps of a function signature -----------------------------------

// `#[...]`, as long as a `#` comes. The bracket group is not entered.
Status parse_outer_attributes(Cursor& c);

// Optional: `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`.
Status parse_visibility(Cursor& c);

// Optional `<...>` generic parameters of an item.
Status parse_generic_params(Cursor& c);

// The contents of a function's parameter list (inside its parentheses):
// an optional receiver, typed patterns, a C-variadic `...` last.
Status parse_fn_params(Cursor& inner);

// One parameter of a function or a function pointer, a receiver aside:
// `pat: Type`, `pat: ...`, `...`, or a type alone (unnamed parameters of
// 2015 trait methods and of function pointers).
Status parse_param(Cursor& c);

// Optional `-> Type`.
Status parse_return_type(Cursor& c);

// Optional `where` clause, up to (not including) the body.
Status parse_where_clause(Cursor& c);

// The optional ABI name after `extern`: a string literal, plain or as a
// `$abi:literal` fragment. Another literal there is refused.
Status parse_abi(Cursor& c);

// A type, with `+ bounds` after it where it names a trait object.
Status parse_type(Cursor& c);

// --- Productions the steps share -----------------------------------------

// Types separated by commas, a trailing one allowed, filling a group: a
// tuple type's or a `Fn(A, B)` path's parentheses.
Status parse_type_list(Cursor& inner);
// A type without a `+` after it: the operand of `&`, `*const`, `[...]`.
Status parse_type_no_bounds(Cursor& c);
// Whether a type can begin here (looking into invisible groups).
bool at_type_start(const Cursor& c);

// `Bound + Bound + ...`, possibly empty, a trailing `+` allowed. (rustc's
// parser takes `impl` without bounds too, and refuses it only later.)
Status parse_bounds(Cursor& c);
// Whether a bound can begin here (looking into invisible groups).
bool at_bound_start(const Cursor& c);
// `'a + 'b + ...` after the `:` of a lifetime parameter or predicate.
void parse_lifetime_bounds(Cursor& c);
// `for<'a, ...>`, if it stands here.
Status parse_for_binder(Cursor& c);

enum class PathStyle {
  // `Vec<T>`, `Fn(A) -> B`, `<T as Tr>::X`: generic arguments without `::`.
  Type,
  // Paths in patterns and const arguments: generic arguments only after
  // `::` (a turbofish).
  Expression,
  // `pub(in a::b)`: plain segments.
  Module,
};
// A path. Invisible groups around a `$p:path` are looked through.
Status parse_path(Cursor& c, PathStyle style);
bool at_path_start(const Cursor& c);
// `<...>` generic arguments, at the `<`.
Status parse_generic_args(Cursor& c);

// A pattern, or-patterns included (`A | B`).
Status parse_pattern(Cursor& c);
// A pattern without a top-level `|`: the pattern of a parameter.
Status parse_pattern_no_alt(Cursor& c);

// The extent of an expression filling the rest of a group (the length of
// an array type). At least one token.
Status parse_expression_to_end(Cursor& inner);
// A const argument or default: `{ ... }`, a literal, `-` and a literal,
// `true`/`false`, a path, or an invisible group of an `$e:expr` fragment.
Status parse_const_arg(Cursor& c);

}  // namespace tavrin::syntax
