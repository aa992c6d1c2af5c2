// Turning a fake host's stream into comparable tree shapes.
#include "tree_shape.h"

#include "bridge/symbol_store.h"

namespace tavrin::fuzz {
namespace {

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string where(const testing::FakeHost& host, Span span) {
  if (host.is_call_site(span)) return "call_site";
  const testing::ByteRange r = host.range(span);
  return std::to_string(r.lo) + ".." + std::to_string(r.hi);
}

TreeShape shape_of(const testing::FakeHost& host, const TokenTree& tree) {
  TreeShape s;
  if (const auto* g = std::get_if<Group>(&tree)) {
    static constexpr const char* kDelimiters[] = {"(", "{", "[", "none"};
    s.line = std::string("Group ") + kDelimiters[static_cast<int>(g->delimiter)] + " " + where(host, g->span.entire) +
             " open=" + where(host, g->span.open) + " close=" + where(host, g->span.close);
    s.at_call_site = host.is_call_site(g->span.entire);
    s.invisible = g->delimiter == Delimiter::None;
    if (g->stream) s.inner = shapes_of(host, *g->stream);
  } else if (const auto* p = std::get_if<Punct>(&tree)) {
    s.line = std::string("Punct ") + p->ch + (p->spacing == Spacing::Joint ? " Joint " : " Alone ") + where(host, p->span);
    s.at_call_site = host.is_call_site(p->span);
  } else if (const auto* i = std::get_if<Ident>(&tree)) {
    s.line = std::string("Ident ") + (i->is_raw ? "r#" : "") + escaped(symbols::text(i->sym)) + " " +
             where(host, i->span);
    s.at_call_site = host.is_call_site(i->span);
  } else {
    const auto& l = std::get<Literal>(tree);
    s.line = "Literal " + std::to_string(static_cast<int>(l.kind)) + "/" + std::to_string(l.hashes) + " " +
             escaped(symbols::text(l.symbol)) + (l.suffix ? " suffix=" + escaped(symbols::text(*l.suffix)) : "") +
             " " + where(host, l.span);
    s.at_call_site = host.is_call_site(l.span);
  }
  return s;
}

}  // namespace

std::vector<TreeShape> shapes_of(const testing::FakeHost& host, StreamHandle stream) {
  std::vector<TreeShape> out;
  for (const TokenTree& t : host.trees(stream)) out.push_back(shape_of(host, t));
  return out;
}

bool holds_no_token(const TreeShape& shape) {
  if (!shape.invisible) return false;
  for (const TreeShape& t : shape.inner) {
    if (!holds_no_token(t)) return false;
  }
  return true;
}

}  // namespace tavrin::fuzz
