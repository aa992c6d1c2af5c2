// The wire generation of a test program: the client's active profile and
// the one a FakeHost serves unless it is given another. One test binary runs
// the client under every generation by switching it.
#pragma once

#include "bridge/wire_profile.h"

namespace tavrin::testing {

// The generation in force (the newest until a test switches it).
const wire::Profile& test_profile() noexcept;

// Switches the generation for its lifetime and puts the previous one back.
class ScopedGeneration {
 public:
  explicit ScopedGeneration(const wire::Profile& profile) noexcept;
  ~ScopedGeneration();
  ScopedGeneration(const ScopedGeneration&) = delete;
  ScopedGeneration& operator=(const ScopedGeneration&) = delete;

 private:
  const wire::Profile* saved_;
};

}  // namespace tavrin::testing
