// The value encodings of the host's wire format, both directions. Symbols
// travel as length-prefixed UTF-8; numbers are little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/buffer.h"
#include "bridge/host_method.h"
#include "bridge/wire_profile.h"
#include "model/token_model.h"

namespace tavrin::wire {

class Writer {
 public:
  explicit Writer(Buffer& out) : out_(out) {}

  void u8(uint8_t v) { buffer_push(out_, v); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void u32(uint32_t v);
  void usize(uint64_t v);
  void str(std::string_view s);
  void method(HostMethod m, const Profile& profile);
  void stream(StreamHandle h) { u32(h.handle); }
  void span(Span s) { u32(s.handle); }
  void symbol(Symbol s);
  void tree(const TokenTree& t);

 private:
  Buffer& out_;
};

// Reads a reply or an input record. A read past the end, a zero handle or
// an unknown tag panics with a clear message (never reads out of bounds).
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}

  uint8_t u8();
  bool boolean();
  uint32_t u32();
  uint64_t usize();
  std::string_view str();
  StreamHandle stream();
  Span span();
  Symbol symbol();
  TokenTree tree();
  std::vector<TokenTree> trees();
  bool at_end() const { return pos_ == in_.size(); }
  size_t remaining() const { return in_.size() - pos_; }

 private:
  std::span<const uint8_t> take(size_t n);
  uint32_t handle(const char* what);

  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

}  // namespace tavrin::wire
