// The reader's UTF-8 check: its inline ASCII scan takes a text eight bytes
// at a time and the rest in overlapping loads, so a byte that is not ASCII
// must be seen at every position of every length, and send the text to the
// full walk.
#include <gtest/gtest.h>

#include <string>

#include "bridge/wire_codec.h"

namespace tavrin::wire {
namespace {

TEST(Utf8Check, ANonAsciiByteIsSeenAtEveryPositionOfEveryLength) {
  for (size_t n = 1; n <= 40; ++n) {
    const std::string ascii(n, 'a');
    EXPECT_TRUE(is_valid_utf8(ascii)) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string stray = ascii;
      stray[at] = static_cast<char>(0xFF);
      EXPECT_FALSE(is_valid_utf8(stray)) << n << " at " << at;
      std::string lone_lead = ascii;
      lone_lead[at] = static_cast<char>(0xC3);
      EXPECT_FALSE(is_valid_utf8(lone_lead)) << n << " at " << at;
      if (at + 1 < n) {
        std::string e_acute = ascii;
        e_acute[at] = static_cast<char>(0xC3);
        e_acute[at + 1] = static_cast<char>(0xA9);
        EXPECT_TRUE(is_valid_utf8(e_acute)) << n << " at " << at;
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(""));
}

}  // namespace
}  // namespace tavrin::wire
