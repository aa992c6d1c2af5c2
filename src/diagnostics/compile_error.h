// The compile-error conversion: a parse error as `::core::compile_error!`
// invocations, eight token trees per message.
#pragma once

#include "diagnostics/parse_error.h"
#include "tokens/builder_stream.h"

namespace tavrin::diagnostics {

// Needs the bridge (the literal's group becomes a host stream). On a thread
// other than the message's own, both spans fall back to the call site.
BuilderStream compile_error_tokens(const ParseError& error);

}  // namespace tavrin::diagnostics
