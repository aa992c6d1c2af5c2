// The host's methods, their tags and their signatures in each wire
// generation, from the one shared list (host_methods.def).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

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

// The generations the table has columns for: the profiles', in their order
// (newest first), which is the order of every row's columns.
inline constexpr size_t kTableGenerationCount = kProfileCount;
inline constexpr std::array<int, kTableGenerationCount> kTableGenerations = [] {
  std::array<int, kTableGenerationCount> numbers{};
  for (size_t c = 0; c < kTableGenerationCount; ++c) numbers[c] = kProfiles[c]->generation;
  return numbers;
}();

// The place of a generation's column in every row; kTableGenerationCount
// for a generation the table has no column for.
constexpr size_t column_of(int generation) {
  for (size_t c = 0; c < kTableGenerationCount; ++c) {
    if (kTableGenerations[c] == generation) return c;
  }
  return kTableGenerationCount;
}

// Calls `f` with std::integral_constant<int, G> for the table's generation
// G that is `generation`, and `unknown` with `generation` where the table
// has no column for it; returns what the one it called returns. The one
// step from the generation a bridge speaks, known when it runs, to code
// written for each.
template <size_t C = 0, class F, class Unknown>
constexpr decltype(auto) visit_generation(int generation, F&& f, Unknown&& unknown) {
  if constexpr (C == kTableGenerationCount) {
    return unknown(generation);
  } else {
    if (generation == kTableGenerations[C]) return f(std::integral_constant<int, kTableGenerations[C]>{});
    return visit_generation<C + 1>(generation, f, unknown);
  }
}

// One column of a row: a method's tag and signature in one generation. The
// signature is a function type over the wire types, `types::Absent()` where
// the generation lacks the method.
template <MethodTag Tag, class Signature>
struct Column {
  static constexpr MethodTag tag = Tag;
  using signature = Signature;
};

// Each method's row, a std::tuple of its columns, spelled in the wire
// types' own names.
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
    static_assert(std::tuple_size_v<columns> == kTableGenerationCount,                                \
                  "host_methods.def: the row of `" #name "` needs one column per profile of wire_profile.h"); \
  };
#include "bridge/host_methods.def"
#undef HOST_METHOD

// A method's column in a generation of the table.
template <HostMethod M, int Generation>
struct ColumnOf {
  static_assert(column_of(Generation) < kTableGenerationCount, "the method table has no column for this generation");
  using type = std::tuple_element_t<column_of(Generation), typename Row<M>::columns>;
};

// The signature of a method in a generation.
template <HostMethod M, int Generation>
struct MethodSignature {
  using type = typename ColumnOf<M, Generation>::type::signature;
};

// Every method's tag in the column of each generation, by method.
template <size_t C>
constexpr std::array<MethodTag, kHostMethodCount> tags_in_column() {
  return {
#define HOST_METHOD(name, ...) std::tuple_element_t<C, Row<HostMethod::name>::columns>::tag,
#include "bridge/host_methods.def"
#undef HOST_METHOD
  };
}
inline constexpr auto kMethodTags = []<size_t... C>(std::index_sequence<C...>) {
  return std::array{tags_in_column<C>()...};
}(std::make_index_sequence<kTableGenerationCount>{});

// The tag of a method in a generation of the table (absent for an unknown
// generation).
constexpr MethodTag method_tag(HostMethod m, int generation) {
  const size_t c = column_of(generation);
  return c < kTableGenerationCount ? kMethodTags[c][static_cast<size_t>(m)] : MethodTag{};
}

}  // namespace wire
}  // namespace tavrin
