// The compile-error conversion: a parse failure as a `::core::compile_error!`
// invocation, eight token trees.
#pragma once

#include "syntax/parse_failure.h"
#include "tokens/builder_stream.h"

namespace tavrin::diagnostics {

// Needs the bridge of the failure's own invocation: the literal's group
// becomes a host stream, and the path's span is resolved by the host.
BuilderStream compile_error_tokens(const syntax::ParseFailure& failure);

}  // namespace tavrin::diagnostics
