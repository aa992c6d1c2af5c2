// The host's methods, their tags and their signatures in each wire
// generation, from the one shared list (host_methods.def).
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "bridge/wire_profile.h"
#include "bridge/wire_types.h"

namespace tavrin {

enum class HostMethod : uint8_t {
#define HOST_METHOD(name, ...) name,
#include "bridge/host_methods.def"
#undef HOST_METHOD
};

inline constexpr const char* kHostMethodNames[] = {
#define HOST_METHOD(name, ...) #name,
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

// One column of a row: a method's tag and signature in one generation. The
// signature is a function type over the wire types, `types::Absent()` where
// the generation lacks the method.
template <MethodTag Tag, class Signature>
struct Column {
  static constexpr MethodTag tag = Tag;
  using signature = Signature;
};

// Each method's row, a std::tuple of its columns, one per profile in the
// order of kProfiles, spelled in the wire types' own names.
namespace rows {
using namespace types;
#define TAG(...) ::tavrin::wire::method_tag_of(__VA_ARGS__)
#define ABSENT ::tavrin::wire::MethodTag{}
#define GENERATION(tag, signature) ::tavrin::wire::Column<tag, signature>
#define HOST_METHOD(name, ...) using name = std::tuple<__VA_ARGS__>;
#include "bridge/host_methods.def"
#undef HOST_METHOD
#undef GENERATION
#undef ABSENT
#undef TAG
}  // namespace rows

template <HostMethod M>
struct Row;
#define HOST_METHOD(name, ...)                                                                        \
  template <>                                                                                         \
  struct Row<HostMethod::name> {                                                                      \
    using columns = rows::name;                                                                       \
    static_assert(std::tuple_size_v<columns> == kProfileCount,                                \
                  "host_methods.def: the row of `" #name "` needs one column per profile of wire_profile.h"); \
  };
#include "bridge/host_methods.def"
#undef HOST_METHOD

// A method's column for the profile at place C of kProfiles.
template <HostMethod M, size_t C>
using ColumnOf = std::tuple_element_t<C, typename Row<M>::columns>;

// Every method's tag in each column (kMethodTags[method][column]), read
// from the list as data rather than through the rows' types.
inline constexpr MethodTag kMethodTags[][kProfileCount] = {
#define TAG(...) ::tavrin::wire::method_tag_of(__VA_ARGS__)
#define ABSENT ::tavrin::wire::MethodTag{}
#define GENERATION(tag, signature) tag
#define HOST_METHOD(name, ...) {__VA_ARGS__},
#include "bridge/host_methods.def"
#undef HOST_METHOD
#undef GENERATION
#undef ABSENT
#undef TAG
};
static_assert(sizeof kMethodTags / sizeof kMethodTags[0] == kHostMethodCount);

// The tag of a method in a generation of the table (absent for an unknown
// generation).
constexpr MethodTag method_tag(HostMethod m, int generation) {
  const size_t c = profile_index(generation);
  return c < kProfileCount ? kMethodTags[static_cast<size_t>(m)][c] : MethodTag{};
}

}  // namespace wire
}  // namespace tavrin
