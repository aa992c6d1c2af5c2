// The client's side of the wire types: for each type of the method table,
// the value the library passes or gets (In, Out), how it is written and
// read, and the fewest bytes it takes on the wire (to refuse a count that
// cannot fit before anything is allocated for it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/wire_codec.h"
#include "bridge/wire_types.h"
#include "model/token_model.h"

namespace tavrin::wire {

// A diagnostic for emit_diagnostic: level Error 0, Warning 1, Note 2, Help 3.
struct DiagnosticValue {
  uint8_t level = 0;
  std::string message;
  std::vector<Span> spans;
  std::vector<DiagnosticValue> children;
};

template <class T>
struct ClientCodec;

template <>
struct ClientCodec<types::Unit> {
  using In = UnitValue;
  using Out = UnitValue;
  static constexpr size_t kMinBytes = 0;
  static void write(Writer&, In) {}
  static Out read(Reader&) { return {}; }
};

template <>
struct ClientCodec<types::Bool> {
  using In = bool;
  using Out = bool;
  static constexpr size_t kMinBytes = 1;
  static void write(Writer& w, In v) { w.boolean(v); }
  static Out read(Reader& r) { return r.boolean(); }
};

template <>
struct ClientCodec<types::Usize> {
  using In = uint64_t;
  using Out = uint64_t;
  static constexpr size_t kMinBytes = 8;
  static void write(Writer& w, In v) { w.usize(v); }
  static Out read(Reader& r) { return r.usize(); }
};

template <>
struct ClientCodec<types::Str> {
  using In = std::string_view;
  using Out = std::string;
  static constexpr size_t kMinBytes = 8;
  static void write(Writer& w, In v) { w.str(v); }
  static Out read(Reader& r) { return std::string(r.str()); }
};

template <class Handle>
struct HandleCodec {
  using In = Handle;
  using Out = Handle;
  static constexpr size_t kMinBytes = 4;
  static void write(Writer& w, In v) { w.u32(v.handle); }
};

template <>
struct ClientCodec<types::Stream> : HandleCodec<StreamHandle> {
  static Out read(Reader& r) { return r.stream(); }
};
template <>
struct ClientCodec<types::StreamRef> : ClientCodec<types::Stream> {};

template <>
struct ClientCodec<types::Span> : HandleCodec<Span> {
  static Out read(Reader& r) { return r.span(); }
};

template <>
struct ClientCodec<types::SourceFile> : HandleCodec<SourceFileHandle> {
  static Out read(Reader& r) { return SourceFileHandle{r.handle("source file")}; }
};
template <>
struct ClientCodec<types::SourceFileRef> : ClientCodec<types::SourceFile> {};

template <>
struct ClientCodec<types::FreeFunctions> : HandleCodec<FreeFunctionsHandle> {
  static Out read(Reader& r) { return FreeFunctionsHandle{r.handle("free functions")}; }
};

template <>
struct ClientCodec<types::Symbol> {
  using In = Symbol;
  using Out = Symbol;
  static constexpr size_t kMinBytes = 8;
  static void write(Writer& w, In v) { w.symbol(v); }
  static Out read(Reader& r) { return r.symbol(); }
};

template <>
struct ClientCodec<types::Tree> {
  using In = TokenTree;
  using Out = TokenTree;
  static constexpr size_t kMinBytes = Reader::kMinTreeBytes;
  static void write(Writer& w, const In& v) { w.tree(v); }
  static Out read(Reader& r) { return r.tree(); }
};

// The bridge's Literal on its own (literal_from_str): the fields of a
// Literal token tree, without the tree's tag.
template <>
struct ClientCodec<types::Literal> {
  using In = Literal;
  using Out = Literal;
  static constexpr size_t kMinBytes = 14;
  static void write(Writer& w, const In& v) { w.literal(v); }
  static Out read(Reader& r) { return r.literal(); }
};

template <>
struct ClientCodec<types::Range> {
  using Out = ByteRangeValue;
  static constexpr size_t kMinBytes = 16;
  static Out read(Reader& r) {
    ByteRangeValue v;
    v.start = r.usize();
    v.end = r.usize();
    return v;
  }
};

template <>
struct ClientCodec<types::Bound> {
  using In = BoundValue;
  static constexpr size_t kMinBytes = 1;
  static void write(Writer& w, In v) {
    w.u8(static_cast<uint8_t>(v.kind));
    if (v.kind != BoundKind::Unbounded) w.usize(v.at);
  }
};

template <>
struct ClientCodec<types::Diagnostic> {
  using In = const DiagnosticValue&;
  static constexpr size_t kMinBytes = 25;
  static void write(Writer& w, const DiagnosticValue& v) {
    w.u8(v.level);
    w.str(v.message);
    w.usize(v.spans.size());
    for (Span s : v.spans) w.span(s);
    w.usize(v.children.size());
    for (const auto& c : v.children) write(w, c);
  }
};

template <class T>
struct ClientCodec<types::Option<T>> {
  using In = std::optional<typename ClientCodec<T>::In>;
  using Out = std::optional<typename ClientCodec<T>::Out>;
  static constexpr size_t kMinBytes = 1;
  static void write(Writer& w, const In& v) {
    if (v) {
      w.some();
      ClientCodec<T>::write(w, *v);
    } else {
      w.none();
    }
  }
  static Out read(Reader& r) {
    if (r.some()) return ClientCodec<T>::read(r);
    return std::nullopt;
  }
};

template <class T>
struct ClientCodec<types::Vec<T>> {
  using Item = ClientCodec<T>;
  using In = std::span<const std::remove_cvref_t<typename Item::In>>;
  using Out = std::vector<typename Item::Out>;
  static constexpr size_t kMinBytes = 8;
  static void write(Writer& w, In v) {
    w.usize(v.size());
    for (const auto& x : v) Item::write(w, x);
  }
  static Out read(Reader& r) {
    const uint64_t n = r.count(Item::kMinBytes);
    Out out;
    out.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) out.push_back(Item::read(r));
    return out;
  }
};

