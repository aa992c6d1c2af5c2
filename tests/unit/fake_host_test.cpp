// The fake host: its lexer against rustc's token rules, its store and source
// map, and its server side driven over the wire by the library's own client.
#include "host/fake_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "bridge/bridge_slot.h"
#include "bridge/buffer.h"
#include "bridge/host_requests.h"
#include "bridge/symbol_store.h"
#include "bridge/wire_codec.h"
#include "bridge/wire_profile.h"
#include "each_generation.h"
#include "host/host_wire.h"
#include "host/text_requests.h"
#include "host/token_dump.h"

namespace tavrin::testing {
namespace {

// Lexes into a fresh host and dumps: the first stream starts at offset 0.
std::string dump_of(std::string_view source) {
  FakeHost host;
  return dump(host, host.add_stream(source));
}

// --- lexer: table cases -----------------------------------------------------

struct DumpCase {
  const char* name;
  std::string source;
  std::string dump;
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class LexerDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(LexerDump, MatchesRustcsTrees) { EXPECT_EQ(dump_of(GetParam().source), GetParam().dump); }

const DumpCase kDumpCases[] = {
    // A punctuation is Joint only when punctuation follows with nothing in
    // between; multi-character operators come apart that way.
    {"arrow", "a->b", "Ident a 0..1\nPunct - Joint 1..2\nPunct > Alone 2..3\nIdent b 3..4\n"},
    {"path_separator", "a::b", "Ident a 0..1\nPunct : Joint 1..2\nPunct : Alone 2..3\nIdent b 3..4\n"},
    {"range_inclusive", "..=x", "Punct . Joint 0..1\nPunct . Joint 1..2\nPunct = Alone 2..3\nIdent x 3..4\n"},
    {"space_breaks_joint", "+ =", "Punct + Alone 0..1\nPunct = Alone 2..3\n"},
    {"comment_breaks_joint", "+/**/=", "Punct + Alone 0..1\nPunct = Alone 5..6\n"},
    {"group_breaks_joint", "#[a]!", "Punct # Alone 0..1\nGroup [ 1..4\n  Ident a 2..3\nPunct ! Alone 4..5\n"},
    {"last_in_group", "(;)", "Group ( 0..3\n  Punct ; Alone 1..2\n"},
    // A lifetime: the quote Joint, then the name, both with the lifetime's
    // span; what stands before it stays Alone.
    {"lifetime", "&'a T",
     "Punct & Alone 0..1\nPunct ' Joint 1..3\nIdent a 1..3\nIdent T 4..5\n"},
    {"static_lifetime", "'static", "Punct ' Joint 0..7\nIdent static 0..7\n"},
    {"underscore_lifetime", "<'_>", "Punct < Alone 0..1\nPunct ' Joint 1..3\nIdent _ 1..3\nPunct > Alone 3..4\n"},
    {"raw_lifetime", "'r#a", "Punct ' Joint 0..4\nIdent r#a 0..4\n"},
    // Identifiers: raw ones keep r# in their span, not in their name.
    {"raw_ident", "r#fn r#match", "Ident r#fn 0..4\nIdent r#match 5..12\n"},
    {"unicode_ident", "h\xC3\xA9llo \xE6\x97\xA5", "Ident h\xC3\xA9llo 0..6\nIdent \xE6\x97\xA5 7..10\n"},
    {"underscore", "_ _x", "Ident _ 0..1\nIdent _x 2..4\n"},
    {"unicode_space", "a\xE2\x80\xA8" "b", "Ident a 0..1\nIdent b 4..5\n"},
    // Numbers next to dots: ranges, methods and tuple fields.
    {"integer_range", "1..2", "Literal Integer 1 0..1\nPunct . Joint 1..2\nPunct . Alone 2..3\nLiteral Integer 2 3..4\n"},
    {"method_on_integer", "1.max", "Literal Integer 1 0..1\nPunct . Alone 1..2\nIdent max 2..5\n"},
    {"tuple_fields", "x.0.1", "Ident x 0..1\nPunct . Alone 1..2\nLiteral Float 0.1 2..5\n"},
    {"trailing_dot_float", "2.", "Literal Float 2. 0..2\n"},
    // Groups: every delimiter, nesting, empty groups.
    {"groups", "f(a, [b]) {}",
     "Ident f 0..1\nGroup ( 1..9\n  Ident a 2..3\n  Punct , Alone 3..4\n  Group [ 5..8\n    Ident b 6..7\n"
     "Group { 10..12\n"},
    // Comments vanish; doc comments become #[doc = "..."], every token
    // spanning the comment.
    {"comments", "a // x\n/* b /* nested */ c */ d //// four\n/**/ /***/ e",
     "Ident a 0..1\nIdent d 30..31\nIdent e 53..54\n"},
    {"outer_line_doc", "/// hi\nfn",
     "Punct # Alone 0..6\nGroup [ 0..6 open=0..6 close=0..6\n  Ident doc 0..6\n  Punct = Alone 0..6\n"
     "  Literal Str \" hi\" 0..6\nIdent fn 7..9\n"},
    {"inner_line_doc", "//! in",
     "Punct # Alone 0..6\nPunct ! Alone 0..6\nGroup [ 0..6 open=0..6 close=0..6\n  Ident doc 0..6\n"
     "  Punct = Alone 0..6\n  Literal Str \" in\" 0..6\n"},
    {"block_doc", "/** b */",
     "Punct # Alone 0..8\nGroup [ 0..8 open=0..8 close=0..8\n  Ident doc 0..8\n  Punct = Alone 0..8\n"
     "  Literal Str \" b \" 0..8\n"},
    {"inner_block_doc", "/*!x*/",
     "Punct # Alone 0..6\nPunct ! Alone 0..6\nGroup [ 0..6 open=0..6 close=0..6\n  Ident doc 0..6\n"
     "  Punct = Alone 0..6\n  Literal Str \"x\" 0..6\n"},
    {"doc_text_escaped", "/// \"q\" \\ \t",
     "Punct # Alone 0..11\nGroup [ 0..11 open=0..11 close=0..11\n  Ident doc 0..11\n  Punct = Alone 0..11\n"
     // The literal is ` \"q\" \\ \t`; the dump writes each backslash twice.
     R"(  Literal Str " \\"q\\" \\\\ \\t" 0..11)" "\n"},
    {"doc_crlf", "///x\r\ny",
     "Punct # Alone 0..4\nGroup [ 0..4 open=0..4 close=0..4\n  Ident doc 0..4\n  Punct = Alone 0..4\n"
     "  Literal Str \"x\" 0..4\nIdent y 6..7\n"},
    {"punct_before_doc", ";///d\n",
     "Punct ; Alone 0..1\nPunct # Alone 1..5\nGroup [ 1..5 open=1..5 close=1..5\n  Ident doc 1..5\n"
     "  Punct = Alone 1..5\n  Literal Str \"d\" 1..5\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, LexerDump, ::testing::ValuesIn(kDumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LiteralCase {
  const char* source;
  LitKind kind;
  uint8_t hashes;
  std::string text;
  const char* suffix;  // nullptr: none
};
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.source; }

class LexerLiteral : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LexerLiteral, KindSymbolAndSuffixAsTheBridgeEncodesThem) {
  const LiteralCase& c = GetParam();
  const auto trees = lex(c.source);
  ASSERT_EQ(trees.size(), 1u);
  const LexedTree& t = trees[0];
  ASSERT_EQ(t.kind, TreeKind::Literal);
  EXPECT_EQ(t.lit_kind, c.kind);
  EXPECT_EQ(t.hashes, c.hashes);
  EXPECT_EQ(t.text, c.text);
  EXPECT_EQ(t.has_suffix, c.suffix != nullptr);
  if (c.suffix) {
    EXPECT_EQ(t.suffix, c.suffix);
  }
  EXPECT_EQ(t.span, (ByteRange{0, static_cast<uint32_t>(std::string_view(c.source).size())}));
  // The source form spells the literal back exactly.
  EXPECT_EQ(literal_source_form(t), c.source);
}

const LiteralCase kLiteralCases[] = {
    {"1u8", LitKind::Integer, 0, "1", "u8"},
    {"0x2A", LitKind::Integer, 0, "0x2A", nullptr},
    {"0x1f32", LitKind::Integer, 0, "0x1f32", nullptr},
    {"0b1010_i32", LitKind::Integer, 0, "0b1010_", "i32"},
    {"1_000_i64", LitKind::Integer, 0, "1_000_", "i64"},
    {"1f32", LitKind::Integer, 0, "1", "f32"},
    {"0", LitKind::Integer, 0, "0", nullptr},
    {"1.5e-3f64", LitKind::Float, 0, "1.5e-3", "f64"},
    {"1e10", LitKind::Float, 0, "1e10", nullptr},
    {"2.0", LitKind::Float, 0, "2.0", nullptr},
    {"3E+7_f32", LitKind::Float, 0, "3E+7_", "f32"},
    {"'a'", LitKind::Char, 0, "a", nullptr},
    {"'\\''", LitKind::Char, 0, "\\'", nullptr},
    {"'\"'", LitKind::Char, 0, "\"", nullptr},
    {"'/'", LitKind::Char, 0, "/", nullptr},
    {"'\\u{1F600}'", LitKind::Char, 0, "\\u{1F600}", nullptr},
    {"'\xC3\xA9'", LitKind::Char, 0, "\xC3\xA9", nullptr},
    {"b'a'", LitKind::Byte, 0, "a", nullptr},
    {"b'\\\\'", LitKind::Byte, 0, "\\\\", nullptr},
    {"\"s\\\"q\"", LitKind::Str, 0, "s\\\"q", nullptr},
    {"\"two\nlines\\\\\"", LitKind::Str, 0, "two\nlines\\\\", nullptr},
    {"\"\"", LitKind::Str, 0, "", nullptr},
    {"\"a\"suffix", LitKind::Str, 0, "a", "suffix"},
    {"r\"x\"", LitKind::StrRaw, 0, "x", nullptr},
    {"r#\"raw\"#", LitKind::StrRaw, 1, "raw", nullptr},
    {"r##\"a\"#b\"##", LitKind::StrRaw, 2, "a\"#b", nullptr},
    {"b\"bs\\n\"", LitKind::ByteStr, 0, "bs\\n", nullptr},
    {"br\"rb\"", LitKind::ByteStrRaw, 0, "rb", nullptr},
    {"br#\"rb\"#", LitKind::ByteStrRaw, 1, "rb", nullptr},
    {"c\"cstr\"", LitKind::CStr, 0, "cstr", nullptr},
    {"cr#\"c\"#", LitKind::CStrRaw, 1, "c", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Cases, LexerLiteral, ::testing::ValuesIn(kLiteralCases));

struct ErrorCase {
  const char* source;
  const char* message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

class LexerError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LexerError, RefusesWithRustcsMessage) {
  try {
    lex(GetParam().source);
    ADD_FAILURE() << "lexed without an error";
  } catch (const LexError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

const ErrorCase kErrorCases[] = {
    {"a )", "unexpected closing delimiter: `)`"},
    {"(]", "mismatched closing delimiter: `]`"},
    {"{ (", "this file contains an unclosed delimiter"},
    {"\"abc", "unterminated double quote string"},
    {"b\"abc", "unterminated double quote byte string"},
    {"r#\"abc\"", "unterminated raw string"},
    {"br\"x", "unterminated raw string"},
    {"r##x", "found invalid character; only `#` is allowed in raw string delimitation"},
    {"/* a /* b */", "unterminated block comment"},
    {"'ab'", "character literal may only contain one codepoint"},
    {"'1a", "lifetimes cannot start with a number"},
    {"x \\ y", "unknown start of token: \\"},
    {"0x", "no valid digits found for number"},
    {"1e+", "expected at least one digit in exponent"},
    // rustc refuses these names after `r#` (its host would refuse them in
    // a request too).
    {"r#Self", "`Self` cannot be a raw identifier"},
    {"r#self", "`self` cannot be a raw identifier"},
    {"r#super", "`super` cannot be a raw identifier"},
    {"r#crate", "`crate` cannot be a raw identifier"},
    {"r#_", "`_` cannot be a raw identifier"},
    {"'r#Self", "`Self` cannot be a raw lifetime"},
    {"'r#_", "`_` cannot be a raw lifetime"},
    // rustc reads only UTF-8: a stray continuation byte, a surrogate, an
    // overlong form.
    {"a \x80", "stream did not contain valid UTF-8"},
    {"\xED\xA0\x80", "stream did not contain valid UTF-8"},
    {"\xC0\xAF", "stream did not contain valid UTF-8"},
};
INSTANTIATE_TEST_SUITE_P(Cases, LexerError, ::testing::ValuesIn(kErrorCases));

TEST(Lexer, GroupsCarryOpenCloseAndWholeRangesAndSliceBounds) {
  const auto t = lex("x ( a { } ) [b]", 100);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[1].kind, TreeKind::Group);
  EXPECT_EQ(t[1].open, (ByteRange{102, 103}));
  EXPECT_EQ(t[1].close, (ByteRange{110, 111}));
  EXPECT_EQ(t[1].span, (ByteRange{102, 111}));
  // The group's inner trees follow it; `end` is just past them.
  EXPECT_EQ(t[1].end, 4u);
  EXPECT_EQ(t[3].delimiter, Delimiter::Brace);
  EXPECT_EQ(t[3].end, 4u);
  EXPECT_EQ(t[4].delimiter, Delimiter::Bracket);
  EXPECT_EQ(t[4].end, 6u);
}

TEST(Lexer, MarkersMakeInvisibleGroupsOnlyWhenAsked) {
  // 0x01 and 0x02 stand for an invisible group's edges; its three spans
  // are its whole range, as rustc gives a fragment's group.
  const auto t = lex("a \x01" "b c\x02 d", 10, LexOptions{.invisible_markers = true});
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1].kind, TreeKind::Group);
  EXPECT_EQ(t[1].delimiter, Delimiter::None);
  EXPECT_EQ(t[1].span, (ByteRange{12, 17}));
  EXPECT_EQ(t[1].open, t[1].span);
  EXPECT_EQ(t[1].close, t[1].span);
  EXPECT_EQ(t[1].end, 4u);
  EXPECT_EQ(t[4].text, "d");
  // Without the option the bytes are what rustc says of them.
  EXPECT_THROW(lex("a \x01" "b"), LexError);
  EXPECT_THROW(lex("\x01 a", 0, LexOptions{.invisible_markers = true}), LexError);
}

TEST(Lexer, ReportsWhereItFailed) {
  try {
    lex("fn f() { \"open");
    ADD_FAILURE() << "lexed without an error";
  } catch (const LexError& e) {
    EXPECT_EQ(e.offset(), 9u);
  }
}

TEST(Lexer, NestsDeeperThanAStackWouldAllow) {
  // Groups are closed from an explicit stack: a lexer recursing per group
  // would overflow the thread's stack at this depth.
  std::string deep(200000, '(');
  deep += std::string(200000, ')');
  const auto t = lex(deep);
  ASSERT_EQ(t.size(), 200000u);
  EXPECT_EQ(t[0].end, 200000u);
  EXPECT_EQ(t[199999].end, 200000u);
}

// --- the host's store and source map ----------------------------------------

TEST(FakeHostStore, StreamsFollowEachOtherInTheSourceMap) {
  FakeHost host;
  const StreamHandle a = host.add_stream("ab");
  const StreamHandle b = host.add_stream("cd");
  EXPECT_EQ(dump(host, a), "Ident ab 0..2\n");
  // The first text and its line break come first.
  EXPECT_EQ(dump(host, b), "Ident cd 3..5\n");
  EXPECT_EQ(host.live_streams(), 2u);
}

TEST(FakeHostStore, SpansAreInternedAndMapBackToText) {
  FakeHost host;
  const StreamHandle s = host.add_stream("fn f(x: u8) {}");
  const auto first = host.trees(s);
  const auto second = host.trees(s);
  ASSERT_EQ(first.size(), 4u);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(whole_span(first[i]), whole_span(second[i]));
  const auto& params = std::get<Group>(first[2]);
  EXPECT_EQ(host.text(params.span.entire), "(x: u8)");
  EXPECT_EQ(host.text(params.span.open), "(");
  EXPECT_EQ(host.text(params.span.close), ")");
  EXPECT_EQ(host.range(params.span.entire), (ByteRange{4, 11}));
  EXPECT_EQ(host.text(std::get<Ident>(first[1]).span), "f");
  // The same group's stream comes under the same handle on every call.
  ASSERT_TRUE(params.stream.has_value());
  EXPECT_EQ(params.stream, std::get<Group>(second[2]).stream);
  // An empty group has no stream.
  EXPECT_FALSE(std::get<Group>(first[3]).stream.has_value());
  // Handles made for the test's own reading are not the library's leaks.
  EXPECT_EQ(host.live_streams(), 1u);
  EXPECT_EQ(dump(host, *params.stream),
            "Ident x 5..6\nPunct : Alone 6..7\nIdent u8 8..10\n");
}

TEST(FakeHostStore, CallSiteIsApartFromEveryStream) {
  FakeHost host;
  const StreamHandle s = host.add_stream("x");
  const ExpnGlobals g = host.globals();
  EXPECT_TRUE(host.is_call_site(g.call_site));
  EXPECT_FALSE(host.is_call_site(g.def_site));
  EXPECT_FALSE(host.is_call_site(g.mixed_site));
  EXPECT_NE(g.call_site, g.def_site);
  EXPECT_NE(g.call_site, g.mixed_site);
  const Span x = std::get<Ident>(host.trees(s)[0]).span;
  EXPECT_FALSE(host.is_call_site(x));
  EXPECT_GT(host.range(g.call_site).lo, host.range(x).hi);
  EXPECT_EQ(host.globals().call_site, g.call_site);
  EXPECT_EQ(host.text(g.call_site), "call_site");
}

TEST(FakeHostStore, TwoHostsNeverShareHandleNumbers) {
  FakeHost a, b;
  EXPECT_NE(a.add_stream("x"), b.add_stream("x"));
  EXPECT_NE(a.globals().call_site, b.globals().call_site);
}

TEST(FakeHostStore, TreesInternSymbolsInTheCallersStore) {
  FakeHost host;
  const auto t = host.trees(host.add_stream("r#type 1u8"));
  ASSERT_EQ(t.size(), 2u);
  const auto& id = std::get<Ident>(t[0]);
  EXPECT_EQ(symbols::text(id.sym), "type");
  EXPECT_TRUE(id.is_raw);
  const auto& lit = std::get<Literal>(t[1]);
  EXPECT_EQ(lit.kind, LitKind::Integer);
  EXPECT_EQ(symbols::text(lit.symbol), "1");
  ASSERT_TRUE(lit.suffix.has_value());
  EXPECT_EQ(symbols::text(*lit.suffix), "u8");
  symbols::clear();
}

TEST(FakeHostStore, ToStringKeepsTheSourcesSpacing) {
  FakeHost host;
  EXPECT_EQ(host.to_string(host.add_stream("pub  fn f<'a>(x:&'a u8)->u32 {\n  42 }")),
            "pub fn f<'a>(x:&'a u8)->u32 { 42 }");
  EXPECT_EQ(host.to_string(host.add_stream("/// d\n#![a]")), "#[doc = \" d\"] #![a]");
}

TEST(FakeHostStore, DirectOpenerReadsGroupsWithoutTheWire) {
  FakeHost host;
  const auto top = host.trees(host.add_stream("{ a [b] }"));
  const auto inner = host.direct_opener().open(*std::get<Group>(top[0]).stream);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(symbols::text(std::get<Ident>(inner[0]).sym), "a");
  const auto deeper = host.direct_opener().open(*std::get<Group>(inner[1]).stream);
  ASSERT_EQ(deeper.size(), 1u);
  EXPECT_EQ(host.text(std::get<Ident>(deeper[0]).span), "b");
  EXPECT_TRUE(host.requests().empty());
  symbols::clear();
}

// --- the server, driven by the library's client ------------------------------

TAVRIN_TEST_EACH_GENERATION(FakeHostServer);

// What an expansion run inside an invocation saw; the expansions are plain
// functions, so they reach the test through these.
FakeHost* g_host = nullptr;
std::function<std::optional<StreamHandle>(StreamHandle, StreamHandle)> g_body;

std::optional<StreamHandle> run_body(StreamHandle args, StreamHandle item) { return g_body(args, item); }

ResultRecord invoke(FakeHost& host, StreamHandle args, StreamHandle item,
                    std::function<std::optional<StreamHandle>(StreamHandle, StreamHandle)> body) {
  g_host = &host;
  g_body = std::move(body);
  ResultRecord r = take_result(run_attr_invocation(host.config(args, item), &run_body));
  g_body = nullptr;
  return r;
}

Span call_site_span() { return tavrin::call_site(); }

// The trees' dump with their groups entered over the wire, through the
// library's own requests. The groups of trees the caller keeps (`kept`) are
// entered through a clone, so that they stay whole; those of the clones'
// trees, which only the dump holds, are used up.
std::string wire_dump(const std::vector<TokenTree>& trees, bool kept) {
  std::set<uint32_t> cloned;
  for (const TokenTree& tree : trees) {
    const auto* g = std::get_if<Group>(&tree);
    if (kept && g && g->stream) cloned.insert(g->stream->handle);
  }
  return dump(*g_host, trees, SpanForm::byte_range, [&](StreamHandle stream) {
    return host::ts_into_trees(cloned.contains(stream.handle) ? host::ts_clone(stream) : stream);
  });
}

const char* const kRichItem =
    "/// doc\n#[inline] pub fn r#f<'a, T: Copy>(x: &'a T, (y, _): (u8, [i32; 2])) -> u32 "
    "where T: 'a { let s = r#\"raw\"#; let c = c\"c\"; 1u8 as u32 + 0x2A + 2.5e1f64 as u32; b'x'; {} }";

TEST_P(FakeHostServer, IntoTreesAndConcatTreesRoundTripOverTheWire) {
  FakeHost host;
  const StreamHandle args = host.add_stream("C_name");
  const StreamHandle item = host.add_stream(kRichItem);
  const std::string expected = dump(host, item);
  std::string seen;
  const ResultRecord r = invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    host::ts_drop(a);
    auto trees = host::ts_into_trees(i);
    seen = wire_dump(trees, true);
    return host::ts_concat_trees(std::nullopt, trees);
  });
  ASSERT_FALSE(r.panicked) << r.panic_text.value_or("(no text)");
  ASSERT_TRUE(r.stream.has_value());
  // The client decodes exactly the trees that the host holds, and the host
  // takes them back unchanged, the groups' streams included.
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(dump(host, *r.stream), expected);
  // Everything but the output was consumed or dropped.
  EXPECT_EQ(host.live_streams(), 1u);
  EXPECT_EQ(host.requests().front(), HostMethod::ts_drop);
  EXPECT_EQ(host.requests()[1], HostMethod::ts_into_trees);
  EXPECT_EQ(host.requests().back(), HostMethod::ts_concat_trees);
}

