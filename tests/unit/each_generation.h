// Test suites that run once under each wire generation: the client's active
// profile and every FakeHost() of the test speak the suite's generation.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/wire_profile.h"
#include "host/test_generation.h"

namespace tavrin::testing {

class EachGeneration : public ::testing::TestWithParam<const wire::Profile*> {
 protected:
  void SetUp() override { generation_.emplace(*GetParam()); }
  void TearDown() override { generation_.reset(); }

 private:
  std::optional<ScopedGeneration> generation_;
};

inline std::string generation_name(const ::testing::TestParamInfo<const wire::Profile*>& info) {
  return "generation_" + std::to_string(info.param->generation);
}

}  // namespace tavrin::testing

// Declares `suite` as a suite of TEST_P cases run under every generation.
#define TAVRIN_TEST_EACH_GENERATION(suite)                             \
  class suite : public ::tavrin::testing::EachGeneration {};           \
  INSTANTIATE_TEST_SUITE_P(Generations, suite, ::testing::ValuesIn(::tavrin::wire::kProfiles), \
                           ::tavrin::testing::generation_name)