// Lists of trees, the bulk of every invocation's traffic, each in one loop
// of the codec.
template <>
struct ClientCodec<types::Vec<types::Tree>> {
  using In = TreeRuns;
  using Out = std::vector<TokenTree>;
  static constexpr size_t kMinBytes = 8;
  static void write(Writer& w, const In& v) { w.trees(v); }
  static Out read(Reader& r) {
    Out out;
    r.trees(out);
    return out;
  }
};

// An error of type () carries nothing; one of type String, its text.
template <class E>
struct ErrorCodec;
template <>
struct ErrorCodec<types::Unit> {
  static HostError read(Reader&) { return HostError{}; }
};
template <>
struct ErrorCodec<types::Str> {
  static HostError read(Reader& r) { return HostError{std::string(r.str())}; }
};

template <class T, class E>
struct ClientCodec<types::Result<T, E>> {
  using Out = Fallible<typename ClientCodec<T>::Out>;
  static constexpr size_t kMinBytes = 1;
  static Out read(Reader& r) {
    if (r.ok()) return Out(std::in_place_index<0>, ClientCodec<T>::read(r));
    return Out(std::in_place_index<1>, ErrorCodec<E>::read(r));
  }
};

template <class T, class E>
struct ClientCodec<types::OkOrPanic<types::Result<T, E>>> {
  using Out = Fallible<typename ClientCodec<T>::Out>;
  static constexpr size_t kMinBytes = ClientCodec<T>::kMinBytes;
  static Out read(Reader& r) { return Out(std::in_place_index<0>, ClientCodec<T>::read(r)); }
};

// The Err side of every reply: the host's PanicMessage, an Option<String>.
inline std::optional<std::string> read_panic_message(Reader& r) {
  if (r.some()) return std::string(r.str());
  return std::nullopt;
}

}  // namespace tavrin::wire
