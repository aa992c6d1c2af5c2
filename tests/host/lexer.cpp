// Lexing Rust source text into the host's token trees, in one pass.
#include "host/lexer.h"

#include <cstddef>

#include "tokens/string_literal.h"

namespace tavrin::testing {
namespace {

bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ascii_ident_start(int c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_op_char(int c) {
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '*': case '+': case ',': case '-':
    case '.': case '/': case ':': case ';': case '<': case '=': case '>': case '?': case '@':
    case '^': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// The symbol rustc gives a doc comment's text: each character as
// `char::escape_debug` writes it, which is the string literal form but for
// the apostrophe, written `\'` (seen on rustc 1.95 over the whole standard
// library). Most doc text is plain printable ASCII, which stays as it is;
// the check saves the Unicode lookups on large sources.
std::string doc_symbol(std::string_view text) {
  bool plain = true;
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\' || c == '\'') {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(text);
  std::string out;
  for (char c : string_literal_body(text)) {
    if (c == '\'') out += '\\';
    out += c;
  }
  return out;
}

// The offset of the first byte that is not part of valid UTF-8 (Rust's
// rule: shortest forms only, no surrogates, nothing past U+10FFFF), or npos.
size_t invalid_utf8_at(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    uint32_t cp = 0, min = 0;
    if ((b & 0xE0) == 0xC0) {
      n = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, cp = b & 0x07, min = 0x10000;
    } else {
      return i;
    }
    if (i + n > s.size()) return i;
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += n;
  }
  return std::string_view::npos;
}

// Names that rustc refuses after `r#`, as an identifier and as a lifetime
// alike: the path keywords and the underscore.
bool cannot_be_raw(std::string_view name) {
  return name == "_" || name == "self" || name == "Self" || name == "super" || name == "crate";
}

char closing_of(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return ')';
    case Delimiter::Brace: return '}';
    case Delimiter::Bracket: return ']';
    case Delimiter::None: return kInvisibleClose;
  }
  return '?';
}

class Lexer {
 public:
  Lexer(std::string_view source, uint32_t base, LexOptions options)
      : s_(source), base_(base), options_(options) {
    // A typical token takes a few bytes: one reservation saves the
    // repeated growth on large inputs.
    out_.reserve(source.size() / 4 + 4);
  }

  std::vector<LexedTree> run() {
    // rustc reads only UTF-8 source text.
    if (const size_t bad = invalid_utf8_at(s_); bad != std::string_view::npos) {
      fail("stream did not contain valid UTF-8", bad);
    }
    // A byte-order mark is not part of the text.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    while (i_ < s_.size()) step();
    if (!open_.empty()) {
      fail("this file contains an unclosed delimiter", out_[open_.back()].open.lo - base_);
    }
    return std::move(out_);
  }

 private:
  int at(size_t j) const { return j < s_.size() ? static_cast<uint8_t>(s_[j]) : -1; }

  // Bytes of the UTF-8 sequence starting at `j` (at least 1, never past
  // the end).
  size_t cp_len(size_t j) const {
    const int b = at(j);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (j + n > s_.size()) n = s_.size() - j;
    return n == 0 ? 1 : n;
  }

  // The non-ASCII characters that Rust counts as whitespace: U+0085,
  // U+200E, U+200F, U+2028, U+2029.
  bool is_unicode_space(size_t j) const {
    if (at(j) == 0xC2) return at(j + 1) == 0x85;
    if (at(j) == 0xE2 && at(j + 1) == 0x80) {
      const int c = at(j + 2);
      return c == 0x8E || c == 0x8F || c == 0xA8 || c == 0xA9;
    }
    return false;
  }

  // Every other non-ASCII character is taken as an identifier character:
  // this lexer trusts its input to be Rust.
  bool ident_start_at(size_t j) const {
    const int c = at(j);
    if (c < 0) return false;
    if (c < 0x80) return is_ascii_ident_start(c);
    return !is_unicode_space(j);
  }
  bool ident_continue_at(size_t j) const { return ident_start_at(j) || is_ascii_digit(at(j)); }

