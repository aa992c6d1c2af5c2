// The identifier parse: one identifier that is not a reserved word, looked
// for through invisible groups.
#pragma once

#include "syntax/cursor.h"

namespace tavrin::diagnostics {

// On success `out` is the identifier and `c` stands after it and after the
// invisible groups it closes. Failures are placed where the step began.
syntax::Status parse_identifier(syntax::Cursor& c, Ident& out);

}  // namespace tavrin::diagnostics
