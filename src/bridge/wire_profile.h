// What depends on the host's generation beside the method table
// (host_methods.def, which has a tag and a signature for each generation):
// the profile of each wire generation, and the one the library speaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tavrin::wire {

struct Profile {
  // The generation's number, as the build and the method table name it.
  uint8_t generation;
  // Bytes of a method tag: 1 (flat index) or 2 (group, index).
  uint8_t tag_bytes;
  // Whether requests send their arguments last first.
  bool reversed_arguments;
};

// Each profile is the generation of the releases that rustc/releases.list
// maps to its number.
inline constexpr Profile kGeneration2{2, 1, false};
inline constexpr Profile kGeneration1{1, 2, true};

// Every known generation, newest first. The method table's rows have one
// column per profile, in this order; its generations are these.
inline constexpr const Profile* kProfiles[] = {&kGeneration2, &kGeneration1};
inline constexpr size_t kProfileCount = sizeof kProfiles / sizeof kProfiles[0];

// The place of a generation number in kProfiles, or kProfileCount when it
// is not known. By numbers, so that it folds into a constant under UBSan too
// (g++ then does not fold a comparison of a profile's address with null).
constexpr size_t profile_index(int generation) {
  size_t i = 0;
  while (i < kProfileCount && kProfiles[i]->generation != generation) ++i;
  return i;
}

// Calls `f` with std::integral_constant<size_t, I>, I the place of the
// profile of `generation` in kProfiles (and the method table's column for
// it), or `unknown` with `generation` where there is no such profile;
// returns what the one it called returns. The one step from the generation
// a bridge speaks, known when it runs, to code written for each profile.
template <size_t I = 0, class F, class Unknown>
constexpr decltype(auto) visit_profile(int generation, F&& f, Unknown&& unknown) {
  if constexpr (I == kProfileCount) {
    return unknown(generation);
  } else {
    constexpr int kGeneration = kProfiles[I]->generation;
    if (generation == kGeneration) return f(std::integral_constant<size_t, I>{});
    return visit_profile<I + 1>(generation, f, unknown);
  }
}

// The profile of a generation number, or nullptr when it is not known.
constexpr const Profile* profile_for(int generation) {
  const size_t i = profile_index(generation);
  return i < kProfileCount ? kProfiles[i] : nullptr;
}

// The generation this library speaks. Not defined in the core: the shared
// object links bridge/active_generation.cpp compiled for one generation,
// fixed when it is built; a test program links its own, which it can switch.
const Profile& active_profile() noexcept;

}  // namespace tavrin::wire
