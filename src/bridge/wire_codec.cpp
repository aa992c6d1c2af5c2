// Encoding and decoding of the host's values.
#include "bridge/wire_codec.h"

#include <cstring>
#include <string>

#include "bridge/panic.h"
#include "bridge/symbol_store.h"

namespace tavrin::wire {

namespace {

// Token tree tags, in the host's variant order.
enum : uint8_t { kGroup = 0, kPunct = 1, kIdent = 2, kLiteral = 3, kTreeKinds = 4 };
constexpr uint8_t kDelimiters = 4;
constexpr uint8_t kLitKinds = 11;

}  // namespace

void Writer::u32(uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  buffer_append(out_, b);
}

void Writer::usize(uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  buffer_append(out_, b);
}

void Writer::str(std::string_view s) {
  usize(s.size());
  buffer_append(out_, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

void Writer::method(HostMethod m, const Profile& profile) {
  const MethodTag tag = method_tag(m, profile.generation);
  if (tag.size == 0) {
    panic(std::string("host method `") + method_name(m) + "` is not available in wire generation " +
          std::to_string(profile.generation));
  }
  buffer_append(out_, std::span<const uint8_t>(tag.bytes, tag.size));
}

void Writer::symbol(Symbol s) { str(symbols::text(s)); }

void Writer::tree(const TokenTree& t) {
  if (auto* g = std::get_if<Group>(&t)) {
    u8(kGroup);
    u8(static_cast<uint8_t>(g->delimiter));
    if (g->stream) {
      u8(0);
      stream(*g->stream);
    } else {
      u8(1);
    }
    span(g->span.open);
    span(g->span.close);
    span(g->span.entire);
  } else if (auto* p = std::get_if<Punct>(&t)) {
    u8(kPunct);
    u8(static_cast<uint8_t>(p->ch));
    boolean(p->spacing == Spacing::Joint);
    span(p->span);
  } else if (auto* i = std::get_if<Ident>(&t)) {
    u8(kIdent);
    symbol(i->sym);
    boolean(i->is_raw);
    span(i->span);
  } else {
    const auto& l = std::get<Literal>(t);
    u8(kLiteral);
    u8(static_cast<uint8_t>(l.kind));
    if (lit_kind_has_hashes(l.kind)) u8(l.hashes);
    symbol(l.symbol);
    if (l.suffix) {
      u8(0);
      symbol(*l.suffix);
    } else {
      u8(1);
    }
    span(l.span);
  }
}

void Reader::malformed(std::string_view what) const {
  std::string text = "malformed message from the host: ";
  text += what;
  text += " (";
  text += message_;
  if (!method_.empty()) {
    text += " `";
    text += method_;
    text += '`';
  }
  text += ')';
  panic(text);
}

std::span<const uint8_t> Reader::take(size_t n) {
  if (n > remaining()) malformed("it ends too early");
  auto out = in_.subspan(pos_, n);
  pos_ += n;
  return out;
}

uint8_t Reader::u8() { return take(1)[0]; }

bool Reader::boolean() {
  const uint8_t v = u8();
  if (v > 1) malformed("a flag is neither 0 nor 1");
  return v == 1;
}

uint32_t Reader::u32() {
  auto b = take(4);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{b[i]} << (8 * i);
  return v;
}

uint64_t Reader::usize() {
  auto b = take(8);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{b[i]} << (8 * i);
  return v;
}

std::string_view Reader::str() {
  const uint64_t n = usize();
  if (n > remaining()) malformed("a text runs past its end");
  auto b = take(static_cast<size_t>(n));
  const std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
  if (!is_valid_utf8(s)) malformed("a text is not valid UTF-8");
  return s;
}

uint8_t Reader::tag(uint8_t count, const char* what) {
  const uint8_t v = u8();
  if (v >= count) malformed(std::string("unknown ") + what + " tag " + std::to_string(v));
  return v;
}

bool Reader::some() { return tag(2, "Option") == 0; }
bool Reader::ok() { return tag(2, "Result") == 0; }

uint32_t Reader::handle(const char* kind) {
  const uint32_t h = u32();
  if (h == 0) malformed(std::string("a zero ") + kind + " handle");
  return h;
}

Symbol Reader::symbol() { return symbols::intern(str()); }

TokenTree Reader::tree() {
  switch (tag(kTreeKinds, "token tree")) {
    case kGroup: {
      Group g;
      g.delimiter = static_cast<Delimiter>(tag(kDelimiters, "delimiter"));
      if (some()) g.stream = stream();
      g.span.open = span();
      g.span.close = span();
      g.span.entire = span();
      return g;
    }
    case kPunct: {
      Punct p;
      p.ch = static_cast<char>(u8());
      p.spacing = boolean() ? Spacing::Joint : Spacing::Alone;
      p.span = span();
      return p;
    }
    case kIdent: {
      Ident i;
      i.sym = symbol();
      i.is_raw = boolean();
      i.span = span();
      return i;
    }
    default: {
      Literal l;
      l.kind = static_cast<LitKind>(tag(kLitKinds, "literal kind"));
      if (lit_kind_has_hashes(l.kind)) l.hashes = u8();
      l.symbol = symbol();
      if (some()) l.suffix = symbol();
      l.span = span();
      return l;
    }
  }
}

uint64_t Reader::count(size_t min_item_bytes) {
  const uint64_t n = usize();
  if (min_item_bytes != 0 && n > remaining() / min_item_bytes) {
    malformed("a list of " + std::to_string(n) + " items runs past its end");
  }
  return n;
}

void Reader::expect_end() {
  if (!at_end()) malformed(std::to_string(remaining()) + (remaining() == 1 ? " byte" : " bytes") + " left over");
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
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
      if (b == 0xED && b1 > 0x9F) return false;
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      const uint8_t b1 = byte(i + 1);
      // Overlong forms below U+10000, and anything above U+10FFFF.
      if (b == 0xF0 && b1 < 0x90) return false;
      if (b == 0xF4 && b1 > 0x8F) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace tavrin::wire
