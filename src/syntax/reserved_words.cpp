// Lookup in the reserved-word list.
#include "syntax/reserved_words.h"

#include <cstddef>
#include <cstdint>

namespace tavrin::syntax {
namespace {

constexpr StringRef kReservedWords[] = {
#define RESERVED_WORD(w) StringRef(w),
#include "syntax/reserved_words.def"
#undef RESERVED_WORD
};
constexpr size_t kReservedWordCount = sizeof(kReservedWords) / sizeof(kReservedWords[0]);
static_assert(kReservedWordCount == 52);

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

struct ReservedWordKeys {
  ReservedWordKey items[kReservedWordCount];
};

// The words' numbers in ascending order, for a binary search.
constexpr ReservedWordKeys kReservedWordKeys = [] {
  ReservedWordKeys sorted{};
  ReservedWordKey* const keys = sorted.items;
  for (size_t i = 0; i < kReservedWordCount; ++i) {
    if (kReservedWords[i].size() > kLongestReservedWord) throw "a reserved word is longer than eight bytes";
    for (const char c : kReservedWords[i]) {
      if (c == '\0') throw "a reserved word holds a zero byte";
    }
    ReservedWordKey k{reserved_word_key(kReservedWords[i]), static_cast<uint8_t>(i)};
    size_t at = i;
    for (; at > 0 && keys[at - 1].key > k.key; --at) keys[at] = keys[at - 1];
    keys[at] = k;
  }
  for (size_t i = 1; i < kReservedWordCount; ++i) {
    if (keys[i - 1].key == keys[i].key) throw "a reserved word is listed twice";
  }
  return sorted;
}();

}  // namespace

std::optional<StringRef> reserved_word(StringRef text) {
  if (text.empty() || text.size() > kLongestReservedWord) return std::nullopt;
  const uint64_t key = reserved_word_key(text);
  const ReservedWordKey* const keys = kReservedWordKeys.items;
  size_t low = 0, high = kReservedWordCount;
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (keys[mid].key < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == kReservedWordCount || keys[low].key != key) return std::nullopt;
  const StringRef word = kReservedWords[keys[low].word];
  if (word.size() != text.size()) return std::nullopt;
  return word;
}

}  // namespace tavrin::syntax
