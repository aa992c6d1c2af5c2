// The Err side of a Result reply, as the fake host's handlers give it and
// the tests' own requests read it: its text, absent for an error of type ().
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace tavrin::testing {

struct HostError {
  std::optional<std::string> text;
  friend bool operator==(const HostError&, const HostError&) = default;
};

template <class T>
using Fallible = std::variant<T, HostError>;

}  // namespace tavrin::testing
