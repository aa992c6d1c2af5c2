// The whole-stream frame and the cursor rules that rustc cannot reach:
// leftovers of abandoned and adopted look-aheads, the trailing-token check
// through invisible groups, and the required-group messages.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <map>

#include "bridge/symbol_store.h"
#include "diagnostics/whole_stream.h"
#include "diagnostics/identifier_parse.h"
#include "syntax/cursor.h"
#include "host/message_text.h"
#include "syntax/parse_steps.h"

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

using Outcome = std::optional<ParseFailure>;

template <class Parse>
Outcome run_frame(HandTrees& trees, std::vector<TokenTree> top, Parse&& parse) {
  ParseInput input(std::move(top), kCallSite, trees);
  return diagnostics::parse_whole_stream(input, parse);
}

const Outcome kOk = std::nullopt;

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
  Outcome dropped = run_frame(t, top, [&](Cursor& c) {
    (void)look_ahead(c);
    c.bump();
    c.bump();
    return kOk;
  });
  EXPECT_FALSE(dropped.has_value());
  // Adopted: it is the parse's own, and reported.
  Outcome adopted = run_frame(t, top, [&](Cursor& c) {
    c = look_ahead(c);
    c.bump();
    return kOk;
  });
  ASSERT_TRUE(adopted.has_value());
  EXPECT_EQ(message_text(*adopted), "unexpected token");
  EXPECT_EQ(adopted->span, b);
}

TEST(ParseFrame, TheFirstLeftoverStaysAndComesBeforeTrailingTokens) {
  HandTrees t;
  // ( ( x y ) z ) w
  TokenTree inner_group = t.group(Delimiter::Parenthesis, {t.ident("x"), t.ident("y")});
  std::vector<TokenTree> top = {t.group(Delimiter::Parenthesis, {inner_group, t.ident("z")}), t.ident("w")};
  const Span y = std::get<Ident>(t.open(std::get<Group>(inner_group).stream.value())[1]).span;
  Outcome s = run_frame(t, top, [](Cursor& c) {
    Cursor outer = c.enter();
    Cursor inner = outer.enter();
    inner.bump();
    outer.leave(inner);  // y remembered
    c.leave(outer);      // z left too, but y came first
    return kOk;
  });
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->span, y);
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
    return kOk;
  };
  // Only empty invisible groups follow: success.
  EXPECT_FALSE(run_frame(t, ident_then({t.group(Delimiter::None, {}),
                                        t.group(Delimiter::None, {t.group(Delimiter::None, {})})}),
                         just_the_ident)
                   .has_value());
  // A token hidden two invisible groups deep is reported at its own span.
  TokenTree x = t.ident("x");
  const Span x_span = std::get<Ident>(x).span;
  Outcome hidden = run_frame(
      t, ident_then({t.group(Delimiter::None, {t.group(Delimiter::None, {}), t.group(Delimiter::None, {x})})}),
      just_the_ident);
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(hidden->span, x_span);
  // A visible group: its whole span, not its opening delimiter.
  TokenTree brackets = t.group(Delimiter::Bracket, {t.ident("b")});
  const Span whole = std::get<Group>(brackets).span.entire;
  Outcome visible = run_frame(t, ident_then({brackets}), just_the_ident);
  ASSERT_TRUE(visible.has_value());
  EXPECT_EQ(message_text(*visible), "unexpected token");
  EXPECT_EQ(visible->span, whole);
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
    Outcome at_token = run_frame(t, {semi}, [&](Cursor& c) { return skip_group(c, k.wanted); });
    ASSERT_TRUE(at_token.has_value());
    EXPECT_EQ(message_text(*at_token), k.message);
    EXPECT_EQ(at_token->span, std::get<Punct>(semi).span);
    // At the end: the prefix and the call site.
    Outcome at_end = run_frame(t, {}, [&](Cursor& c) { return skip_group(c, k.wanted); });
    ASSERT_TRUE(at_end.has_value());
    EXPECT_EQ(message_text(*at_end), std::string("unexpected end of input, ") + k.message);
    EXPECT_EQ(at_end->span, kCallSite);
  }
}

