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

#include <string>
#include <vector>

#include "bridge/host_requests.h"
#include "bridge/run_entry.h"
#include "bridge/symbol_store.h"
#include "fake_host.h"
#include "lib/corresponds.h"

namespace tavrin {
namespace {

using testing::FakeHost;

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

struct Expansion {
  testing::ResultRecord result;
  std::vector<TokenTree> trees;
  // The expansion's own requests.
  std::vector<HostMethod> requests;
  size_t live_streams = 0;
};

FakeHost* g_host = nullptr;
size_t g_requests_before = 0;

Expansion expand(FakeHost& host, std::string_view args, std::string_view item) {
  const StreamHandle a = host.add_stream(args);
  const StreamHandle i = host.add_stream(item);
  host.clear_requests();
  g_host = &host;
  auto run = [](StreamHandle args, StreamHandle item) -> std::optional<StreamHandle> {
    const StreamHandle fragment_args = host::ts_concat_trees(std::nullopt, with_fragments(host::ts_into_trees(args)));
    const StreamHandle fragment_item = host::ts_concat_trees(std::nullopt, with_fragments(host::ts_into_trees(item)));
    g_requests_before = g_host->requests().size();
    return corresponds(fragment_args, fragment_item);
  };
  Expansion e;
  e.result = testing::take_result(run_attr_invocation(host.config(a, i), run));
  const auto& all = host.requests();
  e.requests.assign(all.begin() + static_cast<std::ptrdiff_t>(g_requests_before), all.end());
  e.live_streams = host.live_streams();
  if (e.result.stream) e.trees = host.trees(*e.result.stream);
  return e;
}

// The tokens depth first, as `kind text @source-text`, invisible groups as
// `«`...`»` around their contents; the documentation attributes (made at
// the call site) as one `DOC` line per attribute.
std::string show(const FakeHost& host, const std::vector<TokenTree>& trees) {
  std::string out;
  for (size_t i = 0; i < trees.size(); ++i) {
    const TokenTree& t = trees[i];
    if (host.is_call_site(leading_span(t))) {
      if (std::holds_alternative<Punct>(t)) out += "DOC ";
      continue;
    }
    if (const auto* g = std::get_if<Group>(&t)) {
      static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
      static constexpr const char* kClose[] = {")", "}", "]", "»"};
      const auto d = static_cast<int>(g->delimiter);
      out += kOpen[d];
      if (g->stream) out += show(host, host.trees(*g->stream));
      out += kClose[d];
      out += " ";
    } else if (const auto* p = std::get_if<Punct>(&t)) {
      out += p->ch;
      out += " ";
    } else if (const auto* id = std::get_if<Ident>(&t)) {
      out += std::string(id->is_raw ? "r#" : "") + std::string(symbols::text(id->sym)) + " ";
    } else {
      out += "\"" + std::string(symbols::text(std::get<Literal>(t).symbol)) + "\" ";
    }
  }
  return out;
}

struct Accepted {
  const char* args;
  const char* item;
  // Requests beyond the seven of any expansion: the invisible groups
  // looked into, two each (a clone and its into_trees), and a drop for each
  // stream handle they held that does not go back.
  size_t extra_requests;
  const char* output;  // as `show` gives it
};

const Accepted kAccepted[] = {
    // Not looked into: a visibility, empty or not (the item goes on after
    // it), an ABI name, a return type that a body follows.
    {"x", "$(pub(crate)) fn f() {}", 0, "DOC DOC DOC «pub (crate ) » fn f () {} "},
    {"x", "$() fn f() {}", 0, "DOC DOC DOC «» fn f () {} "},
    {"x", "$(pub) const unsafe fn f() {}", 0, "DOC DOC DOC «pub » const unsafe fn f () {} "},
    {"x", "pub extern $(\"C\") fn f() {}", 0, "DOC DOC DOC pub extern «\"C\" » fn f () {} "},
    {"x", "fn f() -> $(Vec<u8>) { x }", 0, "DOC DOC DOC fn f () - > «Vec < u8 > » {x } "},
    {"x", "fn f() -> u8 $() { x }", 0, "DOC DOC DOC fn f () - > u8 «» {x } "},
    // A body as a `$b:block`: found through its group, whose brace group
    // (the clone's) is dropped.
    {"x", "fn f() -> $(u8) $({ x })", 3, "DOC DOC DOC fn f () - > «u8 » «{x } » "},
    {"x", "fn f() where u8: Copy, $({})", 2, "DOC DOC DOC fn f () where u8 : Copy , «{} » "},
    {"x", "fn f() $($({ x }))", 6, "DOC DOC DOC fn f () ««{x } » » "},
    // A name in a group (rustc hands identifiers over bare, but the
    // identifier parse looks through groups all the same).
    {"x", "fn $(name)() {}", 2, "DOC DOC DOC fn «name » () {} "},
    // An argument in a group (an `$e:expr`): nothing of the argument goes
    // back, so the group's own stream is dropped as well.
    {"$(Pool_x)", "fn f() {}", 3, "DOC DOC DOC fn f () {} "},
    // A whole item as an `$i:item`: its contents come back in its place,
    // the documentation attributes after the attributes inside, and the
    // group's own stream is dropped.
    {"x", "$(#[inline] pub fn f(x: u8) { x })", 3, "# [inline ] DOC DOC DOC pub fn f (x : u8 ) {x } "},
    {"x", "#[cold] $(#[inline] fn f() {}) $()", 3, "# [cold ] # [inline ] DOC DOC DOC fn f () {} "},
    {"x", "$($(fn f() {}))", 6, "DOC DOC DOC fn f () {} "},
};

TEST(Fragments, LooksIntoAGroupOnlyWhereTheItemsShapeIsInsideIt) {
  for (const Accepted& a : kAccepted) {
    FakeHost host;
    const Expansion e = expand(host, a.args, a.item);
    ASSERT_TRUE(e.result.stream) << a.item << ": " << e.result.panic_text.value_or("no output");
    EXPECT_EQ(show(host, e.trees), a.output) << a.item;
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
    const Expansion e = expand(host, "x", r.item);
    ASSERT_TRUE(e.result.stream) << r.item;
    ASSERT_EQ(e.trees.size(), 8u) << r.item << ": " << show(host, e.trees);
    const auto& braces = std::get<Group>(e.trees[7]);
    const auto message = host.trees(*braces.stream);
    EXPECT_EQ(symbols::text(std::get<Literal>(message[0]).symbol), r.message) << r.item;
    EXPECT_EQ(host.text(braces.span.entire), r.at) << r.item;
    EXPECT_EQ(e.live_streams, 1u) << r.item;
  }
}

}  // namespace
}  // namespace tavrin
