// The per-thread bridge slot: what an invocation lends its thread, and the
// bridge access through which every host operation goes.
#pragma once

#include <cstdint>

#include "bridge/buffer.h"
#include "bridge/wire_profile.h"
#include "model/token_model.h"

namespace tavrin {

// The host's request function: context first, the request buffer second;
// returns the reply buffer.
using DispatchFn = Buffer (*)(void* env, Buffer request);

// The three spans of the input record.
struct ExpnGlobals {
  Span def_site, call_site, mixed_site;
};

struct Bridge {
  Buffer buffer;  // the one request buffer of the invocation
  DispatchFn dispatch;
  void* env;
  ExpnGlobals globals;
  // The wire generation the requests are written in.
  const wire::Profile* profile;
};

enum class SlotState : uint8_t { Idle, Ready, Busy };

// The slot's state, for the panic-output hook.
SlotState slot_state() noexcept;

// Puts `Ready` with the bridge into the slot for its lifetime and puts back
// what the slot held before, also when a panic unwinds through it.
class EnteredBridge {
 public:
  explicit EnteredBridge(Bridge& bridge) noexcept;
  ~EnteredBridge();
  EnteredBridge(const EnteredBridge&) = delete;
  EnteredBridge& operator=(const EnteredBridge&) = delete;

 private:
  SlotState saved_state_;
  Bridge* saved_bridge_;
};

// Bridge access: marks the slot `Busy` while `op` runs on the bridge and puts
// it back `Ready` afterwards (also when `op` panics). Panics with the
// bridge's own texts when no invocation runs here, or one operation is
// already in progress.
template <class Op>
decltype(auto) with_bridge(Op&& op);

namespace detail {
// The thread's slot: found once per bridge access.
struct Slot {
  SlotState state = SlotState::Idle;
  Bridge* bridge = nullptr;
};
Slot& thread_slot() noexcept;
// The panic for a slot that is not Ready.
[[noreturn]] void refuse_bridge(SlotState state);
struct BusyGuard {
  Slot& slot;
  Bridge& bridge;
  // Busy -> Ready.
  ~BusyGuard() {
    slot.state = SlotState::Ready;
    slot.bridge = &bridge;
  }
};
}  // namespace detail

template <class Op>
decltype(auto) with_bridge(Op&& op) {
  detail::Slot& slot = detail::thread_slot();
  // The slot keeps its content until the panic is raised, so that the
  // panic-output hook sees the state as it was.
  if (slot.state != SlotState::Ready) [[unlikely]] detail::refuse_bridge(slot.state);
  slot.state = SlotState::Busy;
  detail::BusyGuard guard{slot, *slot.bridge};
  return op(guard.bridge);
}

// True while an invocation runs on this thread: the token layer's
// `is_available`, answered from the slot without a request.
bool is_available() noexcept;

// The invocation's call-site span, without a request.
Span call_site();

}  // namespace tavrin
