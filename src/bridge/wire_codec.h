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
  // The method's tag in the profile's generation; panics for a method that
  // the generation does not have.
  void method(HostMethod m, const Profile& profile);
  void stream(StreamHandle h) { u32(h.handle); }
  void span(Span s) { u32(s.handle); }
  void symbol(Symbol s);
  void tree(const TokenTree& t);

 private:
  Buffer& out_;
};

// Reads a message from the host: a reply or the input record. Whatever it
// does not expect (a read past the end, a zero handle, an unknown tag, a
// text that is not UTF-8, bytes left over) panics with "malformed message
// from the host: " and what was wrong, naming the message; it never reads
// out of bounds.
class Reader {
 public:
  // `message` and `method` name the message in the panic texts: "the reply
  // to" and "ts_clone" give "(the reply to `ts_clone`)".
  Reader(std::span<const uint8_t> in, std::string_view message, std::string_view method = {})
      : in_(in), message_(message), method_(method) {}

  uint8_t u8();
  bool boolean();
  uint32_t u32();
  uint64_t usize();
  // A text, checked to be UTF-8.
  std::string_view str();
  // A variant tag that must be below `count`; `what` names the type.
  uint8_t tag(uint8_t count, const char* what);
  // Option's tag: true for Some.
  bool some();
  // Result's tag: true for Ok.
  bool ok();
  // A handle, checked non-zero; `kind` names its kind.
  uint32_t handle(const char* kind);
  StreamHandle stream() { return StreamHandle{handle("token stream")}; }
  Span span() { return Span{handle("span")}; }
  Symbol symbol();
  TokenTree tree();
  // A count of items that each take at least `min_item_bytes`: one that
  // cannot fit in what is left is malformed.
  uint64_t count(size_t min_item_bytes);
  // Panics unless everything has been read.
  void expect_end();

  bool at_end() const { return pos_ == in_.size(); }
  size_t remaining() const { return in_.size() - pos_; }

  [[noreturn]] void malformed(std::string_view what) const;

 private:
  std::span<const uint8_t> take(size_t n);

  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  std::string_view message_;
  std::string_view method_;
};

// Whether the bytes are UTF-8 as Rust's `str` requires it: no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

}  // namespace tavrin::wire
