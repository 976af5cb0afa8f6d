#include "tolmeris/text_code_page.h"

#include <gtest/gtest.h>

#include "database_builder.h"
#include "memory_file_system.h"
#include "tolmeris/code_page.h"
#include "tolmeris/record_store.h"

namespace tolmeris {
namespace {

// A UTF-8 text in the bytes of a code page.
std::string in(int codePage, const char* utf8) {
  auto bytes = utf8ToCodePage(utf8, codePage);
  EXPECT_TRUE(bytes) << utf8;
  return bytes.value_or("");
}

TEST(TextCodePage, WordsTellTheirCodePage) {
  struct Case {
    const char* what;
    std::string text;
    int greek, latin;
  } cases[] = {
      {"accents beside ASCII letters", in(1252, "La città è bella, perché sì; CITTÀ"), 0, 4},
      {"Greek words", in(1253, "Ο νόμος για την προστασία του περιβάλλοντος"), 6, 0},
      {"Greek capitals with accents", in(1253, "Έλεγχος Ήπειρος Ώρα"), 3, 0},
      {"one-letter words tell nothing", in(1252, "è à ù") + " " + in(1253, "ο η ή"), 0, 0},
      {"plain ASCII tells nothing", "Legge 45 del 30/11/1995, art. 2", 0, 0},
      {"numbers and signs between words", in(1253, "νόμος 1234/1995 (ΦΕΚ)") + in(1252, " 10%città"), 2, 1},
  };
  for (const Case& c : cases) {
    CodePageEvidence e;
    e.weigh(c.text);
    EXPECT_EQ(e.greekWords(), c.greek) << c.what;
    EXPECT_EQ(e.latinWords(), c.latin) << c.what;
  }
}

TEST(TextCodePage, TheMoreWordsDecideAndATieFallsBack) {
  CodePageEvidence e;
  EXPECT_EQ(e.decide(1252), 1252);
  EXPECT_EQ(e.decide(1253), 1253);
  e.weigh(in(1252, "città"));
  EXPECT_EQ(e.decide(1253), 1252);
  e.weigh(in(1253, "νόμος"));
  EXPECT_EQ(e.decide(1253), 1253);  // one each way: the fallback
  EXPECT_EQ(e.decide(1252), 1252);
  e.weigh(in(1253, "νόμος"));
  EXPECT_EQ(e.decide(1252), 1253);
}

class DatabaseCodePage : public ::testing::Test {
 protected:
  // A database of two fields whose records hold `values`, in `folder`.
  void write(const std::vector<std::vector<std::string>>& values, bool coded, bool deleteFirst = false) {
    std::vector<test::FixtureRecord> records;
    for (const auto& v : values) records.push_back({v});
    if (deleteFirst && !records.empty()) records.front().deleted = true;
    const test::RecordStoreFiles files = test::recordStoreFiles(records, coded);
    fs_.put(kFolder + std::string(records::kPntFile), files.pnt);
    fs_.put(kFolder + std::string(records::kTextFile), files.text);
  }
  int codePage(bool coded, int fallback, std::vector<std::string> names = {"Titolo", "Testo"},
               CodePageSample sample = {}) {
    return databaseCodePage(fs_, kFolder, coded, names, fallback, sample);
  }
  static constexpr const char* kFolder = "db/tolm_001/";
  test::MemoryFileSystem fs_;
};

// The program's language gives the code page only where the database's texts
// do not tell: an Italian database shows its accents in the Greek program and
// a Greek database its letters in the Italian and English ones.
TEST_F(DatabaseCodePage, TheTextsDecideOverTheProgramsLanguage) {
  const std::vector<std::vector<std::string>> italian = {
      {in(1252, "Norme sulla città"), in(1252, "La legge è entrata in vigore perché urgente.")},
      {in(1252, "Attività produttive"), in(1252, "Art. 1. Le regioni provvedono.")}};
  const std::vector<std::vector<std::string>> greek = {
      {in(1253, "Νόμος για το περιβάλλον"), in(1253, "Άρθρο 1. Οι περιφέρειες μεριμνούν.")},
      {in(1253, "Δημόσια έργα"), "Art. 2"}};
  const std::vector<std::vector<std::string>> ascii = {{"Legge 45", "Art. 1."}, {"Decreto 7", "Art. 2."}};
  struct Case {
    const char* database;
    const std::vector<std::vector<std::string>>* records;
    int italianProgram, englishProgram, greekProgram;
  } cases[] = {
      {"Italian texts", &italian, 1252, 1252, 1252},
      {"Greek texts", &greek, 1253, 1253, 1253},
      {"plain ASCII texts", &ascii, 1252, 1252, 1253},
  };
  for (const Case& c : cases) {
    for (bool coded : {false, true}) {
      SCOPED_TRACE(std::string(c.database) + (coded ? ", coded" : ", plain"));
      write(*c.records, coded);
      EXPECT_EQ(codePage(coded, codePageOfLanguage(100)), c.italianProgram);
      EXPECT_EQ(codePage(coded, codePageOfLanguage(101)), c.englishProgram);
      EXPECT_EQ(codePage(coded, codePageOfLanguage(102)), c.greekProgram);
    }
  }
}

TEST_F(DatabaseCodePage, FieldNamesCountDeletedRecordsAreSkippedAndTheSampleIsBounded) {
  // No record yet: the field names tell.
  write({}, false);
  EXPECT_EQ(codePage(false, 1252, {in(1253, "Τίτλος"), in(1253, "Κείμενο")}), 1253);
  EXPECT_EQ(codePage(false, 1253, {"Titolo", in(1252, "Città")}), 1252);

  // A deleted first record is passed over, the next one read.
  write({{in(1253, "Νόμος"), in(1253, "Άρθρο")}, {in(1252, "Città"), in(1252, "Attività")}}, false, true);
  EXPECT_EQ(codePage(false, 1253), 1252);

  // Only the first records are read.
  std::vector<std::vector<std::string>> records(3, {in(1252, "Città"), "Art."});
  for (int i = 0; i < 5; ++i) records.push_back({in(1253, "Νόμος"), in(1253, "Άρθρο")});
  write(records, false);
  EXPECT_EQ(codePage(false, 1252, {"Titolo", "Testo"}, {3, 1 << 20}), 1252);
  EXPECT_EQ(codePage(false, 1252, {"Titolo", "Testo"}, {8, 1 << 20}), 1253);
}

TEST_F(DatabaseCodePage, FilesThatCannotBeReadAddNothing) {
  // No record files at all, and a pointer file that names texts past the end.
  EXPECT_EQ(codePage(false, 1253), 1253);
  EXPECT_EQ(codePage(false, 1252), 1252);
  write({{in(1253, "Νόμος"), in(1253, "Άρθρο")}}, false);
  fs_.put(kFolder + std::string(records::kTextFile), "short");
  EXPECT_EQ(codePage(false, 1252), 1252);
  // The offset table in front of the values is not text: two of its bytes
  // that read as a Greek word are no evidence.
  const std::string text = std::string("\xC8\xC9\x00\x00\x00\x00\x00\x00", 8) + "Art.~";
  records::RecordPnt entry;
  entry.textOffset = 0;
  entry.textLength = static_cast<int32_t>(text.size());
  std::string pnt(records::kPntEntrySize, '\0');
  records::packPnt(entry, reinterpret_cast<uint8_t*>(pnt.data()));
  fs_.put(kFolder + std::string(records::kPntFile), pnt);
  fs_.put(kFolder + std::string(records::kTextFile), text);
  EXPECT_EQ(codePage(false, 1252), 1252);
  // Texts that do not decode.
  write({{in(1253, "Νόμος"), in(1253, "Άρθρο")}}, false);
  EXPECT_EQ(codePage(true, 1252), 1252);
}

TEST(TextCodePage, CharacterSetOfACodePage) {
  EXPECT_EQ(charSetOfCodePage(1253), 161);
  EXPECT_EQ(charSetOfCodePage(1252), 0);
}

}  // namespace
}  // namespace tolmeris
