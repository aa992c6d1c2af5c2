// The identifier parse: one identifier that is not a reserved word, looked
// for through invisible groups.
#pragma once

#include <optional>

#include "syntax/cursor.h"

namespace tavrin::diagnostics {

// On success `out` is the identifier and `c` stands after it and after the
// invisible groups it closes. Failures are placed where the step began.
std::optional<syntax::ParseFailure> parse_identifier(syntax::Cursor& c, Ident& out);

}  // namespace tavrin::diagnostics
