// The parse's step count: per thread, resettable, and growing with the
// input it reads.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "bridge/run_entry.h"
#include "fake_host.h"
#include "lib/corresponds.h"
#include "syntax/parse_steps.h"

namespace tavrin {
namespace {

// The steps of one whole expansion of `item` under `#[corresponds(x)]`.
uint64_t expansion_steps(const std::string& item) {
  testing::FakeHost host;
  const StreamHandle args = host.add_stream("x");
  const StreamHandle stream = host.add_stream(item);
  syntax::reset_parse_steps();
  const testing::ResultRecord result = testing::take_result(run_attr_invocation(host.config(args, stream), &corresponds));
  EXPECT_TRUE(result.stream.has_value());
  return syntax::parse_steps();
}

std::string with_attributes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "#[a] ";
  return s + "fn f() {}";
}

TEST(ParseSteps, CountsWhatTheParseReadsAndResets) {
  const uint64_t small = expansion_steps(with_attributes(1));
  EXPECT_GT(small, 0u);
  EXPECT_GT(expansion_steps(with_attributes(100)), small);
  syntax::reset_parse_steps();
  EXPECT_EQ(syntax::parse_steps(), 0u);
}

TEST(ParseSteps, AreCountedPerThread) {
  syntax::reset_parse_steps();
  uint64_t other = 0;
  std::thread([&] { other = expansion_steps(with_attributes(10)); }).join();
  EXPECT_GT(other, 0u);
  EXPECT_EQ(syntax::parse_steps(), 0u);
}

}  // namespace
}  // namespace tavrin
