// The query log: the writers' forms byte for byte, the removal of the last
// query, the reader over every writer's form and over damaged logs, and the
// display forms of the values.
#include "query_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_file_system.h"

namespace tolmeris::frame {
namespace {

// The log keeps the terms and drops the grouping: in TI=('a'; 'b') the code is repeated for each
// value, and the words OR, ADJ2, NEAR and SIN go with their brackets. A semicolon inside quotes
// does not part terms, and a text without terms logs nothing, not even the "#".
TEST(QueryLog, QueryTextForm) {
  const struct {
    const char* text;
    const char* log;
  } cases[] = {
      {"TI='legge'; AU='rossi'#", "TI='legge'; AU='rossi'#"},
      {"TI=('a'; 'b'); AU='c'#", "TI='a'; TI='b'; AU='c'#"},
      {"OR(TI='a';TI='b')#", "TI='a'; TI='b'#"},
      {"ADJ2(TX='aree'; TX='marine'); TI='c'#", "TX='aree'; TX='marine'; TI='c'#"},
      {"NEAR(TX='a'; TX='b')#", "TX='a'; TX='b'#"},
      {"SIN(TI='x'); AU='y'#", "TI='x'; AU='y'#"},  // another word's group: its terms go on
      {"TI='a;b'#", "TI='a;b'#"},
      {"", ""},
      {"no terms at all#", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(queryTextLogForm(c.text), c.log) << c.text;
}

// Each entry ends in "; # ", and a refinement starts with a blank. AND, OR and plain brackets go,
// but ADJ and NEAR groups stay. A "!!" before a group moves onto its terms: !!ADJ2[TI='a' TI='b']
// becomes ADJ2(TI=!'a' TI=!'b'). Inside braces the square brackets stay and a single term loses
// its "!".
TEST(QueryLog, StandardDialogForm) {
  const struct {
    const char* typed;
    bool refinement;
    const char* log;
  } cases[] = {
      {"TI='legge' AND AU='rossi'", false, "TI='legge'; AU='rossi'; # "},
      {"DA='x'", true, " DA='x'; # "},
      {"(TI='a' OR AU='b') AND -(DA='c')", false, "TI='a'; AU='b'; DA='c'; # "},
      {"!!ADJ2[TI='a' TI='b']", false, "ADJ2(TI=!'a' TI=!'b'); # "},
      {"NEAR1[TI='a' TI='b'] AND AU='c'", false, "NEAR1(TI='a' TI='b'); AU='c'; # "},
      {"!!&x[TI='a' AU='b']", false, "TI=!'a' AU=!'b'; # "},
      {"{TI=!'a'; !!ADJ1[TX='b' TX='c']}", false, "TI='a'; ADJ1[TX=!'b' TX=!'c']; # "},
      {"TI=!!3'it''s'", false, "TI=!'it''s'; # "},
      {"!TI=!'x'", false, "TI=!'x'; # "},
      {"TI=-'x' OR AU=<'y'", false, "TI=-'x'; AU=<'y'; # "},
  };
  for (const auto& c : cases) EXPECT_EQ(dialogLogForm(c.typed, c.refinement), c.log) << c.typed;
}

// The cut falls right after the "#" that ends the query before, so the blank behind it goes too. A
// "#" inside quotes ends no query, and a log of one query becomes empty.
TEST(QueryLog, RemovingTheLastQuery) {
  EXPECT_EQ(withoutLastQuery("TI='a'; # AU='b'; # DA='c'; # "), "TI='a'; # AU='b'; #");
  EXPECT_EQ(withoutLastQuery("TI='a'; # "), "");
  EXPECT_EQ(withoutLastQuery("TI='a'#AU='b'#"), "TI='a'#");
  EXPECT_EQ(withoutLastQuery("TI='a#b'#AU='c'#"), "TI='a#b'#");
  EXPECT_EQ(withoutLastQuery(""), "");
}

// The parameters are not in the member order, which is code, distance, span, value. The value is
// set here in every case, so a term without one has to be written out, as the "(TI='x'" case does.
LoggedTerm term(const char* code, const char* value, bool span = false, int32_t distance = 0) {
  return {code, distance, span, std::string(value)};
}

TEST(QueryLog, ReaderTakesEveryWritersForm) {
  // A term marked "=!" comes back for its own field first and then for other fields of the list:
  // TX=! gives TX, TI and AN. NU, by its type, and ST1, by its flag, are not among them. Codes
  // missing from the list, such as AU, are still read.
  const std::vector<LogField> fields = {{"TI", 1}, {"TX", 2}, {"NU", 3}, {"AN", 26}, {"ST1", 1, true}};
  using Terms = std::vector<LoggedTerm>;
  const struct {
    const char* log;
    Terms terms;
  } cases[] = {
      {"TI='legge'; AU='it''s'; # ", {term("TI", "legge"), term("AU", "it's")}},
      // a refinement glued behind "#", and the composing library's "# " form
      {"TI='a'#AU='b'#", {term("TI", "a"), term("AU", "b")}},
      {"TI='a'# AU='b'# ", {term("TI", "a"), term("AU", "b")}},
      {"TI='a'; # NU='b'; # ", {term("TI", "a"), term("NU", "b")}},
      {"ADJ2(TX='aree' TX='marine'); # ", {term("TX", "aree~marine", false, 2)}},
      {"TI=!'legge'; # ", {term("TI", "legge", true), term("TX", "legge", true), term("AN", "legge", true)}},
      {"ADJ1(TX=!'a' TX=!'b'); # ",
       {term("TX", "a~b", true, 1), term("TI", "a~b", true, 1), term("AN", "a~b", true, 1)}},
      {"TI=-'x'; AU=<'y'; # ", {term("TI", "x"), term("AU", "y")}},
      {"RL=L1990012; # ", {term("RL", "L1990012")}},
      // damaged logs: long codes, a group word at the start, an open quote
      {"VERYLONGCODE='x'; TI='y'# ", {term("TI", "y")}},
      {"(TI='x'", {{"TI", 0, false, std::nullopt}}},
      {"TI='open", {term("TI", "open")}},
      {"=''=''#='", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(readLoggedTerms(c.log, fields), c.terms) << c.log;
}

// The term limit caps the result without an error, and long runs of a single character give no
// terms.
TEST(QueryLog, HugeOrHostileLogsAreBounded) {
  std::string many;
  for (int i = 0; i < 30000; ++i) many += "TI='x'; ";
  EXPECT_EQ(readLoggedTerms(many, {}).size(), kQueryLogTermLimit);
  EXPECT_TRUE(readLoggedTerms(std::string(100000, '('), {}).empty());
  EXPECT_TRUE(readLoggedTerms(std::string(100000, '\''), {}).empty());
  const std::string equals(100000, '=');
  EXPECT_TRUE(readLoggedTerms(equals, {}).empty());
  // Terms glued without separators: each is looked at once, not from the start.
  std::string glued;
  for (int i = 0; i < 200000; ++i) glued += "ab=''";
  EXPECT_EQ(readLoggedTerms(glued, {}).size(), kQueryLogTermLimit);
  glued.clear();
  // Four-letter codes are too long to be taken, so the same number of glued terms gives none.
  for (int i = 0; i < 200000; ++i) glued += "abcd=''";
  EXPECT_TRUE(readLoggedTerms(glued, {}).empty());
}

// Type 15 drops leading zeros and groups by thousands. Types 10 and 30 turn eight digits, year
// first, into day/month/year. Type 22 splits at the bar and fills the decimals to three places, so
// 0012|5 shows as 12,500. Values that do not fit, such as 1999 as a date, keep their text.
TEST(QueryLog, DisplayForms) {
  const struct {
    uint16_t type;
    const char* value;
    const char* shown;
  } cases[] = {
      {15, "0001234567", "1.234.567"},
      {15, "000", "0"},
      {15, "123", "123"},
      {15, "1234", "1.234"},
      {15, "1.234", "1.234"},
      {10, "19990515", "15/05/1999"},
      {30, "20011220", "20/12/2001"},
      {10, "1999", "1999"},
      {22, "0012|5", "12,500"},
      {22, "|25", "0,250"},
      {22, "000|000", "0,000"},
      {22, "12$|", "12$"},
      {22, "12,5", "12,5"},
      {1, "0012", "0012"},
  };
  for (const auto& c : cases) EXPECT_EQ(displayValue(c.type, c.value), c.shown) << c.type << " " << c.value;
}

TEST(QueryLog, FileLifeOfASearchAndItsRefinements) {
  test::MemoryFileSystem fs;
  const std::string path = "local/flog.log";
  ASSERT_TRUE(writeQueryLog(fs, path, dialogLogForm("TI='a'", false), false));
  ASSERT_TRUE(writeQueryLog(fs, path, dialogLogForm("AU='b'", true), true));
  ASSERT_TRUE(writeQueryLog(fs, path, dialogLogForm("NU='c'", true), true));
  // Two blanks stand between queries: one ends the entry before, the other starts the refinement.
  EXPECT_EQ(fs.get(path), "TI='a'; #  AU='b'; #  NU='c'; # ");
  // the third found nothing
  EXPECT_EQ(removeLastQuery(fs, path), LogRemoval::done);
  EXPECT_EQ(fs.get(path), "TI='a'; #  AU='b'; #");
  ASSERT_TRUE(writeQueryLog(fs, path, dialogLogForm("DA='d'", true), true));
  const auto log = takeQueryLog(fs, path);
  ASSERT_TRUE(log);
  EXPECT_EQ(readLoggedTerms(*log, {}), (std::vector<LoggedTerm>{term("TI", "a"), term("AU", "b"), term("DA", "d")}));
  // Read, the log stays empty: nothing is read twice, and a refinement of the
  // result now shown appends to it.
  EXPECT_EQ(fs.get(path), "");
  // An emptied log gives an empty string, while a missing file gives no value at all, as checked
  // below.
  EXPECT_EQ(takeQueryLog(fs, path), std::string());
  ASSERT_TRUE(writeQueryLog(fs, path, querylog::composedLogEntry("TI='e'#", true), querylog::LogWrite::appendExisting));
  EXPECT_EQ(readLoggedTerms(*takeQueryLog(fs, path), {}), (std::vector<LoggedTerm>{term("TI", "e")}));
  // No log at all is no error for the reader.
  fs.remove(path);
  EXPECT_FALSE(takeQueryLog(fs, path));
  // A new search starts a new log; a single query removed leaves it empty.
  ASSERT_TRUE(writeQueryLog(fs, path, "TI='x'; # ", false));
  ASSERT_TRUE(writeQueryLog(fs, path, "TI='y'; # ", false));
  EXPECT_EQ(fs.get(path), "TI='y'; # ");
  EXPECT_EQ(removeLastQuery(fs, path), LogRemoval::done);
  // Removing the only query empties the file and does not delete it.
  EXPECT_TRUE(fs.exists(path));
  EXPECT_EQ(fs.get(path), "");
}

TEST(QueryLog, AFailedRewriteKeepsTheLog) {
  test::MemoryFileSystem memory;
  const std::string path = "local/flog.log";
  ASSERT_TRUE(writeQueryLog(memory, path, "TI='a'; # AU='b'; # ", false));
  // Moves the crash point one step further each round, until the removal gets through without
  // meeting it; that round ends the loop.
  for (uint64_t k = 1;; ++k) {
    FaultInjectingFileSystem faulty(memory);
    faulty.crashAt(k);
    const LogRemoval r = removeLastQuery(faulty, path);
    const std::string now = memory.get(path);
    // After a crash the file holds the whole old log or the whole shortened one, never a part.
    EXPECT_TRUE(now == "TI='a'; # AU='b'; # " || now == "TI='a'; #") << k << ": " << now;
    if (!faulty.crashed()) {
      EXPECT_EQ(r, LogRemoval::done);
      break;
    }
    // A crash has to be reported even when the shortened log is already in place.
    EXPECT_NE(r, LogRemoval::done);
    // A crash late in the removal may have left the shortened log, so each round starts again from
    // both queries.
    ASSERT_TRUE(writeQueryLog(memory, path, "TI='a'; # AU='b'; # ", false));
  }
}

}  // namespace
}  // namespace tolmeris::frame
