// The short-text copy: every length up to past its widest stores, the bytes
// landing exactly in place and nothing written around them.
#include "bridge/short_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

TEST(ShortTextCopy, CopiesEveryLengthExactlyInPlace) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += static_cast<char>('A' + i);
  for (size_t n = 0; n <= source.size(); ++n) {
    // Guard bytes on both sides of the destination.
    std::string target(n + 16, '#');
    copy_short_text(target.data() + 8, source.data(), n);
    EXPECT_EQ(target.substr(0, 8), std::string(8, '#')) << n;
    EXPECT_EQ(target.substr(8, n), source.substr(0, n)) << n;
    EXPECT_EQ(target.substr(8 + n), std::string(8, '#')) << n;
  }
}

}  // namespace
}  // namespace tavrin
