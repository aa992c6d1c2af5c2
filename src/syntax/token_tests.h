// Token tests the grammar shares: which words may name things, `::`
// against a lone `:`, and a look past invisible groups.
#pragma once

#include <cstddef>

#include "syntax/cursor.h"

namespace tavrin::syntax {

// An identifier that may name a binding, a parameter or a path segment:
// raw, or not a reserved word. The words that became keywords in 2018
// (`async`, `await`, `dyn`, `try`) are names in 2015 code, so they count.
bool is_name(const Ident& ident);
// `self`, `super`, `crate`, `Self`: keywords that begin or continue a path.
bool is_path_keyword(const Ident& ident);
// A name or a path keyword.
bool is_path_segment(const Ident& ident);

bool at_name(const Cursor& c, size_t ahead = 0);
bool at_path_segment(const Cursor& c, size_t ahead = 0);

// `::` at `ahead`: two colons, the first joint to the second.
bool at_path_sep(const Cursor& c, size_t ahead = 0);
// A `:` that does not begin `::`.
bool at_single_colon(const Cursor& c, size_t ahead = 0);
// `..` that is neither `...` nor `..=`.
bool at_dot_dot(const Cursor& c);

// A lifetime, plain or as a `$l:lifetime` fragment (which rustc wraps in
// an invisible group).
bool at_any_lifetime(const Cursor& c);
bool eat_any_lifetime(Cursor& c);

// A literal (`true` and `false` among them) at `ahead`, plain or as a
// `$x:literal` fragment, whose invisible group may hold a negated one
// (`-1`).
bool at_any_literal(const Cursor& c, size_t ahead = 0);
bool eat_any_literal(Cursor& c);

// A string literal, as an ABI name stands (`"C"`, `r"C"`).
bool at_string_literal(const Cursor& c);

// A copy of `c` moved onto the first tree that is not an invisible group,
// looking into them: for deciding what an invisible group holds. The copy
// is for looking only; the grammar goes on from `c`.
Cursor look_inside(const Cursor& c);

// After a path, `!` and a visible group make a macro invocation (in type or
// pattern position): steps over both when they stand here.
void eat_macro_call_arguments(Cursor& c);

// Steps to the end of the cursor's level.
void skip_to_end(Cursor& c);

}  // namespace tavrin::syntax
