// String literal bodies for the token builder, without the owned-text
// type: the parse and the diagnostics only ever intern them.
#pragma once


#include "model/token_model.h"
#include "model/views.h"

namespace tavrin {

// The literal body (see string_literal_body) of the text that `parts` make
// one after the other, interned in the thread's symbol store.
Symbol intern_literal_body(ArrayRef<const StringRef> parts);

// Whether `text` is its own literal body: printable ASCII, no backslash, no
// quotation mark. For fixed texts, checked at compile time.
constexpr bool is_own_literal_body(StringRef text) {
  for (const char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"') return false;
  }
  return true;
}

}  // namespace tavrin
