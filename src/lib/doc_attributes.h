// The three documentation attributes that `corresponds` adds.
#pragma once


#include "model/views.h"
#include "tokens/builder_stream.h"

namespace tavrin {

// The scheme and host of the C library's online manual, no trailing slash.
inline constexpr StringRef kManualBaseUrl = "https://www.tavrin.org";

// "This corresponds to [`NAME`](BASE/docs/manmaster/man3/NAME.html).", as
// the body of its string literal, from the literal body of NAME: the rest
// of the line is its own literal body, and the string literal form escapes
// each character on its own, so the line's body is its parts' bodies. The
// body goes straight into the symbol store.
Symbol doc_line_body(StringRef name_body);

// Appends `#[doc = ""]`, `#[doc = "DOC LINE"]` and, when `with_alias`,
// `#[doc(alias = "NAME")]`: every token new, at the call site, and four
// concats (one per group).
void append_doc_attributes(BuilderStream& out, StringRef c_name, bool with_alias);

}  // namespace tavrin