// One request written by hand, through the bridge of the running
// invocation: for the methods and the failures the client never produces.
class RawRequest {
 public:
  explicit RawRequest(HostMethod m) { w_.method(wire::method_tag(m, test_profile().generation)); }
  ~RawRequest() { buffer_release(buf_); }
  RawRequest& u8(uint8_t v) { w_.u8(v); return *this; }
  RawRequest& u32(uint32_t v) { w_.u32(v); return *this; }
  RawRequest& usize(uint64_t v) { w_.usize(v); return *this; }
  RawRequest& str(std::string_view v) { w_.str(v); return *this; }
  RawRequest& tree(const TokenTree& t) { w_.tree(t); return *this; }

  // Sends the request; the reply's bytes.
  std::vector<uint8_t> send() {
    return with_bridge([&](Bridge& b) {
      buffer_clear(b.buffer);
      buffer_append(b.buffer, buffer_bytes(buf_));
      b.buffer = b.dispatch(b.env, buffer_take(b.buffer));
      return std::vector<uint8_t>(b.buffer.data, b.buffer.data + b.buffer.len);
    });
  }

 private:
  Buffer buf_ = buffer_new();
  wire::Writer w_{buf_};
};

// A reply `01 00 <text>`: the host's failure text.
std::optional<std::string> failure_text(const std::vector<uint8_t>& reply) {
  RequestReader r(reply);
  if (r.u8() != 1 || r.u8() != 0) return std::nullopt;
  return std::string(r.str());
}

