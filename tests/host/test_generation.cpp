// The test program's active profile: the library's own is fixed when its
// shared object is built; here it can be switched between tests.
#include "host/test_generation.h"

#include <atomic>

namespace tavrin {
namespace {

constinit std::atomic<const wire::Profile*> g_profile{wire::kProfiles[0]};

}  // namespace

const wire::Profile& wire::active_profile() noexcept { return *g_profile.load(); }

namespace testing {

const wire::Profile& test_profile() noexcept { return *g_profile.load(); }

ScopedGeneration::ScopedGeneration(const wire::Profile& profile) noexcept : saved_(g_profile.exchange(&profile)) {}

ScopedGeneration::~ScopedGeneration() { g_profile.store(saved_); }

}  // namespace testing
}  // namespace tavrin
