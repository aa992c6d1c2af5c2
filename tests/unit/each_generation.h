// Test suites that run once under each wire generation: the client's active
// profile and every FakeHost() of the test speak the suite's generation.
#pragma once

#include <gtest/gtest.h>

#include <map>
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

// The row for the suite's generation of a table keyed by generation
// number, or nullptr (and the test failed) where the table has no row for
// it. The rows hold bytes and texts written out by hand from rustc's
// bridge, never taken from the method table: a generation that nobody
// wrote a row for fails instead of passing as another whose bytes happen
// to agree.
template <class Row>
const Row* row_for_generation(const std::map<int, Row>& rows) {
  const int generation = test_profile().generation;
  const auto it = rows.find(generation);
  if (it == rows.end()) {
    ADD_FAILURE() << "this test has no row for wire generation " << generation
                  << ": write the generation's bytes from rustc's bridge";
    return nullptr;
  }
  return &it->second;
}

}  // namespace tavrin::testing

// Declares `suite` as a suite of TEST_P cases run under every generation.
#define TAVRIN_TEST_EACH_GENERATION(suite)                             \
  class suite : public ::tavrin::testing::EachGeneration {};           \
  INSTANTIATE_TEST_SUITE_P(Generations, suite, ::testing::ValuesIn(::tavrin::wire::kProfiles), \
                           ::tavrin::testing::generation_name)