uint32_t stream_reply(const std::vector<uint8_t>& reply) {
  RequestReader r(reply);
  EXPECT_EQ(r.u8(), 0);
  return r.u32();
}

TEST_P(FakeHostServer, ConcatOntoABaseAndConcatStreams) {
  FakeHost host;
  const StreamHandle args = host.add_stream("a b");
  const StreamHandle item = host.add_stream("(c) d");
  const ResultRecord r = invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    auto trees = host::ts_into_trees(i);
    // `(c)` onto the base `a b`, then the stream of `d` after that.
    const StreamHandle front = host::ts_concat_trees(a, std::span(trees).first(1));
    const StreamHandle back = host::ts_concat_trees(std::nullopt, std::span(trees).subspan(1));
    RawRequest req(HostMethod::ts_concat_streams);
    if (host.profile().reversed_arguments) {
      req.usize(1).u32(back.handle).u8(0).u32(front.handle);
    } else {
      req.u8(0).u32(front.handle).usize(1).u32(back.handle);
    }
    return StreamHandle{stream_reply(req.send())};
  });
  ASSERT_TRUE(r.stream.has_value()) << r.panic_text.value_or("");
  EXPECT_EQ(dump(host, *r.stream), "Ident a 0..1\nIdent b 2..3\nGroup ( 4..7\n  Ident c 5..6\nIdent d 8..9\n");
  EXPECT_EQ(host.live_streams(), 1u);
}

