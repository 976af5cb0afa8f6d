// Where the terms of the last query stand in a record's display nodes, and
// the link state of a record's chain of links.
#include "term_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "link_chain.h"

namespace tolmeris::highlight {
namespace {

using Spans = std::vector<std::pair<size_t, size_t>>;  // start, length in one node

Spans hitsIn(const std::string& term, const std::string& text, int32_t caseFlag, int codePage = 1252) {
  const TermMatcher matcher(caseFlag, codePage);
  const NodeText node{text, "TX"};
  std::vector<Hit> hits;
  matcher.cercaOccorrenze(Term{"TX", 0, term}, std::span(&node, 1), 0, hits);
  Spans spans;
  for (const Hit& h : hits) spans.emplace_back(h.start, h.length);
  return spans;
}

struct PlainCase {
  const char* term;
  const char* text;
  int32_t caseFlag;
  Spans expected;
};

TEST(TermMatcher, PlainTermFormsMarkTheirWords) {
  const PlainCase cases[] = {
      // truncation marks the stem, only where it starts a word
      {"fisc$", "fiscale e fisco; confisca", 0, {{0, 4}, {10, 4}}},
      {"fisc$", "Fiscale e FISCO; confisca", 1, {{0, 4}, {10, 4}}},
      // a wildcard compares whole words, with or without "$"
      {"ab?", "abc abd abcd ab", 0, {{0, 3}, {4, 3}}},
      {"ab?$", "abc abd abcd ab", 0, {{0, 3}, {4, 3}}},
      {"AB?", "abc ABD", 1, {{0, 3}, {4, 3}}},
      {"AB?", "abc ABD", 2, {{4, 3}}},  // the wildcard folds only with the flag at 1
      // case folding off and on
      {"Legge", "legge Legge", 0, {{6, 5}}},
      {"Legge", "legge Legge", 1, {{0, 5}, {6, 5}}},
      // a word that ends the field is whole; a longer word is not
      {"legge", "la legge~", 0, {{3, 5}}},
      {"legge", "la legge~", 1, {{3, 5}}},
      {"legge", "leggere leggera", 0, {}},
      {"legge", "leggere leggera", 1, {}},
      // two hits of one term, the second searched after the first
      {"tassa", "tassa e tassa", 0, {{0, 5}, {8, 5}}},
      {"tassa", "tassa e tassa", 1, {{0, 5}, {8, 5}}},
      // a restart inside a word is no word start
      {"ca$", "cacca ca", 0, {{0, 2}, {6, 2}}},
      {"ca$", "cacca ca", 1, {{0, 2}, {6, 2}}},
      // empty terms and texts never match
      {"", "abc", 0, {}},
      {"$", "abc", 1, {}},
      {"abc", "", 0, {}},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(hitsIn(c.term, c.text, c.caseFlag), c.expected)
        << c.term << " in \"" << c.text << "\" flag " << c.caseFlag;
  }
}

TEST(TermMatcher, GreekCapitalsFoldInTheirCodePage) {
  // "ΝΟΜΟΣ" and "νομος" in code page 1253.
  const std::string upper = "\xCD\xCF\xCC\xCF\xD3";
  const std::string lower = "\xED\xEF\xEC\xEF\xF3";
  EXPECT_EQ(hitsIn(upper, lower + " " + upper, 1, 1253), (Spans{{0, 5}, {6, 5}}));
  EXPECT_EQ(hitsIn(upper, lower + " " + upper, 0, 1253), (Spans{{6, 5}}));
}

std::vector<Hit> proximity(const std::string& words, int32_t distance, const std::vector<std::string>& texts,
                           int32_t caseFlag = 0) {
  std::vector<NodeText> nodes;
  for (const std::string& t : texts) nodes.push_back({t, "TX"});
  const Term term{"TX", distance, words};
  return TermMatcher(caseFlag, 1252).evidenziaTermini(std::span(&term, 1), nodes);
}

TEST(TermMatcher, ProximityCountsSkippedWordsAndPunctuation) {
  EXPECT_EQ(proximity("legge~regionale", 1, {"una legge regionale"}), (std::vector<Hit>{{0, 4, 5}, {0, 10, 9}}));
  // one skipped word is two steps with the comma: too far at 2, in reach at 3
  EXPECT_TRUE(proximity("legge~regionale", 2, {"legge, della regionale"}).empty());
  EXPECT_EQ(proximity("legge~regionale", 3, {"legge, della regionale"}), (std::vector<Hit>{{0, 0, 5}, {0, 13, 9}}));
  // only the order of the query counts
  EXPECT_TRUE(proximity("legge~regionale", 5, {"regionale legge"}).empty());
  // a failed attempt starts again after its first word
  EXPECT_EQ(proximity("legge~regionale", 2, {"legge a b c legge regionale"}),
            (std::vector<Hit>{{0, 12, 5}, {0, 18, 9}}));
  // truncation inside a proximity term, and case folding
  EXPECT_EQ(proximity("Legge~region$", 1, {"la legge regionale"}, 1), (std::vector<Hit>{{0, 3, 5}, {0, 9, 6}}));
}

TEST(TermMatcher, ProximityWalksIntoTheFollowingNodes) {
  EXPECT_EQ(proximity("legge~regionale~toscana", 2, {"vista la legge", "", "regionale", "della toscana"}),
            (std::vector<Hit>{{0, 9, 5}, {2, 0, 9}, {3, 6, 7}}));
  // the end of the list ends the search
  EXPECT_TRUE(proximity("legge~regionale", 4, {"legge", "", "della"}).empty());
}

TEST(TermMatcher, TermsMarkOnlyTheNodesOfTheirField) {
  const std::vector<NodeText> nodes = {{"legge quadro", "TI"}, {"legge", "TX"}, {"altra legge", "TI"}};
  const std::vector<Term> terms = {{"TI", 0, "legge"}, {"AU", 0, "legge"}};
  const auto hits = TermMatcher(0, 1252).evidenziaTermini(terms, nodes);
  EXPECT_EQ(hits, (std::vector<Hit>{{0, 0, 5}, {2, 6, 5}}));
}

// The Horspool search of whole words and word starts finds what a plain scan finds.
TEST(TermMatcher, HorspoolAgreesWithAPlainScan) {
  std::mt19937 random(7);
  const std::string alphabet = "ab, ~";
  const auto draw = [&](size_t length, const std::string& from) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += from[random() % from.size()];
    return s;
  };
  const TermMatcher matcher(0, 1252);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = draw(random() % 24, alphabet);
    std::string term = draw(1 + random() % 3, "ab");
    const bool truncated = random() % 2;
    const size_t from = text.empty() ? 0 : random() % (text.size() + 1);
    int64_t expected = -1;
    for (size_t s = from; s + term.size() <= text.size() && expected < 0; ++s) {
      if (text.compare(s, term.size(), term) != 0) continue;
      const bool starts = s == 0 || endsWord(static_cast<uint8_t>(text[s - 1]));
      const size_t e = s + term.size();
      const bool ends = e == text.size() || endsWord(static_cast<uint8_t>(text[e]));
      if (starts && (truncated || ends)) expected = static_cast<int64_t>(s);
    }
    if (truncated) term += '$';
    ASSERT_EQ(matcher.cercaTermine(term, text, from), expected) << term << " in \"" << text << "\" from " << from;
  }
}

}  // namespace
}  // namespace tolmeris::highlight

