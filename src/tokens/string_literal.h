// The string literal form: the body (between the quotation marks) of a
// plain string literal whose value is exactly the given text.
#pragma once

#include "model/owned_text.h"
#include "model/views.h"
#include "tokens/literal_body.h"

namespace tavrin {

// Backslash, quotation mark, NUL, tab, line feed and carriage return get
// their short escapes; a character with Grapheme_Extend or one that is not
// printable (Zs but U+0020, Zl, Zp, Cc, Cf, Cs, Co, Cn; Unicode 15.0) is
// written \u{X}, X lowercase hex without leading zeros; all else stays.
// The text must be valid UTF-8.
OwnedText string_literal_body(StringRef text);

}  // namespace tavrin