TEST_P(FakeHostServer, FromStrGivesCallSiteTokensOrTheLexersError) {
  FakeHost host;
  const StreamHandle args = host.add_stream("x");
  const StreamHandle item = host.add_stream("y");
  std::string seen;
  bool call_site = false;
  ResultRecord r = invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    host::ts_drop(a);
    host::ts_drop(i);
    const auto trees = host::ts_into_trees(host::ts_from_str("\"\" (z)"));
    seen = wire_dump(trees, false);
    call_site = whole_span(trees[0]) == call_site_span();
    return host::ts_from_str("a )");
  });
  EXPECT_EQ(seen, "Literal Str \"\" call_site\nGroup ( call_site\n  Ident z call_site\n");
  EXPECT_TRUE(call_site);
  ASSERT_TRUE(r.panicked);
  // The newer host answers with the lexer's text; the older one prints the
  // error itself and fails the request without a text.
  const std::map<int, std::optional<std::string>> rows = {
      {1, std::nullopt},
      {2, "invalid token stream: unexpected closing delimiter: `)`"},
  };
  const std::optional<std::string>* text = row_for_generation(rows);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(r.panic_text, *text);
  // The lexed text added nothing to the source map and leaked nothing.
  EXPECT_EQ(host.live_streams(), 0u);
}

