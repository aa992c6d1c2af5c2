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

constexpr LexOptions kWithMarkers{.invisible_markers = true};

// A dump split into its top-level trees, each with its nested lines.
std::vector<std::string> top_level_blocks(const std::string& dump) {
  std::vector<std::string> blocks;
  size_t at = 0;
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    end = end == std::string::npos ? dump.size() : end + 1;
    if (dump[at] != ' ' || blocks.empty()) {
      blocks.emplace_back();
    }
    blocks.back().append(dump, at, end - at);
    at = end;
  }
  return blocks;
}

// A block whose top tree carries the call-site span: made by the library.
bool made_at_call_site(const std::string& block) {
  const size_t line_end = block.find('\n');
  const std::string_view first = std::string_view(block).substr(0, line_end);
  return first.ends_with(" call_site");
}

// An invisible group with nothing inside but invisible groups: no token.
bool holds_only_invisible_groups(const std::string& block) {
  for (size_t at = 0; at < block.size();) {
    const size_t end = block.find('\n', at) + 1;
    const size_t text = block.find_first_not_of(' ', at);
    if (block.compare(text, 11, "Group none ") != 0) return false;
    at = end;
  }
  return true;
}

// The item's trees as the reprint may give them back: as they came; without
// invisible groups after the body that hold no token, which are no part of
// the function (the frame passes over them); and, for an item wrapped whole in invisible
// groups (an `$i:item` fragment), the contents of each wrapper in turn.
std::vector<std::string> reprint_forms(std::string dump) {
  std::vector<std::string> forms;
  for (;;) {
    forms.push_back(dump);
    std::vector<std::string> blocks = top_level_blocks(dump);
    while (!blocks.empty() && holds_only_invisible_groups(blocks.back())) blocks.pop_back();
    std::string function;
    for (const std::string& b : blocks) function += b;
    forms.push_back(function);
    if (blocks.size() != 1 || !blocks[0].starts_with("Group none ")) return forms;
    // The wrapper's contents, one level less indented.
    std::string inner;
    for (size_t at = blocks[0].find('\n') + 1; at < blocks[0].size();) {
      const size_t end = blocks[0].find('\n', at) + 1;
      inner.append(blocks[0], at + 2, end - at - 2);
      at = end;
    }
    dump = std::move(inner);
  }
}

}  // namespace

Finding compare_reprint(const std::string& item_dump, const std::string& output_dump) {
  const std::vector<std::string> blocks = top_level_blocks(output_dump);
  std::string rest;
  size_t made = 0;
  size_t first_made = blocks.size(), last_made = 0;
  for (size_t k = 0; k < blocks.size(); ++k) {
    if (made_at_call_site(blocks[k])) {
      ++made;
      if (first_made == blocks.size()) first_made = k;
      last_made = k;
    } else {
      rest += blocks[k];
    }
  }
  if (made != 4 && made != 6) {
    return "the output has " + std::to_string(made) + " trees of the call site, not the doc attributes:\n" +
           output_dump;
  }
  if (last_made - first_made + 1 != made) return "the doc attributes are not together:\n" + output_dump;
  for (const std::string& form : reprint_forms(item_dump)) {
    if (rest == form) return std::nullopt;
  }
  return "the function did not come back as it went in:\nin:\n" + item_dump + "out:\n" + rest;
}

namespace {

bool is_compile_error(const std::string& printed) {
  constexpr std::string_view head = ":: core :: compile_error ! { \"";
  constexpr std::string_view tail = "\" }";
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
    return out;
  }
  out.ran = true;
  out.tokens = testing::lex(text.argument, 0, kWithMarkers).size() + testing::lex(text.item, 0, kWithMarkers).size();
  const std::string item_dump = host.dump(item);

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
    out.finding = compare_reprint(item_dump, host.dump(*result.stream));
  }
  return out;
}

}  // namespace

InvocationRun check_invocation(const uint8_t* data, size_t size) { return run(data, size); }

InvocationRun check_invocation_steps(const uint8_t* data, size_t size) {
  InvocationRun out = run(data, size);
  if (out.ran && !out.finding && !within_linear_budget(out.steps, out.tokens)) {
    out.finding = std::to_string(out.steps) + " steps for " + std::to_string(out.tokens) +
                  " tokens, past the linear budget of " + std::to_string(linear_budget(out.tokens));
  }
  return out;
}

}  // namespace tavrin::fuzz
