// Everything that depends on the host's generation, in one place. The build
// picks the generation from the rustc that will load the library
// (TAVRIN_WIRE_GENERATION); another generation is another row here.
#pragma once

#include <cstdint>

#ifndef TAVRIN_WIRE_GENERATION
#error "TAVRIN_WIRE_GENERATION must be set by the build"
#endif

namespace tavrin::wire {

struct Profile {
  // Bytes of a method tag: 1 (flat index) or 2 (group, index).
  uint8_t tag_bytes;
  // Whether multi-argument requests send their arguments last first.
  bool reversed_arguments;
  // Whether from_str answers with an inner Result (stream or text error).
  bool from_str_returns_result;
  // Number of u32 words in the handle counters record.
  uint8_t counter_words;
};

// rustc 1.85.
inline constexpr Profile kGeneration1{2, true, false, 4};
// rustc 1.95, 1.96 and the 1.97 nightly.
inline constexpr Profile kGeneration2{1, false, true, 2};

inline constexpr Profile kProfile = TAVRIN_WIRE_GENERATION == 1 ? kGeneration1 : kGeneration2;

}  // namespace tavrin::wire
