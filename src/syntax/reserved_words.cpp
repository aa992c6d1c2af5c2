// Lookup in the reserved-word list.
#include "syntax/reserved_words.h"

#include <algorithm>
#include <array>

namespace tavrin::syntax {

std::optional<std::string_view> reserved_word(std::string_view text) {
  static constexpr std::array kWords = {
#define RESERVED_WORD(w) std::string_view(w),
#include "syntax/reserved_words.def"
#undef RESERVED_WORD
  };
  static_assert(kWords.size() == 52);
  const auto found = std::find(kWords.begin(), kWords.end(), text);
  if (found == kWords.end()) return std::nullopt;
  return *found;
}

}  // namespace tavrin::syntax
