// Compile-time checks that the method table and the profiles agree: every
// profile has a column in the table, each of its tags has the profile's
// width, and no two methods share a tag within a generation.
#include "bridge/host_method.h"
#include "bridge/wire_profile.h"

namespace tavrin::wire {
namespace {

constexpr bool has_column(int generation) {
  for (int g : kTableGenerations) {
    if (g == generation) return true;
  }
  return false;
}

constexpr bool tags_fit(const Profile& p) {
  for (size_t m = 0; m < kHostMethodCount; ++m) {
    const MethodTag t = method_tag(static_cast<HostMethod>(m), p.generation);
    if (t.size != 0 && t.size != p.tag_bytes) return false;
  }
  return true;
}

constexpr bool tags_distinct(const Profile& p) {
  for (size_t a = 0; a < kHostMethodCount; ++a) {
    const MethodTag ta = method_tag(static_cast<HostMethod>(a), p.generation);
    for (size_t b = a + 1; b < kHostMethodCount; ++b) {
      if (ta.size != 0 && ta == method_tag(static_cast<HostMethod>(b), p.generation)) return false;
    }
  }
  return true;
}

constexpr bool table_agrees() {
  for (const Profile* p : kProfiles) {
    if (!has_column(p->generation) || !tags_fit(*p) || !tags_distinct(*p)) return false;
  }
  return true;
}

static_assert(table_agrees(), "host_methods.def and wire_profile.h disagree");

}  // namespace
}  // namespace tavrin::wire
