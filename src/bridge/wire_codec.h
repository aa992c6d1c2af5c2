// The value encodings of the host's wire format, both directions. Symbols
// travel as length-prefixed UTF-8; numbers are little-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bridge/buffer.h"
#include "bridge/host_method.h"
#include "bridge/symbol_store.h"
#include "model/token_model.h"
#include "model/views.h"

namespace tavrin::wire {

namespace detail {

// Little-endian on the wire whatever the machine's order.
template <class T>
inline T to_little_endian(T v) {
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
    if constexpr (sizeof(T) == 8) return __builtin_bswap64(v);
  }
  return v;
}

// Token tree tags, in the host's variant order, and the counts of the
// variants that a tree holds.
enum : uint8_t { kGroupTree = 0, kPunctTree = 1, kIdentTree = 2, kLiteralTree = 3, kTreeKinds = 4 };
inline constexpr uint8_t kDelimiterKinds = 4;
// Option's and Result's variant tags, in the host's order.
enum : uint8_t { kSome = 0, kNone = 1 };
enum : uint8_t { kOk = 0, kErr = 1 };

// The sizes of a tree's fixed parts on the wire, for the writer's room
// checks and the reader's count check: a tag, flag or character is
// one byte, a handle four, a text's length eight.
inline constexpr size_t kByte = 1, kHandleBytes = 4, kLengthBytes = 8;
// A group: its tag, delimiter, the Option of its stream and the stream,
// then its open, close and entire spans.
inline constexpr size_t kGroupTreeBytes = 3 * kByte + kHandleBytes + 3 * kHandleBytes;
// A punct: its tag, character, spacing flag and span.
inline constexpr size_t kPunctTreeBytes = 3 * kByte + kHandleBytes;
// An ident beside its text: its tag, the text's length, the raw flag and
// its span.
inline constexpr size_t kIdentFixedBytes = kByte + kLengthBytes + kByte + kHandleBytes;
// A literal beside its tree tag and its texts: its kind, the hashes of a
// raw one, the text's length, the suffix's Option and the span (a suffix
// adds its length and its text).
inline constexpr size_t kLiteralFixedBytes = 2 * kByte + kLengthBytes + kByte + kHandleBytes;
// The shortest tree is a punct: a count of trees that cannot fit in what
// is left at that size is malformed.
static_assert(kPunctTreeBytes <= kGroupTreeBytes && kPunctTreeBytes <= kIdentFixedBytes &&
              kPunctTreeBytes <= kByte + kLiteralFixedBytes);

// The walk over every sequence, from `from` on.
bool is_valid_utf8_from(StringRef s, size_t from);

}  // namespace detail

// Whether the bytes are UTF-8 as Rust's `str` requires it: no overlong
// forms, no surrogates, nothing above U+10FFFF. The host's texts are nearly
// all ASCII, which is told inline, eight bytes at a time and the rest in
// overlapping loads; only a text with another byte is walked.
inline bool is_valid_utf8(StringRef s) {
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t bits = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    bits |= word;
  }
  const size_t rest = n - i;
  if (rest >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, p + i, 4);
    std::memcpy(&tail, p + n - 4, 4);
    bits |= head | tail;
  } else if (rest > 0) {
    bits |= static_cast<uint8_t>(p[i]) | static_cast<uint8_t>(p[i + rest / 2]) | static_cast<uint8_t>(p[n - 1]);
  }
  return (bits & 0x8080808080808080u) == 0 || detail::is_valid_utf8_from(s, 0);
}

// Trees that go out as one list: one run of them, or several runs one after
// the other (the input's own trees around new ones, sent without first
// being copied into one list).
class TreeRuns {
 public:
  // Not explicit: one run is a list of runs.
  TreeRuns(ArrayRef<const TokenTree> trees) : single_(trees) {}
  explicit TreeRuns(ArrayRef<const ArrayRef<const TokenTree>> runs) : runs_(runs), several_(true) {}

  // The runs, in order; the view is the object's own, valid while it lives.
  ArrayRef<const ArrayRef<const TokenTree>> runs() const {
    return several_ ? runs_ : ArrayRef<const ArrayRef<const TokenTree>>(&single_, 1);
  }

 private:
  ArrayRef<const TokenTree> single_;
  ArrayRef<const ArrayRef<const TokenTree>> runs_;
  bool several_ = false;
};

// Writes a request (or the result record) into the buffer. The primitives
// are inline: a request is written a few bytes at a time, and the buffer,
// kept for the whole invocation, nearly always has the room.
class Writer {
 public:
  explicit Writer(Buffer& out) : out_(out) {}

