// The fake host's server, generated from the method table: a request's tag
// read in the host's generation, its arguments decoded in the order the
// generation sends them, the handler of the same name called, its value
// written as the generation's reply. A method without a handler is refused.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/host_method.h"
#include "bridge/wire_profile.h"
#include "host/host_wire.h"
#include "host/server_codec.h"

namespace tavrin::testing {

// The method a request's tag names in the profile's generation.
inline HostMethod read_method(RequestReader& r, const wire::Profile& profile) {
  wire::MethodTag tag;
  tag.size = profile.tag_bytes;
  for (uint8_t i = 0; i < profile.tag_bytes; ++i) tag.bytes[i] = r.u8();
  for (size_t m = 0; m < kHostMethodCount; ++m) {
    if (wire::method_tag(static_cast<HostMethod>(m), profile.generation) == tag) return static_cast<HostMethod>(m);
  }
  std::string text = "unknown host method tag ";
  for (uint8_t i = 0; i < tag.size; ++i) text += (i ? "," : "") + std::to_string(tag.bytes[i]);
  throw HostPanic{text};
}

namespace detail {

template <class T>
struct MemberFunction;
template <class H, class Ret, class... P>
struct MemberFunction<Ret (H::*)(P...)> {
  using Result = Ret;
};

// Decodes the arguments `A...` in wire order (reversed: the last first) and
// calls the handler with them, in declared order; writes the reply `R`.
template <HostMethod M, class H, class Fn, class R, class... A>
std::vector<uint8_t> serve_signature(H& host, Fn handler, bool reversed, RequestReader& r, R (*)(A...)) {
  std::tuple<std::optional<decltype(ServerCodec<A>::read(r, host))>...> args;
  constexpr size_t n = sizeof...(A);
  [&]<size_t... I>(std::index_sequence<I...>) {
    if (reversed) {
      ((std::get<n - 1 - I>(args).emplace(ServerCodec<std::tuple_element_t<n - 1 - I, std::tuple<A...>>>::read(r, host))),
       ...);
    } else {
      ((std::get<I>(args).emplace(ServerCodec<A>::read(r, host))), ...);
    }
  }(std::index_sequence_for<A...>{});
  if (!r.at_end()) {
    throw HostPanic{std::string("malformed request: bytes left after the arguments of `") + method_name(M) + "`"};
  }
  ReplyWriter w;
  // Ok: a failure is thrown as HostPanic instead.
  w.u8(0);
  auto call = [&] { return std::apply([&](auto&... a) { return (host.*handler)(std::move(*a)...); }, args); };
  if constexpr (std::is_void_v<typename MemberFunction<Fn>::Result>) {
    call();
  } else {
    ServerCodec<R>::write(w, host, call());
  }
  return std::move(w).take();
}

template <HostMethod M, class H, class Fn>
std::vector<uint8_t> serve_generation(H& host, Fn handler, const wire::Profile& profile, RequestReader& r) {
  return wire::visit_profile(
      profile.generation,
      [&]<size_t C>(std::integral_constant<size_t, C>) -> std::vector<uint8_t> {
        using Signature = typename wire::ColumnOf<M, C>::signature;
        // A tag of this generation names only methods it has.
        if constexpr (std::is_same_v<Signature, wire::types::Absent()>) {
          throw HostPanic{std::string("`") + method_name(M) + "` is not in this generation"};
        } else {
          return serve_signature<M>(host, handler, profile.reversed_arguments, r, static_cast<Signature*>(nullptr));
        }
      },
      [](int generation) -> std::vector<uint8_t> {
        throw HostPanic{"no method table for wire generation " + std::to_string(generation)};
      });
}

}  // namespace detail

// Serves one request of method `m`, read after its tag, with the handler of
// the same name on `host` (e.g. `host.ts_clone(...)`).
template <class H>
std::vector<uint8_t> serve_method(H& host, HostMethod m, const wire::Profile& profile, RequestReader& r) {
  switch (m) {
#define HOST_METHOD(name, ...)                                                                  \
  case HostMethod::name:                                                                        \
    if constexpr (requires { &H::name; }) {                                                     \
      return detail::serve_generation<HostMethod::name>(host, &H::name, profile, r);            \
    } else {                                                                                    \
      throw HostPanic{"the fake host does not serve `" #name "`"};                             \
    }
#include "bridge/host_methods.def"
#undef HOST_METHOD
  }
  throw HostPanic{"unknown host method"};
}

}  // namespace tavrin::testing
