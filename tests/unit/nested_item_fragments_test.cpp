// An item handed down through many `$i:item` fragments, each adding an outer
// attribute: the output concat sends the attributes of every level, the
// documentation attributes and the rest of the item as runs of one list,
// more runs than it keeps on its stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/host_requests.h"
#include "bridge/symbol_store.h"
#include "expansion_run.h"
#include "fake_host.h"

namespace tavrin {
namespace {

using testing::FakeHost;

struct Nesting {
  std::vector<StreamHandle> attributes;  // `#[aN]`, outermost first
  StreamHandle function;
};
const Nesting* g_nesting = nullptr;

// The item as the innermost fragment's macro gives it, in place of the
// placeholder: each level is its attribute and an invisible group holding
// the level below.
std::pair<StreamHandle, StreamHandle> nested_item(StreamHandle args, StreamHandle item) {
  host::ts_drop(item);
  std::vector<TokenTree> inner = host::ts_into_trees(g_nesting->function);
  for (auto level = g_nesting->attributes.rbegin(); level != g_nesting->attributes.rend(); ++level) {
    Group invisible{Delimiter::None, host::ts_concat_trees(std::nullopt, inner), {}};
    std::vector<TokenTree> outer = host::ts_into_trees(*level);
    invisible.span = DelimSpan{leading_span(outer[0]), leading_span(outer[0]), leading_span(outer[0])};
    outer.push_back(invisible);
    inner = std::move(outer);
  }
  return {args, host::ts_concat_trees(std::nullopt, inner)};
}

TEST(NestedItemFragments, EveryLevelsAttributesComeBackBeforeTheDocumentation) {
  // Depth 5 fills the stack's eight runs (six levels of attributes, the
  // documentation attributes and the rest), depth 6 goes past them.
  for (const size_t depth : {1, 5, 6, 20}) {
    SCOPED_TRACE(depth);
    FakeHost host;
    Nesting nesting;
    for (size_t i = 0; i < depth; ++i) nesting.attributes.push_back(host.add_stream("#[a" + std::to_string(i) + "]"));
    nesting.function = host.add_stream("pub fn f() {}");
    g_nesting = &nesting;
    const testing::Expansion e = testing::expand(host, "C_f", "struct Placeholder;", &nested_item);
    g_nesting = nullptr;
    ASSERT_TRUE(e.result.stream.has_value()) << e.result.panic_text.value_or("");
    const std::vector<TokenTree>& out = e.trees;
    ASSERT_EQ(out.size(), 2 * depth + 6 + 5);
    for (size_t i = 0; i < depth; ++i) {
      EXPECT_EQ(host.text(leading_span(out[2 * i])), "#") << i;
      const auto& brackets = std::get<Group>(out[2 * i + 1]);
      EXPECT_EQ(host.text(brackets.span.entire), "[a" + std::to_string(i) + "]") << i;
    }
    for (size_t i = 2 * depth; i < 2 * depth + 6; ++i) EXPECT_TRUE(host.is_call_site(leading_span(out[i]))) << i;
    std::string rest;
    for (size_t i = 2 * depth + 6; i < out.size(); ++i) rest += std::string(host.text(whole_span(out[i]))) + " ";
    EXPECT_EQ(rest, "pub fn f () {} ");
    EXPECT_EQ(e.live_streams, 1u);
  }
}

}  // namespace
}  // namespace tavrin