  void u8(uint8_t v) { buffer_push(out_, v); }
  void u32(uint32_t v) { fixed(v); }
  void usize(uint64_t v) { fixed(v); }
  void str(StringRef s) {
    usize(s.size());
    buffer_append(out_, ArrayRef(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
  // The method's tag, fixed where the request is written: host_call.h writes
  // only the tags of methods that its generation has.
  void method(const MethodTag& tag) { buffer_append(out_, ArrayRef<const uint8_t>(tag.bytes, tag.size)); }
  // Option's tag, before the value of a Some.
  void some() { u8(detail::kSome); }
  void none() { u8(detail::kNone); }
  // Result's tag, before the value of an Ok or an Err.
  void ok() { u8(detail::kOk); }
  void err() { u8(detail::kErr); }
  void stream(StreamHandle h) { u32(h.handle); }
  void tree(const TokenTree& t);
  // A Vec of trees: the count, then each tree.
  void trees(const TreeRuns& trees);

 private:
  template <class T>
  void fixed(T v) {
    v = detail::to_little_endian(v);
    if (out_.capacity - out_.len < sizeof v) [[unlikely]] buffer_reserve(out_, sizeof v);
    std::memcpy(out_.data + out_.len, &v, sizeof v);
    out_.len += sizeof v;
  }
  // The thread's symbol store, looked up once per message.
  symbols::Store& store() {
    if (store_ == nullptr) store_ = &symbols::local();
    return *store_;
  }

  Buffer& out_;
  symbols::Store* store_ = nullptr;
};

// Reads a message from the host: a reply or the input record. Whatever it
// does not expect (a read past the end, a zero handle, an unknown tag, a
// text that is not UTF-8, bytes left over) panics with "malformed message
// from the host: " and what was wrong, naming the message; it never reads
// out of bounds. The checks are inline; the panics that they raise are not.
class Reader {
 public:
  // `message` and `method` name the message in the panic texts: "the reply
  // to" and "ts_clone" give "(the reply to `ts_clone`)".
  Reader(ArrayRef<const uint8_t> in, StringRef message, StringRef method = {})
      : data_(in.data()), size_(in.size()), message_(message), method_(method) {}

  uint8_t u8() { return read_fixed<uint8_t>(); }
  bool boolean() { return checked_flag(); }
  uint32_t u32() { return read_fixed<uint32_t>(); }
  uint64_t usize() { return read_fixed<uint64_t>(); }
  // A text, checked to be UTF-8.
  StringRef str() { return text_after(usize()); }
  // A variant tag that must be below `count`; `what` names the type.
  uint8_t tag(uint8_t count, const char* what) { return checked_tag(count, what); }
  // Option's tag: true for Some.
  bool some() { return tag(2, "Option") == detail::kSome; }
  // Result's tag: true for Ok.
  bool ok() { return tag(2, "Result") == detail::kOk; }
  // A handle, checked non-zero; `kind` names its kind.
  uint32_t handle(const char* kind) { return checked_handle(kind); }
  StreamHandle stream() { return StreamHandle{handle("token stream")}; }
  Span span() { return Span{handle("span")}; }
  Symbol symbol() { return store().intern(str()); }
  // A Vec of trees, appended to `out`.
  void trees(std::vector<TokenTree>& out);
  // A count of items that each take at least `min_item_bytes`: one that
  // cannot fit in what is left is malformed.
  uint64_t count(size_t min_item_bytes) {
    const uint64_t n = usize();
    if (min_item_bytes != 0 && n > remaining() / min_item_bytes) [[unlikely]] too_many(n);
    return n;
  }
  // Panics unless everything has been read.
  void expect_end() {
    if (!at_end()) [[unlikely]] left_over();
  }

  bool at_end() const { return pos_ == size_; }
  size_t remaining() const { return size_ - pos_; }

  [[noreturn]] void malformed(StringRef what) const;

 private:
  void need(size_t n) const {
    if (n > remaining()) [[unlikely]] malformed("it ends too early");
  }
  symbols::Store& store() {
    if (store_ == nullptr) store_ = &symbols::local();
    return *store_;
  }
  // One tree, and a literal's fields after the tree's tag: the one
  // decoding of a tree, out of line, with every read checked (a tree is a
  // few bytes, and the checks a few compares each).
  TokenTree tree();
  Literal literal_fields();
  // The reads under the other reads, each checked to be within the message.
  template <class T>
  T read_fixed() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, data_ + pos_, sizeof v);
    pos_ += sizeof v;
    return detail::to_little_endian(v);
  }
  uint8_t checked_tag(uint8_t count, const char* what) {
    const uint8_t v = read_fixed<uint8_t>();
    if (v >= count) [[unlikely]] unknown_tag(what, v);
    return v;
  }
  bool checked_flag() {
    const uint8_t v = read_fixed<uint8_t>();
    if (v > 1) [[unlikely]] malformed("a flag is neither 0 nor 1");
    return v == 1;
  }
  uint32_t checked_handle(const char* kind) {
    const uint32_t h = read_fixed<uint32_t>();
    if (h == 0) [[unlikely]] zero_handle(kind);
    return h;
  }
  // The text of `n` bytes that follows its length.
  StringRef text_after(uint64_t n) {
    if (n > remaining()) [[unlikely]] malformed("a text runs past its end");
    const StringRef s(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    if (!is_valid_utf8(s)) [[unlikely]] malformed("a text is not valid UTF-8");
    return s;
  }
  [[noreturn]] void unknown_tag(const char* what, uint8_t v) const;
  [[noreturn]] void zero_handle(const char* kind) const;
  [[noreturn]] void too_many(uint64_t n) const;
  [[noreturn]] void left_over() const;

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  StringRef message_;
  StringRef method_;
  symbols::Store* store_ = nullptr;
};

}  // namespace tavrin::wire
