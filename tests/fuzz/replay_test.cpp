// The fuzz checks in the unit run: every input of the regression corpus
// and of the committed seeds replayed through its target's check, the step
// count's linearity, and the wire game's sweep of every request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "invocation_check.h"
#include "step_count.h"
#include "wire_check.h"
#include "wire_edits.h"

namespace tavrin::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Check = std::function<Finding(const std::vector<uint8_t>&)>;

struct Target {
  const char* name;
  Check check;
};

const Target kTargets[] = {
    {"invocation", [](const std::vector<uint8_t>& b) { return check_invocation(b.data(), b.size()).finding; }},
    {"wire", [](const std::vector<uint8_t>& b) { return check_wire(b.data(), b.size()); }},
    {"slowness", [](const std::vector<uint8_t>& b) { return check_invocation_steps(b.data(), b.size()).finding; }},
};

// Replays every file of `folder`/<target>; returns how many it read.
size_t replay(const char* folder) {
  size_t read = 0;
  for (const Target& t : kTargets) {
    const fs::path dir = fs::path(TAVRIN_FUZZ_DIR) / folder / t.name;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      ++read;
      const Finding f = t.check(read_bytes(entry.path()));
      EXPECT_FALSE(f) << t.name << " " << entry.path().filename() << ": " << f.value_or("");
    }
  }
  return read;
}

TEST(FuzzReplay, RegressionCorpusStaysFixed) { EXPECT_GT(replay("regressions"), 0u); }

TEST(FuzzReplay, CommittedSeedsPass) { EXPECT_GT(replay("seeds"), 0u); }

