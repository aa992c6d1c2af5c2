// The corpus test's item finder: which `fn` begin a function item with a
// body, and which trees make up each item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus_function_finder.h"
#include "host/fake_host.h"

namespace tavrin {
namespace {

using testing::FakeHost;

// Runs the item finder over Rust text lexed by a fake host and compares the result with
// expectations worked out by hand. The first two tests share one source, in which functions to be
// found stand among look-alikes to be left out. Results are checked by position, so a function
// added to or moved within that source shifts the expected names and the indices used in the
// second test.
constexpr std::string_view kSource = R"rust(//! Crate docs.
#![allow(unused)]
/// Doc.
#[inline]
pub(crate) const unsafe extern "C" fn top<T: Into<u8>>(x: T) -> impl Fn() -> u8 where T: Copy { || 1 }
fn no_body();
macro_rules! m { ($n:ident) => { fn $n() {} } }
m! { fn in_macro_call() {} }
std::thread_local! { fn in_path_macro() {} }
macro mac2($n:ident) { fn $n() {} }
type P = fn(u8) -> u8;
unsafe extern "C" fn(i32) -> i32;
trait T { fn decl(&self); fn provided(&self) { fn nested() {} let c = |x: u8| x; } }
impl S { pub fn generic_arg(self) -> Vec<{ 3 }> where [(); 1]: {} }
unsafe extern "C" { safe fn foreign(); }
mod m2 { #[cfg(x)] async fn in_mod() {} }
const _: () = { fn in_const() {} };
fn r#match() {}
fn negated() -> bool { !{ fn in_negated_block() {} true } }
#[attr(fn not_an_item() {})]
default fn nightly_default() {}
)rust";

// The three string vectors run parallel to `all.functions`: one index means the same function in
// each.
struct Found {
  std::vector<std::string> names;
  std::vector<std::string> first_tokens, last_tokens;
  testing::FoundFunctions all;
};

Found find(FakeHost& host, std::string_view source) {
  Found f;
  f.all = testing::find_function_items(host, host.add_stream(source));
  for (const auto& fn : f.all.functions) {
    f.names.push_back(fn.name);
    f.first_tokens.emplace_back(host.text(whole_span(fn.trees.front())));
    f.last_tokens.emplace_back(host.text(whole_span(fn.trees.back())));
  }
  return f;
}

TEST(CorpusFunctionFinder, FindsItemsWithBodiesAtEveryItemLevel) {
  FakeHost host;
  const Found f = find(host, kSource);
  // In source order, an outer function before those in its body. `r#match` is listed without its
  // prefix.
  const std::vector<std::string> expected = {"top",    "provided", "nested",           "generic_arg",
                                             "in_mod", "in_const", "match",            "negated",
                                             "in_negated_block",   "nightly_default"};
  EXPECT_EQ(f.names, expected);
  EXPECT_TRUE(f.all.unresolved.empty());
}

TEST(CorpusFunctionFinder, TakesAttributesQualifiersAndTheWholeBody) {
  FakeHost host;
  const Found f = find(host, kSource);
  // Fatal on a mismatch, since the checks below index up to 9.
  ASSERT_EQ(f.names.size(), 10u);
  // The doc comment is the first tree; the body, past the where clause, the last.
  EXPECT_EQ(f.first_tokens[0], "/// Doc.");
  EXPECT_EQ(f.all.functions[0].lo, kSource.find("/// Doc."));
  // Two trees each for the doc comment and `#[inline]`, six from `pub` to `"C"`, then `fn top`,
  // eight for the generics, the parameters, twelve from `->` to `Copy`, and the body.
  EXPECT_EQ(f.all.functions[0].trees.size(), 34u);
  EXPECT_EQ(f.last_tokens[0], "{ || 1 }");
  // A brace group inside `<...>` is a generic argument, not the body.
  EXPECT_EQ(f.last_tokens[3], "{}");
  EXPECT_EQ(f.first_tokens[3], "pub");
  EXPECT_EQ(f.first_tokens[4], "#");
  EXPECT_EQ(f.first_tokens[9], "#");  // the attribute, though its argument holds `fn`
  EXPECT_EQ(f.first_tokens[2], "fn");
}

TEST(CorpusFunctionFinder, ReportsASignatureWithoutEnd) {
  FakeHost host;
  const Found f = find(host, "fn ok() {}\nmod m { fn cut(x: u8) -> u8 }");
  EXPECT_EQ(f.names, std::vector<std::string>{"ok"});
  ASSERT_EQ(f.all.unresolved.size(), 1u);
  // The offset of the `fn` of `cut`, 19: the block's trees run out before a body or `;` comes.
  EXPECT_EQ(f.all.unresolved[0], std::string_view("fn ok() {}\nmod m { ").size());
}

}  // namespace
}  // namespace tavrin
