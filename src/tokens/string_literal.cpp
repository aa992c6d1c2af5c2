// The string literal form.
#include "tokens/string_literal.h"

#include <cstdint>

#include "bridge/symbol_store.h"
#include "tokens/unicode_tables.h"

namespace tavrin {
namespace {

// Decodes one UTF-8 sequence at `i` (the text is valid UTF-8).
char32_t decode(StringRef s, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  int n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (i + n > s.size()) n = static_cast<int>(s.size() - i);
  char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  i += n;
  return c;
}

void append_hex_escape(OwnedText& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[c & 0xF];
    c >>= 4;
  } while (c != 0);
  while (n > 0) out += digits[--n];
  out += '}';
}

// Printable ASCII other than the backslash and the quotation mark.
bool needs_no_escape(uint8_t b) { return b >= 0x20 && b < 0x7F && b != '\\' && b != '"'; }

}  // namespace

OwnedText string_literal_body(StringRef text) {
  OwnedText out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A run of printable ASCII that needs no escape is copied whole: the
    // doc line is mostly such a run.
    size_t run = i;
    while (run < text.size() && needs_no_escape(static_cast<uint8_t>(text[run]))) ++run;
    if (run > i) {
      out.append(text.substr(i, run - i));
      i = run;
      continue;
    }
    const size_t start = i;
    const char32_t c = decode(text, i);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\0': out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    // ASCII needs no table: only the controls (and DEL) are not printable.
    const bool escaped = c < 0x80 ? (c < 0x20 || c == 0x7F)
                                  : unicode::is_grapheme_extend(c) || !unicode::is_printable(c);
    if (escaped) {
      append_hex_escape(out, c);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

Symbol intern_literal_body(ArrayRef<const StringRef> parts) {
  OwnedText text;
  for (const StringRef part : parts) text.append(part);
  return symbols::intern(string_literal_body(text));
}

}  // namespace tavrin
