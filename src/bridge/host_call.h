// The client side of a host method, generated from the method table: the
// tag and the arguments written in the bridge's generation (in the order
// its profile says), the host called, the reply read to its end as
// `Result<reply, PanicMessage>` with every tag, handle and text checked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bridge/bridge_slot.h"
#include "bridge/client_codec.h"
#include "bridge/host_method.h"
#include "bridge/panic.h"
#include "bridge/wire_codec.h"
#include "bridge/wire_profile.h"

namespace tavrin::host {

namespace detail {

// The column whose signature gives a method its C++ types: the newest
// generation's that has it (the columns run newest first).
constexpr size_t newest_column(HostMethod m) {
  size_t c = 0;
  while (c + 1 < wire::kProfileCount && wire::kMethodTags[c][static_cast<size_t>(m)].size == 0) ++c;
  return c;
}

// The panics for a method the bridge's generation lacks (the older host
// would take its neighbour's tag for it) and for a generation without a
// column.
[[noreturn]] void refuse_absent_method(HostMethod m, int generation);
[[noreturn]] void refuse_unknown_generation(int generation);

// Writes the request in column C, calls the host and reads the reply: the
// value, or the host's failure raised as a panic without the hook, as the
// host's own text goes back to it unprinted (the bridge's guard makes the
// slot Ready again on the way out).
template <HostMethod M, size_t C, class Out, class Args, class R, class... A>
Out exchange(Bridge& bridge, const Args& args, R (*)(A...)) {
  static_assert(std::is_same_v<typename wire::ClientCodec<R>::Out, Out> &&
                    std::is_same_v<std::tuple<typename wire::ClientCodec<A>::In...>, Args>,
                "a host method must give the client the same values in every generation");
  buffer_clear(bridge.buffer);
  wire::Writer w(bridge.buffer);
  w.method(wire::ColumnOf<M, C>::tag);
  [&]<size_t... I>(std::index_sequence<I...>) {
    constexpr size_t n = sizeof...(A);
    if constexpr (wire::kProfiles[C]->reversed_arguments) {
      (wire::ClientCodec<std::tuple_element_t<n - 1 - I, std::tuple<A...>>>::write(w, std::get<n - 1 - I>(args)), ...);
    } else {
      (wire::ClientCodec<A>::write(w, std::get<I>(args)), ...);
    }
  }(std::index_sequence_for<A...>{});
  bridge.buffer = bridge.dispatch(bridge.env, buffer_take(bridge.buffer));
  wire::Reader r(buffer_bytes(bridge.buffer), "the reply to", method_name(M));
  if (r.ok()) {
    Out value = wire::ClientCodec<R>::read(r);
    r.expect_end();
    return value;
  }
  std::optional<std::string> failure = wire::read_panic_message(r);
  r.expect_end();
  resume_unwind(std::move(failure));
}

}  // namespace detail

// One request of method M through the thread's bridge, typed by the newest
// signature that has it. A failure that the host reports unwinds as a panic
// carrying the host's text, unprinted; a reply that is not what the
// signature says panics with "malformed message from the host: ...".
template <HostMethod M, class Signature = typename wire::ColumnOf<M, detail::newest_column(M)>::signature>
struct Request;

template <HostMethod M, class R, class... A>
struct Request<M, R(A...)> {
  using Out = typename wire::ClientCodec<R>::Out;
  using Args = std::tuple<typename wire::ClientCodec<A>::In...>;

  Out operator()(typename wire::ClientCodec<A>::In... arguments) const {
    const Args args(arguments...);
    return with_bridge([&](Bridge& bridge) { return send(bridge, args); });
  }

 private:
  // The exchange in the column of the bridge's generation.
  static Out send(Bridge& bridge, const Args& args) {
    return wire::visit_profile(
        bridge.profile->generation,
        [&]<size_t C>(std::integral_constant<size_t, C>) -> Out {
          using Column = wire::ColumnOf<M, C>;
          if constexpr (Column::tag.size == 0) {
            detail::refuse_absent_method(M, bridge.profile->generation);
          } else {
            return detail::exchange<M, C, Out>(bridge, args, static_cast<typename Column::signature*>(nullptr));
          }
        },
        [](int generation) -> Out { detail::refuse_unknown_generation(generation); });
  }
};

// The request of method M, e.g. `request<HostMethod::ts_clone>(stream)`.
template <HostMethod M>
inline constexpr Request<M> request{};

}  // namespace tavrin::host
