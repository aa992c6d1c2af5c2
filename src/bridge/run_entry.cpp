// The run entry's steps around one expansion.
#include "bridge/run_entry.h"

#include <exception>
#include <new>

#include "bridge/panic.h"
#include "bridge/panic_output_hook.h"
#include "bridge/symbol_store.h"
#include "bridge/wire_codec.h"
#include "model/views.h"

namespace tavrin {
namespace {

void write_success(Buffer& out, std::optional<StreamHandle> stream) {
  buffer_clear(out);
  wire::Writer w(out);
  // Ok, then an Option of the output stream.
  w.ok();
  if (stream) {
    w.some();
    w.stream(*stream);
  } else {
    w.none();
  }
}

void write_panic(Buffer& out, std::optional<StringRef> text) noexcept {
  buffer_clear(out);
  try {
    wire::Writer w(out);
    // Err, then the panic's message: an Option of its text.
    w.err();
    if (text) {
      w.some();
      w.str(*text);
    } else {
      w.none();
    }
  } catch (...) {
    // Only the buffer's grow function can fail here; an empty record is
    // still better than an exception crossing into the host.
    buffer_clear(out);
  }
}

// Frees the bridge's buffer (the input buffer, or the reply that replaced
// it) on every way out of the invocation.
struct ReleaseBridgeBuffer {
  Bridge& bridge;
  ~ReleaseBridgeBuffer() { buffer_release(bridge.buffer); }
};

}  // namespace

Buffer run_attr_invocation(BridgeConfig config, AttrExpansion expand) noexcept {
  return run_attr_invocation(config, expand, wire::active_profile());
}

Buffer run_attr_invocation(BridgeConfig config, AttrExpansion expand, const wire::Profile& profile) noexcept {
  Buffer working = config.input;
  // A caught panic's text: owned when composed at run time, else fixed.
  std::optional<OwnedText> owned_text;
  std::optional<StringRef> panic_text;
  bool panicked = false;
  try {
    maybe_install_panic_hook(config.force_show_panics);
    symbols::clear();

    wire::Reader input(buffer_bytes(working), "the input record");
    ExpnGlobals globals;
    globals.def_site = input.span();
    globals.call_site = input.span();
    globals.mixed_site = input.span();
    const StreamHandle args = input.stream();
    const StreamHandle item = input.stream();
    input.expect_end();

    Bridge bridge{working, config.dispatch, config.env, globals, &profile};
    working = buffer_new();
    ReleaseBridgeBuffer release{bridge};
    {
      EnteredBridge entered(bridge);
      const std::optional<StreamHandle> output = expand(args, item);
      Buffer taken = with_bridge([](Bridge& b) { return buffer_take(b.buffer); });
      buffer_release(working);
      working = taken;
      write_success(working, output);
    }
  } catch (Panic& p) {
    panicked = true;
    owned_text = std::move(p.text);
    if (owned_text) panic_text = *owned_text;
  } catch (const std::bad_alloc&) {
    panicked = true;
    panic_text = "memory allocation failed";
  } catch (const std::exception& e) {
    panicked = true;
    // The exception dies with this block: keep a copy of its text.
    try {
      owned_text = OwnedText(e.what());
      panic_text = *owned_text;
    } catch (...) {
    }
  } catch (...) {
    panicked = true;
  }
  if (panicked) write_panic(working, panic_text);
  symbols::clear();
  return working;
}

}  // namespace tavrin
