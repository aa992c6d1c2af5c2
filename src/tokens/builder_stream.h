// The builder stream: a growable token stream that the expansion fills and
// then hands to the host in one request.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "model/token_model.h"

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

  // A host stream taken apart into the builder, unchanged (one request).
  static BuilderStream from_host(StreamHandle stream);

  // New tokens carry the call-site span. A text beginning "r#" makes a raw
  // identifier of the rest.
  void append_ident(std::string_view text);
  // `Alone` punctuation.
  void append_punct(char ch);
  // Converts `inner` into a host stream (none when empty) and appends the
  // group around it.
  void append_group(Delimiter delimiter, BuilderStream inner);
  // A plain string literal whose value is exactly `text`.
  void append_string(std::string_view text);
  // A tree as it is (a reprinted token keeps its span and stream handle).
  void append_tree(TokenTree tree) { trees_.push_back(std::move(tree)); }

  const std::vector<TokenTree>& trees() const { return trees_; }
  bool empty() const { return trees_.empty(); }

  // Hands every tree to the host in order, without lexing again (one
  // request); an empty builder gives no stream.
  std::optional<StreamHandle> into_host() &&;

 private:
  Span span();

  std::vector<TokenTree> trees_;
  std::optional<Span> call_site_;
};

}  // namespace tavrin
