// The host operations the library uses, each one request through the
// thread's bridge. A failure the host reports becomes a panic carrying the
// host's text, raised without the panic-output hook.
#pragma once

#include <optional>
#include <vector>

#include "model/token_model.h"
#include "model/views.h"

namespace tavrin::host {

void ts_drop(StreamHandle stream);
StreamHandle ts_clone(StreamHandle stream);
// Consumes the stream.
std::vector<TokenTree> ts_into_trees(StreamHandle stream);
// Consumes `base` and every stream handle inside `trees`.
StreamHandle ts_concat_trees(std::optional<StreamHandle> base, ArrayRef<const TokenTree> trees);
// The same for trees that come in several runs, sent as one list.
StreamHandle ts_concat_tree_runs(std::optional<StreamHandle> base, ArrayRef<const ArrayRef<const TokenTree>> runs);

// A span at `span`'s place whose names resolve as at `at`'s: hygiene and
// edition both come from `at`.
Span span_resolved_at(Span span, Span at);

}  // namespace tavrin::host
