// A lexer from Rust source text to the token trees rustc hands a procedural
// macro: groups, punctuation with its spacing, identifiers and literals, each
// with its byte range; comments skipped and doc comments turned into
// `#[doc = "..."]` as rustc does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/token_model.h"

namespace tavrin::testing {

// Where the names under a span resolve, as rustc keeps it beside the span's
// bytes (its syntax context, which carries hygiene and edition): where the
// text stands, or at one of the invocation's sites. Span::resolved_at gives
// a span another span's resolution.
enum class Resolution : uint8_t { source, def_site, call_site, mixed_site };
inline constexpr size_t kResolutionCount = 4;

// A span of the host's source map: a byte range, and where its names
// resolve. Lexed text resolves where it stands; an invocation's own site
// resolves at itself.
struct ByteRange {
  uint32_t lo = 0, hi = 0;
  Resolution resolution = Resolution::source;
  friend bool operator==(ByteRange, ByteRange) = default;
};

enum class TreeKind : uint8_t { Group, Punct, Ident, Literal };

// One token tree of a flat list. A group is followed directly by its
// contents, and `end` is the index just past them, so the stream of a group
// is a slice of the same list and nothing is copied to take it apart.
struct LexedTree {
  TreeKind kind = TreeKind::Punct;
  Delimiter delimiter = Delimiter::None;  // Group
  char ch = 0;                            // Punct
  Spacing spacing = Spacing::Alone;       // Punct
  bool is_raw = false;                    // Ident
  LitKind lit_kind = LitKind::Integer;    // Literal
  uint8_t hashes = 0;                     // Literal of a raw kind
  bool has_suffix = false;                // Literal
  // The token's range; a group's whole extent, delimiters included.
  ByteRange span;
  ByteRange open, close;  // Group
  uint32_t end = 0;       // Group: index past its last inner tree
  // Ident: the name without "r#". Literal: the body as written (escapes
  // kept, no quotes, no prefix, no suffix).
  std::string text;
  std::string suffix;  // Literal, when has_suffix
};

// A lexing failure: rustc's message for it, and where it was found.
class LexError : public std::runtime_error {
 public:
  LexError(const std::string& message, uint32_t offset) : std::runtime_error(message), offset_(offset) {}
  // Offset of the failure in the lexed text (not shifted by `base`).
  uint32_t offset() const { return offset_; }

 private:
  uint32_t offset_;
};

// What a test may ask of the lexer beyond Rust's own text.
struct LexOptions {
  // The bytes 0x01 and 0x02 open and close an invisible group (delimiter
  // None, its three spans all the group's whole range): the form in which a
  // `macro_rules!` fragment reaches a macro, which has no spelling in source
  // text. rustc refuses both bytes, so no Rust text is read differently.
  bool invisible_markers = false;
};
inline constexpr char kInvisibleOpen = '\x01';
inline constexpr char kInvisibleClose = '\x02';

// Lexes `source` in one linear pass. Every range is an offset into `source`
// plus `base`. Throws LexError (a std::runtime_error) on text that rustc
// would refuse to lex: an unterminated literal or comment, an unknown
// character, unbalanced delimiters, text that is not UTF-8.
std::vector<LexedTree> lex(std::string_view source, uint32_t base = 0, LexOptions options = {});

// The source form of a literal tree: prefix, quotes, hashes and suffix
// around its text, e.g. `br#"x"#` or `1u8`.
std::string literal_source_form(const LexedTree& literal);

}  // namespace tavrin::testing
