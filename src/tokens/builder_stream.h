// The builder stream: a growable token stream that the expansion fills and
// then hands to the host in one request.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "bridge/symbol_store.h"
#include "model/token_model.h"
#include "model/views.h"

namespace tavrin {

class BuilderStream {
 public:
  BuilderStream() = default;
  BuilderStream(BuilderStream&&) = default;
  BuilderStream& operator=(BuilderStream&&) = default;
  BuilderStream(const BuilderStream&) = delete;
  BuilderStream& operator=(const BuilderStream&) = delete;
  // Releases the host handles of trees never handed over (a failed
  // expansion's leftovers); nothing when the stream was converted.
  ~BuilderStream();

  // Room for `trees` trees in all, so that appending them moves nothing.
  void reserve(size_t trees) { trees_.reserve(trees); }

  // `Alone` punctuation, with the call-site span.
  void append_punct(char ch);
  // Groups of a few new tokens, built in place without a builder of their
  // own: the group around `inner` (one concat, none when `inner` is empty),
  // appended or given back. The tokens are made by the members below and
  // carry the call-site span.
  void append_group(Delimiter delimiter, ArrayRef<const TokenTree> inner) { trees_.push_back(group(delimiter, inner)); }
  TokenTree group(Delimiter delimiter, ArrayRef<const TokenTree> inner);
  // An identifier, not raw, named by a text that outlives the invocation
  // (a string literal of the program): the symbol store keeps no copy.
  TokenTree fixed_ident(StringRef text) { return Ident{symbols::intern_static(text), false, span()}; }
  TokenTree punct(char ch) { return Punct{ch, Spacing::Alone, span()}; }
  // A plain string literal whose body (what stands between the quotation
  // marks, escapes and all) is `body`.
  TokenTree string_body(Symbol body) { return Literal{LitKind::Str, 0, body, std::nullopt, span()}; }
  // A tree as it is (a reprinted token keeps its span and stream handle).
  void append_tree(TokenTree tree) { trees_.push_back(std::move(tree)); }

  const std::vector<TokenTree>& trees() const { return trees_; }
  bool empty() const { return trees_.empty(); }

  // Hands every tree to the host in order, without lexing again (one
  // request); an empty builder gives no stream.
  std::optional<StreamHandle> into_host() &&;
  // The same with trees that stand around this builder's own: the runs of
  // `before`, this builder's trees, then `after`, in one request and without
  // a copy into one list (a reprint of input trees around new ones).
  std::optional<StreamHandle> into_host_between(ArrayRef<const ArrayRef<const TokenTree>> before,
                                                ArrayRef<const TokenTree> after) &&;

 private:
  Span span() {
    if (!call_site_) call_site_ = call_site_span();
    return *call_site_;
  }
  static Span call_site_span();

  std::vector<TokenTree> trees_;
  std::optional<Span> call_site_;
};

}  // namespace tavrin
