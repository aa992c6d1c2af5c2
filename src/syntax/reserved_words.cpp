// Lookup in the reserved-word list.
#include "syntax/reserved_words.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrin::syntax {
namespace {

constexpr std::array kReservedWords = {
#define RESERVED_WORD(w) StringRef(w),
#include "syntax/reserved_words.def"
#undef RESERVED_WORD
};
static_assert(kReservedWords.size() == 52);

// Every word fits in eight bytes, so that a word is one number: its bytes,
// the first lowest, zero-padded. No word holds a zero byte, so a number
// names one word; a text that pads out to it with zero bytes of its own is
// told apart by its length.
constexpr size_t kLongestReservedWord = 8;

constexpr uint64_t reserved_word_key(StringRef text) {
  uint64_t key = 0;
  for (size_t i = 0; i < text.size(); ++i) key |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
  return key;
}

struct ReservedWordKey {
  uint64_t key;
  uint8_t word;  // index in kReservedWords
};

// The words' numbers in ascending order, for a binary search.
constexpr auto kReservedWordKeys = [] {
  std::array<ReservedWordKey, kReservedWords.size()> keys{};
  for (size_t i = 0; i < kReservedWords.size(); ++i) {
    if (kReservedWords[i].size() > kLongestReservedWord) throw "a reserved word is longer than eight bytes";
    for (const char c : kReservedWords[i]) {
      if (c == '\0') throw "a reserved word holds a zero byte";
    }
    ReservedWordKey k{reserved_word_key(kReservedWords[i]), static_cast<uint8_t>(i)};
    size_t at = i;
    for (; at > 0 && keys[at - 1].key > k.key; --at) keys[at] = keys[at - 1];
    keys[at] = k;
  }
  for (size_t i = 1; i < keys.size(); ++i) {
    if (keys[i - 1].key == keys[i].key) throw "a reserved word is listed twice";
  }
  return keys;
}();

}  // namespace

std::optional<StringRef> reserved_word(StringRef text) {
  if (text.empty() || text.size() > kLongestReservedWord) return std::nullopt;
  const uint64_t key = reserved_word_key(text);
  size_t low = 0, high = kReservedWordKeys.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (kReservedWordKeys[mid].key < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == kReservedWordKeys.size() || kReservedWordKeys[low].key != key) return std::nullopt;
  const StringRef word = kReservedWords[kReservedWordKeys[low].word];
  if (word.size() != text.size()) return std::nullopt;
  return word;
}

}  // namespace tavrin::syntax
