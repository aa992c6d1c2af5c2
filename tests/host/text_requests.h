// Two host operations the library never makes, for the tests that drive the
// codec through every reply shape: lexing a text and printing a stream.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "bridge/host_call.h"
#include "bridge/panic.h"
#include "host/host_error.h"
#include "host/test_client_codec.h"

namespace tavrin::host {

// Lexes the text; panics with "invalid token stream: " and the host's error
// (the older host prints the error itself and fails the request without a
// text, which the panic then carries).
inline StreamHandle ts_from_str(std::string_view text) {
  auto lexed = request<HostMethod::ts_from_str>(text);
  if (auto* error = std::get_if<testing::HostError>(&lexed)) {
    panic("invalid token stream: " + error->text.value_or(""));
  }
  return std::get<StreamHandle>(lexed);
}

inline std::string ts_to_string(StreamHandle stream) { return request<HostMethod::ts_to_string>(stream); }

}  // namespace tavrin::host
