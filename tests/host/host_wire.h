// The server side's reading of requests and writing of replies: its own
// small codec, apart from the library's, so that a mistake in the client's
// encoding cannot be cancelled out by the same mistake in decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::testing {

// A failure the host reports in its reply: `01` and the panic message.
struct HostPanic {
  std::optional<std::string> text;
};

class RequestReader {
 public:
  explicit RequestReader(std::span<const uint8_t> in) : in_(in) {}

  uint8_t u8() { return take(1)[0]; }
  bool boolean() {
    const uint8_t v = u8();
    if (v > 1) throw HostPanic{"malformed request: a bool is neither 0 nor 1"};
    return v == 1;
  }
  uint32_t u32() {
    auto b = take(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b[i]} << (8 * i);
    return v;
  }
  uint64_t usize() {
    auto b = take(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{b[i]} << (8 * i);
    return v;
  }
  std::string_view str() {
    const uint64_t n = usize();
    if (n > in_.size() - pos_) throw HostPanic{"malformed request: a text runs past the end"};
    auto b = take(static_cast<size_t>(n));
    std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
    if (!valid_utf8(s)) throw HostPanic{"malformed request: a text is not UTF-8"};
    return s;
  }
  // Option<T> tag: true for Some.
  bool some() {
    const uint8_t v = u8();
    if (v > 1) throw HostPanic{"malformed request: an Option tag is neither 0 nor 1"};
    return v == 0;
  }
  bool at_end() const { return pos_ == in_.size(); }

 private:
  std::span<const uint8_t> take(size_t n) {
    if (n > in_.size() - pos_) throw HostPanic{"malformed request: it ends too early"};
    auto out = in_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  static bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
      const auto b = static_cast<uint8_t>(s[i]);
      size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
      if (n == 0 || i + n > s.size()) return false;
      for (size_t k = 1; k < n; ++k) {
        if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
      }
      i += n;
    }
    return true;
  }

  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

class ReplyWriter {
 public:
  void u8(uint8_t v) { out_.push_back(v); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void usize(uint64_t v) {
    for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void str(std::string_view s) {
    usize(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> take() && { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace tavrin::testing
