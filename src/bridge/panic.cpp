// Raising panics and the process-wide panic-output hook.
#include "bridge/panic.h"

#include <atomic>
#include <cstdio>

namespace tavrin {
namespace {

constinit std::atomic<PanicHook> g_hook{&default_panic_hook};

}  // namespace

void default_panic_hook(const Panic& details) {
  const std::string_view text = details.text ? std::string_view(*details.text) : "Box<dyn Any>";
  std::fprintf(stderr, "tavrin_macros panicked:\n%.*s\n", static_cast<int>(text.size()), text.data());
}

PanicHook exchange_panic_hook(PanicHook hook) { return g_hook.exchange(hook); }

void panic(std::string_view text) {
  Panic p{std::string(text)};
  g_hook.load()(p);
  throw p;
}

void resume_unwind(std::optional<std::string> text) { throw Panic{std::move(text)}; }

}  // namespace tavrin
