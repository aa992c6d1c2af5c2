// The 52 reserved words of the identifier parse.
#pragma once

#include <string_view>

namespace tavrin::syntax {

bool is_reserved_word(std::string_view text);

}  // namespace tavrin::syntax