TEST_P(FakeHostServer, ToStringCloneIsEmptyAndSpans) {
  FakeHost host;
  const StreamHandle args = host.add_stream("");
  const StreamHandle item = host.add_stream("pub fn f() -> u32 { 42 }");
  std::string text, source_text, debug;
  bool empty_args = false, empty_item = true;
  uint64_t lo = 0, hi = 0;
  invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    text = host::ts_to_string(i);
    empty_args = RawRequest(HostMethod::ts_is_empty).u32(a.handle).send() == std::vector<uint8_t>{0, 1};
    empty_item = RawRequest(HostMethod::ts_is_empty).u32(i.handle).send() == std::vector<uint8_t>{0, 1};
    const auto trees = host::ts_into_trees(i);
    const Span f = std::get<Ident>(trees[2]).span;
    const auto st_reply = RawRequest(HostMethod::span_source_text).u32(f.handle).send();
    RequestReader st(st_reply);
    st.u8();
    if (st.some()) source_text = st.str();
    const auto br_reply = RawRequest(HostMethod::span_byte_range).u32(whole_span(trees[7]).handle).send();
    RequestReader br(br_reply);
    br.u8();
    lo = br.usize();
    hi = br.usize();
    const auto dbg_reply = RawRequest(HostMethod::span_debug).u32(f.handle).send();
    RequestReader dbg(dbg_reply);
    dbg.u8();
    debug = dbg.str();
    host::ts_drop(a);
    return host::ts_concat_trees(std::nullopt, trees);
  });
  EXPECT_EQ(text, "pub fn f() -> u32 { 42 }");
  EXPECT_TRUE(empty_args);
  EXPECT_FALSE(empty_item);
  EXPECT_EQ(source_text, "f");
  EXPECT_EQ(lo, 19u);  // the body `{ 42 }`: the item starts at 1, after the empty args
  EXPECT_EQ(hi, 25u);
  EXPECT_EQ(debug, "#0 bytes(8..9)");
  EXPECT_EQ(host.live_streams(), 1u);
}

