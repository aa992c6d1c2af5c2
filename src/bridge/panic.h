// The library's failure signal: a C++ exception of its own, raised through
// the panic-output hook and always caught before it can reach the host.
#pragma once

#include <optional>

#include "bridge/panic_raise.h"
#include "model/owned_text.h"

namespace tavrin {

// What a caught panic carries. `text` is absent for a panic without a text.
struct Panic {
  std::optional<OwnedText> text;
};

// Raises a panic without calling the hook: used for a failure the host
// reported, which goes back to the host in the result record unprinted.
[[noreturn]] void resume_unwind(std::optional<OwnedText> text);

// The panic-output hook: called with every panic's text before it unwinds.
using PanicHook = void (*)(const Panic& details);

// The hook's routine until the library replaces it: prints a report on the
// standard error stream.
void default_panic_hook(const Panic& details);

// Swaps the process-wide hook and gives back the previous one. Only the
// once-guarded installation of the run entry calls this.
PanicHook exchange_panic_hook(PanicHook hook);

}  // namespace tavrin
