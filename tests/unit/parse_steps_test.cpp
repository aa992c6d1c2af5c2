// The parse's step count: per thread, resettable, and linear in the item's
// top-level trees, on the shapes that once took the compiler exponential or
// quadratic time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "expansion_run.h"
#include "fake_host.h"
#include "syntax/parse_steps.h"

namespace tavrin {
namespace {

// Builds Rust items of a chosen size, expands each through a fake host and checks how many steps
// the parser counted. Each shape makes its item from a number, and expansion_steps returns the
// step count beside the item's top-level tree count, so the limits can be set from the latter. The
// counter outlives a call: it must be reset before an expansion and read on the same thread after
// it.
struct Measured {
  uint64_t steps = 0;
  size_t top_level_trees = 0;
};

// The steps of one whole expansion of `item` under `#[corresponds(x)]`.
Measured expansion_steps(const std::string& item) {
  testing::FakeHost host;
  const StreamHandle stream = host.add_stream(item);
  Measured m;
  m.top_level_trees = host.trees(stream).size();
  // Reset only once the stream is built and its trees counted, so that the figure holds nothing
  // counted before expand.
  syntax::reset_parse_steps();
  const testing::Expansion e = testing::expand(host, "x", stream);
  m.steps = syntax::parse_steps();
  // An expansion that gave up early could meet the step limits with little work done, so a missing
  // output stream fails the test.
  EXPECT_TRUE(e.result.stream.has_value()) << item.substr(0, 60);
  return m;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// With "p", ": u8, " and 2 this gives "p0: u8, p1: u8, "; the trailing separator stays.
std::string numbered(std::string_view prefix, std::string_view suffix, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(prefix) + std::to_string(i) + std::string(suffix);
  return out;
}

// Each round wraps the type so far inside a new binder's bound: depth 1 with "dyn " gives "&dyn
// for<T: X<u8>> X<T>".
std::string nested_for_binders(int depth, std::string_view object) {
  std::string type = "u8";
  for (int i = 0; i < depth; ++i) type = "&" + std::string(object) + "for<T: X<" + type + ">> X<T>";
  return type;
}

struct Shape {
  const char* name;
  std::function<std::string(int)> item;
  int size;
};

const Shape kShapes[] = {
    {"function pointers in turbofish paths",
     [](int n) { return "fn f(_: " + repeat("fn(A::<", n) + "u8" + repeat(">)", n) + ") {}"; }, 25},
    {"qualified paths", [](int n) { return "fn f(_: " + repeat("fn(<", n) + "u8" + repeat(" as Tr>::X)", n) + ") {}"; },
     23},
    {"for binders", [](int n) { return "fn f(_: " + nested_for_binders(n, "dyn ") + ") {}"; }, 25},
    {"bare for binders", [](int n) { return "fn f(_: " + nested_for_binders(n, "") + ") {}"; }, 25},
    {"parameters", [](int n) { return "fn f(" + numbered("p", ": u8, ", n) + ") {}"; }, 20000},
    {"generic parameters", [](int n) { return "fn f<" + numbered("T", ": Clone, ", n) + ">() {}"; }, 20000},
    {"outer attributes", [](int n) { return repeat("#[inline] ", n) + "fn f() {}"; }, 10000},
    {"where predicates", [](int n) { return "fn f() where " + numbered("T", ": Tr<u8>, ", n) + " {}"; }, 20000},
    {"return type bounds", [](int n) { return "fn f() -> impl " + repeat("Tr<A> + ", n) + "Send {}"; }, 20000},
    {"nested parentheses", [](int n) { return "fn f(_: " + repeat("(", n) + "u8" + repeat(")", n) + ") {}"; }, 10000},
};

TEST(ParseSteps, StayLinearInTheItemsTopLevelTrees) {
  for (const Shape& shape : kShapes) {
    // A parenthesised group is one tree, so "fn f(...) {}" has 4 and a limit of 8 * 4 + 64 = 96
    // steps, however much the parentheses hold.
    const Measured once = expansion_steps(shape.item(shape.size));
    const Measured twice = expansion_steps(shape.item(2 * shape.size));
    // A handful of looks per top-level tree, whatever lies inside groups.
    EXPECT_LE(once.steps, 8 * once.top_level_trees + 64)
        << shape.name << ": " << once.steps << " steps for " << once.top_level_trees << " trees";
    EXPECT_LE(twice.steps, 8 * twice.top_level_trees + 64)
        << shape.name << ": " << twice.steps << " steps for " << twice.top_level_trees << " trees";
    // Doubling the input at most doubles the work.
    EXPECT_LE(twice.steps, 2 * once.steps + 64) << shape.name << ": " << once.steps << " then " << twice.steps;
  }
}

TEST(ParseSteps, ResetToZero) {
  EXPECT_GT(expansion_steps("fn f() {}").steps, 0u);
  // The expansion above leaves its count standing, so this reset has something to clear.
  syntax::reset_parse_steps();
  EXPECT_EQ(syntax::parse_steps(), 0u);
}

TEST(ParseSteps, AreCountedPerThread) {
  syntax::reset_parse_steps();
  uint64_t other = 0;
  // The join comes before other is read. A counter shared between threads would show the worker's
  // steps in the last check.
  std::thread([&] { other = expansion_steps(repeat("#[a] ", 10) + "fn f() {}").steps; }).join();
  EXPECT_GT(other, 0u);
  EXPECT_EQ(syntax::parse_steps(), 0u);
}

}  // namespace
}  // namespace tavrin