  size_t eat_ident(size_t j) const {
    while (ident_continue_at(j)) j += at(j) < 0x80 ? 1 : cp_len(j);
    return j;
  }

  ByteRange range(size_t lo, size_t hi) const {
    return {base_ + static_cast<uint32_t>(lo), base_ + static_cast<uint32_t>(hi)};
  }

  [[noreturn]] void fail(const std::string& message, size_t where) const {
    throw LexError(message, static_cast<uint32_t>(where));
  }

  void step() {
    const int c = at(i_);
    switch (c) {
      case ' ': case '\t': case '\n': case '\r': case 0x0B: case 0x0C:
        ++i_;
        return;
      case '/':
        if (at(i_ + 1) == '/') return line_comment();
        if (at(i_ + 1) == '*') return block_comment();
        return op(i_);
      case '(': return open_group(Delimiter::Parenthesis);
      case '[': return open_group(Delimiter::Bracket);
      case '{': return open_group(Delimiter::Brace);
      case ')': case ']': case '}': return close_group(static_cast<char>(c));
      case '\'': return quote();
      case '"': return double_quoted(i_, i_ + 1, LitKind::Str);
      default: break;
    }
    if (options_.invisible_markers) {
      if (c == kInvisibleOpen) return open_group(Delimiter::None);
      if (c == kInvisibleClose) return close_group(kInvisibleClose);
    }
    if (is_ascii_digit(c)) return number();
    if (c >= 0x80 && is_unicode_space(i_)) {
      i_ += cp_len(i_);
      return;
    }
    if (ident_start_at(i_)) return word();
    if (is_op_char(c)) return op(i_);
    fail("unknown start of token: " + std::string(s_.substr(i_, cp_len(i_))), i_);
  }

  // --- emitting trees ---

  // Punctuation is Joint when the next token is punctuation too and
  // nothing (no space, no comment) stands between them, as rustc decides
  // it; a lifetime's quote, a delimiter or a doc comment is not
  // punctuation for this rule.
  void op(size_t lo) {
    LexedTree t;
    t.kind = TreeKind::Punct;
    t.ch = s_[lo];
    t.span = range(lo, lo + 1);
    if (joint_candidate_ >= 0 && out_[joint_candidate_].span.hi == t.span.lo) {
      out_[joint_candidate_].spacing = Spacing::Joint;
    }
    out_.push_back(std::move(t));
    joint_candidate_ = static_cast<ptrdiff_t>(out_.size() - 1);
    i_ = lo + 1;
  }

  void push(LexedTree t) {
    out_.push_back(std::move(t));
    joint_candidate_ = -1;
  }

  void push_punct(char ch, Spacing spacing, ByteRange span) {
    LexedTree t;
    t.kind = TreeKind::Punct;
    t.ch = ch;
    t.spacing = spacing;
    t.span = span;
    push(std::move(t));
  }

  void push_ident(std::string_view name, bool raw, ByteRange span) {
    LexedTree t;
    t.kind = TreeKind::Ident;
    t.text = name;
    t.is_raw = raw;
    t.span = span;
    push(std::move(t));
  }

  // A literal from `start`; its body is [body_lo, body_hi) and its quoted
  // form ends at `end`, where a suffix may follow.
  void literal(LitKind kind, uint8_t hashes, size_t start, size_t body_lo, size_t body_hi, size_t end) {
    LexedTree t;
    t.kind = TreeKind::Literal;
    t.lit_kind = kind;
    t.hashes = hashes;
    t.text = s_.substr(body_lo, body_hi - body_lo);
    size_t stop = end;
    if (ident_start_at(end)) {
      stop = eat_ident(end);
      t.has_suffix = true;
      t.suffix = s_.substr(end, stop - end);
    }
    t.span = range(start, stop);
    push(std::move(t));
    i_ = stop;
  }

  // --- groups ---

