/*
 * Checks the dictionary store against real files in a temporary folder: the bytes of the header
 * and of saved trees, the list of dictionaries, and the life of a thesaurus from registration
 * through editing to removal. Most tests run one or more store calls, then look at the files left
 * behind, including the .old backup and the .tmp files. An edit goes through openForEditing, which
 * writes the backup and blanks the first byte, and ends with saveThesaurus or restoreBackup; if
 * neither happens, the next loadThesaurus recovers from the backup.
 */
#include "thesaurus_store.h"

#include <gtest/gtest.h>

#include "dictionary_list.h"
#include "test_support.h"
#include "thesauri_test_support.h"
#include "thesaurus_header.h"
#include "tolmeris/byte_order.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;
using test::bytes;
using thesaurus::Term;

namespace {

// The smallest tree with a son and a brother: A1 points to A by its index 0, while A and B are top
// terms with parent -1.
std::vector<Term> smallTree() {
  return {{"A", -1, 1, 1}, {"A1", 0, 2, 1}, {"B", -1, 1, 2}};
}

TEST(ThesaurusHeader, FieldsStandWhereTheReadersLookForThem) {
  const std::string h = thesaurusHeader("Materie", {5, 3, 1998});
  ASSERT_EQ(h.size(), 256u);
  EXPECT_EQ(h.substr(0, 9), "TolmerisN");
  EXPECT_EQ(h.substr(9, 31), "Materie" + std::string(24, ' '));
  // Two dates of eight characters and a blank fill bytes 40 to 56, just short of the node offset
  // at 57.
  EXPECT_EQ(h.substr(40, 17), "5 /3 /98 5 /3 /98");
  EXPECT_EQ(h.substr(57), std::string(199, ' '));
  EXPECT_EQ(headerName(h), "Materie");
  // Without a name the number formatted into the name field stays.
  EXPECT_EQ(thesaurusHeader("", {14, 12, 1998}).substr(9, 2), "1 ");
  // From 2000 on the second date reaches past 56; the writer's offset wins there.
  const std::string late = thesaurusHeader("Materie", {14, 12, 2026});
  // The year is counted from 1900, so 2026 gives 126 and the pair takes 19 characters, two more
  // than fit before byte 57.
  EXPECT_EQ(late.substr(40, 19), "14/12/126 14/12/126");
  const std::string file = thesaurus::writeThesaurus(smallTree(), late);
  // 256 bytes of header and 10 of texts put the nodes at 266; writing that offset replaces the
  // last "26" of the second date.
  EXPECT_EQ(unpackLong(file.data() + 57), 266);
  EXPECT_EQ(file.substr(40, 17), "14/12/126 14/12/1");
}

// A folder of the system with its list, through the platform's files.
class Store : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  SystemFolder system() { return {dir_.path(), test::separator()}; }
  std::string file(const std::string& name) { return dir_.file(name); }
  std::string read(const std::string& name) { return test::readFile(file(name)); }
  bool exists(const std::string& name) { return fs().exists(file(name)); }
  // A folder without a list file counts as one with no dictionaries, so tests can ask before
  // anything is registered.
  std::vector<DictionaryEntry> list() {
    const std::string l = exists("tabdict.ths") ? read("tabdict.ths") : "";
    return readDictionaryList(bytes(l));
  }
  int registerThesaurus(const char* name, bool replacing = false) {
    Registered r;
    const StoreResult result = registerDictionary(fs(), system(), name, thesaurus::kKindThesaurus, replacing, &r);
    EXPECT_TRUE(result) << result.code << " " << result.insert;
    return r.number;
  }
  const Date date_{14, 12, 2026};
  test::TempDir dir_;
};

TEST_F(Store, RegisteringWritesTheFileThenTheList) {
  EXPECT_EQ(registerThesaurus("Materie"), 1);
  EXPECT_EQ(read("dict_001.ths"), std::string(256, ' '));
  Registered r;
  // The same name is free again under another kind, but the numbers run through both kinds, so
  // this one gets 2.
  ASSERT_TRUE(registerDictionary(fs(), system(), "Materie", thesaurus::kKindSynonyms, false, &r));
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.path, file("sino_002.ths"));
  EXPECT_FALSE(exists("sino_002.ths"));  // its editor makes it
  // Another administrator's record, written meanwhile, keeps its number.
  test::writeFile(file("tabdict.ths"), read("tabdict.ths") + thesaurus::listRecord("Altro", 1, "dict_003.ths"));
  // The list is read afresh and its numbers count even where no file exists: neither sino_002.ths
  // nor dict_003.ths is on disk, yet the next number is 4.
  EXPECT_EQ(registerThesaurus("Voci"), 4);
  const auto entries = list();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].name, "Altro");
  EXPECT_EQ(entries[3].name, "Voci");
  EXPECT_FALSE(exists("tabdict.tmp"));
  EXPECT_FALSE(exists("dict_004.tmp"));
}

