// The Rust signature grammar, as recognizers: each production checks and
// steps over its tokens and builds nothing, since the reprint gives back the
// very trees it read. Written from the Rust Reference. Where the grammar is
// in doubt it accepts: a false refusal stops a user's build, a false
// acceptance only lets rustc report the error.
//
// Every production looks through invisible groups where a `macro_rules!`
// fragment of its kind may stand (`$t:ty`, `$p:pat`, `$p:path`, `$v:vis`,
// `$e:expr`, `$l:literal`).
#pragma once

#include "syntax/cursor.h"

namespace tavrin::syntax {

// `#[...]`, as long as a `#` comes. The bracket group is not entered.
Status parse_outer_attributes(Cursor& c);

// Optional: `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`.
Status parse_visibility(Cursor& c);

// Optional `<...>` generic parameters of an item.
Status parse_generic_params(Cursor& c);

// The contents of a function's parameter list (inside its parentheses):
// an optional receiver, typed patterns, a C-variadic `...` last.
Status parse_fn_params(Cursor& inner);

// Optional `-> Type`.
Status parse_return_type(Cursor& c);

// Optional `where` clause, up to (not including) the body.
Status parse_where_clause(Cursor& c);

// A type.
Status parse_type(Cursor& c);

}  // namespace tavrin::syntax
