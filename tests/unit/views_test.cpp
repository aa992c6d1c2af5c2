// The library's own text view and owned text, against the standard library's behaviour they replace.
#include "model/owned_text.h"
#include "model/views.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {
namespace {

// Each query answers as std::string_view's does, on texts and needles at the edges (empty, equal,
// longer, at the end, bytes above 0x7F).
TEST(StringRefQueries, AnswerAsTheStandardView) {
  const char* const texts[] = {"", "a", "fn", "abcabd", "ab\xC3\xA9", "\xFF", "fnfn"};
  const char* const needles[] = {"", "a", "fn", "abd", "b\xC3", "abcabdx", "\xFF"};
  for (const char* text : texts) {
    const StringRef ref(text);
    const std::string_view view(text);
    for (const char* needle : needles) {
      const std::string_view other(needle);
      const std::string shown = std::string(text) + " / " + needle;
      EXPECT_EQ(ref.find(needle), view.find(other)) << shown;
      EXPECT_EQ(ref == StringRef(needle), view == other) << shown;
    }
    for (size_t from = 0; from <= view.size(); ++from) {
      EXPECT_EQ(std::string_view(ref.substr(from)), view.substr(from)) << text << " from " << from;
      EXPECT_EQ(std::string_view(ref.substr(from, 1)), view.substr(from, 1)) << text << " from " << from;
      EXPECT_EQ(ref.find('b', from), view.find('b', from)) << text << " from " << from;
    }
  }
}

TEST(OwnedTextDecimal, WritesAsToString) {
  for (const uint64_t n : {uint64_t{0}, uint64_t{7}, uint64_t{10}, uint64_t{1073741824}, UINT64_MAX}) {
    EXPECT_EQ(std::string(OwnedText().append_decimal(n)), std::to_string(n));
  }
  for (const int64_t n : {int64_t{0}, int64_t{2}, int64_t{-1}, int64_t{-40}, INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(std::string(OwnedText("g").append_signed_decimal(n)), "g" + std::to_string(n));
  }
}

}  // namespace
}  // namespace tavrin