// A span resolved at another keeps its bytes and takes the other's
// resolution, under a handle of its own; the trees that carry it go through
// a concat and come back with it, and resolving it where it already
// resolves gives it back.
TEST_P(FakeHostServer, ResolvesASpanAtAnotherKeepingItsBytes) {
  FakeHost host;
  const StreamHandle args = host.add_stream("x");
  const StreamHandle item = host.add_stream("fn f() {}");
  Span token, resolved, again, back, site_at_token;
  const ResultRecord r = invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    host::ts_drop(a);
    const auto trees = host::ts_into_trees(i);
    token = std::get<Ident>(trees[1]).span;
    const Span site = call_site_span();
    resolved = host::span_resolved_at(token, site);
    again = host::span_resolved_at(resolved, site);
    back = host::span_resolved_at(resolved, token);
    site_at_token = host::span_resolved_at(site, token);
    host::ts_drop(host::ts_concat_trees(std::nullopt, trees));
    const std::vector<TokenTree> out = {Ident{symbols::intern("f"), false, resolved},
                                        Ident{symbols::intern("g"), false, site_at_token}};
    return host::ts_concat_trees(std::nullopt, out);
  });
  ASSERT_TRUE(r.stream) << r.panic_text.value_or("");
  EXPECT_NE(resolved, token);
  EXPECT_EQ(again, resolved);
  EXPECT_EQ(back, token);
  EXPECT_EQ(host.range(resolved).lo, host.range(token).lo);
  EXPECT_EQ(host.range(resolved).hi, host.range(token).hi);
  EXPECT_FALSE(host.is_call_site(site_at_token));
  EXPECT_EQ(dump(host, *r.stream, SpanForm::source_text), "Ident f `f`@call_site\nIdent g call_site@source\n");
  EXPECT_EQ(host.to_string(*r.stream), "f g");
}

