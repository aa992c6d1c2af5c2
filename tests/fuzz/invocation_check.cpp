// Running one invocation from fuzz bytes and judging its output.
#include "invocation_check.h"

#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_slot.h"
#include "bridge/run_entry.h"
#include "host/fake_host.h"
#include "invocation_input.h"
#include "lib/corresponds.h"
#include "step_count.h"

namespace tavrin::fuzz {
namespace {

using testing::FakeHost;
using testing::LexOptions;

// Splits fuzz bytes into an attribute argument and an item, runs one invocation on them against a
// fake host, and checks what comes back. The checks go from the returned buffer to the thread's
// slot, a panic, the streams and last the output trees, and the first fault found is reported.
// Output that is a compile error passes; other output must hold the item in one of its reprint
// forms, apart from the trees of the call site. The step check makes the same run and then judges
// its step count.
constexpr LexOptions kWithMarkers{.invisible_markers = true};

// The item's trees as the reprint may give them back: as they came; without
// invisible groups after the body that hold no token, which are no part of
// the function (the frame passes over them); and, for an item wrapped whole
// in invisible groups (an `$i:item` fragment), the contents of each wrapper
// in turn.
std::vector<std::vector<TreeShape>> reprint_forms(std::vector<TreeShape> trees) {
  std::vector<std::vector<TreeShape>> forms;
  // Each round adds the trees as they stand and again with token-free trees cut from the end, then
  // unwraps a lone invisible group. One invisible group around `fn f() {}` gives the group twice,
  // then its contents twice.
  for (;;) {
    forms.push_back(trees);
    while (!trees.empty() && holds_no_token(trees.back())) trees.pop_back();
    forms.push_back(trees);
    if (trees.size() != 1 || !trees[0].invisible) return forms;
    // Moved out first, because assigning to `trees` straight from its own element would destroy
    // the source.
    std::vector<TreeShape> inner = std::move(trees[0].inner);
    trees = std::move(inner);
  }
}

std::string show(const std::vector<TreeShape>& trees, int depth = 0) {
  std::string out;
  for (const TreeShape& t : trees) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + t.line + '\n';
    out += show(t.inner, depth + 1);
  }
  return out;
}

}  // namespace

Finding compare_reprint(const std::vector<TreeShape>& item, const std::vector<TreeShape>& output) {
  std::vector<TreeShape> rest;
  size_t made = 0;
  size_t first_made = output.size(), last_made = 0;
  for (size_t k = 0; k < output.size(); ++k) {
    if (output[k].at_call_site) {
      ++made;
      if (first_made == output.size()) first_made = k;
      last_made = k;
    } else {
      rest.push_back(output[k]);
    }
  }
  if (made != 4 && made != 6) {
    return "the output has " + std::to_string(made) + " trees of the call site, not the doc attributes:\n" +
           show(output);
  }
  // Four made trees at 2 to 5 span 5 - 2 + 1 = 4; with another tree between them they span 5 and
  // are refused.
  if (last_made - first_made + 1 != made) return "the doc attributes are not together:\n" + show(output);
  for (const std::vector<TreeShape>& form : reprint_forms(item)) {
    if (rest == form) return std::nullopt;
  }
  return "the function did not come back as it went in:\nin:\n" + show(item) + "out:\n" + show(rest);
}

namespace {

bool is_compile_error(const std::string& printed) {
  constexpr std::string_view head = ":: core :: compile_error ! { \"";
  constexpr std::string_view tail = "\" }";
  // The strict size test wants a message of at least one character and keeps the head and tail
  // from sharing one quotation mark.
  return printed.starts_with(head) && printed.ends_with(tail) && printed.size() > head.size() + tail.size();
}

InvocationRun run(const uint8_t* data, size_t size) {
  InvocationRun out;
  const InvocationText text = split_invocation(data, size);
  FakeHost host;
  StreamHandle args, item;
  try {
    args = host.add_stream(text.argument, kWithMarkers);
    item = host.add_stream(text.item, kWithMarkers);
  } catch (const std::exception&) {
    // Input the host cannot lex leaves `ran` false and is no finding.
    return out;
  }
  out.ran = true;
  out.tokens = testing::lex(text.argument, 0, kWithMarkers).size() + testing::lex(text.item, 0, kWithMarkers).size();
  // Read before the run, which must leave only the output stream alive.
  const std::vector<TreeShape> item_shapes = shapes_of(host, item);

  // Reset after the lexing and shaping above, so that their work is left out of the count.
  reset_steps();
  const Buffer returned = run_attr_invocation(host.config(args, item), &corresponds);
  out.steps = steps();

  testing::ResultRecord result;
  try {
    result = testing::take_result(returned);
  } catch (const std::exception& e) {
    out.finding = std::string("the run entry returned a ") + e.what();
    return out;
  }
  if (slot_state() != SlotState::Idle) {
    out.finding = "the thread's slot is not idle after the invocation";
  } else if (result.panicked) {
    out.finding = "the invocation panicked under a host that served every request: " +
                  result.panic_text.value_or("(no text)");
  } else if (!result.stream) {
    out.finding = "the invocation gave no output stream";
  } else if (host.live_streams() != 1) {
    out.finding = std::to_string(host.live_streams()) + " streams alive after the invocation, want the output alone";
  } else if (!is_compile_error(host.to_string(*result.stream))) {
    out.finding = compare_reprint(item_shapes, shapes_of(host, *result.stream));
  }
  return out;
}

}  // namespace

InvocationRun check_invocation(const uint8_t* data, size_t size) { return run(data, size); }

InvocationRun check_invocation_steps(const uint8_t* data, size_t size) {
  InvocationRun out = run(data, size);
  // An earlier finding is kept, and input that never ran is not judged by steps.
  if (out.ran && !out.finding && !within_linear_budget(out.steps, out.tokens)) {
    out.finding = std::to_string(out.steps) + " steps for " + std::to_string(out.tokens) +
                  " tokens, past the linear budget of " + std::to_string(linear_budget(out.tokens));
  }
  return out;
}

}  // namespace tavrin::fuzz
