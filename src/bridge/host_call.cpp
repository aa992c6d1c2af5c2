// The part of every host request that does not depend on its method's
// types: the tag of the bridge's generation, the call, the reply's Result.
#include "bridge/host_call.h"

#include <optional>

#include "bridge/panic.h"

namespace tavrin::host {
namespace {

// The Err side of every reply: the host's PanicMessage, an Option<String>.
std::optional<OwnedText> read_panic_message(wire::Reader& r) {
  if (r.some()) return OwnedText(r.str());
  return std::nullopt;
}

}  // namespace

void detail::refuse_absent_method(HostMethod m, int generation) {
  OwnedText text("host method `");
  text.append(method_name(m)).append("` is not available in wire generation ").append_signed_decimal(generation);
  panic(text);
}

void detail::refuse_unknown_generation(int generation) {
  panic(OwnedText("no method table for wire generation ").append_signed_decimal(generation));
}

void detail::begin_request(Bridge& bridge, HostMethod m) {
  const int generation = bridge.profile->generation;
  const size_t column = wire::profile_index(generation);
  if (column == wire::kProfileCount) refuse_unknown_generation(generation);
  const wire::MethodTag& tag = wire::kMethodTags[static_cast<size_t>(m)][column];
  if (tag.size == 0) refuse_absent_method(m, generation);
  buffer_clear(bridge.buffer);
  wire::Writer(bridge.buffer).method(tag);
}

wire::Reader detail::finish_request(Bridge& bridge, HostMethod m) {
  bridge.buffer = bridge.dispatch(bridge.env, buffer_take(bridge.buffer));
  wire::Reader r(buffer_bytes(bridge.buffer), "the reply to", method_name(m));
  if (r.ok()) return r;
  std::optional<OwnedText> failure = read_panic_message(r);
  r.expect_end();
  resume_unwind(std::move(failure));
}

}  // namespace tavrin::host
