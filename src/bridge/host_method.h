// The host's methods, their tags and their signatures in each wire
// generation, from the one shared list (host_methods.def).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bridge/wire_types.h"

namespace tavrin {

enum class HostMethod : uint8_t {
#define HOST_METHOD(name, tag1, signature1, tag2, signature2) name,
#include "bridge/host_methods.def"
#undef HOST_METHOD
};

inline constexpr const char* kHostMethodNames[] = {
#define HOST_METHOD(name, tag1, signature1, tag2, signature2) #name,
#include "bridge/host_methods.def"
#undef HOST_METHOD
};
inline constexpr size_t kHostMethodCount = sizeof kHostMethodNames / sizeof kHostMethodNames[0];

constexpr const char* method_name(HostMethod m) { return kHostMethodNames[static_cast<size_t>(m)]; }

namespace wire {

// A method's tag in one generation: `size` bytes, 0 when the generation has
// no such method.
struct MethodTag {
  uint8_t size = 0;
  uint8_t bytes[2] = {0, 0};
  friend constexpr bool operator==(const MethodTag&, const MethodTag&) = default;
};

constexpr MethodTag method_tag_of(uint8_t index) { return MethodTag{1, {index, 0}}; }
constexpr MethodTag method_tag_of(uint8_t group, uint8_t index) { return MethodTag{2, {group, index}}; }

// The generations the table has columns for, oldest first.
inline constexpr int kTableGenerations[] = {1, 2};
inline constexpr size_t kTableGenerationCount = std::size(kTableGenerations);

#define TAG(...) ::tavrin::wire::method_tag_of(__VA_ARGS__)
#define ABSENT ::tavrin::wire::MethodTag{}
inline constexpr MethodTag kMethodTags[kTableGenerationCount][kHostMethodCount] = {
    {
#define HOST_METHOD(name, tag1, signature1, tag2, signature2) tag1,
#include "bridge/host_methods.def"
#undef HOST_METHOD
    },
    {
#define HOST_METHOD(name, tag1, signature1, tag2, signature2) tag2,
#include "bridge/host_methods.def"
#undef HOST_METHOD
    },
};
#undef TAG
#undef ABSENT

// The tag of a method in a generation of the table (absent for an unknown
// generation).
constexpr MethodTag method_tag(HostMethod m, int generation) {
  for (size_t g = 0; g < kTableGenerationCount; ++g) {
    if (kTableGenerations[g] == generation) return kMethodTags[g][static_cast<size_t>(m)];
  }
  return MethodTag{};
}

// The signature of a method in a generation: a function type over the wire
// types, `types::Absent()` where the generation lacks the method.
template <HostMethod M, int Generation>
struct MethodSignature;

// The signatures spelled in the wire types' own names, then filed under
// their method and generation.
namespace table {
using namespace types;
#define HOST_METHOD(name, tag1, signature1, tag2, signature2) \
  using name##_in_generation_1 = signature1;                  \
  using name##_in_generation_2 = signature2;
#include "bridge/host_methods.def"
#undef HOST_METHOD
}  // namespace table

#define HOST_METHOD(name, tag1, signature1, tag2, signature2) \
  template <>                                                 \
  struct MethodSignature<HostMethod::name, 1> {               \
    using type = table::name##_in_generation_1;               \
  };                                                          \
  template <>                                                 \
  struct MethodSignature<HostMethod::name, 2> {               \
    using type = table::name##_in_generation_2;               \
  };
#include "bridge/host_methods.def"
#undef HOST_METHOD

}  // namespace wire
}  // namespace tavrin
