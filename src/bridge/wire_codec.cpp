// Encoding and decoding of the host's values.
#include "bridge/wire_codec.h"

#include <cstring>
#include <type_traits>
#include <variant>

#include "bridge/panic.h"
#include "bridge/short_copy.h"
#include "bridge/symbol_store.h"

namespace tavrin::wire {

namespace {

// Unchecked stores into room already made.
inline uint8_t* store_wire_u32(uint8_t* p, uint32_t v) {
  v = detail::to_little_endian(v);
  std::memcpy(p, &v, 4);
  return p + 4;
}

inline uint8_t* store_wire_text(uint8_t* p, StringRef s) {
  const uint64_t n = detail::to_little_endian(uint64_t{s.size()});
  // Copied bytewise because p can have any alignment inside the message.
  std::memcpy(p, &n, 8);
  copy_short_text(p + 8, s.data(), s.size());
  return p + 8 + s.size();
}

// A literal's fields after the tree's tag, with one room check.
void write_literal(Buffer& out, symbols::Store& store, const Literal& l) {
  const StringRef text = store.text(l.symbol);
  const StringRef suffix = l.suffix ? store.text(*l.suffix) : StringRef();
  // An upper bound, since the fixed part counts a hashes byte that only some kinds write. For the
  // text 42 without a suffix or hashes it asks for 15 + 2 = 17 bytes, and 16 are written.
  const size_t n = detail::kLiteralFixedBytes + text.size() + (l.suffix ? detail::kLengthBytes + suffix.size() : 0);
  if (out.capacity - out.len < n) buffer_reserve(out, n);
  uint8_t* p = out.data + out.len;
  *p++ = static_cast<uint8_t>(l.kind);
  if (lit_kind_has_hashes(l.kind)) *p++ = l.hashes;
  p = store_wire_text(p, text);
  if (l.suffix) {
    *p++ = detail::kSome;
    p = store_wire_text(p, suffix);
  } else {
    *p++ = detail::kNone;
  }
  p = store_wire_u32(p, l.span.handle);
  // Taken from the pointer and not from n, which may be one byte too many.
  out.len = static_cast<size_t>(p - out.data);
}

// Each tree is written with one room check: its fixed part's size is
// known, and so are its texts before the first byte goes out. The one
// encoding of a tree, for the one-tree and the many-tree writes. The model's variants are in
// the host's order, so a tree's variant index is its tag.
static_assert(std::is_same_v<std::variant_alternative_t<detail::kGroupTree, TokenTree>, Group> &&
              std::is_same_v<std::variant_alternative_t<detail::kPunctTree, TokenTree>, Punct> &&
              std::is_same_v<std::variant_alternative_t<detail::kIdentTree, TokenTree>, Ident> &&
              std::is_same_v<std::variant_alternative_t<detail::kLiteralTree, TokenTree>, Literal>);
void write_one_tree(Buffer& out, symbols::Store& store, const TokenTree& t) {
  auto room = [&](size_t n) {
    // The pointer is formed after the reserve, which may replace out.data; one obtained before it
    // must not be used again. The length stays as it was until the tree's bytes are stored.
    if (out.capacity - out.len < n) buffer_reserve(out, n);
    return out.data + out.len;
  };
  uint8_t* p;
  switch (t.index()) {
    case detail::kGroupTree: {
      const Group& g = *std::get_if<Group>(&t);
      // Sized for a group with a stream, 19 bytes. Without one the handle is left out and only 15
      // are used, which the final length reflects.
      p = room(detail::kGroupTreeBytes);
      *p++ = detail::kGroupTree;
      *p++ = static_cast<uint8_t>(g.delimiter);
      if (g.stream) {
        *p++ = detail::kSome;
        p = store_wire_u32(p, g.stream->handle);
      } else {
        *p++ = detail::kNone;
      }
      p = store_wire_u32(p, g.span.open.handle);
      p = store_wire_u32(p, g.span.close.handle);
      p = store_wire_u32(p, g.span.entire.handle);
      break;
    }
    case detail::kPunctTree: {
      const Punct& q = *std::get_if<Punct>(&t);
      p = room(detail::kPunctTreeBytes);
      *p++ = detail::kPunctTree;
      *p++ = static_cast<uint8_t>(q.ch);
      *p++ = q.spacing == Spacing::Joint ? 1 : 0;
      p = store_wire_u32(p, q.span.handle);
      break;
    }
    case detail::kIdentTree: {
      const Ident& i = *std::get_if<Ident>(&t);
      // Looked up before room is made, because its size is needed there and a symbol from another
      // invocation panics here, before any byte of this ident is stored.
      const StringRef text = store.text(i.sym);
      p = room(detail::kIdentFixedBytes + text.size());
      *p++ = detail::kIdentTree;
      p = store_wire_text(p, text);
      *p++ = i.is_raw ? 1 : 0;
      p = store_wire_u32(p, i.span.handle);
      break;
    }
    default: {
      p = room(detail::kByte);
      *p++ = detail::kLiteralTree;
      // The tag must be counted in the length first, since write_literal() starts at out.len. It
      // may also grow the buffer, so p is dead after this and the case returns instead of reaching
      // the shared length update.
      out.len = static_cast<size_t>(p - out.data);
      write_literal(out, store, *std::get_if<Literal>(&t));
      return;
    }
  }
  out.len = static_cast<size_t>(p - out.data);
}

}  // namespace

void Writer::tree(const TokenTree& t) { write_one_tree(out_, store(), t); }

void Writer::trees(const TreeRuns& trees) {
  const auto runs = trees.runs();
  // The count precedes the trees on the wire, so the runs are walked once for their sizes and
  // again for their contents. Empty runs add nothing, and no runs at all give a count of 0.
  uint64_t count = 0;
  for (const auto run : runs) count += run.size();
  usize(count);
  symbols::Store& symbols = store();
  for (const auto run : runs) {
    for (const TokenTree& t : run) write_one_tree(out_, symbols, t);
  }
}

void Reader::malformed(StringRef what) const {
  OwnedText text("malformed message from the host: ");
  text += what;
  text += " (";
  text += message_;
  // Without a method the text ends in just the message's name, as in "(the input record)".
  if (!method_.empty()) {
    text += " `";
    text += method_;
    text += '`';
  }
  text += ')';
  panic(text);
}

void Reader::unknown_tag(const char* what, uint8_t v) const {
  malformed(OwnedText("unknown ").append(what).append(" tag ").append_decimal(v));
}

void Reader::zero_handle(const char* kind) const { malformed(OwnedText("a zero ").append(kind).append(" handle")); }

void Reader::too_many(uint64_t n) const {
  malformed(OwnedText("a list of ").append_decimal(n).append(" items runs past its end"));
}

void Reader::left_over() const {
  malformed(OwnedText().append_decimal(remaining()).append(remaining() == 1 ? " byte" : " bytes").append(" left over"));
}

TokenTree Reader::tree() {
  // tag() has refused every value from 4 up, so the default case below can only be a literal. The
  // fields are read in separate statements because their order is the wire order.
  switch (tag(detail::kTreeKinds, "token tree")) {
    case detail::kGroupTree: {
      Group g;
      g.delimiter = static_cast<Delimiter>(tag(detail::kDelimiterKinds, "delimiter"));
      // An absent stream has its own tag and no handle bytes; a present one with handle 0 is
      // malformed.
      if (some()) g.stream = stream();
      g.span.open = span();
      g.span.close = span();
      g.span.entire = span();
      return g;
    }
    case detail::kPunctTree: {
      Punct p;
      p.ch = static_cast<char>(u8());
      p.spacing = boolean() ? Spacing::Joint : Spacing::Alone;
      p.span = span();
      return p;
    }
    case detail::kIdentTree: {
      Ident i;
      // The text is copied into the thread's symbol store, so the tree holds a number and no view
      // into the message buffer.
      i.sym = symbol();
      i.is_raw = boolean();
      i.span = span();
      return i;
    }
    default:
      return literal_fields();
  }
}

Literal Reader::literal_fields() {
  Literal l;
  l.kind = static_cast<LitKind>(tag(kLitKindCount, "literal kind"));
  // The byte is on the wire only for kinds with hashes. Reading it for another kind would shift
  // every later field by one.
  if (lit_kind_has_hashes(l.kind)) l.hashes = u8();
  l.symbol = symbol();
  if (some()) l.suffix = symbol();
  l.span = span();
  return l;
}

// The trees are decoded over default ones: a tree is trivially copyable, so
// each assignment is a plain copy, where an append would check the room at
// every tree.
static_assert(std::is_trivially_copyable_v<TokenTree>);
void Reader::trees(std::vector<TokenTree>& out) {
  // Dividing by the shortest tree's 7 bytes bounds the allocation below: with 70 bytes left, a
  // count above 10 panics before the vector grows.
  const size_t n = static_cast<size_t>(count(detail::kPunctTreeBytes));
  const size_t first = out.size();
  // Trees already in the vector are kept. If a later tree is malformed, the panic leaves the
  // vector at its new size, with the unread places still default.
  out.resize(first + n);
  TokenTree* at = out.data() + first;
  for (size_t i = 0; i < n; ++i) at[i] = tree();
}

// The position must be at the start of a sequence, as one in the middle would see a continuation
// byte and fail. An empty rest is valid.
bool detail::is_valid_utf8_from(StringRef s, size_t from) {
  size_t i = from;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  // The bound is part of the test, so a sequence cut off by the end of the text is refused without
  // reading past it. The second byte is fetched below only after this has passed for it.
  auto cont = [&](size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  while (i < n) {
    const uint8_t b = byte(i);
    if (b < 0x80) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) return false;
      const uint8_t b1 = byte(i + 1);
      // Overlong forms below U+0800, and the surrogates U+D800..U+DFFF.
      if (b == 0xE0 && b1 < 0xA0) return false;
      // ED 9F BF is U+D7FF, the last character before the surrogates; ED A0 80 would be U+D800.
      if (b == 0xED && b1 > 0x9F) return false;
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      const uint8_t b1 = byte(i + 1);
      // Overlong forms below U+10000, and anything above U+10FFFF.
      if (b == 0xF0 && b1 < 0x90) return false;
      // F4 8F BF BF is U+10FFFF, the highest allowed; F4 90 80 80 would be U+110000.
      if (b == 0xF4 && b1 > 0x8F) return false;
      i += 4;
    } else {
      // Left here are the bytes that cannot start a sequence: continuation bytes 80 to BF, C0 and
      // C1, which could only begin overlong forms, and F5 to FF.
      return false;
    }
  }
  return true;
}

}  // namespace tavrin::wire
