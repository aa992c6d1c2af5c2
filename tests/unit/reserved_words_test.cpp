// The reserved-word lookup: every listed word found as the list's own text,
// and the near misses that a search by packed bytes could take for one.
#include "syntax/reserved_words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::syntax {
namespace {

const std::vector<std::string_view> kListed = {
#define RESERVED_WORD(w) std::string_view(w),
#include "syntax/reserved_words.def"
#undef RESERVED_WORD
};

TEST(ReservedWords, EveryListedWordIsFoundAsTheListsOwnText) {
  for (const std::string_view word : kListed) {
    // A copy, so that the answer cannot be the argument's own bytes.
    const std::string text(word);
    const auto found = reserved_word(text);
    ASSERT_TRUE(found.has_value()) << word;
    EXPECT_EQ(std::string_view(*found), word);
    EXPECT_NE(found->data(), text.data()) << word;
  }
}

TEST(ReservedWords, NearMissesAreNotReserved) {
  const std::string kNearMisses[] = {
      "",
      "a",
      "abstracts",     // a word and one byte more
      "abstrac",       // a word but its last byte
      "continue_",     // nine bytes
      std::string("as\0", 3),  // a word padded with a zero byte of its own
      std::string("\0", 1),
      std::string("fn\0\0\0\0\0\0", 8),
      "SELF",
      "Fn",
      "r#fn",
      "__",
      "selff",
      "Pool_method_0",
      "method_0",
      "unsafe\xc3\xa9",
  };
  for (const std::string& text : kNearMisses) {
    EXPECT_FALSE(reserved_word(text).has_value()) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tavrin::syntax
