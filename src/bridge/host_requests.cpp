// One request: clear the bridge's buffer, write tag and arguments, call the
// host, keep the reply buffer, decode `0 value` or `1 panic message`.
#include "bridge/host_requests.h"

#include "bridge/bridge_slot.h"
#include "bridge/panic.h"
#include "bridge/wire_codec.h"
#include "bridge/wire_profile.h"

namespace tavrin::host {
namespace {

template <class Encode, class Decode>
auto request(HostMethod method, Encode&& encode, Decode&& decode) {
  std::optional<std::string> failure;
  bool failed = false;
  auto result = with_bridge([&](Bridge& bridge) {
    buffer_clear(bridge.buffer);
    wire::Writer w(bridge.buffer);
    w.method(method, *bridge.profile);
    encode(w, *bridge.profile);
    bridge.buffer = bridge.dispatch(bridge.env, buffer_take(bridge.buffer));
    wire::Reader r(buffer_bytes(bridge.buffer));
    using R = decltype(decode(r, *bridge.profile));
    if (r.u8() == 0) return decode(r, *bridge.profile);
    failed = true;
    if (r.u8() == 0) failure = std::string(r.str());
    return R{};
  });
  // The slot is Ready again here: the host's failure unwinds unprinted.
  if (failed) resume_unwind(std::move(failure));
  return result;
}

struct Unit {};

}  // namespace

void ts_drop(StreamHandle stream) {
  request(HostMethod::ts_drop, [&](wire::Writer& w, const wire::Profile&) { w.stream(stream); },
          [](wire::Reader&, const wire::Profile&) { return Unit{}; });
}

StreamHandle ts_clone(StreamHandle stream) {
  return request(HostMethod::ts_clone, [&](wire::Writer& w, const wire::Profile&) { w.stream(stream); },
                 [](wire::Reader& r, const wire::Profile&) { return r.stream(); });
}

std::vector<TokenTree> ts_into_trees(StreamHandle stream) {
  return request(HostMethod::ts_into_trees, [&](wire::Writer& w, const wire::Profile&) { w.stream(stream); },
                 [](wire::Reader& r, const wire::Profile&) { return r.trees(); });
}

StreamHandle ts_concat_trees(std::optional<StreamHandle> base, std::span<const TokenTree> trees) {
  auto write_base = [&](wire::Writer& w) {
    if (base) {
      w.u8(0);
      w.stream(*base);
    } else {
      w.u8(1);
    }
  };
  auto write_trees = [&](wire::Writer& w) {
    w.usize(trees.size());
    for (const auto& t : trees) w.tree(t);
  };
  return request(
      HostMethod::ts_concat_trees,
      [&](wire::Writer& w, const wire::Profile& profile) {
        if (profile.reversed_arguments) {
          write_trees(w);
          write_base(w);
        } else {
          write_base(w);
          write_trees(w);
        }
      },
      [](wire::Reader& r, const wire::Profile&) { return r.stream(); });
}

StreamHandle ts_from_str(std::string_view text) {
  std::optional<std::string> error;
  const StreamHandle out = request(
      HostMethod::ts_from_str, [&](wire::Writer& w, const wire::Profile&) { w.str(text); },
      [&](wire::Reader& r, const wire::Profile& profile) {
        if (profile.from_str_returns_result) {
          if (r.u8() != 0) {
            error = std::string(r.str());
            return StreamHandle{};
          }
        }
        return r.stream();
      });
  if (error) panic("invalid token stream: " + *error);
  return out;
}

std::string ts_to_string(StreamHandle stream) {
  return request(HostMethod::ts_to_string, [&](wire::Writer& w, const wire::Profile&) { w.stream(stream); },
                 [](wire::Reader& r, const wire::Profile&) { return std::string(r.str()); });
}

}  // namespace tavrin::host
