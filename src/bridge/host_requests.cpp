// The host operations the library uses, each one generated request.
#include "bridge/host_requests.h"

#include <variant>

#include "bridge/host_call.h"
#include "bridge/panic.h"

namespace tavrin::host {

void ts_drop(StreamHandle stream) { request<HostMethod::ts_drop>(stream); }

StreamHandle ts_clone(StreamHandle stream) { return request<HostMethod::ts_clone>(stream); }

std::vector<TokenTree> ts_into_trees(StreamHandle stream) { return request<HostMethod::ts_into_trees>(stream); }

StreamHandle ts_concat_trees(std::optional<StreamHandle> base, std::span<const TokenTree> trees) {
  return request<HostMethod::ts_concat_trees>(base, trees);
}

StreamHandle ts_from_str(std::string_view text) {
  auto lexed = request<HostMethod::ts_from_str>(text);
  if (auto* error = std::get_if<wire::HostError>(&lexed)) {
    panic("invalid token stream: " + error->text.value_or(""));
  }
  return std::get<StreamHandle>(lexed);
}

std::string ts_to_string(StreamHandle stream) { return request<HostMethod::ts_to_string>(stream); }

}  // namespace tavrin::host
