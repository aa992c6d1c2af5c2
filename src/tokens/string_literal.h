// The string literal form: the body (between the quotation marks) of a
// plain string literal whose value is exactly the given text.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// Backslash, quotation mark, NUL, tab, line feed and carriage return get
// their short escapes; a character with Grapheme_Extend or one that is not
// printable (Zs but U+0020, Zl, Zp, Cc, Cf, Cs, Co, Cn; Unicode 15.0) is
// written \u{X}, X lowercase hex without leading zeros; all else stays.
// The text must be valid UTF-8.
std::string string_literal_body(std::string_view text);

// Whether `text` is its own literal body: printable ASCII, no backslash, no
// quotation mark. For fixed texts, checked at compile time.
constexpr bool is_own_literal_body(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"') return false;
  }
  return true;
}

}  // namespace tavrin
