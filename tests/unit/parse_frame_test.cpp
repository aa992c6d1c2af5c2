// The whole-stream frame and the cursor rules that rustc cannot reach:
// leftovers of abandoned and adopted look-aheads, the trailing-token check
// through invisible groups, and the required-group messages.
#include <gtest/gtest.h>

#include <map>

#include "bridge/symbol_store.h"
#include "diagnostics/whole_stream.h"
#include "syntax/cursor.h"

namespace tavrin::syntax {
namespace {

// Trees built by hand: invisible groups have no spelling in source text.
// Every token gets its own span handle, so a message's span names it.
class HandTrees : public GroupOpener {
 public:
  std::vector<TokenTree> open(StreamHandle stream) override { return streams_.at(stream.handle); }

  TokenTree ident(const char* name) { return Ident{symbols::intern(name), false, next_span()}; }
  TokenTree punct(char ch) { return Punct{ch, Spacing::Alone, next_span()}; }
  TokenTree group(Delimiter d, std::vector<TokenTree> inner) {
    Group g;
    g.delimiter = d;
    if (!inner.empty()) {
      g.stream = StreamHandle{next_stream_++};
      streams_[g.stream->handle] = std::move(inner);
    }
    g.span = DelimSpan{next_span(), next_span(), next_span()};
    return g;
  }

