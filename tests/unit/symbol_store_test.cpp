// The symbol store on its own: texts that stay where they are until the store
// is emptied (the expansion holds the argument's text across the item's
// parse), past the room inside the thread's block and into heap blocks;
// texts of the program kept as they are; joined texts; the numbering across
// an emptying; and nothing left on the heap after it.
#include "bridge/symbol_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/panic.h"
#include "heap_in_use.h"

namespace tavrin::symbols {
namespace {

// Texts of every length from 0 to 40 and a few long ones, so that the
// inline entries, the inline bytes and several heap blocks all fill up.
std::vector<std::string> many_texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(std::string(static_cast<size_t>(i % 41), static_cast<char>('a' + i % 26)) + std::to_string(i));
  }
  texts.push_back(std::string(5000, 'x'));
  texts.push_back(std::string(20000, 'y'));
  texts.push_back("");
  return texts;
}

std::optional<std::string> refusal(Symbol sym) {
  ::testing::internal::CaptureStderr();
  std::optional<std::string> text;
  try {
    (void)symbols::text(sym);
  } catch (const Panic& p) {
    text = p.text;
  }
  ::testing::internal::GetCapturedStderr();
  return text;
}

TEST(SymbolStoreTexts, TextsStayWhereTheyAreUntilTheStoreIsEmptied) {
  clear();
  const Symbol first = intern("C_name");
  const std::string_view first_text = text(first);
  const std::vector<std::string> texts = many_texts();
  std::vector<Symbol> symbols;
  std::vector<const char*> where;
  for (const std::string& t : texts) {
    symbols.push_back(intern(t));
    where.push_back(text(symbols.back()).data());
  }
  EXPECT_EQ(first_text, "C_name");
  EXPECT_EQ(text(first).data(), first_text.data());
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(text(symbols[i]), texts[i]) << i;
    // A copy of its own, where it was first put.
    if (!texts[i].empty()) {
      EXPECT_NE(text(symbols[i]).data(), texts[i].data()) << i;
      EXPECT_EQ(text(symbols[i]).data(), where[i]) << i;
    }
    if (i > 0) EXPECT_EQ(symbols[i].id, symbols[i - 1].id + 1) << i;
  }
  clear();
}

TEST(SymbolStoreTexts, TextsOfTheProgramAreKeptAsTheyAre) {
  clear();
  static constexpr std::string_view kDoc = "doc";
  const Symbol doc = intern_static(kDoc);
  for (int i = 0; i < 200; ++i) intern_static(kDoc);
  EXPECT_EQ(text(doc), "doc");
  EXPECT_EQ(text(doc).data(), kDoc.data());
  clear();
}

TEST(SymbolStoreTexts, JoinedTextsArePutTogetherInTheStore) {
  clear();
  const std::string long_part(6000, 'z');
  struct Case {
    std::vector<StringRef> parts;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"", "", ""}, ""},
      {{"This corresponds to [`", "f", "`]"}, "This corresponds to [`f`]"},
      {{"a", "", "b", "\xC3\xA9"}, "ab\xC3\xA9"},
      {{"<", long_part, ">", long_part}, "<" + long_part + ">" + long_part},
  };
  std::vector<Symbol> joined;
  for (const Case& c : cases) joined.push_back(intern_joined(c.parts));
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(text(joined[i]), cases[i].joined) << i;
  clear();
}

TEST(SymbolStoreTexts, AnEmptyingRefusesTheOldNumbersAndNumbersOnPastThem) {
  clear();
  std::vector<Symbol> old;
  for (const std::string& t : many_texts()) old.push_back(intern(t));
  clear();
  for (const Symbol sym : {old.front(), old[64], old.back()}) {
    EXPECT_EQ(refusal(sym), "use of a symbol from another invocation") << sym.id;
  }
  const Symbol fresh = intern("fresh");
  EXPECT_GT(fresh.id, old.back().id);
  EXPECT_EQ(text(fresh), "fresh");
  EXPECT_EQ(refusal(Symbol{fresh.id + 1}), "use of a symbol from another invocation");
  EXPECT_EQ(refusal(Symbol{0}), "use of a symbol from another invocation");
  clear();
}

TEST(SymbolStoreTexts, NothingStaysOnTheHeapAfterAnEmptying) {
  clear();
  const std::vector<std::string> texts = many_texts();
  auto fill_and_empty = [&] {
    for (const std::string& t : texts) intern(t);
    clear();
  };
  fill_and_empty();  // warms up the allocator
  const size_t before = testing::heap_in_use();
  for (int round = 0; round < 20; ++round) fill_and_empty();
  EXPECT_LE(testing::heap_in_use(), before + 1024);
}

}  // namespace
}  // namespace tavrin::symbols
