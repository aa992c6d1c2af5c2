// Compile-time checks that the method table and the profiles agree, for
// however many generations there are: the profiles run newest first with
// tags that a MethodTag can hold, each tag has its profile's width, no two
// methods share a tag within a generation, a column is ABSENT exactly where
// its signature is Absent(), and every method is in some generation.
// They are the tests' to compile: the table only changes in this tree, and
// every build of the library need not evaluate them again.
#include <type_traits>
#include <utility>

#include "bridge/host_method.h"
#include "bridge/wire_profile.h"

namespace tavrin::wire {
namespace {

// Newest first, as the rows' columns are read: each generation's number
// below the one before it, which also keeps every column's generation one.
constexpr bool profiles_newest_first() {
  for (size_t c = 1; c < kProfileCount; ++c) {
    if (kProfiles[c]->generation >= kProfiles[c - 1]->generation) return false;
  }
  return true;
}

constexpr bool tag_widths_held() {
  for (const Profile* p : kProfiles) {
    if (p->tag_bytes == 0 || p->tag_bytes > sizeof(MethodTag::bytes)) return false;
  }
  return true;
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

constexpr bool tags_agree() {
  for (const Profile* p : kProfiles) {
    if (!tags_fit(*p) || !tags_distinct(*p)) return false;
  }
  return true;
}

template <HostMethod M, size_t... C>
constexpr bool absent_where_absent(std::index_sequence<C...>) {
  return (((ColumnOf<M, C>::tag.size == 0) == std::is_same_v<typename ColumnOf<M, C>::signature, types::Absent()>) &&
          ...);
}

template <HostMethod M, size_t... C>
constexpr bool in_some_generation(std::index_sequence<C...>) {
  return ((ColumnOf<M, C>::tag.size != 0) || ...);
}

static_assert(profiles_newest_first(), "wire_profile.h: kProfiles must run newest generation first, each once");
static_assert(tag_widths_held(), "wire_profile.h: a profile's tags are wider than a MethodTag holds");
static_assert(tags_agree(), "host_methods.def: a tag has not its profile's width, or two methods share one");

#define HOST_METHOD(name, ...)                                                                         \
  static_assert(absent_where_absent<HostMethod::name>(std::make_index_sequence<kProfileCount>{}), \
                "host_methods.def: `" #name "` has an ABSENT tag without Absent(), or Absent() with a tag"); \
  static_assert(in_some_generation<HostMethod::name>(std::make_index_sequence<kProfileCount>{}),  \
                "host_methods.def: `" #name "` is in no generation");
#include "bridge/host_methods.def"
#undef HOST_METHOD

}  // namespace
}  // namespace tavrin::wire
