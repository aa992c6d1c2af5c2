// The active profile of a shared object built for wire generation 1.
#include "bridge/wire_profile.h"

namespace tavrin::wire {

const Profile& active_profile() noexcept { return kGeneration1; }

}  // namespace tavrin::wire
