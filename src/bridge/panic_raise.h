// Raising a panic, for the many places that only raise one: without the
// panic's own type and its owned text.
#pragma once

#include "model/views.h"

namespace tavrin {

// Raises a panic with a text (see bridge/panic.h): the panic-output hook
// sees it first.
[[noreturn]] void panic(StringRef text);

}  // namespace tavrin
