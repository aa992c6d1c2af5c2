// The compile-error conversion: a parse failure as a `::core::compile_error!`
// invocation, eight token trees.
#pragma once

#include "syntax/parse_failure.h"
#include "tokens/builder_stream.h"

namespace tavrin::diagnostics {

// Needs the bridge (the literal's group becomes a host stream). On a thread
// other than the failure's own, its span falls back to the call site.
BuilderStream compile_error_tokens(const syntax::ParseFailure& failure);

}  // namespace tavrin::diagnostics
