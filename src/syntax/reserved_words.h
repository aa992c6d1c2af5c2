// The reserved words of the identifier parse (reserved_words.def).
#pragma once

#include <optional>
#include <string_view>

namespace tavrin::syntax {

// The list's own copy of `text` when it is a reserved word (static text,
// fit to name in a message), or nothing.
std::optional<std::string_view> reserved_word(std::string_view text);

}  // namespace tavrin::syntax
