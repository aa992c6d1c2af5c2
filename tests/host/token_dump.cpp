// The tests' text form of token trees: one line per tree, spans in the form asked for.
#include "host/token_dump.h"

#include "bridge/symbol_store.h"
#include "host/lexer.h"

namespace tavrin::testing {
namespace {

// Works byte by byte, so a multi-byte UTF-8 character passes through unchanged. The backslash is
// escaped as well, which keeps a real line break (`\n` in the result) apart from a backslash
// followed by the letter n (`\\n`).
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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

const char* kind_name(LitKind k) {
  switch (k) {
    case LitKind::Byte: return "Byte";
    case LitKind::Char: return "Char";
    case LitKind::Integer: return "Integer";
    case LitKind::Float: return "Float";
    case LitKind::Str: return "Str";
    case LitKind::StrRaw: return "StrRaw";
    case LitKind::ByteStr: return "ByteStr";
    case LitKind::ByteStrRaw: return "ByteStrRaw";
    case LitKind::CStr: return "CStr";
    case LitKind::CStrRaw: return "CStrRaw";
    case LitKind::ErrWithGuar: return "ErrWithGuar";
  }
  return "?";
}

const char* delimiter_name(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return "(";
    case Delimiter::Brace: return "{";
    case Delimiter::Bracket: return "[";
    case Delimiter::None: break;
  }
  return "none";
}

// A span as the form shows it.
std::string shown(const FakeHost& host, ByteRange r, SpanForm spans) {
  std::string out;
  // An invocation's own span goes by its name in both forms that show spans, so under source_text
  // it appears as call_site without backticks, not as the text at its bytes.
  if (const std::string_view site = host.site_name(r); !site.empty()) {
    out = site;
  } else if (spans == SpanForm::source_text) {
    out = "`" + escaped(host.text(r)) + "`";
  } else {
    out = std::to_string(r.lo) + ".." + std::to_string(r.hi);
  }
  if (const std::string_view elsewhere = host.resolved_elsewhere(r); !elsewhere.empty()) {
    out += '@';
    out += elsewhere;
  }
  return out;
}

// Whether a group's open and close spans are what the host gives such a
// group, and so go without saying.
bool usual_delimiter_spans(const FakeHost& host, const LexedTree& g) {
  // For a group lexed at 10..15 the usual open span is 10..11 and the usual close span 14..15,
  // both built with the group's own resolution.
  const ByteRange whole = g.span;
  if (g.delimiter == Delimiter::None || !host.site_name(whole).empty()) return g.open == whole && g.close == whole;
  // A group one byte wide was made, not lexed: its delimiters are shown.
  return whole.hi - whole.lo >= 2 && g.open == ByteRange{whole.lo, whole.lo + 1, whole.resolution} &&
         g.close == ByteRange{whole.hi - 1, whole.hi, whole.resolution};
}

// The line of a tree in the host's own form: the one place that writes the
// format.
std::string line_of(const FakeHost& host, const LexedTree& t, SpanForm spans) {
  std::string line;
  switch (t.kind) {
    case TreeKind::Group:
      line = std::string("Group ") + delimiter_name(t.delimiter);
      // Returns before the delimiter spans too, so under SpanForm::none a group with unusual ones
      // reads like a usual one.
      if (spans == SpanForm::none) return line;
      line += ' ' + shown(host, t.span, spans);
      if (!usual_delimiter_spans(host, t)) {
        line += " open=" + shown(host, t.open, spans) + " close=" + shown(host, t.close, spans);
      }
      return line;
    case TreeKind::Punct:
      line = std::string("Punct ") + t.ch + (t.spacing == Spacing::Joint ? " Joint" : " Alone");
      break;
    case TreeKind::Ident:
      line = std::string("Ident ") + (t.is_raw ? "r#" : "") + escaped(t.text);
      break;
    case TreeKind::Literal: {
      line = std::string("Literal ") + kind_name(t.lit_kind);
      if (lit_kind_has_hashes(t.lit_kind)) line += '(' + std::to_string(t.hashes) + ')';
      // The suffix is cleared on a copy, so that the source form comes out without it and the
      // suffix is written once, in its own field: `1u8` gives `1 suffix=u8`.
      LexedTree bare = t;
      bare.has_suffix = false;
      line += ' ' + escaped(literal_source_form(bare));
      if (t.has_suffix) line += " suffix=" + escaped(t.suffix);
      break;
    }
  }
  if (spans != SpanForm::none) line += ' ' + shown(host, t.span, spans);
  return line;
}

// A tree read off the host, in the host's own form (a group without its
// contents).
LexedTree host_form(const FakeHost& host, const TokenTree& tree) {
  // Sets just the fields that line_of reads for the tree's kind. `end` is left alone, so the
  // result serves for printing one line and not for a walk with dump_flat.
  LexedTree t;
  if (const auto* g = std::get_if<Group>(&tree)) {
    t.kind = TreeKind::Group;
    t.delimiter = g->delimiter;
    t.span = host.range(g->span.entire);
    t.open = host.range(g->span.open);
    t.close = host.range(g->span.close);
  } else if (const auto* p = std::get_if<Punct>(&tree)) {
    t.kind = TreeKind::Punct;
    t.ch = p->ch;
    t.spacing = p->spacing;
    t.span = host.range(p->span);
  } else if (const auto* i = std::get_if<Ident>(&tree)) {
    t.kind = TreeKind::Ident;
    t.is_raw = i->is_raw;
    // The text is looked up in the symbol store, which refuses a number left from an earlier
    // invocation, so trees have to be dumped before their symbols expire.
    t.text = symbols::text(i->sym);
    t.span = host.range(i->span);
  } else {
    const auto& l = std::get<Literal>(tree);
    t.kind = TreeKind::Literal;
    t.lit_kind = l.kind;
    t.hashes = l.hashes;
    t.text = symbols::text(l.symbol);
    t.has_suffix = l.suffix.has_value();
    if (l.suffix) t.suffix = symbols::text(*l.suffix);
    t.span = host.range(l.span);
  }
  return t;
}

void dump_level(const FakeHost& host, const std::vector<TokenTree>& trees, SpanForm spans,
                const GroupReader& read_group, size_t depth, std::string& out) {
  for (const TokenTree& tree : trees) {
    out.append(depth * 2, ' ');
    out += dump_line(host, tree, spans);
    out += '\n';
    const auto* g = std::get_if<Group>(&tree);
    if (g && g->stream) {
      // An empty `read_group` tests false, and the host's own view is used. The vector passed here
      // lives until the recursive call returns, so the reference taken by the callee stays valid.
      dump_level(host, read_group ? read_group(*g->stream) : host.trees(*g->stream), spans, read_group, depth + 1,
                 out);
    }
  }
}

// The same over the flat trees [begin, end) the host keeps.
void dump_flat(const FakeHost& host, const std::vector<LexedTree>& trees, uint32_t begin, uint32_t end,
               SpanForm spans, size_t depth, std::string& out) {
  // A group's `end` is the index just past its contents. For `a (b c) d` the list is a, group, b,
  // c, d with the group's end at 4: this level visits 0, 1 and 4, and the recursion visits 2 and
  // 3.
  for (uint32_t i = begin; i < end; i = trees[i].kind == TreeKind::Group ? trees[i].end : i + 1) {
    out.append(depth * 2, ' ');
    out += line_of(host, trees[i], spans);
    out += '\n';
    if (trees[i].kind == TreeKind::Group) dump_flat(host, trees, i + 1, trees[i].end, spans, depth + 1, out);
  }
}

}  // namespace

std::string dump_line(const FakeHost& host, const TokenTree& tree, SpanForm spans) {
  // Going through the host's form makes both dump overloads end in line_of, so a tree read over
  // the wire and the same tree kept by the host compare equal as text.
  return line_of(host, host_form(host, tree), spans);
}

std::string dump(const FakeHost& host, const std::vector<TokenTree>& trees, SpanForm spans,
                 const GroupReader& read_group) {
  std::string out;
  dump_level(host, trees, spans, read_group, 0, out);
  return out;
}

std::string dump(const FakeHost& host, StreamHandle stream, SpanForm spans) {
  const std::vector<LexedTree> trees = host.flat_trees(stream);
  std::string out;
  dump_flat(host, trees, 0, static_cast<uint32_t>(trees.size()), spans, 0, out);
  return out;
}

}  // namespace tavrin::testing
