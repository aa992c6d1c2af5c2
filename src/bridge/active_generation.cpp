// The active profile of a shared object, fixed when it is built: the build compiles this file once for each
// wire generation it links, with TAVRIN_WIRE_GENERATION set to that generation's number.
#include "bridge/wire_profile.h"

#ifndef TAVRIN_WIRE_GENERATION
#error "the build sets TAVRIN_WIRE_GENERATION to the wire generation of the shared object"
#endif

namespace tavrin::wire {

static_assert(profile_index(TAVRIN_WIRE_GENERATION) < kProfileCount,
              "rustc/releases.list names a wire generation that wire_profile.h has no profile for");

const Profile& active_profile() noexcept { return *kProfiles[profile_index(TAVRIN_WIRE_GENERATION)]; }

}  // namespace tavrin::wire
