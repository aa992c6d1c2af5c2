// The host's methods as an enumeration, from the one shared list.
#pragma once

#include <cstdint>

namespace tavrin {

enum class HostMethod : uint8_t {
#define HOST_METHOD(name, g1_group, g1_index) name,
#include "bridge/host_methods.def"
#undef HOST_METHOD
};

struct G1Tag {
  int8_t group, index;
};

// The two-byte tag of the older wire generation, or {-1, -1}.
constexpr G1Tag g1_tag(HostMethod m) {
  constexpr G1Tag table[] = {
#define HOST_METHOD(name, g1_group, g1_index) G1Tag{g1_group, g1_index},
#include "bridge/host_methods.def"
#undef HOST_METHOD
  };
  return table[static_cast<uint8_t>(m)];
}

}  // namespace tavrin
