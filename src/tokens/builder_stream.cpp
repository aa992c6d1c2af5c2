// Builder operations over the host requests.
#include "tokens/builder_stream.h"

#include "bridge/bridge_slot.h"
#include "bridge/host_requests.h"
#include "bridge/symbol_store.h"

namespace tavrin {

BuilderStream::~BuilderStream() {
  // Never throws out of a destructor: a host failure here has no one to
  // report to, and the host frees what is left when the invocation ends.
  try {
    for (const auto& t : trees_) {
      if (auto* g = std::get_if<Group>(&t); g && g->stream) host::ts_drop(*g->stream);
    }
  } catch (...) {
  }
}

Span BuilderStream::call_site_span() { return call_site(); }

void BuilderStream::append_punct(char ch) { trees_.push_back(Punct{ch, Spacing::Alone, span()}); }

TokenTree BuilderStream::group(Delimiter delimiter, ArrayRef<const TokenTree> inner) {
  Group g;
  g.delimiter = delimiter;
  if (!inner.empty()) g.stream = host::ts_concat_trees(std::nullopt, inner);
  const Span s = span();
  g.span = DelimSpan{s, s, s};
  return g;
}

std::optional<StreamHandle> BuilderStream::into_host() && {
  if (trees_.empty()) return std::nullopt;
  std::vector<TokenTree> trees = std::move(trees_);
  trees_.clear();
  return host::ts_concat_trees(std::nullopt, trees);
}

std::optional<StreamHandle> BuilderStream::into_host_between(ArrayRef<const ArrayRef<const TokenTree>> before,
                                                             ArrayRef<const TokenTree> after) && {
  std::vector<TokenTree> own = std::move(trees_);
  trees_.clear();
  // The runs in order: a few, so on the stack unless there are many before.
  constexpr size_t kRunsOnStack = 8;
  ArrayRef<const TokenTree> on_stack[kRunsOnStack];
  std::vector<ArrayRef<const TokenTree>> on_heap;
  const size_t count = before.size() + 2;
  ArrayRef<ArrayRef<const TokenTree>> runs(on_stack, count <= kRunsOnStack ? count : 0);
  if (count > kRunsOnStack) {
    on_heap.resize(count);
    runs = on_heap;
  }
  size_t trees = own.size() + after.size();
  for (size_t i = 0; i < before.size(); ++i) {
    runs[i] = before[i];
    trees += before[i].size();
  }
  runs[before.size()] = own;
  runs[before.size() + 1] = after;
  if (trees == 0) return std::nullopt;
  return host::ts_concat_tree_runs(std::nullopt, runs);
}

}  // namespace tavrin
