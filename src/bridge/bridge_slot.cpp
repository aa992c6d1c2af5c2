// The thread's slot. Trivially destructible, as thread-local state must be.
#include "bridge/bridge_slot.h"

#include "bridge/panic.h"

namespace tavrin {
namespace {

constinit thread_local SlotState t_state = SlotState::Idle;
constinit thread_local Bridge* t_bridge = nullptr;

}  // namespace

SlotState slot_state() noexcept { return t_state; }
Bridge* slot_bridge() noexcept { return t_bridge; }

EnteredBridge::EnteredBridge(Bridge& bridge) noexcept : saved_state_(t_state), saved_bridge_(t_bridge) {
  t_state = SlotState::Ready;
  t_bridge = &bridge;
}

EnteredBridge::~EnteredBridge() {
  t_state = saved_state_;
  t_bridge = saved_bridge_;
}

namespace detail {

Bridge& acquire_bridge() {
  // The slot gets its content back before the panic is raised, so that the
  // panic-output hook sees the state as it was.
  switch (t_state) {
    case SlotState::Idle:
      panic("procedural macro API is used outside of a procedural macro");
    case SlotState::Busy:
      panic("procedural macro API is used while it's already in use");
    case SlotState::Ready:
      break;
  }
  t_state = SlotState::Busy;
  return *t_bridge;
}

void release_bridge(Bridge& b) noexcept {
  t_state = SlotState::Ready;
  t_bridge = &b;
}

}  // namespace detail

bool is_available() noexcept { return t_state != SlotState::Idle; }

Span call_site() {
  return with_bridge([](Bridge& b) { return b.globals.call_site; });
}

}  // namespace tavrin
