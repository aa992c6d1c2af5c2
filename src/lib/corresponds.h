// The `corresponds` expansion: the function back with three documentation
// attributes, or the compile-error tokens of the first parse failure.
#pragma once

#include <optional>

#include "model/token_model.h"

namespace tavrin {

// Consumes both streams; runs inside an invocation (needs the bridge).
std::optional<StreamHandle> corresponds(StreamHandle args, StreamHandle item);

}  // namespace tavrin
