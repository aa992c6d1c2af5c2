// The host's token model as the library holds it: plain values, no code.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace tavrin {

// A span is an opaque host handle; 0 never names a span.
struct Span {
  uint32_t handle = 0;
  friend bool operator==(Span, Span) = default;
};

// A token stream handle owned by whoever holds it; the host frees it when
// it is consumed (into_trees, concat) or dropped.
struct StreamHandle {
  uint32_t handle = 0;
  friend bool operator==(StreamHandle, StreamHandle) = default;
};

// A number in the thread's symbol store (see bridge/symbol_store.h).
struct Symbol {
  uint32_t id = 0;
  friend bool operator==(Symbol, Symbol) = default;
};

enum class Delimiter : uint8_t { Parenthesis = 0, Brace = 1, Bracket = 2, None = 3 };
enum class Spacing : uint8_t { Alone = 0, Joint = 1 };

enum class LitKind : uint8_t {
  Byte = 0,
  Char = 1,
  Integer = 2,
  Float = 3,
  Str = 4,
  StrRaw = 5,
  ByteStr = 6,
  ByteStrRaw = 7,
  CStr = 8,
  CStrRaw = 9,
  ErrWithGuar = 10,
};
// The number of kinds: ErrWithGuar is the last.
inline constexpr uint8_t kLitKindCount = static_cast<uint8_t>(LitKind::ErrWithGuar) + 1;

constexpr bool lit_kind_has_hashes(LitKind k) {
  return k == LitKind::StrRaw || k == LitKind::ByteStrRaw || k == LitKind::CStrRaw;
}

struct DelimSpan {
  Span open, close, entire;
};

struct Group {
  Delimiter delimiter = Delimiter::None;
  // Absent when the group is empty.
  std::optional<StreamHandle> stream;
  DelimSpan span;
};

struct Punct {
  char ch = 0;
  Spacing spacing = Spacing::Alone;
  Span span;
};

struct Ident {
  Symbol sym;  // the name, without "r#"
  bool is_raw = false;
  Span span;
};

struct Literal {
  LitKind kind = LitKind::Str;
  uint8_t hashes = 0;  // for the raw kinds
  Symbol symbol;       // the literal's body as written, escapes kept
  std::optional<Symbol> suffix;
  Span span;
};

using TokenTree = std::variant<Group, Punct, Ident, Literal>;

// The span a message about a token points at: a group's opening delimiter,
// any other token's own span. By the variant's index rather than a visit:
// these are in every part of the library, and a visit's dispatch tables
// are much code to compile for four plain reads.
inline Span leading_span(const TokenTree& tree) {
  switch (tree.index()) {
    case 0: return std::get_if<Group>(&tree)->span.open;
    case 1: return std::get_if<Punct>(&tree)->span;
    case 2: return std::get_if<Ident>(&tree)->span;
    default: return std::get_if<Literal>(&tree)->span;
  }
}

// The span of the whole token: a group's entire span.
inline Span whole_span(const TokenTree& tree) {
  if (const Group* g = std::get_if<Group>(&tree)) return g->span.entire;
  return leading_span(tree);
}

}  // namespace tavrin
