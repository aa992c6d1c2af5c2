// Copies of the short texts that the codec and the symbol store move (names,
// mostly under 16 bytes) without a call into the C library: a few
// overlapping loads and stores; longer texts go to memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrin {

// The first and the last sizeof(Word) bytes of n, which overlap where n is
// less than two words.
template <class Word>
inline void copy_two_words(unsigned char* d, const unsigned char* s, size_t n) {
  Word head, tail;
  std::memcpy(&head, s, sizeof head);
  std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
  std::memcpy(d, &head, sizeof head);
  std::memcpy(d + n - sizeof tail, &tail, sizeof tail);
}

inline void copy_short_text(void* to, const void* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (n > 16) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    copy_two_words<uint64_t>(d, s, n);
  } else if (n >= 4) {
    copy_two_words<uint32_t>(d, s, n);
  } else if (n > 0) {
    // One to three bytes: the first, the middle and the last.
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

}  // namespace tavrin
