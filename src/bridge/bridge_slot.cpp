// The thread's slot. Trivially destructible, as thread-local state must be.
#include "bridge/bridge_slot.h"

#include <type_traits>

#include "bridge/panic_raise.h"

namespace tavrin {
namespace {

constinit thread_local detail::Slot t_bridge_slot;
static_assert(std::is_trivially_destructible_v<detail::Slot>, "thread-local state must be trivially destructible");

}  // namespace

SlotState slot_state() noexcept { return t_bridge_slot.state; }

// Saving the old pair lets invocations nest: one entered while an outer operation holds the slot
// Busy sees Ready, and the destructor puts back Busy with the outer bridge.
EnteredBridge::EnteredBridge(Bridge& bridge) noexcept
    : saved_state_(t_bridge_slot.state), saved_bridge_(t_bridge_slot.bridge) {
  t_bridge_slot.state = SlotState::Ready;
  t_bridge_slot.bridge = &bridge;
}

EnteredBridge::~EnteredBridge() {
  t_bridge_slot.state = saved_state_;
  t_bridge_slot.bridge = saved_bridge_;
}

namespace detail {

Slot& thread_slot() noexcept { return t_bridge_slot; }

void refuse_bridge(SlotState state) {
  // with_bridge calls this only when the slot is not Ready, so past this test the state is Idle.
  if (state == SlotState::Busy) panic("procedural macro API is used while it's already in use");
  panic("procedural macro API is used outside of a procedural macro");
}

}  // namespace detail

// Busy counts too, so this stays true inside a running operation, where with_bridge would panic.
bool is_available() noexcept { return t_bridge_slot.state != SlotState::Idle; }

Span call_site() {
  return with_bridge([](Bridge& b) { return b.globals.call_site; });
}

}  // namespace tavrin
