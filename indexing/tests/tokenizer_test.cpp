#include "tolmeris/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tolmeris/field_types.h"

namespace tolmeris::words {
namespace {

using Words = std::vector<std::pair<std::string, int32_t>>;

Words scan(std::string_view text, const WordOptions& options, ScanRules rules = {}, int32_t counter = 0) {
  Words out;
  WordScanner s(text, options, counter, rules);
  for (Word w; s.next(&w);) out.emplace_back(std::string(w.key), w.position);
  return out;
}

WordOptions keepAll() {
  WordOptions o;
  o.shortWords = 1;
  o.digits = 1;
  return o;
}

TEST(Tokenizer, PositionsCountSeparatorRuns) {
  struct Case {
    const char* text;
    Words expected;
  } cases[] = {
      // A leading blank adds 1; a comma and a blank add 2.
      {" alfa beta, gamma", {{"alfa", 2}, {"beta", 3}, {"gamma", 5}}},
      {"alfa beta", {{"alfa", 1}, {"beta", 2}}},
      // Every separator of a run that is not a blank adds 1; blanks after the first add nothing.
      {"alfa   beta", {{"alfa", 1}, {"beta", 2}}},
      {"alfa.,;beta", {{"alfa", 1}, {"beta", 5}}},
      {"alfa - beta", {{"alfa", 1}, {"beta", 3}}},
      // "@" separates, "~" does not; a TAB and byte 2 are separators that are not blanks.
      {"a@b~c", {{"a", 1}, {"b~c", 3}}},
      {"x\ty\x02z", {{"x", 1}, {"y", 3}, {"z", 5}}},
      {"", {}},
      {" ,; ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.text, keepAll()), c.expected) << c.text;
}

TEST(Tokenizer, KeyIsTheFirstTwentyBytesOfAWord) {
  const std::string word25 = "abcdefghijklmnopqrstuvwxy";
  EXPECT_EQ(scan(word25 + " fine", keepAll()), (Words{{"abcdefghijklmnopqrst", 1}, {"fine", 2}}));
  // A NUL ends the key of its word; the word keeps one position.
  EXPECT_EQ(scan(std::string("ab\0cd ef", 8), keepAll()), (Words{{"ab", 1}, {"ef", 2}}));
}

TEST(Tokenizer, OptionsDropWordsButKeepTheirPlaces) {
  const std::string text = "la legge 1998 del 12 maggio";
  WordOptions o;  // short words and digit words dropped
  EXPECT_EQ(scan(text, o), (Words{{"legge", 2}, {"del", 4}, {"maggio", 6}}));
  o.shortWords = 1;
  EXPECT_EQ(scan(text, o), (Words{{"la", 1}, {"legge", 2}, {"del", 4}, {"maggio", 6}}));
  o.digits = 1;
  EXPECT_EQ(scan(text, o).size(), 6u);
  o.digits = 2;  // any other value of the digits option drops every word
  EXPECT_TRUE(scan(text, o).empty());
  o.digits = 0;
  o.shortWords = 0;
  EXPECT_FALSE(keepWord("1998", o));
  EXPECT_TRUE(keepWord("a1998", o));
}

TEST(Tokenizer, StopWordsAreSearchedLowerCased) {
  // Entries of 20 bytes ending at a blank or NUL; written out of order on purpose.
  std::string file;
  for (std::string w :
       {std::string("per"), std::string("della"), std::string("\xE8"), std::string("abcdefghijklmnopqrst")}) {
    w.resize(20, w.size() == 1 ? '\0' : ' ');
    file += w;
  }
  file += "tail";  // a partial entry is not read
  StopWordList list(file);
  EXPECT_EQ(list.size(), 4u);
  WordOptions o = keepAll();
  o.stopWords = 1;
  o.stopList = &list;
  EXPECT_EQ(scan("Legge DELLA Repubblica per \xC8 ABCDEFGHIJKLMNOPQRSTUV", o),
            (Words{{"Legge", 1}, {"Repubblica", 3}}));
  o.stopWords = 0;
  EXPECT_EQ(scan("per", o).size(), 1u);
}

// A copy of a list reads its own words: it answers the same once the list
// it was copied from is gone.
TEST(Tokenizer, ACopiedStopWordListOutlivesItsOriginal) {
  std::string file;
  for (std::string w : {"per", "della", "nel"}) {
    w.resize(20, ' ');
    file += w;
  }
  auto original = std::make_unique<StopWordList>(file);
  const StopWordList copy = *original;
  StopWordList assigned;
  assigned = *original;
  original.reset();
  for (const StopWordList* list : {&copy, &std::as_const(assigned)}) {
    EXPECT_EQ(list->size(), 3u);
    EXPECT_TRUE(list->contains("della"));
    EXPECT_TRUE(list->contains("nel"));
    EXPECT_FALSE(list->contains("ne"));
  }
}

TEST(Tokenizer, LowerCaseFollowsTheCodePage) {
  EXPECT_EQ(lowerCase('Q', 1252), 'q');
  EXPECT_EQ(lowerCase(0xC0, 1252), 0xE0);  // A grave
  EXPECT_EQ(lowerCase(0xD7, 1252), 0xD7);  // the multiplication sign has no lower case
  EXPECT_EQ(lowerCase(0x8A, 1252), 0x9A);
  EXPECT_EQ(lowerCase(0xC1, 1253), 0xE1);  // Alpha
  EXPECT_EQ(lowerCase(0xD3, 1253), 0xF3);  // Sigma
  EXPECT_EQ(lowerCase(0xA2, 1253), 0xDC);  // Alpha with tonos
  EXPECT_EQ(lowerCase(0xD2, 1253), 0xD2);  // unused in 1253
  EXPECT_EQ(lowerCase(0xC0, 1253), 0xC0);
}

TEST(Tokenizer, Normalisation) {
  std::string field =
      "a\x01"
      "b\r\nc\x7F"
      "d\x09";
  normaliseFieldText(field);
  EXPECT_EQ(field, "a b\r\nc d ");
  std::string file = std::string("x\0y~z\x1A\r\n ", 9);
  normaliseFileText(file);
  EXPECT_EQ(file, "x y z");
  std::string kept = "x\x1Ay";  // a Ctrl-Z with text after it is only a control byte
  normaliseFileText(kept);
  EXPECT_EQ(kept, "x y");
}

TEST(Tokenizer, BreakBytesAndCounters) {
  // A CR between list values adds 100 besides its own steps.
  EXPECT_EQ(scan("uno due\r\ntre", keepAll(), {false, '\r'}), (Words{{"uno", 1}, {"due", 2}, {"tre", 105}}));
  // A counter carried in from an earlier value.
  WordScanner s("alfa beta", keepAll(), 40);
  Word w;
  ASSERT_TRUE(s.next(&w));
  EXPECT_EQ(w.position, 41);
  while (s.next(&w)) {
  }
  EXPECT_EQ(s.counter(), 41);
  EXPECT_EQ(scan("a~b", keepAll(), {true, 0}), (Words{{"a", 1}, {"b", 3}}));
}

// The rules written out byte by byte, for texts of every kind of byte: the
// first separator of a run adds 1, each that is not a blank 1 more, the
// break byte (when it separates) kValueGap more; a word's key is its first
// 20 bytes, cut at a NUL.
Words referenceScan(std::string_view text, ScanRules rules, int32_t counter) {
  auto separates = [&](char c) { return isSeparator(static_cast<uint8_t>(c)) || (c == '~' && rules.tildeSeparates); };
  Words out;
  size_t at = 0;
  while (at < text.size()) {
    if (separates(text[at])) {
      ++counter;
      for (; at < text.size() && separates(text[at]); ++at) {
        if (text[at] != ' ') ++counter;
        if (rules.breakByte != 0 && text[at] == rules.breakByte) counter += kValueGap;
      }
      continue;
    }
    const size_t start = at;
    while (at < text.size() && !separates(text[at])) ++at;
    std::string_view key = text.substr(start, std::min<size_t>(at - start, kMaxKeyBytes));
    key = key.substr(0, key.find('\0'));
    if (!key.empty()) out.emplace_back(std::string(key), counter + 1);
  }
  return out;
}

TEST(Tokenizer, EveryKindOfByteUnderEveryRule) {
  std::mt19937 random(2024);
  const std::string bytes("ab~\r\n# .,\t\x02\0\xE8Z9", 15);
  const ScanRules rules[] = {{}, {true, 0}, {false, '\r'}, {false, '#'}, {true, ' '}, {false, 'a'}, {true, '~'}};
  for (int round = 0; round < 4000; ++round) {
    std::string text(random() % 60, '\0');
    // Long runs of one byte now and then: words past 20 bytes, NULs past the key.
    for (size_t i = 0; i < text.size(); ++i) text[i] = i > 0 && random() % 4 == 0 ? text[i - 1] : bytes[random() % bytes.size()];
    const ScanRules r = rules[round % std::size(rules)];
    const int32_t counter = static_cast<int32_t>(random() % 3) * 50;
    ASSERT_EQ(scan(text, keepAll(), r, counter), referenceScan(text, r, counter))
        << ::testing::PrintToString(text) << " rule " << round % std::size(rules);
  }
}

TEST(Tokenizer, WordKeysOfAStoredValueByType) {
  struct Key {
    int sub, kind;
    std::string key;
    int32_t position;
    bool operator==(const Key&) const = default;
  };
  auto keys = [](uint16_t type, std::string_view stored, std::vector<uint16_t> subTypes = {}) {
    std::vector<Key> out;
    forEachWordKey(type, subTypes, stored, keepAll(), [&](const FieldWord& w) {
      out.push_back({w.subField, w.kind, std::string(w.key), w.position});
    });
    return out;
  };
  EXPECT_EQ(keys(kFullText, "alfa beta"), (std::vector<Key>{{0, 0, "alfa", 1}, {0, 0, "beta", 2}}));
  EXPECT_EQ(keys(kAlphanumericSpan, "alfa beta"), (std::vector<Key>{{0, 1, "alfa", 1}, {0, 1, "beta", 2}}));
  EXPECT_EQ(keys(kMultiSpan, "alfa\r\nbeta"), (std::vector<Key>{{0, 1, "alfa", 1}, {0, 1, "beta", 104}}));
  EXPECT_EQ(keys(kDbLinkSpan, "alfa\r\nbeta"), (std::vector<Key>{{0, 1, "alfa", 1}, {0, 1, "beta", 4}}));
  EXPECT_EQ(keys(kDateSecondForm, "31021998"), (std::vector<Key>{{0, 1, "31", 1}, {0, 1, "02", 2}, {0, 1, "1998", 3}}));
  EXPECT_TRUE(keys(kAlphanumeric, "alfa beta").empty());
  // Structure: sub-field 1 (26) and 2 (29) keep a counter each over the rows;
  // a "#" between values of a 29 adds 100; a 30 steps by 103.
  const std::vector<uint16_t> subs = {kAlphanumericSpan, kMultiSpan, kDateSecondForm, kAlphanumeric};
  EXPECT_EQ(keys(kStructure, "uno due|tre#quattro|01021999|x\r\ncinque||02031998", subs),
            (std::vector<Key>{{1, 1, "uno", 1},
                              {1, 1, "due", 2},
                              {2, 1, "tre", 1},
                              {2, 1, "quattro", 103},
                              {3, 1, "0102", 1},
                              {3, 1, "19", 2},
                              {3, 1, "99", 3},
                              {1, 1, "cinque", 102},
                              {3, 1, "0203", 104},
                              {3, 1, "19", 105},
                              {3, 1, "98", 106}}));
}

}  // namespace
}  // namespace tolmeris::words
