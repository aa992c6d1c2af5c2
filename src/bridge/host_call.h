// The client side of a host method, generated from the method table: the
// tag and the arguments written in the bridge's generation (in the order
// its profile says), the host called, the reply read to its end as
// `Result<reply, PanicMessage>` with every tag, handle and text checked.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bridge/bridge_slot.h"
#include "bridge/client_codec.h"
#include "bridge/host_method.h"
#include "bridge/wire_codec.h"
#include "bridge/wire_profile.h"

namespace tavrin::host {

namespace detail {

// The column whose signature gives a method its C++ types: the newest
// generation's that has it (the columns run newest first).
constexpr size_t newest_column(HostMethod m) {
  size_t c = 0;
  while (c + 1 < wire::kProfileCount && wire::kMethodTags[static_cast<size_t>(m)][c].size == 0) ++c;
  return c;
}

// The panics for a method the bridge's generation lacks (the older host
// would take its neighbour's tag for it) and for a generation without a
// column.
[[noreturn]] void refuse_absent_method(HostMethod m, int generation);
[[noreturn]] void refuse_unknown_generation(int generation);

// Whether every generation that has method M gives it one signature, the
// newest's: then one exchange serves them all, with the tag and the order
// of the arguments taken from the bridge's profile when it runs. Every
// method the library itself requests is such a method.
template <HostMethod M, size_t... C>
constexpr bool one_signature(std::index_sequence<C...>) {
  using Newest = typename wire::ColumnOf<M, newest_column(M)>::signature;
  return ((wire::ColumnOf<M, C>::tag.size == 0 ||
           std::is_same_v<typename wire::ColumnOf<M, C>::signature, Newest>) && ...);
}
template <HostMethod M>
inline constexpr bool kOneSignature = one_signature<M>(std::make_index_sequence<wire::kProfileCount>{});

// What every request does alike, written once: the buffer cleared and the
// method's tag in the bridge's generation written (refused where the
// generation lacks the method or has no column) ...
void begin_request(Bridge& bridge, HostMethod m);
// ... and, after the arguments, the host called and its reply read up to
// the value of its Ok. The host's failure is raised as a panic without the
// hook, as the host's own text goes back to it unprinted (the bridge's
// guard makes the slot Ready again on the way out).
wire::Reader finish_request(Bridge& bridge, HostMethod m);

// The reply's value, read to the reply's end.
template <class R>
typename wire::ClientCodec<R>::Out read_reply(wire::Reader& r) {
  typename wire::ClientCodec<R>::Out value = wire::ClientCodec<R>::read(r);
  r.expect_end();
  return value;
}

// The arguments, in declared order or last first.
template <class... A, class Args, size_t... I>
void write_arguments(wire::Writer& w, const Args& args, bool reversed, std::index_sequence<I...>) {
  constexpr size_t n = sizeof...(A);
  if constexpr (n > 1) {
    if (reversed) {
      (wire::ClientCodec<std::tuple_element_t<n - 1 - I, std::tuple<A...>>>::write(w, std::get<n - 1 - I>(args)), ...);
      return;
    }
  }
  (wire::ClientCodec<A>::write(w, std::get<I>(args)), ...);
}

// The exchange of a method with one signature, in whatever generation the
// bridge speaks: instantiated once for each signature, not for each
// method and generation.
template <class Out, class Args, class R, class... A>
Out exchange(Bridge& bridge, HostMethod m, const Args& args, R (*)(A...)) {
  static_assert(std::is_same_v<typename wire::ClientCodec<R>::Out, Out> &&
                    std::is_same_v<std::tuple<typename wire::ClientCodec<A>::In...>, Args>,
                "a host method must give the client the same values in every generation");
  begin_request(bridge, m);
  wire::Writer w(bridge.buffer);
  write_arguments<A...>(w, args, bridge.profile->reversed_arguments, std::index_sequence_for<A...>{});
  wire::Reader r = finish_request(bridge, m);
  return read_reply<R>(r);
}

// The exchange in column C, for a method whose signature differs between
// generations (the reply of one read in another form).
template <HostMethod M, size_t C, class Out, class Args, class R, class... A>
Out exchange_in_column(Bridge& bridge, const Args& args, R (*)(A...)) {
  static_assert(std::is_same_v<typename wire::ClientCodec<R>::Out, Out> &&
                    std::is_same_v<std::tuple<typename wire::ClientCodec<A>::In...>, Args>,
                "a host method must give the client the same values in every generation");
  begin_request(bridge, M);
  wire::Writer w(bridge.buffer);
  write_arguments<A...>(w, args, wire::kProfiles[C]->reversed_arguments, std::index_sequence_for<A...>{});
  wire::Reader r = finish_request(bridge, M);
  return read_reply<R>(r);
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
  static Out send(Bridge& bridge, const Args& args) {
    if constexpr (detail::kOneSignature<M>) {
      return detail::exchange<Out>(bridge, M, args, static_cast<R (*)(A...)>(nullptr));
    } else {
      return wire::visit_profile(
          bridge.profile->generation,
          [&]<size_t C>(std::integral_constant<size_t, C>) -> Out {
            using Column = wire::ColumnOf<M, C>;
            if constexpr (Column::tag.size == 0) {
              detail::refuse_absent_method(M, bridge.profile->generation);
            } else {
              return detail::exchange_in_column<M, C, Out>(bridge, args,
                                                           static_cast<typename Column::signature*>(nullptr));
            }
          },
          [](int generation) -> Out { detail::refuse_unknown_generation(generation); });
    }
  }
};

// The request of method M, e.g. `request<HostMethod::ts_clone>(stream)`.
template <HostMethod M>
inline constexpr Request<M> request{};

}  // namespace tavrin::host
