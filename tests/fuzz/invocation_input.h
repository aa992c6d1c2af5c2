// The bytes of one fuzz input read as one invocation: an argument text and
// an item text, lexed by the fake host with invisible-group markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrin::fuzz {

// The input's layout: the argument text, a 0x00 byte, the item text. Without
// a 0x00 byte the whole input is the item, under the argument `Pool_create`
// (so a function's source text is a seed as it is). In both texts the bytes
// 0x01 and 0x02 open and close an invisible group, the form in which a
// `macro_rules!` fragment reaches the macro.
struct InvocationText {
  std::string_view argument;
  std::string_view item;
};

InvocationText split_invocation(const uint8_t* data, size_t size);

inline constexpr std::string_view kDefaultArgument = "Pool_create";

}  // namespace tavrin::fuzz
