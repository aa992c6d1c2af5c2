// The message table: every entry is the text of some failure the parse
// makes, so a message no parse raises any more cannot linger in it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bridge/symbol_store.h"
#include "expansion_run.h"
#include "fake_host.h"
#include "syntax/parse_failure.h"

namespace tavrin {
namespace {

using syntax::Message;

// The compile-error message of expanding `item` under `#[corresponds(args)]`.
std::string failure_of(std::string_view args, std::string_view item) {
  testing::FakeHost host;
  const testing::Expansion e = testing::expand(host, args, item);
  if (!e.result.stream) return "no output";
  if (e.trees.size() != 8) return "no failure";
  const auto& braces = std::get<Group>(e.trees[7]);
  return std::string(symbols::text(std::get<Literal>(host.trees(*braces.stream)[0]).symbol));
}

// In the table because a required group of each delimiter has its message,
// though no step of an expansion requires an invisible group: no expansion
// can raise it, so it is named here instead of raised by the test itself.
const std::set<Message> kRaisedByNoExpansion = {Message::expected_invisible_group};

TEST(MessageTable, EveryEntryIsRaisedByAFailure) {
  struct Case {
    Message kind;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {Message::unexpected_token, failure_of("a b", "fn f() {}"), "unexpected token"},
      {Message::expected_identifier, failure_of("1", "fn f() {}"), "expected identifier"},
      {Message::found_keyword, failure_of("fn", "fn f() {}"), "expected identifier, found keyword `fn`"},
      {Message::expected_keyword, failure_of("a", "struct S;"), "expected `fn`"},
      {Message::expected_parentheses, failure_of("a", "fn f {}"), "expected parentheses"},
      {Message::expected_curly_braces, failure_of("a", "fn f();"), "expected curly braces"},
      {Message::expected_square_brackets, failure_of("a", "# fn f() {}"), "expected square brackets"},
      {Message::at_end_of_input, failure_of("", "fn f() {}"), "unexpected end of input, expected identifier"},
  };
  std::set<Message> covered;
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.want);
    covered.insert(c.kind);
  }
  const std::set<Message> all = {
#define MESSAGE(kind, text) Message::kind,
#include "syntax/messages.def"
#undef MESSAGE
  };
  for (const Message kind : kRaisedByNoExpansion) {
    EXPECT_FALSE(covered.contains(kind)) << "an expansion raises a message listed as raised by none";
    covered.insert(kind);
  }
  EXPECT_EQ(covered, all) << "a message of the table has no failing case here";
}

}  // namespace
}  // namespace tavrin
