// The run entry: one call is one invocation of the macro. Nothing unwinds
// out of it; it always returns a buffer holding the result record.
#pragma once

#include <optional>

#include "bridge/bridge_slot.h"
#include "bridge/buffer.h"
#include "bridge/wire_profile.h"
#include "model/token_model.h"

namespace tavrin {

// The run entry's one argument, passed by value. Layout is the host's.
struct BridgeConfig {
  Buffer input;
  DispatchFn dispatch;
  void* env;
  bool force_show_panics;
};
static_assert(sizeof(BridgeConfig) == 64);

// An attribute macro's expansion: argument tokens, item tokens; the output
// stream, or nothing for an empty output.
using AttrExpansion = std::optional<StreamHandle> (*)(StreamHandle args, StreamHandle item);

// Runs one invocation of `expand` on this thread (the run entry's steps).
// Requests are written in the generation of `profile`; without one, in the
// library's active generation.
Buffer run_attr_invocation(BridgeConfig config, AttrExpansion expand, const wire::Profile& profile) noexcept;
Buffer run_attr_invocation(BridgeConfig config, AttrExpansion expand) noexcept;

}  // namespace tavrin
