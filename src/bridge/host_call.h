// The client side of every host method, generated from the method table:
// the tag and the arguments written in the bridge's generation (in the
// order its profile says), the host called, the reply read to its end as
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

template <class Signature>
struct SignatureParts;
template <class R, class... A>
struct SignatureParts<R(A...)> {
  using Reply = R;
};

template <HostMethod M, int G>
using SignatureOf = typename wire::MethodSignature<M, G>::type;

template <HostMethod M, int G>
inline constexpr bool kPresent = !std::is_same_v<typename SignatureParts<SignatureOf<M, G>>::Reply, wire::types::Absent>;

// The column whose signature gives a method its C++ types: the newest
// generation's that has the method (the table runs newest first).
template <HostMethod M, size_t C = 0>
constexpr size_t value_column() {
  if constexpr (C + 1 == wire::kTableGenerationCount || kPresent<M, wire::kTableGenerations[C]>) {
    return C;
  } else {
    return value_column<M, C + 1>();
  }
}
template <HostMethod M>
using ValueSignature = SignatureOf<M, wire::kTableGenerations[value_column<M>()]>;

template <class Signature>
struct Values;
template <class R, class... A>
struct Values<R(A...)> {
  using Out = typename wire::ClientCodec<R>::Out;
  using In = std::tuple<typename wire::ClientCodec<A>::In...>;
};

// Every generation that has the method gives the client the same values:
// what the table's OkOrPanic is for.
template <HostMethod M, int G, class Value>
constexpr bool same_values_in() {
  if constexpr (!kPresent<M, G>) {
    return true;
  } else {
    using Here = Values<SignatureOf<M, G>>;
    return std::is_same_v<typename Here::Out, typename Value::Out> && std::is_same_v<typename Here::In, typename Value::In>;
  }
}

template <HostMethod M, class Value>
constexpr bool same_values_in_every_generation() {
  return []<size_t... I>(std::index_sequence<I...>) {
    return (same_values_in<M, wire::kTableGenerations[I], Value>() && ...);
  }(std::make_index_sequence<wire::kTableGenerationCount>{});
}

template <class... A, class Args, size_t... I>
void write_arguments(wire::Writer& w, bool reversed, const Args& args, std::index_sequence<I...>) {
  constexpr size_t n = sizeof...(A);
  using Types = std::tuple<A...>;
  if (reversed) {
    (wire::ClientCodec<std::tuple_element_t<n - 1 - I, Types>>::write(w, std::get<n - 1 - I>(args)), ...);
  } else {
    (wire::ClientCodec<std::tuple_element_t<I, Types>>::write(w, std::get<I>(args)), ...);
  }
}

// Writes the request, calls the host and reads the reply: the value, or
// the host's failure raised as a panic without the hook, as the host's own
// text goes back to it unprinted (the bridge's guard makes the slot Ready
// again on the way out).
template <HostMethod M, int G, class Out, class Args, class R, class... A>
Out exchange(Bridge& bridge, const Args& args, R (*)(A...)) {
  const wire::Profile& profile = *bridge.profile;
  buffer_clear(bridge.buffer);
  wire::Writer w(bridge.buffer);
  static constexpr wire::MethodTag kTag = wire::method_tag(M, G);
  static_assert(kTag.size != 0);
  w.method(kTag);
  write_arguments<A...>(w, profile.reversed_arguments, args, std::index_sequence_for<A...>{});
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

// Runs `exchange` with the signature of the bridge's generation.
template <HostMethod M, class Out, class Args>
Out exchange_in_generation(Bridge& bridge, const Args& args) {
  return wire::visit_generation(
      bridge.profile->generation,
      [&]<int G>(std::integral_constant<int, G>) -> Out {
        if constexpr (!kPresent<M, G>) {
          panic(std::string("host method `") + method_name(M) + "` is not available in wire generation " +
                std::to_string(G));
        } else {
          return exchange<M, G, Out>(bridge, args, static_cast<SignatureOf<M, G>*>(nullptr));
        }
      },
      [](int generation) -> Out { panic("no method table for wire generation " + std::to_string(generation)); });
}

}  // namespace detail

// One request of method M through the thread's bridge, typed by the newest
// signature that has it. A failure that the host reports unwinds as a panic
// carrying the host's text, unprinted; a reply that is not what the
// signature says panics with "malformed message from the host: ...".
template <HostMethod M, class Signature = detail::ValueSignature<M>>
struct Request;

template <HostMethod M, class R, class... A>
struct Request<M, R(A...)> {
  using Out = typename wire::ClientCodec<R>::Out;
  static_assert(detail::same_values_in_every_generation<M, detail::Values<R(A...)>>(),
                "a host method must give the same values in every generation");

  Out operator()(typename wire::ClientCodec<A>::In... arguments) const {
    const std::tuple<typename wire::ClientCodec<A>::In...> args(arguments...);
    return with_bridge([&](Bridge& bridge) { return detail::exchange_in_generation<M, Out>(bridge, args); });
  }
};

// The request of method M, e.g. `request<HostMethod::ts_clone>(stream)`.
template <HostMethod M>
inline constexpr Request<M> request{};

}  // namespace tavrin::host