  void open_group(Delimiter d) {
    LexedTree t;
    t.kind = TreeKind::Group;
    t.delimiter = d;
    t.open = range(i_, i_ + 1);
    t.span.lo = t.open.lo;
    open_.push_back(static_cast<uint32_t>(out_.size()));
    push(std::move(t));
    ++i_;
  }

  void close_group(char c) {
    const std::string shown = std::string("`") + c + "`";
    if (open_.empty()) fail("unexpected closing delimiter: " + shown, i_);
    LexedTree& g = out_[open_.back()];
    if (closing_of(g.delimiter) != c) fail("mismatched closing delimiter: " + shown, i_);
    g.close = range(i_, i_ + 1);
    g.span.hi = g.close.hi;
    // rustc gives an invisible group one span for all three.
    if (g.delimiter == Delimiter::None) g.open = g.close = g.span;
    g.end = static_cast<uint32_t>(out_.size());
    open_.pop_back();
    joint_candidate_ = -1;
    ++i_;
  }

  // --- comments ---

  void line_comment() {
    size_t end = s_.find('\n', i_);
    if (end == std::string_view::npos) end = s_.size();
    // A line ending in CR LF: the CR belongs to the line break.
    if (end > i_ && s_[end - 1] == '\r') --end;
    const int third = at(i_ + 2);
    const bool outer = third == '/' && at(i_ + 3) != '/';
    const bool inner = third == '!';
    if (outer || inner) doc_comment(i_, end, s_.substr(i_ + 3, end - (i_ + 3)), inner);
    i_ = end;
  }

  void block_comment() {
    const size_t start = i_;
    size_t k = start + 2;
    int depth = 1;
    while (depth > 0) {
      k = s_.find_first_of("/*", k);
      if (k == std::string_view::npos) fail("unterminated block comment", start);
      if (s_[k] == '/' && at(k + 1) == '*') {
        ++depth;
        k += 2;
      } else if (s_[k] == '*' && at(k + 1) == '/') {
        --depth;
        k += 2;
      } else {
        ++k;
      }
    }
    const int third = at(start + 2);
    const bool outer = third == '*' && at(start + 3) != '*' && at(start + 3) != '/';
    const bool inner = third == '!';
    if (outer || inner) doc_comment(start, k, s_.substr(start + 3, k - 2 - (start + 3)), inner);
    i_ = k;
  }

  // rustc hands a doc comment to a macro as `#`, `!` for an inner one, and
  // `[doc = "text"]`, every token spanning the whole comment; the text is
  // the comment's body after `///`, `//!`, `/**` or `/*!` (before `*/`),
  // unchanged but for the escapes.
  void doc_comment(size_t lo, size_t hi, std::string_view text, bool inner) {
    const ByteRange r = range(lo, hi);
    push_punct('#', Spacing::Alone, r);
    if (inner) push_punct('!', Spacing::Alone, r);
    const auto group = out_.size();
    LexedTree g;
    g.kind = TreeKind::Group;
    g.delimiter = Delimiter::Bracket;
    g.span = g.open = g.close = r;
    push(std::move(g));
    push_ident("doc", false, r);
    push_punct('=', Spacing::Alone, r);
    LexedTree lit;
    lit.kind = TreeKind::Literal;
    lit.lit_kind = LitKind::Str;
    lit.text = doc_symbol(text);
    lit.span = r;
    push(std::move(lit));
    out_[group].end = static_cast<uint32_t>(out_.size());
  }

  // --- words: identifiers and prefixed literals ---

