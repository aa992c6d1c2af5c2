// The reserved words of the identifier parse (reserved_words.def).
#pragma once

#include <optional>

#include "model/views.h"

namespace tavrin::syntax {

// The list's own copy of `text` when it is a reserved word (static text,
// fit to name in a message), or nothing.
std::optional<StringRef> reserved_word(StringRef text);

}  // namespace tavrin::syntax
