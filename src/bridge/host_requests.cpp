// The host operations the library uses, each one generated request.
#include "bridge/host_requests.h"

#include "bridge/host_call.h"

namespace tavrin::host {

void ts_drop(StreamHandle stream) { request<HostMethod::ts_drop>(stream); }

StreamHandle ts_clone(StreamHandle stream) { return request<HostMethod::ts_clone>(stream); }

std::vector<TokenTree> ts_into_trees(StreamHandle stream) { return request<HostMethod::ts_into_trees>(stream); }

StreamHandle ts_concat_trees(std::optional<StreamHandle> base, ArrayRef<const TokenTree> trees) {
  return request<HostMethod::ts_concat_trees>(base, trees);
}

StreamHandle ts_concat_tree_runs(std::optional<StreamHandle> base, ArrayRef<const ArrayRef<const TokenTree>> runs) {
  // This is the same host method as for one run. TreeRuns only views the runs, and they go out
  // under one summed count, so runs of 2 and 3 trees become a list of 5. The caller's arrays must
  // stay alive until the request returns.
  return request<HostMethod::ts_concat_trees>(base, wire::TreeRuns(runs));
}

Span span_resolved_at(Span span, Span at) { return request<HostMethod::span_resolved_at>(span, at); }

}  // namespace tavrin::host