  void word() {
    const size_t start = i_;
    const int c = at(i_), next = at(i_ + 1);
    if (c == 'r' && next == '#') {
      if (ident_start_at(i_ + 2)) {
        const size_t end = eat_ident(i_ + 2);
        const std::string_view name = s_.substr(i_ + 2, end - (i_ + 2));
        if (cannot_be_raw(name)) fail("`" + std::string(name) + "` cannot be a raw identifier", start);
        push_ident(name, true, range(start, end));
        i_ = end;
        return;
      }
      return raw_string(start, i_ + 1, LitKind::StrRaw);
    }
    if (c == 'r' && next == '"') return raw_string(start, i_ + 1, LitKind::StrRaw);
    if (c == 'b') {
      if (next == '\'') return single_quoted(start, i_ + 2, LitKind::Byte);
      if (next == '"') return double_quoted(start, i_ + 2, LitKind::ByteStr);
      if (next == 'r' && (at(i_ + 2) == '"' || at(i_ + 2) == '#')) {
        return raw_string(start, i_ + 2, LitKind::ByteStrRaw);
      }
    }
    if (c == 'c') {
      if (next == '"') return double_quoted(start, i_ + 2, LitKind::CStr);
      if (next == 'r' && (at(i_ + 2) == '"' || at(i_ + 2) == '#')) {
        return raw_string(start, i_ + 2, LitKind::CStrRaw);
      }
    }
    const size_t end = eat_ident(i_);
    push_ident(s_.substr(start, end - start), false, range(start, end));
    i_ = end;
  }

  // --- quoted literals ---

  // `j` is just past the opening quotation mark.
  void double_quoted(size_t start, size_t j, LitKind kind) {
    size_t k = j;
    for (;;) {
      k = s_.find_first_of("\"\\", k);
      if (k == std::string_view::npos) {
        fail(kind == LitKind::ByteStr ? "unterminated double quote byte string"
             : kind == LitKind::CStr  ? "unterminated C string"
                                      : "unterminated double quote string",
             start);
      }
      if (s_[k] == '"') break;
      k += 2;  // an escape: the escaped character cannot end the string
    }
    literal(kind, 0, start, j, k, k + 1);
  }

  // `j` is at the first `#` or the quotation mark after the prefix.
  void raw_string(size_t start, size_t j, LitKind kind) {
    size_t hashes = 0;
    while (at(j) == '#') {
      ++hashes;
      ++j;
    }
    if (at(j) != '"') fail("found invalid character; only `#` is allowed in raw string delimitation", j);
    if (hashes > 255) fail("too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols", start);
    const size_t body = j + 1;
    size_t k = body;
    for (;;) {
      k = s_.find('"', k);
      if (k == std::string_view::npos) fail("unterminated raw string", start);
      size_t h = 0;
      while (h < hashes && at(k + 1 + h) == '#') ++h;
      if (h == hashes) break;
      ++k;
    }
    literal(kind, static_cast<uint8_t>(hashes), start, body, k, k + 1 + hashes);
  }

  // A character or byte literal; `j` is just past the opening apostrophe.
  // rustc stops looking for the closing one at a comment start or a line
  // break that it does not directly precede.
  void single_quoted(size_t start, size_t j, LitKind kind) {
    const char* unterminated =
        kind == LitKind::Byte ? "unterminated byte constant" : "unterminated character literal";
    if (at(j) < 0) fail(unterminated, start);
    size_t k = j;
    if (at(j) != '\\' && at(j + cp_len(j)) == '\'') {
      k = j + cp_len(j);
    } else {
      for (;;) {
        const int c = at(k);
        if (c == '\'') break;
        if (c < 0 || c == '/' || (c == '\n' && at(k + 1) != '\'')) fail(unterminated, start);
        k += c == '\\' ? 2 : 1;
      }
    }
    literal(kind, 0, start, j, k, k + 1);
  }