TEST(ParseFrame, RequiredGroupsAreFoundThroughInvisibleGroupsAndMissesPointAtTheOuterOne) {
  HandTrees t;
  // «{ }» is accepted as the body; «;» fails at the invisible group's
  // opening delimiter, where the step began.
  TokenTree wrapped_body = t.group(Delimiter::None, {t.group(Delimiter::Brace, {t.ident("x")})});
  EXPECT_FALSE(run_frame(t, {wrapped_body}, [](Cursor& c) { return skip_group(c, Delimiter::Brace); }).has_value());
  TokenTree wrapped_semi = t.group(Delimiter::None, {t.punct(';')});
  Outcome s = run_frame(t, {wrapped_semi}, [](Cursor& c) { return skip_group(c, Delimiter::Brace); });
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(message_text(*s), "expected curly braces");
  EXPECT_EQ(s->span, std::get<Group>(wrapped_semi).span.open);
  // Inside a group the end span is its closing delimiter.
  TokenTree parens = t.group(Delimiter::Parenthesis, {t.ident("a")});
  Outcome inside = run_frame(t, {parens}, [](Cursor& c) {
    Cursor inner = c.enter();
    inner.bump();
    return skip_group(inner, Delimiter::Brace);
  });
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(message_text(*inside), "unexpected end of input, expected curly braces");
  EXPECT_EQ(inside->span, std::get<Group>(parens).span.close);
}

// Runs `f` on a thread whose stack is small (as an invocation's thread may
// be): a descent that recursed per level would overflow it long before the
// depths used below.
void on_small_stack(std::function<void()> f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// `tree` inside `depth` invisible groups.
TokenTree nested(HandTrees& t, TokenTree tree, int depth) {
  for (int i = 0; i < depth; ++i) tree = t.group(Delimiter::None, {std::move(tree)});
  return tree;
}

constexpr int kDepth = 100000;

TEST(ParseFrame, DescentsThroughInvisibleGroupsHaveNoDepthLimitAndStayLinear) {
  on_small_stack([] {
    symbols::clear();
    HandTrees t;
    // The identifier parse, and the trailing-token check after it.
    Ident found;
    const auto identifier = [&](Cursor& c) { return diagnostics::parse_identifier(c, found); };
    reset_parse_steps();
    EXPECT_FALSE(run_frame(t, {nested(t, t.ident("deep"), kDepth)}, identifier).has_value());
    const uint64_t steps = parse_steps();
    EXPECT_EQ(symbols::text(found.sym), "deep");
    reset_parse_steps();
    EXPECT_FALSE(run_frame(t, {nested(t, t.ident("deep"), 2 * kDepth)}, identifier).has_value());
    EXPECT_LE(parse_steps(), 2 * steps + 16) << "steps at depth " << kDepth << ": " << steps;
    // A token hidden that deep after the identifier is found, at its span.
    TokenTree x = t.ident("x");
    const Span x_span = std::get<Ident>(x).span;
    const Outcome hidden = run_frame(t, {t.ident("a"), nested(t, std::move(x), kDepth)}, identifier);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(hidden->span, x_span);
    // A required group that deep.
    const auto body = [](Cursor& c) { return skip_group(c, Delimiter::Brace); };
    EXPECT_FALSE(run_frame(t, {nested(t, t.group(Delimiter::Brace, {t.ident("b")}), kDepth)}, body).has_value());
    // Empty invisible groups that deep are stepped over as if absent.
    TokenTree empty = nested(t, t.group(Delimiter::None, {}), kDepth);
    const Span empty_open = std::get<Group>(empty).span.open;
    const Outcome nothing = run_frame(t, {empty}, identifier);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(message_text(*nothing), "expected identifier");
    EXPECT_EQ(nothing->span, empty_open);
    symbols::clear();
  });
}

}  // namespace
}  // namespace tavrin::syntax