TEST_P(FakeHostServer, RefusesWhatRustcWouldRefuse) {
  FakeHost host;
  const StreamHandle args = host.add_stream("x");
  const StreamHandle item = host.add_stream("y");
  std::vector<std::optional<std::string>> texts;
  invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    const Span site = call_site_span();
    texts.push_back(failure_text(RawRequest(HostMethod::ts_is_empty).u32(123456).send()));
    texts.push_back(failure_text(RawRequest(HostMethod::ts_clone).u32(site.handle).send()));
    texts.push_back(failure_text(RawRequest(HostMethod::span_debug).u32(a.handle).send()));
    texts.push_back(failure_text(RawRequest(HostMethod::track_path).str("p").send()));
    texts.push_back(failure_text(RawRequest(HostMethod::ts_is_empty).u32(a.handle).u8(7).send()));
    texts.push_back(failure_text(RawRequest(HostMethod::ts_is_empty).send()));
    texts.push_back(failure_text(
        RawRequest(HostMethod::ts_from_token_tree).tree(Ident{symbols::intern("a b"), false, site}).send()));
    texts.push_back(failure_text(
        RawRequest(HostMethod::ts_from_token_tree).tree(Ident{symbols::intern("self"), true, site}).send()));
    texts.push_back(failure_text(
        RawRequest(HostMethod::ts_from_token_tree).tree(Punct{'x', Spacing::Alone, site}).send()));
    host::ts_drop(a);
    host::ts_drop(i);
    // A consumed handle is gone.
    texts.push_back(failure_text(RawRequest(HostMethod::ts_drop).u32(i.handle).send()));
    return std::nullopt;
  });
  const std::vector<std::optional<std::string>> expected = {
      "use-after-free in `proc_macro` handle",
      "use-after-free in `proc_macro` handle",
      "use-after-free in `proc_macro` handle",
      "the fake host does not serve `track_path`",
      "malformed request: bytes left after the arguments of `ts_is_empty`",
      "malformed request: it ends too early",
      "`a b` is not a valid identifier",
      "`r#self` is not a valid identifier",
      "unsupported character `x`",
      "use-after-free in `proc_macro` handle",
  };
  EXPECT_EQ(texts, expected);
}

// The host reads tags in its own generation only: another generation's tag
// is unknown or names another method.
TEST_P(FakeHostServer, ReadsTagsInItsOwnGeneration) {
  FakeHost host;
  const StreamHandle args = host.add_stream("x");
  const StreamHandle item = host.add_stream("y");
  std::vector<std::optional<std::string>> texts;
  uint32_t h = 0;
  invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    auto send = [&](std::vector<uint8_t> bytes) -> std::optional<std::string> {
      return with_bridge([&](Bridge& b) -> std::optional<std::string> {
        buffer_clear(b.buffer);
        buffer_append(b.buffer, bytes);
        b.buffer = b.dispatch(b.env, buffer_take(b.buffer));
        const std::vector<uint8_t> reply(b.buffer.data, b.buffer.data + b.buffer.len);
        // A served span: the call site resolved at itself is the call site.
        if (reply.size() == 5 && reply[0] == 0) {
          RequestReader r(reply);
          r.u8();
          return "span " + std::to_string(r.u32());
        }
        return failure_text(reply);
      });
    };
    // Generation 2's into_trees (14), then generation 1's (1, 9).
    texts.push_back(send({14, 0x7f, 0, 0, 0}));
    texts.push_back(send({1, 9, 0x7f, 0, 0, 0}));
    // Generation 2's span_resolved_at (27), then generation 1's (3, 11),
    // each with the call site twice.
    h = call_site_span().handle;
    auto site = [&](std::vector<uint8_t> tag) {
      for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 4; ++i) tag.push_back(static_cast<uint8_t>(h >> (8 * i)));
      }
      return tag;
    };
    texts.push_back(send(site({27})));
    texts.push_back(send(site({3, 11})));
    // Past either table.
    texts.push_back(send({40, 40}));
    host::ts_drop(a);
    host::ts_drop(i);
    return std::nullopt;
  });
  const std::map<int, std::vector<std::optional<std::string>>> rows = {
      {1,
       {"unknown host method tag 14,127", "use-after-free in `proc_macro` handle",
        "unknown host method tag 27," + std::to_string(h & 0xFF), "span " + std::to_string(h),
        "unknown host method tag 40,40"}},
      {2,
       {"use-after-free in `proc_macro` handle", "the fake host does not serve `track_env_var`",
        "span " + std::to_string(h), "the fake host does not serve `literal_from_str`",
        "unknown host method tag 40"}},
  };
  const auto* expected = row_for_generation(rows);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(texts, *expected);
}

