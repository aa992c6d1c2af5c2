// The expansion through the fake host: the exact output tokens, their
// spans, the compile-error tokens, the messages and where they point, and
// the number of host requests.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bridge/symbol_store.h"
#include "diagnostics/compile_error.h"
#include "fake_host.h"
#include "lib/corresponds.h"

namespace tavrin {
namespace {

using testing::FakeHost;

struct Expansion {
  testing::ResultRecord result;
  std::vector<TokenTree> trees;
  std::vector<HostMethod> requests;
  // Streams alive in the host right after the invocation.
  size_t live_streams = 0;
};

Expansion expand(FakeHost& host, std::string_view args, std::string_view item) {
  const StreamHandle a = host.add_stream(args);
  const StreamHandle i = host.add_stream(item);
  host.clear_requests();
  Expansion e;
  e.result = testing::take_result(run_attr_invocation(host.config(a, i), &corresponds));
  e.requests = host.requests();
  e.live_streams = host.live_streams();
  if (e.result.stream) e.trees = host.trees(*e.result.stream);
  return e;
}

// One token, as text: kind, content, and where its span points ("@call"
// for the call site, else the source text under the span).
std::string describe(const FakeHost& host, const TokenTree& t) {
  auto where = [&](Span s) {
    return host.is_call_site(s) ? std::string("@call") : "@`" + std::string(host.text(s)) + "`";
  };
  if (auto* p = std::get_if<Punct>(&t)) {
    return std::string("Punct ") + p->ch + (p->spacing == Spacing::Joint ? " joint " : " alone ") + where(p->span);
  }
  if (auto* i = std::get_if<Ident>(&t)) {
    return std::string("Ident ") + (i->is_raw ? "r#" : "") + std::string(symbols::text(i->sym)) + " " +
           where(i->span);
  }
  if (auto* l = std::get_if<Literal>(&t)) {
    return "Literal " + std::to_string(static_cast<int>(l->kind)) + " \"" + std::string(symbols::text(l->symbol)) +
           "\" " + where(l->span);
  }
  const auto& g = std::get<Group>(t);
  static constexpr const char* kDelims[] = {"()", "{}", "[]", "none"};
  return std::string("Group ") + kDelims[static_cast<int>(g.delimiter)] + " " + where(g.span.open) + " " +
         where(g.span.close) + " " + where(g.span.entire);
}

// The tokens depth first, groups' contents indented.
std::vector<std::string> flatten(const FakeHost& host, const std::vector<TokenTree>& trees,
                                 std::string indent = "") {
  std::vector<std::string> out;
  for (const auto& t : trees) {
    out.push_back(indent + describe(host, t));
    if (auto* g = std::get_if<Group>(&t); g && g->stream) {
      for (auto& line : flatten(host, host.trees(*g->stream), indent + "  ")) out.push_back(line);
    }
  }
  return out;
}

std::vector<std::string> doc_attribute_lines(std::string_view name, bool with_alias) {
  std::string line = "This corresponds to [`" + std::string(name) +
                     "`](https://www.tavrin.org/docs/manmaster/man3/" + std::string(name) + ".html).";
  std::vector<std::string> out = {
      "Punct # alone @call",
      "Group [] @call @call @call",
      "  Ident doc @call",
      "  Punct = alone @call",
      // Built, not lexed: the host gives lexed text the call-site span, so
      // the token is the same.
      "  Literal 4 \"\" @call",
      "Punct # alone @call",
      "Group [] @call @call @call",
      "  Ident doc @call",
      "  Punct = alone @call",
      "  Literal 4 \"" + line + "\" @call",
  };
  if (with_alias) {
    for (std::string l : {"Punct # alone @call", "Group [] @call @call @call", "  Ident doc @call",
                          "  Group () @call @call @call", "    Ident alias @call", "    Punct = alone @call"}) {
      out.push_back(l);
    }
    out.push_back("    Literal 4 \"" + std::string(name) + "\" @call");
  }
  return out;
}

TEST(Corresponds, PutsTheDocAttributesAfterTheOuterAttributesAndKeepsInputSpans) {
  FakeHost host;
  const Expansion e = expand(host, "Pool_create",
                             "/// Makes a pool.\n#[inline]\npub(crate) fn create(n: u32) -> u32 { n + 1 }");
  ASSERT_FALSE(e.result.panicked) << e.result.panic_text.value_or("");
  std::vector<std::string> want = {
      "Punct # alone @`/// Makes a pool.`",
      "Group [] @`/// Makes a pool.` @`/// Makes a pool.` @`/// Makes a pool.`",
      "  Ident doc @`/// Makes a pool.`",
      "  Punct = alone @`/// Makes a pool.`",
      "  Literal 4 \" Makes a pool.\" @`/// Makes a pool.`",
      "Punct # alone @`#`",
      "Group [] @`[` @`]` @`[inline]`",
      "  Ident inline @`inline`",
  };
  for (auto& l : doc_attribute_lines("Pool_create", true)) want.push_back(l);
  for (std::string l : {
           "Ident pub @`pub`",
           "Group () @`(` @`)` @`(crate)`",
           "  Ident crate @`crate`",
           "Ident fn @`fn`",
           "Ident create @`create`",
           "Group () @`(` @`)` @`(n: u32)`",
           "  Ident n @`n`",
           "  Punct : alone @`:`",
           "  Ident u32 @`u32`",
           "Punct - joint @`-`",
           "Punct > alone @`>`",
           "Ident u32 @`u32`",
           "Group {} @`{` @`}` @`{ n + 1 }`",
           "  Ident n @`n`",
           "  Punct + alone @`+`",
           "  Literal 2 \"1\" @`1`",
       }) {
    want.push_back(l);
  }
  EXPECT_EQ(flatten(host, e.trees), want);
}

TEST(Corresponds, StartsWithTheDocAttributesWhenThereAreNoAttributes) {
  FakeHost host;
  const Expansion e = expand(host, "f_c", "fn f() {}");
  std::vector<std::string> want = doc_attribute_lines("f_c", true);
  for (std::string l : {"Ident fn @`fn`", "Ident f @`f`", "Group () @`(` @`)` @`()`", "Group {} @`{` @`}` @`{}`"}) {
    want.push_back(l);
  }
  EXPECT_EQ(flatten(host, e.trees), want);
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
    const auto lines = flatten(host, e.trees);
    const bool has_alias = std::find(lines.begin(), lines.end(), "    Ident alias @call") != lines.end();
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
    std::vector<std::string> want = doc_attribute_lines(c.c_name, true);
    std::vector<std::string> got = flatten(host, e.trees);
    got.resize(want.size());
    EXPECT_EQ(got, want) << c.argument;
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

// The compile-error tokens: `::core::compile_error!{"message"}`, all at the
// failure's span, and nothing else.
std::vector<std::string> compile_error_lines(std::string_view message, std::string_view at) {
  const std::string w(at);
  return {"Punct : joint " + w,
          "Punct : alone " + w,
          "Ident core " + w,
          "Punct : joint " + w,
          "Punct : alone " + w,
          "Ident compile_error " + w,
          "Punct ! alone " + w,
          "Group {} " + w + " " + w + " " + w,
          "  Literal 4 \"" + std::string(message) + "\" " + w};
}

struct FailureCase {
  const char* args;
  const char* item;
  const char* message;
  // "@call", or "@`text`" for the source text under the span.
  const char* at;
};

class CorrespondsFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CorrespondsFailure, GivesTheCompileErrorTokensAlone) {
  const FailureCase& c = GetParam();
  FakeHost host;
  const Expansion e = expand(host, c.args, c.item);
  ASSERT_FALSE(e.result.panicked) << e.result.panic_text.value_or("");
  EXPECT_EQ(flatten(host, e.trees), compile_error_lines(c.message, c.at)) << c.args << " / " << c.item;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CorrespondsFailure,
    ::testing::Values(FailureCase{"", "fn f() {}", "unexpected end of input, expected identifier", "@call"},
                      FailureCase{"type", "fn f() {}", "expected identifier, found keyword `type`", "@`type`"},
                      FailureCase{"Self", "fn f() {}", "expected identifier, found keyword `Self`", "@`Self`"},
                      FailureCase{"_", "fn f() {}", "expected identifier, found keyword `_`", "@`_`"},
                      FailureCase{"\"Pool_create\"", "fn f() {}", "expected identifier", "@`\"Pool_create\"`"},
                      FailureCase{"1", "fn f() {}", "expected identifier", "@`1`"},
                      FailureCase{"::a", "fn f() {}", "expected identifier", "@`:`"},
                      FailureCase{"(a)", "fn f() {}", "expected identifier", "@`(`"},
                      FailureCase{"a, b", "fn f() {}", "unexpected token", "@`,`"},
                      FailureCase{"a,", "fn f() {}", "unexpected token", "@`,`"},
                      FailureCase{"a::b", "fn f() {}", "unexpected token", "@`:`"},
                      FailureCase{"a b", "fn f() {}", "unexpected token", "@`b`"},
                      FailureCase{"a (b)", "fn f() {}", "unexpected token", "@`(b)`"},
                      // Only the argument's failure, when both are bad.
                      FailureCase{"type", "struct S;", "expected identifier, found keyword `type`", "@`type`"}));

INSTANTIATE_TEST_SUITE_P(
    Items, CorrespondsFailure,
    ::testing::Values(FailureCase{"x", "", "unexpected end of input, expected `fn`", "@call"},
                      FailureCase{"x", "struct S;", "expected `fn`", "@`struct`"},
                      FailureCase{"x", "/// doc\n#[derive(Debug)] pub struct S(u8);", "expected `fn`", "@`struct`"},
                      FailureCase{"x", "impl S {}", "expected `fn`", "@`impl`"},
                      FailureCase{"x", "use a::b;", "expected `fn`", "@`use`"},
                      FailureCase{"x", "unsafe impl Send for S {}", "expected `fn`", "@`impl`"},
                      FailureCase{"x", "const X: u8 = 1;", "expected `fn`", "@`X`"},
                      FailureCase{"x", "const _: u8 = 1;", "expected `fn`", "@`_`"},
                      FailureCase{"x", "extern crate core;", "expected `fn`", "@`crate`"},
                      FailureCase{"x", "extern \"C\" { fn f(); }", "expected `fn`", "@`{`"},
                      FailureCase{"x", "macro_rules! m { () => {} }", "expected `fn`", "@`macro_rules`"},
                      FailureCase{"x", "m!(a);", "expected `fn`", "@`m`"},
                      FailureCase{"x", "fn f();", "expected curly braces", "@`;`"},
                      FailureCase{"x", "pub fn f(x: i32) -> i32;", "expected curly braces", "@`;`"},
                      FailureCase{"x", "pub safe fn f();", "expected curly braces", "@`;`"},
                      FailureCase{"x", "safe static X: u8;", "expected `fn`", "@`static`"},
                      FailureCase{"x", "safe!(a);", "expected `fn`", "@`safe`"},
                      FailureCase{"x", "fn f", "unexpected end of input, expected parentheses", "@call"},
                      FailureCase{"x", "fn f()", "unexpected end of input, expected curly braces", "@call"},
                      FailureCase{"x", "fn f[] {}", "expected parentheses", "@`[`"},
                      FailureCase{"x", "fn type() {}", "expected identifier, found keyword `type`", "@`type`"},
                      FailureCase{"x", "fn f() {} fn g() {}", "unexpected token", "@`fn`"},
                      FailureCase{"x", "fn f() {} {}", "unexpected token", "@`{}`"}));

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
