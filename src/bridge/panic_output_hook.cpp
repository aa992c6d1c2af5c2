// The once-guarded hook installation: the library's one synchronisation.
#include "bridge/panic_output_hook.h"

#include "bridge/bridge_slot.h"
#include "bridge/panic.h"

namespace tavrin {
namespace {

// Written once, inside the guarded initialisation below, before the hook
// that reads them.
constinit PanicHook g_previous_hook = nullptr;
constinit bool g_force_show_panics = false;

void expansion_panic_hook(const Panic& details) {
  // Looks at the slot of the thread that raised the panic only.
  if (slot_state() == SlotState::Idle || g_force_show_panics) g_previous_hook(details);
}

}  // namespace

void maybe_install_panic_hook(bool force_show_panics) {
  // A function-local static is initialised once, and every other thread
  // waits for it (the language's guarded initialisation): a once-flag
  // without the mutex header.
  static const bool installed = [force_show_panics] {
    g_force_show_panics = force_show_panics;
    g_previous_hook = exchange_panic_hook(&default_panic_hook);
    exchange_panic_hook(&expansion_panic_hook);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace tavrin
