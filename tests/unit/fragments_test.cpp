// Expansions of items whose parts come out of `macro_rules!` fragments,
// which reach a macro as invisible groups: what the parse looks into, what
// each look costs in host requests, what comes back, and where failures
// point.
//
// In an item's text, `$( ... )` stands for an invisible group holding the
// tokens between the parentheses, `$()` for an empty one (no stream, as the
// host sends it). The groups are made inside the invocation, through the
// library's own requests, before the expansion runs; only the expansion's
// own requests are counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/host_requests.h"
#include "bridge/symbol_store.h"
#include "expansion_run.h"
#include "fake_host.h"
#include "host/token_dump.h"

namespace tavrin {
namespace {

using testing::Expansion;
using testing::FakeHost;
using testing::SpanForm;

// Turns every `$` followed by parentheses into an invisible group of the
// parentheses' contents (themselves turned the same way).
std::vector<TokenTree> with_fragments(std::vector<TokenTree> trees) {
  std::vector<TokenTree> out;
  for (size_t i = 0; i < trees.size(); ++i) {
    const auto* dollar = std::get_if<Punct>(&trees[i]);
    const auto* parens = i + 1 < trees.size() ? std::get_if<Group>(&trees[i + 1]) : nullptr;
    if (!dollar || dollar->ch != '$' || !parens || parens->delimiter != Delimiter::Parenthesis) {
      out.push_back(trees[i]);
      continue;
    }
    Group invisible{Delimiter::None, std::nullopt, {dollar->span, parens->span.close, parens->span.entire}};
    if (parens->stream) {
      invisible.stream = host::ts_concat_trees(std::nullopt, with_fragments(host::ts_into_trees(*parens->stream)));
    }
    out.push_back(invisible);
    ++i;
  }
  return out;
}

// The inputs with their fragments made, run inside the invocation.
std::pair<StreamHandle, StreamHandle> into_fragments(StreamHandle args, StreamHandle item) {
  return {host::ts_concat_trees(std::nullopt, with_fragments(host::ts_into_trees(args))),
          host::ts_concat_trees(std::nullopt, with_fragments(host::ts_into_trees(item)))};
}

Expansion expand_fragments(FakeHost& host, std::string_view args, std::string_view item) {
  return testing::expand(host, args, item, &into_fragments);
}

// The documentation attributes that the expansion under `args` inserts,
// dumped without spans: those it puts before a plain function.
std::string doc_attributes(std::string_view args) {
  FakeHost host;
  Expansion e = expand_fragments(host, args, "fn f() {}");
  // The function's four trees come last.
  EXPECT_EQ(e.trees.size(), 10u) << args;
  e.trees.resize(std::max<size_t>(e.trees.size(), 4) - 4);
  return testing::dump(host, e.trees, SpanForm::none);
}

// The dump without spans of `text`, in which `«` and `»` stand for an
// invisible group's edges and `DOCS` for the documentation attributes
// under `args`.
std::string dump_of(std::string_view args, std::string text) {
  for (auto [mark, marker] : {std::pair{"«", testing::kInvisibleOpen}, std::pair{"»", testing::kInvisibleClose}}) {
    const size_t width = std::string_view(mark).size();
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, width, 1, marker);
  }
  auto part = [](std::string_view piece) {
    FakeHost host;
    return testing::dump(host, host.add_stream(piece, {.invisible_markers = true}), SpanForm::none);
  };
  const size_t docs = text.find("DOCS");
  if (docs == std::string::npos) return part(text);
  return part(std::string_view(text).substr(0, docs)) + doc_attributes(args) +
         part(std::string_view(text).substr(docs + 4));
}

struct Accepted {
  const char* args;
  const char* item;
  // Requests beyond the seven of any expansion: the invisible groups
  // looked into, two each (a clone and its into_trees), and a drop for each
  // stream handle they held that does not go back.
  size_t extra_requests;
  // The output as text, for dump_of.
  const char* output;
};

const Accepted kAccepted[] = {
    // Not looked into: a visibility, empty or not (the item goes on after
    // it), an ABI name, a return type that a body follows.
    {"x", "$(pub(crate)) fn f() {}", 0, "DOCS «pub(crate)» fn f() {}"},
    {"x", "$() fn f() {}", 0, "DOCS «» fn f() {}"},
    {"x", "$(pub) const unsafe fn f() {}", 0, "DOCS «pub» const unsafe fn f() {}"},
    {"x", "pub extern $(\"C\") fn f() {}", 0, "DOCS pub extern «\"C\"» fn f() {}"},
    {"x", "fn f() -> $(Vec<u8>) { x }", 0, "DOCS fn f() -> «Vec<u8>» { x }"},
    {"x", "fn f() -> u8 $() { x }", 0, "DOCS fn f() -> u8 «» { x }"},
    // A body as a `$b:block`: found through its group, whose brace group
    // (the clone's) is dropped.
    {"x", "fn f() -> $(u8) $({ x })", 3, "DOCS fn f() -> «u8» «{ x }»"},
    {"x", "fn f() where u8: Copy, $({})", 2, "DOCS fn f() where u8: Copy, «{}»"},
    {"x", "fn f() $($({ x }))", 6, "DOCS fn f() ««{ x }»»"},
    // A name in a group (rustc hands identifiers over bare, but the
    // identifier parse looks through groups all the same).
    {"x", "fn $(name)() {}", 2, "DOCS fn «name»() {}"},
    // An argument in a group (an `$e:expr`): nothing of the argument goes
    // back, so the group's own stream is dropped as well.
    {"$(Pool_x)", "fn f() {}", 3, "DOCS fn f() {}"},
    // A whole item as an `$i:item`: its contents come back in its place,
    // the documentation attributes after the attributes inside, and the
    // group's own stream is dropped.
    {"x", "$(#[inline] pub fn f(x: u8) { x })", 3, "#[inline] DOCS pub fn f(x: u8) { x }"},
    {"x", "#[cold] $(#[inline] fn f() {}) $()", 3, "#[cold] #[inline] DOCS fn f() {}"},
    {"x", "$($(fn f() {}))", 6, "DOCS fn f() {}"},
};

TEST(Fragments, LooksIntoAGroupOnlyWhereTheItemsShapeIsInsideIt) {
  for (const Accepted& a : kAccepted) {
    // Before the expansion, whose trees' symbols the next invocation
    // would take along.
    const std::string want = dump_of(a.args, a.output);
    FakeHost host;
    const Expansion e = expand_fragments(host, a.args, a.item);
    ASSERT_TRUE(e.result.stream) << a.item << ": " << e.result.panic_text.value_or("no output");
    EXPECT_EQ(testing::dump(host, e.trees, SpanForm::none), want) << a.item;
    EXPECT_EQ(e.requests.size(), 7 + a.extra_requests) << a.item;
    EXPECT_EQ(e.live_streams, 1u) << a.item;
  }
}

struct Refused {
  const char* item;
  const char* message;
  // The source text the message points at.
  const char* at;
};

const Refused kRefused[] = {
    {"$(pub) struct S;", "expected `fn`", "struct"},
    {"$() enum E {}", "expected `fn`", "enum"},
    {"$(pub struct S;)", "expected `fn`", "struct"},
    {"#[a] $(#[b] impl S {})", "expected `fn`", "impl"},
    {"$(fn f();)", "expected curly braces", ";"},
    {"fn f() $(;)", "expected curly braces", "$"},
    {"fn f() -> u8 $($(;))", "expected curly braces", "$"},
    {"$(fn f() {} x)", "unexpected token", "x"},
    {"fn f() {} $($() $(y))", "unexpected token", "y"},
    {"fn $() () {}", "expected identifier", "$"},
};

TEST(Fragments, FailuresPointIntoTheGroupsAsWithoutThem) {
  for (const Refused& r : kRefused) {
    FakeHost host;
    const Expansion e = expand_fragments(host, "x", r.item);
    ASSERT_TRUE(e.result.stream) << r.item;
    ASSERT_EQ(e.trees.size(), 8u) << r.item << ":\n" << testing::dump(host, e.trees, SpanForm::source_text);
    const auto& braces = std::get<Group>(e.trees[7]);
    const auto message = host.trees(*braces.stream);
    EXPECT_EQ(symbols::text(std::get<Literal>(message[0]).symbol), r.message) << r.item;
    EXPECT_EQ(host.text(braces.span.entire), r.at) << r.item;
    EXPECT_EQ(e.live_streams, 1u) << r.item;
  }
}

}  // namespace
}  // namespace tavrin