  // A lifetime (`'` Joint and the name, sharing the lifetime's span) or a
  // character literal.
  void quote() {
    const size_t start = i_;
    const size_t j = i_ + 1;
    if (at(j) < 0) fail("unterminated character literal", start);
    const bool can_be_lifetime =
        at(j + cp_len(j)) != '\'' && (ident_start_at(j) || is_ascii_digit(at(j)));
    if (!can_be_lifetime) return single_quoted(start, j, LitKind::Char);
    size_t name = j;
    bool raw = false;
    if (at(j) == 'r' && at(j + 1) == '#' && ident_start_at(j + 2)) {
      raw = true;
      name = j + 2;
    }
    const size_t end = eat_ident(name);
    if (at(end) == '\'') fail("character literal may only contain one codepoint", start);
    if (is_ascii_digit(at(j))) fail("lifetimes cannot start with a number", start);
    const std::string_view lifetime = s_.substr(name, end - name);
    if (raw && cannot_be_raw(lifetime)) fail("`" + std::string(lifetime) + "` cannot be a raw lifetime", start);
    const ByteRange r = range(start, end);
    push_punct('\'', Spacing::Joint, r);
    push_ident(lifetime, raw, r);
    i_ = end;
  }

  // --- numbers ---

  // Digits and underscores; whether any digit was among them.
  bool eat_digits(size_t& j, bool hex) const {
    bool any = false;
    for (;;) {
      const int c = at(j);
      if (hex ? is_hex_digit(c) : is_ascii_digit(c)) {
        any = true;
      } else if (c != '_') {
        return any;
      }
      ++j;
    }
  }

  void eat_exponent(size_t& j) const {
    if (at(j) == '+' || at(j) == '-') ++j;
    if (!eat_digits(j, false)) fail("expected at least one digit in exponent", j);
  }

  // rustc's number rule: an optional base prefix, digits, then a float
  // part when a `.` is followed by neither `.` nor an identifier (so
  // `1..2` and `1.max(2)` keep their integer) or an exponent follows.
  void number() {
    const size_t start = i_;
    size_t j = i_ + 1;
    const int second = at(j);
    if (s_[start] == '0' && (second == 'b' || second == 'o' || second == 'x')) {
      ++j;
      if (!eat_digits(j, second == 'x')) fail("no valid digits found for number", start);
    } else {
      eat_digits(j, false);
    }
    LitKind kind = LitKind::Integer;
    if (at(j) == '.' && at(j + 1) != '.' && !ident_start_at(j + 1)) {
      kind = LitKind::Float;
      ++j;
      if (is_ascii_digit(at(j))) {
        eat_digits(j, false);
        if (at(j) == 'e' || at(j) == 'E') {
          ++j;
          eat_exponent(j);
        }
      }
    } else if (at(j) == 'e' || at(j) == 'E') {
      kind = LitKind::Float;
      ++j;
      eat_exponent(j);
    }
    literal(kind, 0, start, start, j, j);
  }

  std::string_view s_;
  uint32_t base_;
  LexOptions options_;
  size_t i_ = 0;
  std::vector<LexedTree> out_;
  std::vector<uint32_t> open_;  // groups not closed yet, innermost last
  ptrdiff_t joint_candidate_ = -1;  // the punctuation just before, if any
};

}  // namespace

std::vector<LexedTree> lex(std::string_view source, uint32_t base, LexOptions options) {
  return Lexer(source, base, options).run();
}

std::string literal_source_form(const LexedTree& t) {
  const std::string hashes(t.hashes, '#');
  std::string out;
  switch (t.lit_kind) {
    case LitKind::Byte: out = "b'" + t.text + "'"; break;
    case LitKind::Char: out = "'" + t.text + "'"; break;
    case LitKind::Integer:
    case LitKind::Float:
    case LitKind::ErrWithGuar: out = t.text; break;
    case LitKind::Str: out = "\"" + t.text + "\""; break;
    case LitKind::StrRaw: out = "r" + hashes + "\"" + t.text + "\"" + hashes; break;
    case LitKind::ByteStr: out = "b\"" + t.text + "\""; break;
    case LitKind::ByteStrRaw: out = "br" + hashes + "\"" + t.text + "\"" + hashes; break;
    case LitKind::CStr: out = "c\"" + t.text + "\""; break;
    case LitKind::CStrRaw: out = "cr" + hashes + "\"" + t.text + "\"" + hashes; break;
  }
  if (t.has_suffix) out += t.suffix;
  return out;
}

}  // namespace tavrin::testing