TEST_P(FakeHostServer, ServesTreesMadeByTheLibrary) {
  FakeHost host;
  const StreamHandle args = host.add_stream("x");
  const StreamHandle item = host.add_stream("y");
  const ResultRecord r = invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    host::ts_drop(a);
    host::ts_drop(i);
    const Span site = call_site_span();
    Literal lit;
    lit.kind = LitKind::StrRaw;
    lit.hashes = 2;
    lit.symbol = symbols::intern("q\"#");
    lit.suffix = symbols::intern("sfx");
    lit.span = site;
    const StreamHandle one = StreamHandle{stream_reply(RawRequest(HostMethod::ts_from_token_tree).tree(lit).send())};
    Group g;
    g.delimiter = Delimiter::Brace;
    g.stream = one;
    g.span = DelimSpan{site, site, site};
    const std::vector<TokenTree> trees = {Punct{':', Spacing::Joint, site}, Punct{':', Spacing::Alone, site},
                                          Ident{symbols::intern("r"), true, site}, g};
    return host::ts_concat_trees(std::nullopt, trees);
  });
  ASSERT_TRUE(r.stream.has_value()) << r.panic_text.value_or("");
  EXPECT_EQ(dump(host, *r.stream),
            "Punct : Joint call_site\nPunct : Alone call_site\nIdent r#r call_site\nGroup { call_site\n"
            "  Literal StrRaw(2) r##\"q\"#\"## suffix=sfx call_site\n");
  EXPECT_EQ(host.to_string(*r.stream), ":: r#r { r##\"q\"#\"##sfx }");
  EXPECT_EQ(host.live_streams(), 1u);
}

TEST_P(FakeHostServer, RepliesGoIntoTheBufferItWasGiven) {
  FakeHost host;
  const StreamHandle args = host.add_stream("x");
  const StreamHandle item = host.add_stream(kRichItem);
  bool host_buffer_grown = false, library_buffer_kept = false;
  invoke(host, args, item, [&](StreamHandle a, StreamHandle i) {
    // The input buffer is the host's: a long reply grows it through the
    // host's own function.
    auto trees = host::ts_into_trees(i);
    with_bridge([&](Bridge& b) { host_buffer_grown = is_host_buffer(b.buffer) && b.buffer.capacity > 32; });
    // A library buffer put in its place is grown through the library's.
    with_bridge([&](Bridge& b) {
      buffer_release(b.buffer);
      b.buffer = buffer_new();
    });
    host::ts_drop(a);
    const StreamHandle out = host::ts_concat_trees(std::nullopt, trees);
    with_bridge([&](Bridge& b) { library_buffer_kept = !is_host_buffer(b.buffer) && b.buffer.len == 5; });
    return out;
  });
  EXPECT_TRUE(host_buffer_grown);
  EXPECT_TRUE(library_buffer_kept);
}

TEST_P(FakeHostServer, InjectedRepliesReplaceTheService) {
  FakeHost host;
  const StreamHandle args = host.add_stream("x");
  const StreamHandle item = host.add_stream("y");
  host.fail_next(HostMethod::ts_into_trees, "boom");
  ResultRecord r = invoke(host, args, item, [&](StreamHandle, StreamHandle i) {
    host::ts_into_trees(i);
    return std::nullopt;
  });
  EXPECT_EQ(r.panic_text, "boom");
  // Not carried out: the stream is still there, the request recorded.
  EXPECT_EQ(host.live_streams(), 2u);
  EXPECT_EQ(host.requests(), std::vector<HostMethod>{HostMethod::ts_into_trees});

  host.fail_next(HostMethod::ts_clone, std::nullopt);
  r = invoke(host, args, item, [&](StreamHandle, StreamHandle i) { return host::ts_clone(i); });
  EXPECT_TRUE(r.panicked);
  EXPECT_EQ(r.panic_text, std::nullopt);
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{1, 1}));

  host.reply_next_raw(HostMethod::ts_clone, {0, 0, 0, 0, 0});
  r = invoke(host, args, item, [&](StreamHandle, StreamHandle i) { return host::ts_clone(i); });
  EXPECT_EQ(r.panic_text, "malformed message from the host: a zero token stream handle (the reply to `ts_clone`)");
  // Injections are used once: the next clone is served.
  r = invoke(host, args, item, [&](StreamHandle, StreamHandle i) { return host::ts_clone(i); });
  EXPECT_TRUE(r.stream.has_value());
}

}  // namespace
}  // namespace tavrin::testing
