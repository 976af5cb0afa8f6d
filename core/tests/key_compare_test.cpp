/*
 * Pins the order in which stored keys sort, and the trimming that turns a padded or NUL-ended key
 * field back into its text.
 */
#include "tolmeris/key_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolmeris {
namespace {

TEST(KeyCompare, BytesAbove127SortBeforeAscii) {
  std::vector<std::string> keys = {"zeta", "\xE8tica", "abc", "ab", "ABC", "0", "\xE0"};
  // Bytes compare as signed values: 0xE0 is -32 and 0xE8 is -24, so both come before '0' at 48.
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return compareKeys(a, b) < 0; });
  const std::vector<std::string> expected = {"\xE0", "\xE8tica", "0", "ABC", "ab", "abc", "zeta"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(compareKeys("same", "same"), 0);
}

TEST(KeyCompare, StoredKeyEndsAtNulOrTrailingBlanks) {
  EXPECT_EQ(keyText(std::string("legge   ")), "legge");
  EXPECT_EQ(keyText(std::string("legge\0xx  ", 10)), "legge");
  EXPECT_EQ(keyText(std::string("due parole  ")), "due parole");
  EXPECT_EQ(keyText(std::string("    ")), "");
}

}  // namespace
}  // namespace tolmeris
