// Text the library owns: a panic's message, a message put together from parts, a literal's body.
#pragma once

// In C++20 <string> is a good part of a unit's compile; these texts need no more than appending,
// which a vector of bytes does (and <vector> is in every unit already).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/views.h"

namespace tavrin {

class OwnedText {
 public:
  OwnedText() = default;
  explicit OwnedText(StringRef text) { append(text); }

  OwnedText& append(StringRef text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  OwnedText& push_back(char c) {
    bytes_.push_back(c);
    return *this;
  }
  OwnedText& operator+=(StringRef text) { return append(text); }
  OwnedText& operator+=(char c) { return push_back(c); }

  // The number in decimal, as std::to_string writes it.
  OwnedText& append_decimal(uint64_t value) {
    char digits[20];
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) push_back(digits[--count]);
    return *this;
  }
  OwnedText& append_signed_decimal(int64_t value) {
    if (value >= 0) return append_decimal(static_cast<uint64_t>(value));
    // Negated as unsigned, so that the most negative number has its digits too.
    return push_back('-').append_decimal(0 - static_cast<uint64_t>(value));
  }

  void reserve(size_t size) { bytes_.reserve(size); }

  // Never null, as the text is handed to printf's `%.*s` too.
  const char* data() const noexcept { return bytes_.empty() ? "" : bytes_.data(); }
  size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }

  friend bool operator==(const OwnedText& a, StringRef b) noexcept { return StringRef(a) == b; }

  // To the standard library's strings, for code that holds them (the tests, mostly).
  template <class StdString, class = typename StdString::traits_type,
            class = decltype(StdString(static_cast<const char*>(nullptr), size_t{}))>
  operator StdString() const {
    return StdString(data(), size());
  }

 private:
  std::vector<char> bytes_;
};

}  // namespace tavrin