InvocationRun run_text(const std::string& text) {
  return check_invocation_steps(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Signatures whose shape a backtracking grammar would retry: each must
// cost steps in proportion to its size, judged at two sizes.
std::string repeated(const std::string& head, const std::string& unit, const std::string& tail, int n) {
  std::string s = head;
  for (int i = 0; i < n; ++i) s += unit;
  return s + tail;
}

struct GrowthCase {
  const char* name;
  std::function<std::string(int)> item;
};

TEST(StepCount, GrowsLinearlyWithTheSignature) {
  const GrowthCase cases[] = {
      {"parameters", [](int n) { return repeated("fn f(", "x: u8, ", ") {}", n); }},
      {"generics", [](int n) { return repeated("fn f<", "T: Clone, ", ">() {}", n); }},
      {"nested references", [](int n) { return repeated("fn f(x: ", "&", "u8) {}", n); }},
      {"function-pointer parameters",
       [](int n) { return repeated("fn f(g: fn(", "(a, b): (u8, u8), ", ")) {}", n); }},
      {"nested binders",
       [](int n) { return "fn f(g: " + repeated("", "for<'a> fn(", "", n) + std::string(n, ')') + ") {}"; }},
      {"attributes", [](int n) { return repeated("", "#[a(b, c)] ", "fn f() {}", n); }},
  };
  for (const GrowthCase& c : cases) {
    const InvocationRun small = run_text(c.item(10));
    const InvocationRun large = run_text(c.item(40));
    ASSERT_TRUE(small.ran && large.ran) << c.name;
    ASSERT_GT(small.steps, 0u) << c.name;
    EXPECT_FALSE(small.finding) << c.name << ": " << small.finding.value_or("");
    EXPECT_FALSE(large.finding) << c.name << ": " << large.finding.value_or("");
    // Four times the tokens: at most twice that growth in steps, far from
    // the sixteen times of quadratic work.
    const double tokens = static_cast<double>(large.tokens) / static_cast<double>(small.tokens);
    const double steps = static_cast<double>(large.steps) / static_cast<double>(small.steps);
    EXPECT_LT(steps, tokens * 2) << c.name << ": " << small.steps << " steps for " << small.tokens << " tokens, "
                                 << large.steps << " for " << large.tokens;
  }
}

TEST(StepCount, JudgesWorkBeyondTheLinearBudget) {
  EXPECT_TRUE(within_linear_budget(linear_budget(1000), 1000));
  EXPECT_FALSE(within_linear_budget(linear_budget(1000) + 1, 1000));
  // The budget grows with the input, so a large linear input still passes.
  EXPECT_GT(linear_budget(10000), 9 * linear_budget(1000));
}

TreeShape leaf(const std::string& line, bool at_call_site = false) { return TreeShape{line, at_call_site, false, {}}; }

TreeShape invisible(const std::string& line, std::vector<TreeShape> inner) {
  return TreeShape{line, false, true, std::move(inner)};
}

std::vector<TreeShape> operator+(std::vector<TreeShape> a, const std::vector<TreeShape>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReprintCheck, CatchesAChangedOrMissingTree) {
  const std::vector<TreeShape> item = {leaf("Ident fn 0..2"), leaf("Ident f 3..4"), leaf("Group ( 4..6"),
                                       leaf("Group { 7..9")};
  const std::vector<TreeShape> doc = {leaf("Punct # Alone call_site", true),
                                      TreeShape{"Group [ call_site", true, false, {leaf("Ident doc call_site", true)}}};
  EXPECT_FALSE(compare_reprint(item, doc + doc + item));
  EXPECT_FALSE(compare_reprint(item, doc + doc + doc + item));
  // A token lost, a span moved, the attributes torn apart or missing.
  EXPECT_TRUE(compare_reprint(item, doc + doc + std::vector{item[0], item[2], item[3]}));
  EXPECT_TRUE(compare_reprint(item, doc + doc + std::vector{item[0], leaf("Ident f 3..5"), item[2], item[3]}));
  EXPECT_TRUE(compare_reprint(item, doc + std::vector{item[0]} + doc + std::vector{item[1], item[2], item[3]}));
  EXPECT_TRUE(compare_reprint(item, item));
  // Invisible groups without a token after the body may be left out; no
  // other tree.
  const TreeShape empty = invisible("Group none 10..12", {});
  EXPECT_FALSE(compare_reprint(item + std::vector{empty}, doc + doc + item));
  EXPECT_FALSE(compare_reprint(item + std::vector{empty}, doc + doc + item + std::vector{empty}));
  EXPECT_FALSE(compare_reprint(item + std::vector{invisible("Group none 10..14", {empty})}, doc + doc + item));
  EXPECT_TRUE(compare_reprint(item + std::vector{invisible("Group none 10..14", {leaf("Ident x 11..12")})},
                              doc + doc + item));
  EXPECT_TRUE(compare_reprint(std::vector{item[0], empty, item[3]}, doc + doc + std::vector{item[0], item[3]}));
  // An item wrapped whole in an invisible group may come back unwrapped,
  // but whole.
  const std::vector<TreeShape> wrapped = {invisible("Group none 0..20", item)};
  EXPECT_FALSE(compare_reprint(wrapped, doc + doc + item));
  EXPECT_FALSE(compare_reprint(wrapped, doc + doc + wrapped));
  EXPECT_TRUE(compare_reprint(wrapped, doc + doc + std::vector{item[0], item[1], item[2]}));
}

// A failure reply, a reply cut short or one with bytes left over, at each
// request in turn: the check's own judgement (the host's text, or the
// malformed-message panic) must hold at every one.
TEST(WireSweep, EveryRequestRefusedCutShortOrOverlong) {
  // The first byte 1 plays the invocation game in the newest generation, 3
  // in the one before.
  for (uint8_t game : {uint8_t{1}, uint8_t{3}}) {
    const wire::Profile& profile = wire_game_profile(game);
    for (size_t k = 0; k < wire_case_count(); ++k) {
      const size_t requests = requests_of_wire_case(k, profile);
      EXPECT_GE(requests, 2u) << "case " << k;
      for (size_t r = 0; r < requests; ++r) {
        for (EditKind kind : {EditKind::fail_text, EditKind::fail_silent, EditKind::truncate, EditKind::trail}) {
          const uint8_t input[] = {game, static_cast<uint8_t>(k), 0, static_cast<uint8_t>(r),
                                   static_cast<uint8_t>(kind), 0, 0};
          const Finding f = check_wire(input, sizeof input);
          EXPECT_FALSE(f) << "generation " << profile.generation << ", case " << k << ", request " << r
                          << ", edit " << int(kind) << ": " << f.value_or("");
        }
      }
    }
  }
  EXPECT_NE(wire_game_profile(1).generation, wire_game_profile(3).generation);
}

}  // namespace
}  // namespace tavrin::fuzz
