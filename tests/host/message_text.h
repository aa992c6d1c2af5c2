// A parse message put together as one owned text, as the tests read it;
// the library itself only interns its pieces.
#pragma once

#include <string>

#include "syntax/parse_failure.h"

namespace tavrin::syntax {

std::string message_text(const ParseFailure& failure);

}  // namespace tavrin::syntax