namespace tolmeris::frame {
namespace {

// pntlink.pnt in memory.
class MemoryLinks final : public File {
 public:
  std::string bytes;
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    *got = offset < bytes.size() ? std::min<size_t>(size, bytes.size() - offset) : 0;
    if (*got) std::memcpy(data, bytes.data() + offset, *got);
    return true;
  }
  bool write(uint64_t, const void*, size_t) override { return false; }
  bool size(uint64_t* out) override {
    *out = bytes.size();
    return true;
  }
  bool truncate(uint64_t) override { return false; }
  bool flush() override { return true; }

  void u32(std::string& to, int32_t v) {
    for (int i = 0; i < 4; ++i) to += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  }
  // An entry whose state is not 1: its size, state, some body and the next offset in its last 4 bytes.
  int32_t plain(uint8_t state, int32_t next) {
    const auto at = static_cast<int32_t>(bytes.size());
    u32(bytes, 13);
    bytes += static_cast<char>(state);
    bytes += "abcd";
    u32(bytes, next);
    return at;
  }
  // An entry of state 1 and link kind `kind` (0 valid; 1 with L = 0, the next offset at body byte 96).
  int32_t link(uint8_t kind, int32_t next) {
    const auto at = static_cast<int32_t>(bytes.size());
    std::string body(100, '\0');
    body[0] = static_cast<char>(kind);
    std::string nextBytes;
    u32(nextBytes, next);
    body.replace(96, 4, nextBytes);
    u32(bytes, static_cast<int32_t>(body.size() + 5));
    bytes += '\1';
    bytes += body;
    return at;
  }
};

TEST(LinkChain, StatesOfTheChainAndDamagedChainsEnd) {
  {
    MemoryLinks f;
    const int32_t head = f.plain(0, -1);
    EXPECT_EQ(linkState(f, head), kNoLinkInUse);
  }
  {
    MemoryLinks f;
    const int32_t second = 13;
    const int32_t head = f.plain(2, second);
    f.link(0, -1);
    EXPECT_EQ(linkState(f, head), head);  // a valid link of kind 0 further on
  }
  {
    MemoryLinks f;
    const int32_t head = f.link(1, -1);
    EXPECT_EQ(linkState(f, head), kNoValidLink);
  }
  {
    MemoryLinks f;
    const int32_t head = f.plain(3, 0);  // points at itself: the walk is bounded
    EXPECT_EQ(linkState(f, head), kNoValidLink);
  }
  {
    MemoryLinks f;
    f.plain(3, 9999);  // the next entry lies past the end of the file
    EXPECT_EQ(linkState(f, 0), kNoValidLink);
    EXPECT_EQ(linkState(f, 500), kNoLinkInUse);  // a head outside the file
  }
}

}  // namespace
}  // namespace tolmeris::frame