TEST_F(Store, ANumberHandedOutAgainStartsWithoutTheOldBackup) {
  test::writeFile(file("dict_001.ths"), thesaurus::writeThesaurus(smallTree(), thesaurusHeader("Vecchio", date_)));
  OpenedThesaurus opened;
  ASSERT_TRUE(openForEditing(fs(), file("dict_001.ths"), date_, &opened));
  // Resetting the member leaves the .old file on disk, as the next line confirms.
  opened.backup.reset();
  ASSERT_TRUE(exists("dict_001.old"));
  // The thesaurus was never listed: number 1 is free.
  EXPECT_EQ(registerThesaurus("Nuovo"), 1);
  // A leftover backup would hold the tree of "Vecchio", which restoreBackup could then put in
  // place of the new thesaurus.
  EXPECT_FALSE(exists("dict_001.old"));
  // Starts with a term in it, so that an empty result shows the loader cleared the vector.
  std::vector<Term> terms{{"x", -1, 1, 1}};
  ASSERT_TRUE(loadThesaurus(fs(), file("dict_001.ths"), date_, &terms));
  EXPECT_TRUE(terms.empty());
}

TEST_F(Store, ReplacingANameSwapsTheRecordsAndDeletesTheOldFiles) {
  registerThesaurus("Materie");
  test::writeFile(file("dict_001.old"), "backup");
  // The replacement takes a new number while the old record still holds 1, so the old files stay
  // untouched until the list no longer names them.
  EXPECT_EQ(registerThesaurus("Materie", true), 2);
  const auto entries = list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].number, 2);
  EXPECT_FALSE(exists("dict_001.ths"));
  EXPECT_FALSE(exists("dict_001.old"));
  EXPECT_TRUE(exists("dict_002.ths"));
}

TEST_F(Store, RemovingTakesTheRecordAndTheFilesItNames) {
  registerThesaurus("Materie");
  registerThesaurus("Altro");
  test::writeFile(file("dict_001.old"), "backup");
  ASSERT_TRUE(removeDictionary(fs(), system(), "Materie", thesaurus::kKindThesaurus));
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].name, "Altro");
  EXPECT_FALSE(exists("dict_001.ths"));
  EXPECT_FALSE(exists("dict_001.old"));
  // A name no longer listed deletes nothing; the last record leaves an empty list.
  ASSERT_TRUE(removeDictionary(fs(), system(), "Materie", thesaurus::kKindThesaurus));
  EXPECT_TRUE(exists("dict_002.ths"));
  ASSERT_TRUE(removeDictionary(fs(), system(), "Altro", thesaurus::kKindThesaurus));
  EXPECT_EQ(read("tabdict.ths"), "");
  EXPECT_FALSE(exists("dict_002.ths"));
}

TEST_F(Store, CancellingANewThesaurusLeavesNothing) {
  const int n = registerThesaurus("Materie");
  OpenedThesaurus opened;
  // Even a blank new file gets a backup on opening, so the removal has an .old file to clear as
  // well.
  ASSERT_TRUE(openForEditing(fs(), file(dictionaryFileName(1, n)), date_, &opened));
  opened.backup.reset();
  ASSERT_TRUE(removeDictionary(fs(), system(), "Materie", thesaurus::kKindThesaurus));
  EXPECT_EQ(read("tabdict.ths"), "");
  for (const char* name : {"dict_001.ths", "dict_001.old", "dict_001.tmp", "tabdict.tmp"})
    EXPECT_FALSE(exists(name)) << name;
}