 private:
  Span next_span() { return Span{next_span_++}; }
  std::map<uint32_t, std::vector<TokenTree>> streams_;
  uint32_t next_span_ = 100;
  uint32_t next_stream_ = 1;
};

constexpr Span kCallSite{7};

template <class Parse>
Status run_frame(HandTrees& trees, std::vector<TokenTree> top, Parse&& parse) {
  TokenBuffer buffer(std::move(top), kCallSite, trees);
  return diagnostics::parse_whole_stream(buffer, parse);
}

TEST(ParseFrame, LeftoversOfAnAbandonedLookAheadDoNotCount) {
  HandTrees t;
  // ( a b ) c
  std::vector<TokenTree> top = {t.group(Delimiter::Parenthesis, {t.ident("a"), t.ident("b")}), t.ident("c")};
  const Span b = std::get<Ident>(t.open(std::get<Group>(top[0]).stream.value())[1]).span;
  auto look_ahead = [](Cursor& c) {
    Cursor ahead = c;
    Cursor inner = ahead.enter();
    inner.bump();  // a; b stays unparsed
    ahead.leave(inner);
    return ahead;
  };
  // Dropped: the group's leftover is forgotten.
  Status dropped = run_frame(t, top, [&](Cursor& c) {
    (void)look_ahead(c);
    c.bump();
    c.bump();
    return Status::ok();
  });
  EXPECT_FALSE(dropped.failed());
  // Adopted: it is the parse's own, and reported.
  Status adopted = run_frame(t, top, [&](Cursor& c) {
    c = look_ahead(c);
    c.bump();
    return Status::ok();
  });
  ASSERT_TRUE(adopted.failed());
  EXPECT_EQ(adopted.failure().text, "unexpected token");
  EXPECT_EQ(adopted.failure().span, b);
}

TEST(ParseFrame, TheFirstLeftoverStaysAndComesBeforeTrailingTokens) {
  HandTrees t;
  // ( ( x y ) z ) w
  TokenTree inner_group = t.group(Delimiter::Parenthesis, {t.ident("x"), t.ident("y")});
  std::vector<TokenTree> top = {t.group(Delimiter::Parenthesis, {inner_group, t.ident("z")}), t.ident("w")};
  const Span y = std::get<Ident>(t.open(std::get<Group>(inner_group).stream.value())[1]).span;
  Status s = run_frame(t, top, [](Cursor& c) {
    Cursor outer = c.enter();
    Cursor inner = outer.enter();
    inner.bump();
    outer.leave(inner);  // y remembered
    c.leave(outer);      // z left too, but y came first
    return Status::ok();
  });
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(s.failure().span, y);
}

TEST(ParseFrame, TrailingCheckLooksIntoInvisibleGroupsAndReportsVisibleOnesWhole) {
  HandTrees t;
  auto ident_then = [&](std::vector<TokenTree> rest) {
    std::vector<TokenTree> top = {t.ident("a")};
    for (auto& r : rest) top.push_back(std::move(r));
    return top;
  };
  auto just_the_ident = [](Cursor& c) {
    c.bump();
    return Status::ok();
  };
  // Only empty invisible groups follow: success.
  EXPECT_FALSE(run_frame(t, ident_then({t.group(Delimiter::None, {}),
                                        t.group(Delimiter::None, {t.group(Delimiter::None, {})})}),
                         just_the_ident)
                   .failed());
  // A token hidden two invisible groups deep is reported at its own span.
  TokenTree x = t.ident("x");
  const Span x_span = std::get<Ident>(x).span;
  Status hidden = run_frame(
      t, ident_then({t.group(Delimiter::None, {t.group(Delimiter::None, {}), t.group(Delimiter::None, {x})})}),
      just_the_ident);
  ASSERT_TRUE(hidden.failed());
  EXPECT_EQ(hidden.failure().span, x_span);
  // A visible group: its whole span, not its opening delimiter.
  TokenTree brackets = t.group(Delimiter::Bracket, {t.ident("b")});
  const Span whole = std::get<Group>(brackets).span.entire;
  Status visible = run_frame(t, ident_then({brackets}), just_the_ident);
  ASSERT_TRUE(visible.failed());
  EXPECT_EQ(visible.failure().text, "unexpected token");
  EXPECT_EQ(visible.failure().span, whole);
}

TEST(ParseFrame, RequiredGroupMessagesFollowThePositionRule) {
  struct Case {
    Delimiter wanted;
    const char* message;
  };
  for (const Case& k : {Case{Delimiter::Parenthesis, "expected parentheses"},
                        Case{Delimiter::Brace, "expected curly braces"},
                        Case{Delimiter::Bracket, "expected square brackets"},
                        Case{Delimiter::None, "expected invisible group"}}) {
    HandTrees t;
    // At a token of another kind: that token.
    TokenTree semi = t.punct(';');
    Status at_token = run_frame(t, {semi}, [&](Cursor& c) { return skip_group(c, k.wanted); });
    ASSERT_TRUE(at_token.failed());
    EXPECT_EQ(at_token.failure().text, k.message);
    EXPECT_EQ(at_token.failure().span, std::get<Punct>(semi).span);
    // At the end: the prefix and the call site.
    Status at_end = run_frame(t, {}, [&](Cursor& c) { return skip_group(c, k.wanted); });
    ASSERT_TRUE(at_end.failed());
    EXPECT_EQ(at_end.failure().text, std::string("unexpected end of input, ") + k.message);
    EXPECT_EQ(at_end.failure().span, kCallSite);
  }
}

TEST(ParseFrame, RequiredGroupsAreFoundThroughInvisibleGroupsAndMissesPointAtTheOuterOne) {
  HandTrees t;
  // «{ }» is accepted as the body; «;» fails at the invisible group's
  // opening delimiter, where the step began.
  TokenTree wrapped_body = t.group(Delimiter::None, {t.group(Delimiter::Brace, {t.ident("x")})});
  EXPECT_FALSE(run_frame(t, {wrapped_body}, [](Cursor& c) { return skip_group(c, Delimiter::Brace); }).failed());
  TokenTree wrapped_semi = t.group(Delimiter::None, {t.punct(';')});
  Status s = run_frame(t, {wrapped_semi}, [](Cursor& c) { return skip_group(c, Delimiter::Brace); });
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(s.failure().text, "expected curly braces");
  EXPECT_EQ(s.failure().span, std::get<Group>(wrapped_semi).span.open);
  // Inside a group the end span is its closing delimiter.
  TokenTree parens = t.group(Delimiter::Parenthesis, {t.ident("a")});
  Status inside = run_frame(t, {parens}, [](Cursor& c) {
    return in_group(c, Delimiter::Parenthesis, [](Cursor& inner) {
      inner.bump();
      return skip_group(inner, Delimiter::Brace);
    });
  });
  ASSERT_TRUE(inside.failed());
  EXPECT_EQ(inside.failure().text, "unexpected end of input, expected curly braces");
  EXPECT_EQ(inside.failure().span, std::get<Group>(parens).span.close);
}

}  // namespace
}  // namespace tavrin::syntax
