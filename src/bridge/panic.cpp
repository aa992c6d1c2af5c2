// Raising panics and the process-wide panic-output hook.
#include "bridge/panic.h"

#include <cstdio>

namespace tavrin {
namespace {

// Read and swapped with the compilers' atomic built-ins (g++ and clang
// alike), which need none of the atomic header's many lines.
constinit PanicHook g_hook = &default_panic_hook;

}  // namespace

void default_panic_hook(const Panic& details) {
  const StringRef text = details.text ? StringRef(*details.text) : "Box<dyn Any>";
  std::fprintf(stderr, "tavrin_macros panicked:\n%.*s\n", static_cast<int>(text.size()), text.data());
}

PanicHook exchange_panic_hook(PanicHook hook) { return __atomic_exchange_n(&g_hook, hook, __ATOMIC_ACQ_REL); }

void panic(StringRef text) {
  Panic p{OwnedText(text)};
  __atomic_load_n(&g_hook, __ATOMIC_ACQUIRE)(p);
  throw p;
}

void resume_unwind(std::optional<OwnedText> text) { throw Panic{std::move(text)}; }

}  // namespace tavrin