TEST_F(Store, ASavedTreeHasTheWritersBytes) {
  registerThesaurus("Materie");
  const std::string path = file("dict_001.ths");
  ASSERT_TRUE(saveThesaurus(fs(), path, "Materie", date_, smallTree()));
  // The literals are split because A and B are hexadecimal digits and would be drawn into the
  // escape before them. The length 10 is given because the zero bytes would otherwise end the
  // string.
  std::string expected = thesaurusHeader("Materie", date_);
  // Texts after their sons': A1, A, B; then the nodes in depth-first order.
  expected += std::string(
      "\x02\x00"
      "A1"
      "\x01\x00"
      "A"
      "\x01\x00"
      "B",
      10);
  expected.replace(57, 4, test::longs({266}));
  // A node is six longs, 24 bytes: father, first son, next brother, text, level, ordinal. A stands
  // at 266, its son A1 at 290 and its brother B at 314; its text is at 260, after the four bytes
  // of A1.
  expected += test::longs({-1, 290, 314, 260, 1, 1});
  expected += test::longs({266, -1, -1, 256, 2, 1});
  expected += test::longs({-1, -1, -1, 263, 1, 2});
  EXPECT_EQ(read("dict_001.ths"), expected);
  std::vector<Term> back;
  ASSERT_TRUE(loadThesaurus(fs(), path, date_, &back));
  EXPECT_EQ(back, smallTree());
  // Nothing at all is an empty node array: the offset is the file's size.
  ASSERT_TRUE(saveThesaurus(fs(), path, "Materie", date_, {}));
  EXPECT_EQ(read("dict_001.ths").size(), 256u);
  EXPECT_EQ(unpackLong(read("dict_001.ths").data() + 57), 256);
}

TEST_F(Store, OpeningForEditingBacksUpThenMarks) {
  const std::string path = file("dict_001.ths");
  const std::string complete = thesaurus::writeThesaurus(smallTree(), thesaurusHeader("Materie", date_));
  test::writeFile(path, complete);
  OpenedThesaurus opened;
  ASSERT_TRUE(openForEditing(fs(), path, date_, &opened));
  EXPECT_EQ(opened.terms, smallTree());
  EXPECT_TRUE(opened.backup);
  EXPECT_EQ(read("dict_001.old"), complete);
  const std::string marked = read("dict_001.ths");
  // The nodes are cut off, while the offset at 57 still says 266, now the end of the file.
  EXPECT_EQ(marked, " " + complete.substr(1, 266 - 1));  // header and texts
  EXPECT_TRUE(beingEdited(bytes(marked)));
  // The core's reader finds no terms in a thesaurus being edited.
  EXPECT_EQ(thesaurus::readThesaurus(bytes(marked)).kind, thesaurus::FileKind::noTerms);
  opened.backup.reset();
  // Saved: a complete file; the backup stays until the next opening.
  std::vector<Term> more = smallTree();
  more.push_back({"C", -1, 1, 3});
  ASSERT_TRUE(saveThesaurus(fs(), path, "Materie", date_, more));
  // Saving writes the whole header again, and with its first letter the mark of an edit is gone.
  EXPECT_EQ(read("dict_001.ths")[0], 'T');
  EXPECT_TRUE(exists("dict_001.old"));
  std::vector<Term> back;
  ASSERT_TRUE(loadThesaurus(fs(), path, date_, &back));
  EXPECT_EQ(back, more);
}

TEST_F(Store, AnEditCutShortIsPutBackFromTheBackup) {
  const std::string path = file("dict_001.ths");
  const std::string complete = thesaurus::writeThesaurus(smallTree(), thesaurusHeader("Materie", date_));
  test::writeFile(path, complete);
  {
    // The block ends without a save or a restore, as when the editor is cut off.
    OpenedThesaurus opened;
    ASSERT_TRUE(openForEditing(fs(), path, date_, &opened));
  }
  std::vector<Term> terms;
  ASSERT_TRUE(loadThesaurus(fs(), path, date_, &terms));
  EXPECT_EQ(terms, smallTree());
  EXPECT_EQ(read("dict_001.ths"), complete);
  // The backup is used up by the recovery, which is why the second mark below finds none.
  EXPECT_FALSE(exists("dict_001.old"));
  // Marked again, without a backup: "S021" names the backup, nothing changes.
  std::string marked = complete;
  marked[0] = ' ';
  test::writeFile(path, marked);
  const StoreResult r = loadThesaurus(fs(), path, date_, &terms);
  EXPECT_EQ(r.kind, StoreResult::Kind::failed);
  EXPECT_EQ(r.code, "S021");
  EXPECT_EQ(r.insert, file("dict_001.old"));
  EXPECT_EQ(read("dict_001.ths"), marked);
}

