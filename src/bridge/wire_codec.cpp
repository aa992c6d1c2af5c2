// Encoding and decoding of the host's values.
#include "bridge/wire_codec.h"

#include <cstring>

#include "bridge/panic.h"
#include "bridge/symbol_store.h"
#include "bridge/wire_profile.h"

namespace tavrin::wire {

namespace {

// Token tree tags, in the host's variant order.
enum : uint8_t { kGroup = 0, kPunct = 1, kIdent = 2, kLiteral = 3 };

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
  if (profile.tag_bytes == 1) {
    u8(static_cast<uint8_t>(m));
  } else {
    const G1Tag tag = g1_tag(m);
    if (tag.group < 0) panic("host method not available in this host generation");
    u8(static_cast<uint8_t>(tag.group));
    u8(static_cast<uint8_t>(tag.index));
  }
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

std::span<const uint8_t> Reader::take(size_t n) {
  if (n > remaining()) panic("malformed message from the host: it ends too early");
  auto out = in_.subspan(pos_, n);
  pos_ += n;
  return out;
}

uint8_t Reader::u8() { return take(1)[0]; }

bool Reader::boolean() {
  const uint8_t v = u8();
  if (v > 1) panic("malformed message from the host: a flag is neither 0 nor 1");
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
  if (n > remaining()) panic("malformed message from the host: a text runs past its end");
  auto b = take(static_cast<size_t>(n));
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

uint32_t Reader::handle(const char* what) {
  const uint32_t h = u32();
  if (h == 0) panic(std::string("malformed message from the host: a zero ") + what + " handle");
  return h;
}

StreamHandle Reader::stream() { return StreamHandle{handle("token stream")}; }
Span Reader::span() { return Span{handle("span")}; }
Symbol Reader::symbol() { return symbols::intern(str()); }

TokenTree Reader::tree() {
  switch (u8()) {
    case kGroup: {
      Group g;
      const uint8_t d = u8();
      if (d > 3) panic("malformed message from the host: unknown delimiter");
      g.delimiter = static_cast<Delimiter>(d);
      if (u8() == 0) g.stream = stream();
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
    case kLiteral: {
      Literal l;
      const uint8_t k = u8();
      if (k > 10) panic("malformed message from the host: unknown literal kind");
      l.kind = static_cast<LitKind>(k);
      if (lit_kind_has_hashes(l.kind)) l.hashes = u8();
      l.symbol = symbol();
      if (u8() == 0) l.suffix = symbol();
      l.span = span();
      return l;
    }
    default:
      panic("malformed message from the host: unknown token tree kind");
  }
}

std::vector<TokenTree> Reader::trees() {
  const uint64_t n = usize();
  // Each tree takes at least 6 bytes: a count beyond that is corrupt.
  if (n > remaining() / 6) panic("malformed message from the host: too many token trees");
  std::vector<TokenTree> out;
  out.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) out.push_back(tree());
  return out;
}

}  // namespace tavrin::wire
