// The thread's symbol store: texts exchanged with the host, each under a number.
#pragma once

#include <string_view>

#include "model/token_model.h"

namespace tavrin::symbols {

// Stores the text and gives its number. Equal texts may get distinct numbers.
Symbol intern(std::string_view text);

// The text of a number given out since the store was last emptied. A number
// from before that (or never given) panics.
std::string_view text(Symbol sym);

// Frees every text and moves the start of the numbering past every number
// given out, so that an old number never comes back (saturating at 2^32-1).
void clear();

}  // namespace tavrin::symbols
