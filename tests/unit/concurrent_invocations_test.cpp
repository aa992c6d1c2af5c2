// Invocations on several threads at once, each over its own fake host, as
// rustc's parallel front end makes them: every thread must get exactly the
// results that the same invocations give one after another. Run under the
// thread sanitizer by the tsan preset. The threads start together, before
// any invocation of the process, so the panic-output hook's installation
// is raced as well.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_slot.h"
#include "expansion_run.h"
#include "fake_host.h"
#include "thread_rendezvous.h"

namespace tavrin {
namespace {

using testing::FakeHost;

struct Case {
  const char* argument;
  const char* item;
  // A failure the host reports for the item's opening, if any.
  bool host_refuses = false;
};

const Case kCases[] = {
    {"Pool_create", "pub fn create() -> Pool { Pool::new() }"},
    {"X", "struct S;"},
    {"a b", "fn f() {}"},
    {"Pool_get", "fn Pool_get<'a, T>(x: &'a T) where T: Clone { x.clone(); }"},
    {"Y", "fn g() {}", true},
};

// What one invocation gave, as text: the output printed, or the panic.
std::string run_case(const Case& c) {
  FakeHost host;
  if (c.host_refuses) host.fail_next(HostMethod::ts_into_trees, "refused on this thread");
  const testing::ResultRecord result = testing::expand(host, c.argument, c.item).result;
  std::string out = slot_state() == SlotState::Idle ? "" : "(slot not idle) ";
  if (result.panicked) return out + "panic: " + result.panic_text.value_or("(none)");
  if (!result.stream) return out + "(no stream)";
  return out + host.to_string(*result.stream);
}

TEST(ConcurrentInvocations, EachThreadGetsWhatTheSerialRunGives) {
  constexpr size_t kThreads = 8;
  constexpr size_t kRounds = 40;
  std::vector<std::vector<std::string>> seen(kThreads);
  testing::Rendezvous start(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (size_t r = 0; r < kRounds; ++r) seen[t].push_back(run_case(kCases[(t + r) % std::size(kCases)]));
    });
  }
  for (auto& th : threads) th.join();

  std::vector<std::string> serial;
  for (const Case& c : kCases) serial.push_back(run_case(c));
  EXPECT_EQ(serial[4], "panic: refused on this thread");
  for (size_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), kRounds);
    for (size_t r = 0; r < kRounds; ++r) {
      EXPECT_EQ(seen[t][r], serial[(t + r) % std::size(kCases)]) << "thread " << t << ", round " << r;
    }
  }
}

}  // namespace
}  // namespace tavrin
