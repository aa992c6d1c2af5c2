// Lookup in the reserved-word list.
#include "syntax/reserved_words.h"

#include <array>

namespace tavrin::syntax {

std::optional<std::string_view> reserved_word(std::string_view text) {
  static constexpr std::array kWords = {
#define RESERVED_WORD(w) std::string_view(w),
#include "syntax/reserved_words.def"
#undef RESERVED_WORD
  };
  static_assert(kWords.size() == 52);
  for (std::string_view word : kWords) {
    if (word == text) return word;
  }
  return std::nullopt;
}

}  // namespace tavrin::syntax
