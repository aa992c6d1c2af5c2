// The host operations the library uses, each one request through the
// thread's bridge. A failure the host reports becomes a panic carrying the
// host's text, raised without the panic-output hook.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/token_model.h"

namespace tavrin::host {

void ts_drop(StreamHandle stream);
StreamHandle ts_clone(StreamHandle stream);
// Consumes the stream.
std::vector<TokenTree> ts_into_trees(StreamHandle stream);
// Consumes `base` and every stream handle inside `trees`.
StreamHandle ts_concat_trees(std::optional<StreamHandle> base, std::span<const TokenTree> trees);
// Lexes the text; panics with "invalid token stream: " and the host's error
// (the older host prints the error itself and fails the request without a
// text, which the panic then carries).
StreamHandle ts_from_str(std::string_view text);
std::string ts_to_string(StreamHandle stream);

}  // namespace tavrin::host
