/*
 * Pins down the stop-word file's layout and the rules for adding a word to it. The file is a run
 * of 20-byte entries padded with zero bytes, which readStopWords turns into words and
 * checkNewStopWord compares with a typed word under code page 1252. What stopWordFile writes is
 * read back both by readStopWords and by the indexing's own list, so the two readers must agree on
 * the layout.
 */
#include <gtest/gtest.h>

#include "stopword_list.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::maintenance {
namespace {

using Words = std::vector<std::string>;

TEST(StopWordList, ReadsWholeEntriesCutAtTheirZeroAndTrailingBlanks) {
  std::string file = std::string("della") + std::string(15, '\0');
  file += std::string("abcdefghijklmnopqrst");  // 20 characters, no zero byte
  file += std::string("  e   ") + std::string(14, '\0');
  file += std::string(20, '\0');  // an empty entry
  file += "parti";                // a trailing partial entry
  EXPECT_EQ(readStopWords(file), (Words{"della", "abcdefghijklmnopqrst", "  e"}));
  // 45 bytes are two whole entries of 20 and a rest of 5, which is dropped.
  EXPECT_EQ(readStopWords(std::string(45, 'x')).size(), 2u);
  EXPECT_EQ(readStopWords(""), Words{});
}

TEST(StopWordList, RefusesEmptyWordsAndWordsTheListHoldsInAnyCase) {
  const Words list = {"della", "\xC8"};  // upper-case E grave
  struct Case {
    const char* typed;
    NewStopWord result;
    const char* word;
  } cases[] = {
      {"Della", NewStopWord::duplicate, ""},
      {"   ", NewStopWord::empty, ""},
      {"", NewStopWord::empty, ""},
      {"\xE8", NewStopWord::duplicate, ""},  // lower-case e grave
      {"nella   ", NewStopWord::added, "nella"},
      {" nella", NewStopWord::added, " nella"},
      {"abcdefghijklmnopqrstuvwxyz", NewStopWord::added, "abcdefghijklmnopqrst"},
  };
  // Trailing blanks go and leading ones count, so " nella" is a word of its own; 26 letters are
  // cut to the entry's 20.
  for (const Case& c : cases) {
    std::string word;
    EXPECT_EQ(checkNewStopWord(list, c.typed, 1252, &word), c.result) << c.typed;
    if (c.result == NewStopWord::added) EXPECT_EQ(word, c.word);
  }
}

TEST(StopWordList, WritesLowerCaseEntriesThatTheIndexingFinds) {
  const Words list = {"Della", "abcdefghijklmnopqrst", "\xC8", "nel"};
  const std::string file = stopWordFile(list, 1252);
  // Four words at 20 bytes each.
  ASSERT_EQ(file.size(), 80u);
  EXPECT_EQ(file.substr(0, 20), std::string("della") + std::string(15, '\0'));
  EXPECT_EQ(file.substr(20, 20), "abcdefghijklmnopqrst");
  EXPECT_EQ(readStopWords(file), (Words{"della", "abcdefghijklmnopqrst", "\xE8", "nel"}));
  // The indexing's own list finds each word, written out of byte order.
  const words::StopWordList found(file);
  for (const char* w : {"della", "abcdefghijklmnopqrst", "\xE8", "nel"}) EXPECT_TRUE(found.contains(w)) << w;
  EXPECT_EQ(stopWordFile({}, 1252), "");
}

}  // namespace
}  // namespace tolmeris::maintenance