TEST_F(Store, ANewlyRegisteredFileIsAnEmptyThesaurusNotAnEditCutShort) {
  registerThesaurus("Materie");
  const std::string path = file("dict_001.ths");
  // The blank file begins with a blank just like a marked one, so the first byte alone cannot
  // decide.
  EXPECT_FALSE(beingEdited(bytes(read("dict_001.ths"))));
  OpenedThesaurus opened;
  ASSERT_TRUE(openForEditing(fs(), path, date_, &opened));
  EXPECT_TRUE(opened.terms.empty());
  opened.backup.reset();
  ASSERT_TRUE(restoreBackup(fs(), path));
  EXPECT_EQ(read("dict_001.ths"), std::string(256, ' '));
}

TEST_F(Store, MissingAndDamagedFilesAreNamedAndLeftAsTheyAre) {
  std::vector<Term> terms;
  StoreResult r = loadThesaurus(fs(), file("dict_009.ths"), date_, &terms);
  EXPECT_EQ(r.code, "S021");
  EXPECT_EQ(r.insert, file("dict_009.ths"));
  std::string damaged = thesaurus::writeThesaurus(smallTree(), thesaurusHeader("Materie", date_));
  // The text offset is the fourth long of a node, hence 12 bytes into the first one at 266; the
  // whole file has only 338 bytes.
  damaged.replace(266 + 12, 4, test::longs({65000}));  // a text offset past the end
  test::writeFile(file("dict_001.ths"), damaged);
  OpenedThesaurus opened;
  r = openForEditing(fs(), file("dict_001.ths"), date_, &opened);
  EXPECT_EQ(r.code, "F003");
  EXPECT_EQ(r.insert, file("dict_001.ths"));
  // The damage is found before anything is written: no backup is made and the file is not marked.
  EXPECT_FALSE(opened.backup);
  EXPECT_EQ(read("dict_001.ths"), damaged);
  EXPECT_FALSE(exists("dict_001.old"));
  r = restoreBackup(fs(), file("dict_001.ths"));
  EXPECT_EQ(r.code, "S021");
  EXPECT_EQ(r.insert, file("dict_001.old"));
}

// A file of the older layout as its writer left it: 30-digit records and
// texts of a 2-digit length.
std::string olderFile() {
  // The old date 1995 differs from date_ on purpose, so the conversion test can see which of the
  // two ends up in the header.
  std::string f = thesaurusHeader("Materie", {1, 2, 1995});
  f[8] = 'V';
  auto text = [&](const std::string& t) {
    const int at = static_cast<int>(f.size());
    char len[3];
    std::snprintf(len, sizeof len, "%02d", static_cast<int>(t.size()));
    f += len + t;
    return at;
  };
  // The declarations run from left to right, so the texts lie at 256, 259 and 263 and the records
  // start at 266. Here a father's text comes before its son's, unlike in the present layout.
  const int a = text("A"), a1 = text("A1"), b = text("B");
  const std::string nodesAt = test::longs({static_cast<int32_t>(f.size())});
  f.replace(57, 4, nodesAt);
  // Son and brother are only 1 or -1, not offsets as in the present layout, and no father is
  // recorded; the place of a term follows from the order of the records.
  auto node = [&](int son, int brother, int textAt, int level, int ordinal) {
    char r[32];
    std::snprintf(r, sizeof r, "000000%6d%6d%6d%3d%3d", son, brother, textAt, level, ordinal);
    f += r;
  };
  node(1, 1, a, 1, 1);
  node(-1, -1, a1, 2, 1);
  node(-1, -1, b, 1, 2);
  return f;
}

TEST_F(Store, TheOlderLayoutBecomesTheWritersBytesDatedAsAsked) {
  const std::string path = file("dict_001.ths");
  test::writeFile(path, olderFile());
  ASSERT_EQ(thesaurus::readThesaurus(bytes(olderFile())).kind, thesaurus::FileKind::olderFormat);
  std::vector<Term> terms;
  // One load both returns the terms and rewrites the file; the name is kept from the old header,
  // the date is the one passed in.
  ASSERT_TRUE(loadThesaurus(fs(), path, date_, &terms));
  EXPECT_EQ(terms, smallTree());
  EXPECT_EQ(read("dict_001.ths"), thesaurus::writeThesaurus(smallTree(), thesaurusHeader("Materie", date_)));
  EXPECT_FALSE(exists("dict_001.tmp"));
}

}  // namespace
