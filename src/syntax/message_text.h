// A parse message put together as one owned text, for a reader of it (the
// tests, the corpus tools) rather than the token builder.
#pragma once

#include <string>

#include "syntax/parse_failure.h"

namespace tavrin::syntax {

std::string message_text(const ParseFailure& failure);

}  // namespace tavrin::syntax
