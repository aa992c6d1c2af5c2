// The expansion through the fake host: the exact output tokens, their
// spans, the compile-error tokens, the messages and where they point, and
// the number of host requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expansion_run.h"
#include "fake_host.h"
#include "host/token_dump.h"

namespace tavrin {
namespace {

using testing::Expansion;
using testing::FakeHost;
using testing::SpanForm;
using testing::expand;

// The output's dump, spans as their source text.
std::string output_of(const FakeHost& host, const Expansion& e) {
  return testing::dump(host, e.trees, SpanForm::source_text);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + '\n';
  return out;
}

std::vector<std::string> doc_attribute_lines(std::string_view name, bool with_alias) {
  std::string line = "This corresponds to [`" + std::string(name) +
                     "`](https://www.tavrin.org/docs/manmaster/man3/" + std::string(name) + ".html).";
  std::vector<std::string> out = {
      "Punct # Alone call_site",
      "Group [ call_site",
      "  Ident doc call_site",
      "  Punct = Alone call_site",
      // Built, not lexed: the host gives lexed text the call-site span, so
      // the token is the same.
      "  Literal Str \"\" call_site",
      "Punct # Alone call_site",
      "Group [ call_site",
      "  Ident doc call_site",
      "  Punct = Alone call_site",
      "  Literal Str \"" + line + "\" call_site",
  };
  if (with_alias) {
    for (std::string l : {"Punct # Alone call_site", "Group [ call_site", "  Ident doc call_site",
                          "  Group ( call_site", "    Ident alias call_site", "    Punct = Alone call_site"}) {
      out.push_back(l);
    }
    out.push_back("    Literal Str \"" + std::string(name) + "\" call_site");
  }
  return out;
}

TEST(Corresponds, PutsTheDocAttributesAfterTheOuterAttributesAndKeepsInputSpans) {
  FakeHost host;
  const Expansion e = expand(host, "Pool_create",
                             "/// Makes a pool.\n#[inline]\npub(crate) fn create(n: u32) -> u32 { n + 1 }");
  ASSERT_FALSE(e.result.panicked) << e.result.panic_text.value_or("");
  const std::string comment = "`/// Makes a pool.`";
  std::vector<std::string> want = {
      "Punct # Alone " + comment,
      // A doc comment's brackets are the whole comment.
      "Group [ " + comment + " open=" + comment + " close=" + comment,
      "  Ident doc " + comment,
      "  Punct = Alone " + comment,
      "  Literal Str \" Makes a pool.\" " + comment,
      "Punct # Alone `#`",
      "Group [ `[inline]`",
      "  Ident inline `inline`",
  };
  for (auto& l : doc_attribute_lines("Pool_create", true)) want.push_back(l);
  for (std::string l : {
           "Ident pub `pub`",
           "Group ( `(crate)`",
           "  Ident crate `crate`",
           "Ident fn `fn`",
           "Ident create `create`",
           "Group ( `(n: u32)`",
           "  Ident n `n`",
           "  Punct : Alone `:`",
           "  Ident u32 `u32`",
           "Punct - Joint `-`",
           "Punct > Alone `>`",
           "Ident u32 `u32`",
           "Group { `{ n + 1 }`",
           "  Ident n `n`",
           "  Punct + Alone `+`",
           "  Literal Integer 1 `1`",
       }) {
    want.push_back(l);
  }
  EXPECT_EQ(output_of(host, e), joined(want));
}

TEST(Corresponds, StartsWithTheDocAttributesWhenThereAreNoAttributes) {
  FakeHost host;
  const Expansion e = expand(host, "f_c", "fn f() {}");
  std::vector<std::string> want = doc_attribute_lines("f_c", true);
  for (std::string l : {"Ident fn `fn`", "Ident f `f`", "Group ( `()`", "Group { `{}`"}) want.push_back(l);
  EXPECT_EQ(output_of(host, e), joined(want));
}

TEST(Corresponds, LeavesOutTheAliasThatEqualsTheFunctionsName) {
  struct Case {
    const char* args;
    const char* item;
    bool alias;
  };
  // Both names compare without the `r#` of a raw identifier.
  for (const Case& c : {Case{"f", "fn f() {}", false}, Case{"f", "fn r#f() {}", false},
                        Case{"r#f", "fn f() {}", false}, Case{"r#type", "fn r#type() {}", false},
                        Case{"r#type", "fn type_() {}", true}, Case{"g", "fn f() {}", true}}) {
    FakeHost host;
    const Expansion e = expand(host, c.args, c.item);
    const bool has_alias = output_of(host, e).find("\n    Ident alias call_site\n") != std::string::npos;
    EXPECT_EQ(has_alias, c.alias) << c.args << " on " << c.item;
  }
}

TEST(Corresponds, InsertsTheNameUnescapedAndARawIdentifiersWithoutItsPrefix) {
  struct Case {
    const char* argument;
    const char* c_name;
  };
  for (const Case& c : {Case{"r#type", "type"}, Case{"r#Pool_raw", "Pool_raw"}, Case{"union", "union"},
                        Case{"Größe_setzen", "Größe_setzen"}, Case{"日本", "日本"}}) {
    FakeHost host;
    const Expansion e = expand(host, c.argument, "fn wrapper() {}");
    ASSERT_FALSE(e.result.panicked);
    const std::string want = joined(doc_attribute_lines(c.c_name, true));
    EXPECT_EQ(output_of(host, e).substr(0, want.size()), want) << c.argument;
  }
}

// Requests per expansion: into_trees of both inputs, one concat per new
// group (the three brackets and the alias parentheses), the output's
// concat. Nothing is lexed and no group of the item is entered, whatever
// the signature or the body.
TEST(Corresponds, ExpandsAnyFunctionWithoutFragmentsInSevenRequests) {
  std::string big_body = "{";
  for (int i = 0; i < 500; ++i) big_body += " let x" + std::to_string(i) + " = (1, [2], {3});";
  big_body += " }";
  const std::vector<HostMethod> seven = {HostMethod::ts_into_trees, HostMethod::ts_into_trees,
                                         HostMethod::ts_concat_trees, HostMethod::ts_concat_trees,
                                         HostMethod::ts_concat_trees, HostMethod::ts_concat_trees,
                                         HostMethod::ts_concat_trees};
  for (const std::string& item : {
           std::string("pub fn get(p: &Pool, i: usize) -> u32 { 0 }"),
           "pub fn get(p: &Pool, i: usize) -> u32 " + big_body,
           std::string("/// Doc.\n#[inline] #[cfg(all(unix, not(test)))] pub(in crate::a) const async unsafe extern "
                       "\"C\" fn f<'a, T: Fn(&'a u8) -> Vec<[u8; 2]>, const N: usize = { 1 }>(x: (T, [u8; N]), "
                       "S { a, .. }: S, ...) -> impl Iterator<Item = (u8, u8)> + 'a where T: Tr<{ N }>, "
                       "[(); N]: Sized { (x, [1]) }"),
           std::string("fn f() -> m! { u8 } { 0 }"),
           std::string("fn f() -> &'static mut ! { loop {} }"),
           std::string("fn f(self: Box<Self>) -> Result<!, E> where for<'a> &'a T: m::Tr<X = m!{}> {}"),
       }) {
    FakeHost host;
    const Expansion e = expand(host, "Pool_get", item);
    ASSERT_TRUE(e.result.stream) << item;
    EXPECT_EQ(e.requests, seven) << item;
    // The function came back whole: its last tree is its body.
    ASSERT_FALSE(e.trees.empty());
    const auto* body = std::get_if<Group>(&e.trees.back());
    ASSERT_TRUE(body && body->delimiter == Delimiter::Brace) << item;
  }
}

TEST(Corresponds, LeavesNoHostStreamBehindButTheOutput) {
  for (const char* item : {"fn f(x: (u8, [u8; 2]), y: &[u8]) -> (u8,) where u8: Copy { (x.0,) }",
                           "struct S(u8, (u8, u8));", "fn f(x: (u8 u8)) {}"}) {
    FakeHost host;
    const Expansion e = expand(host, "name", item);
    ASSERT_TRUE(e.result.stream) << item;
    EXPECT_EQ(e.live_streams, 1u) << item;
  }
}

// The compile-error tokens: `::core::compile_error!{"message"}` at the
// failure's bytes, and nothing else. The path's six tokens resolve at the
// call site (where a failure at the call site resolves already), the `!`,
// the braces and the message where the failure is.
std::string compile_error_lines(std::string_view message, std::string_view at) {
  const std::string w(at);
  const std::string p = w == "call_site" ? w : w + "@call_site";
  // The braces' own spans go without saying only at the call site.
  const std::string braces = w == "call_site" ? w : w + " open=" + w + " close=" + w;
  return joined({"Punct : Joint " + p, "Punct : Alone " + p, "Ident core " + p, "Punct : Joint " + p,
                 "Punct : Alone " + p, "Ident compile_error " + p, "Punct ! Alone " + w, "Group { " + braces,
                 "  Literal Str \"" + std::string(message) + "\" " + w});
}

struct FailureCase {
  const char* args;
  const char* item;
  const char* message;
  // "call_site", or "`text`" for the source text under the span.
  const char* at;
};

class CorrespondsFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CorrespondsFailure, GivesTheCompileErrorTokensAlone) {
  const FailureCase& c = GetParam();
  FakeHost host;
  const Expansion e = expand(host, c.args, c.item);
  ASSERT_FALSE(e.result.panicked) << e.result.panic_text.value_or("");
  EXPECT_EQ(output_of(host, e), compile_error_lines(c.message, c.at)) << c.args << " / " << c.item;
}

// Where the alias is left out, its two groups are not built: five requests.
TEST(Corresponds, ExpandsAFunctionNamedAsItsCFunctionInFiveRequests) {
  using M = HostMethod;
  FakeHost host;
  const Expansion e = expand(host, "pool_get", "pub fn pool_get(p: &Pool) -> u32 { 0 }");
  ASSERT_TRUE(e.result.stream);
  EXPECT_EQ(e.requests, (std::vector<HostMethod>{M::ts_into_trees, M::ts_into_trees, M::ts_concat_trees,
                                                 M::ts_concat_trees, M::ts_concat_trees}));
}

// The requests of a failed expansion: those of the parse, then the
// failure's span resolved once for all six tokens of the path (none for a
// failure at the call site, which resolves there already), the message's
// braces and the output.
TEST(Corresponds, ResolvesAFailuresSpanInOneRequest) {
  using M = HostMethod;
  struct Case {
    const char* args;
    const char* item;
    std::vector<HostMethod> requests;
  };
  const Case cases[] = {
      {"type", "fn f() {}",
       {M::ts_into_trees, M::ts_drop, M::span_resolved_at, M::ts_concat_trees, M::ts_concat_trees}},
      {"", "fn f() {}", {M::ts_into_trees, M::ts_drop, M::ts_concat_trees, M::ts_concat_trees}},
      // The argument's group is dropped, not reprinted.
      {"a (b)", "fn f() {}",
       {M::ts_into_trees, M::ts_drop, M::ts_drop, M::span_resolved_at, M::ts_concat_trees, M::ts_concat_trees}},
      {"x", "struct S;",
       {M::ts_into_trees, M::ts_into_trees, M::span_resolved_at, M::ts_concat_trees, M::ts_concat_trees}},
      {"x", "fn f()", {M::ts_into_trees, M::ts_into_trees, M::ts_concat_trees, M::ts_concat_trees}},
  };
  for (const Case& c : cases) {
    FakeHost host;
    const Expansion e = expand(host, c.args, c.item);
    ASSERT_TRUE(e.result.stream) << c.args << " / " << c.item;
    EXPECT_EQ(e.requests, c.requests) << c.args << " / " << c.item;
    EXPECT_EQ(e.live_streams, 1u) << c.args << " / " << c.item;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CorrespondsFailure,
    ::testing::Values(FailureCase{"", "fn f() {}", "unexpected end of input, expected identifier", "call_site"},
                      FailureCase{"type", "fn f() {}", "expected identifier, found keyword `type`", "`type`"},
                      FailureCase{"Self", "fn f() {}", "expected identifier, found keyword `Self`", "`Self`"},
                      FailureCase{"_", "fn f() {}", "expected identifier, found keyword `_`", "`_`"},
                      FailureCase{"\"Pool_create\"", "fn f() {}", "expected identifier", "`\"Pool_create\"`"},
                      FailureCase{"1", "fn f() {}", "expected identifier", "`1`"},
                      FailureCase{"::a", "fn f() {}", "expected identifier", "`:`"},
                      FailureCase{"(a)", "fn f() {}", "expected identifier", "`(`"},
                      FailureCase{"a, b", "fn f() {}", "unexpected token", "`,`"},
                      FailureCase{"a,", "fn f() {}", "unexpected token", "`,`"},
                      FailureCase{"a::b", "fn f() {}", "unexpected token", "`:`"},
                      FailureCase{"a b", "fn f() {}", "unexpected token", "`b`"},
                      FailureCase{"a (b)", "fn f() {}", "unexpected token", "`(b)`"},
                      // Only the argument's failure, when both are bad.
                      FailureCase{"type", "struct S;", "expected identifier, found keyword `type`", "`type`"}));

INSTANTIATE_TEST_SUITE_P(
    Items, CorrespondsFailure,
    ::testing::Values(FailureCase{"x", "", "unexpected end of input, expected `fn`", "call_site"},
                      FailureCase{"x", "struct S;", "expected `fn`", "`struct`"},
                      FailureCase{"x", "/// doc\n#[derive(Debug)] pub struct S(u8);", "expected `fn`", "`struct`"},
                      FailureCase{"x", "impl S {}", "expected `fn`", "`impl`"},
                      FailureCase{"x", "use a::b;", "expected `fn`", "`use`"},
                      FailureCase{"x", "unsafe impl Send for S {}", "expected `fn`", "`impl`"},
                      FailureCase{"x", "const X: u8 = 1;", "expected `fn`", "`X`"},
                      FailureCase{"x", "const _: u8 = 1;", "expected `fn`", "`_`"},
                      FailureCase{"x", "extern crate core;", "expected `fn`", "`crate`"},
                      FailureCase{"x", "extern \"C\" { fn f(); }", "expected `fn`", "`{`"},
                      FailureCase{"x", "macro_rules! m { () => {} }", "expected `fn`", "`macro_rules`"},
                      FailureCase{"x", "m!(a);", "expected `fn`", "`m`"},
                      FailureCase{"x", "fn f();", "expected curly braces", "`;`"},
                      FailureCase{"x", "pub fn f(x: i32) -> i32;", "expected curly braces", "`;`"},
                      FailureCase{"x", "pub safe fn f();", "expected curly braces", "`;`"},
                      FailureCase{"x", "safe static X: u8;", "expected `fn`", "`static`"},
                      FailureCase{"x", "safe!(a);", "expected `fn`", "`safe`"},
                      FailureCase{"x", "fn f", "unexpected end of input, expected parentheses", "call_site"},
                      FailureCase{"x", "fn f()", "unexpected end of input, expected curly braces", "call_site"},
                      FailureCase{"x", "fn f[] {}", "expected parentheses", "`[`"},
                      FailureCase{"x", "fn type() {}", "expected identifier, found keyword `type`", "`type`"},
                      FailureCase{"x", "fn f() {} fn g() {}", "unexpected token", "`fn`"},
                      FailureCase{"x", "fn f() {} {}", "unexpected token", "`{}`"}));

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Signatures nested far beyond anything real come back whole, in the
// same seven requests: the parse never looks inside the parameter list.
TEST(Corresponds, AcceptsSignaturesOfAnyDepth) {
  auto nested = [](int depth, std::string_view open, std::string_view close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "u8";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  for (const std::string& type : {nested(10000, "(", ")"), nested(100000, "& ", ""), nested(5000, "(", ",)"),
                                  nested(5000, "Vec<", ">"), nested(25, "fn(A::<", ">)")}) {
    FakeHost host;
    const Expansion e = expand(host, "x", "fn f(x: " + type + ") -> " + type + " {}");
    ASSERT_TRUE(e.result.stream) << e.result.panic_text.value_or("") << " " << type.substr(0, 20);
    EXPECT_EQ(e.requests.size(), 7u) << type.substr(0, 20);
    // The documentation attributes come first, not the compile error's `::`.
    ASSERT_FALSE(e.trees.empty());
    const auto* first = std::get_if<Punct>(&e.trees.front());
    EXPECT_TRUE(first && first->ch == '#' && host.is_call_site(first->span)) << type.substr(0, 20);
  }
}

}  // namespace
}  // namespace tavrin
