// Folder files and their companions: the bytes written, the bounded reader,
// the names a folder may take, the numbering of default names and captions,
// and saving, reading and deleting folders on disk.
#include "folder_file.h"

#include <gtest/gtest.h>

#include "test_support.h"

using namespace tolmeris;
using namespace tolmeris::frame;

namespace {

// Builds one record by hand, so that the layout is checked against bytes put together apart from
// encodeFolderFile. The caption must be 30 bytes already, or the fields behind it shift. The
// length counts the closing NUL and is stored low byte first: "Atti.t00" with its 8 characters
// gives the bytes 09 00.
std::string record(std::string_view caption30, std::string_view name) {
  const size_t length = name.size() + 1;
  std::string out(caption30);
  out += static_cast<char>(length & 0xFF);
  out += static_cast<char>(length >> 8);
  out += name;
  out += '\0';
  return out;
}

std::vector<std::string> numbered(size_t n, std::string_view stem = "Copia ") {
  std::vector<std::string> captions;
  for (size_t i = 1; i <= n; ++i) captions.push_back(std::string(stem) + std::to_string(i));
  return captions;
}

// An empty folder is written as no bytes at all, not as the count "00". Otherwise two digits come
// first, and a caption such as "Copia 1" is filled up by 23 blanks to 30 bytes.
TEST(FolderFile, WritesCountRecordsAndCompanionNamesByteForByte) {
  EXPECT_EQ(encodeFolderFile("Atti", {}), "");
  const std::string three = encodeFolderFile("Atti", {"Copia 1", "Copia 2", "Copia 3"});
  EXPECT_EQ(three, "03" + record("Copia 1" + std::string(23, ' '), "Atti.t00") +
                       record("Copia 2" + std::string(23, ' '), "Atti.t01") +
                       record("Copia 3" + std::string(23, ' '), "Atti.t02"));

  const std::string ten = encodeFolderFile("Atti", numbered(10));
  EXPECT_EQ(ten.substr(0, 2), "10");
  const FolderRead back = decodeFolderFile(ten);
  ASSERT_FALSE(back.damaged);
  ASSERT_EQ(back.entries.size(), 10u);
  EXPECT_EQ(back.entries[0].companion, "Atti.t00");
  EXPECT_EQ(back.entries[9].companion, "Atti.t09");
  EXPECT_EQ(back.entries[9].caption, "Copia 10");

  // A long caption keeps 29 characters and one blank.
  const std::string longCaption(35, 'x');
  const std::string one = encodeFolderFile("A", {longCaption});
  EXPECT_EQ(one.substr(2, 30), std::string(29, 'x') + " ");
  EXPECT_EQ(storedCaption(longCaption), std::string(29, 'x') + " ");
  EXPECT_EQ(decodeFolderFile(encodeFolderFile("A", numbered(kMostFolderTexts))).entries.size(), kMostFolderTexts);
}

// The reader keeps the records ahead of the first one it refuses and marks the result damaged. One
// entry with damaged set thus means that the good first record survived what follows it.
TEST(FolderFile, ReaderStopsAtWhatCannotBeTaken) {
  const std::string good = record(std::string(30, ' '), "F.t00");
  std::string lengthZero = good;
  lengthZero[30] = lengthZero[31] = '\0';
  std::string lengthPastBuffer = good;
  lengthPastBuffer[30] = 0x01;
  lengthPastBuffer[31] = 0x02;  // 513
  struct Case {
    const char* what;
    std::string bytes;
    size_t entries;
    bool damaged;
  };
  // The good record is 38 bytes: 30 of caption, 2 of length and 6 for "F.t00" with its NUL. Cut by
  // 2, it promises 6 name bytes and has 4. Rows with the bad record second show that the first is
  // kept. In the last row a blank stands for the count's leading zero.
  const Case cases[] = {
      {"empty file", "", 0, false},
      {"one byte", "0", 0, true},
      {"letters for the count", "x1" + good, 0, true},
      {"count without records", "01", 0, true},
      {"record cut in its header", "01" + good.substr(0, 20), 0, true},
      {"record cut in its name", "01" + good.substr(0, good.size() - 2), 0, true},
      {"length 0", "02" + good + lengthZero, 1, true},
      {"length past the work buffer", "02" + good + lengthPastBuffer, 1, true},
      {"name with a folder part", "02" + good + record(std::string(30, ' '), "..\\x"), 1, true},
      {"name with a drive", "01" + record(std::string(30, ' '), "c:boot"), 0, true},
      {"name of the parent", "01" + record(std::string(30, ' '), ".."), 0, true},
      {"name of the parent with a blank", "01" + record(std::string(30, ' '), ".. "), 0, true},
      {"name of dots alone", "01" + record(std::string(30, ' '), "..."), 0, true},
      {"name ending in a dot", "02" + good + record(std::string(30, ' '), "F."), 1, true},
      {"bytes after the last record", "01" + good + "zz", 1, true},
      {"blank before a single digit", " 1" + good, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FolderRead read = decodeFolderFile(c.bytes);
    EXPECT_EQ(read.entries.size(), c.entries);
    EXPECT_EQ(read.damaged, c.damaged);
  }
  // A name is cut 4 characters after its first dot, at its first NUL.
  const std::string padded = "01" + record(std::string(30, ' '), std::string("F.t07xyz\0abc", 12));
  // The 12 keeps the bytes behind the inner NUL in the name, so the stored length is 13. The first
  // dot is at index 1, and the cut at 1 + 4 leaves the five characters "F.t07".
  const FolderRead cut = decodeFolderFile(padded);
  ASSERT_EQ(cut.entries.size(), 1u);
  EXPECT_EQ(cut.entries[0].companion, "F.t07");
}

TEST(FolderFile, OnlyTheWritersOwnCompanionNamesBelongToAFolder) {
  struct Case {
    const char* companion;
    const char* folder;
    bool belongs;
  };
  // A companion is the folder's name, then ".t" and exactly two digits, compared without regard to
  // case. One digit, a letter among the digits or a longer stem such as "Attix" fails, and so does
  // the folder file itself; an empty folder name owns nothing.
  const Case cases[] = {
      {"Atti.t00", "Atti", true},     {"ATTI.T42", "Atti", true},  {"Atti.t0", "Atti", false},
      {"Atti.t0x", "Atti", false},    {"Altro.t00", "Atti", false}, {"Atti.car", "Atti", false},
      {"Atti.t00", "", false},        {"Attix.t00", "Atti", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCompanionOf(c.companion, c.folder), c.belongs) << c.companion;
}

TEST(FolderNames, TypedNamesAreTrimmedOrRefused) {
  struct Case {
    const char* typed;
    NameCheck check;
    const char* name;
  };
  // A default name is refused when a blank stands before it, even in " Sessioneria" where no blank
  // follows the stem, but " Sessioni" differs in its last letter and passes. A dot would not
  // survive folderNamesFromFiles, which ends a name at the first one. "con" and "LPT1" are Windows
  // device names in either case; "Console" only begins like one.
  const Case cases[] = {
      {"", NameCheck::empty, ""},
      {"   ", NameCheck::refused, ""},
      {"  Ricorsi 2020  ", NameCheck::ok, "Ricorsi 2020"},
      {" Sessione 3", NameCheck::refused, ""},
      {" Sessioneria", NameCheck::refused, ""},
      {" Sessioni", NameCheck::ok, "Sessioni"},
      {"Sessione 3", NameCheck::ok, "Sessione 3"},
      {"..\\windows", NameCheck::refused, ""},
      {"a/b", NameCheck::refused, ""},
      {"c:x", NameCheck::refused, ""},
      {"what?", NameCheck::refused, ""},
      {"Atti-2020", NameCheck::refused, ""},
      {"-x", NameCheck::refused, ""},
      {"atti.vecchi", NameCheck::refused, ""},
      {"tab\there", NameCheck::refused, ""},
      {"con", NameCheck::refused, ""},
      {"LPT1", NameCheck::refused, ""},
      {"Console", NameCheck::ok, "Console"},
  };
  for (const Case& c : cases) {
    // Starting from "stale" shows that the output is cleared on refusal too and does not keep what
    // the caller had in it.
    std::string trimmed = "stale";
    EXPECT_EQ(checkFolderName(c.typed, "Sessione ", &trimmed), c.check) << '"' << c.typed << '"';
    EXPECT_EQ(trimmed, c.name) << '"' << c.typed << '"';
  }
}

TEST(FolderNames, CaptionsAndNumbers) {
  EXPECT_EQ(folderNameOfCaption("Sessione 4 - Archivio"), "Sessione 4");
  EXPECT_EQ(folderNameOfCaption("Ricorsi"), "Ricorsi");
  EXPECT_EQ(folderNameOfCaption("-x"), "-x");

  EXPECT_EQ(nextFolderNumber({}, "Cartella "), 1);
  // The next number is one above the highest in use: 2 and 5 give 6, and the gap at 3 is not
  // filled. Names without digits after the stem count for nothing.
  EXPECT_EQ(nextFolderNumber({"Cartella 2", "Ricorsi", "Cartella 5", "Cartella x", "Cartella "}, "Cartella "), 6);
  // Eleven nines do not fit a 32-bit integer; the result stays a positive number instead of
  // wrapping round.
  EXPECT_EQ(nextFolderNumber({"Cartella 99999999999"}, "Cartella "), 100000001);

  EXPECT_EQ(nextTextNumber({}), 1);
  EXPECT_EQ(nextTextNumber({"Copia 1", "Copia 2", "Copia 7"}), 8);
  EXPECT_EQ(nextTextNumber({"Copia"}), 1);

  // Only a final ".car" counts, in either case, so the staging name "x.car.new" is passed over,
  // and ".car" has no name to give.
  EXPECT_EQ(folderNamesFromFiles({"Atti.car", "b.c.car", ".car", "x.car.new", "y.CAR"}), (std::vector<std::string>{"Atti", "b", "y"}));
}

TEST(FolderTexts, RecordLinesBreakBetweenFieldGroups) {
  // The number beside a line is its field group. With onChange the three changes in 1, 1, 2, 1, 3
  // give three breaks; with onGreater the step from 2 down to 1 gives none, so "Titolo" and "nota"
  // run together.
  const std::vector<DisplayLine> lines = {{"Legge ", 1}, {"n. 3", 1}, {"Titolo", 2}, {"nota", 1}, {"Testo", 3}};
  EXPECT_EQ(joinDisplayLines(lines, GroupBreak::onChange), "Legge n. 3\r\nTitolo\r\nnota\r\nTesto");
  EXPECT_EQ(joinDisplayLines(lines, GroupBreak::onGreater), "Legge n. 3\r\nTitolonota\r\nTesto");
  EXPECT_EQ(joinDisplayLines({}, GroupBreak::onChange), "");
}

class FolderDisk : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  std::string directory() const { return dir_.path() + test::separator(); }
  // Reading is not passive: readFolder also settles what an interrupted save left, and may remove
  // files. Tests that look for leftovers of a failed save must do so before they call this. The
  // texts come back even when the status is not the expected one.
  std::vector<FolderText> read(std::string_view name, FolderStatus expected = FolderStatus::ok) {
    std::vector<FolderText> texts;
    EXPECT_EQ(readFolder(fs(), directory(), name, &texts).status, expected);
    return texts;
  }
  test::TempDir dir_;
};

TEST_F(FolderDisk, SavedFolderReadsBackAndLeavesNoStaleCompanions) {
  const std::vector<FolderText> four = {
      {"Copia 1", "Art. 1\r\nTesto"}, {"Copia 2", ""}, {"Copia 3", std::string("a\0b", 3)}, {"Copia 4", "x"}};
  ASSERT_EQ(saveFolder(fs(), directory(), "Atti", four).status, FolderStatus::ok);
  EXPECT_EQ(read("Atti"), four);
  EXPECT_EQ(test::readFile(dir_.file("Atti.t00")), "Art. 1\r\nTesto");
  EXPECT_EQ(test::readFile(dir_.file("Atti.car")), encodeFolderFile("Atti", {"Copia 1", "Copia 2", "Copia 3", "Copia 4"}));

  const std::vector<FolderText> one = {{"Copia 9", "nuovo"}};
  ASSERT_EQ(saveFolder(fs(), directory(), "Atti", one).status, FolderStatus::ok);
  EXPECT_EQ(read("Atti"), one);
  // The new folder needs only "Atti.t00", so companions 01 to 03 must be gone, and with them the
  // names used while saving: the work file, the commit name and the staged companion.
  for (const char* stale : {"Atti.t01", "Atti.t02", "Atti.t03", "Atti.car.new", "Atti.car.tmp", "Atti.t00.new"}) {
    EXPECT_FALSE(fs().exists(dir_.file(stale))) << stale;
  }

  // An emptied folder keeps a file of no bytes and still reads as ok; a deleted one reads as
  // missing.
  ASSERT_EQ(saveFolder(fs(), directory(), "Atti", {}).status, FolderStatus::ok);
  EXPECT_EQ(test::readFile(dir_.file("Atti.car")), "");
  EXPECT_TRUE(read("Atti").empty());
  EXPECT_FALSE(fs().exists(dir_.file("Atti.t00")));

  EXPECT_EQ(saveFolder(fs(), directory(), "Atti", std::vector<FolderText>(100)).status, FolderStatus::tooMany);
}

TEST_F(FolderDisk, DeleteTakesTheFolderAndItsCompanions) {
  ASSERT_EQ(saveFolder(fs(), directory(), "Atti", {{"a", "1"}, {"b", "2"}}).status, FolderStatus::ok);
  ASSERT_EQ(saveFolder(fs(), directory(), "Altro", {{"c", "3"}}).status, FolderStatus::ok);
  EXPECT_EQ(deleteFolder(fs(), directory(), "Atti").status, FolderStatus::ok);
  for (const char* gone : {"Atti.car", "Atti.t00", "Atti.t01"}) EXPECT_FALSE(fs().exists(dir_.file(gone))) << gone;
  EXPECT_EQ(read("Altro"), (std::vector<FolderText>{{"c", "3"}}));
  EXPECT_EQ(deleteFolder(fs(), directory(), "Atti").status, FolderStatus::missing);
  read("Atti", FolderStatus::missing);
}

TEST_F(FolderDisk, DamagedOrIncompleteFoldersSayWhichFile) {
  ASSERT_EQ(saveFolder(fs(), directory(), "Atti", {{"a", "uno"}, {"b", "due"}}).status, FolderStatus::ok);
  // A crafted record points outside the folder: nothing is read through it.
  test::writeFile(dir_.file("Atti.car"),
                  "02" + record(std::string(30, ' '), "Atti.t00") + record(std::string(30, ' '), "..\\Atti.t01"));
  std::vector<FolderText> texts;
  const FolderOutcome damaged = readFolder(fs(), directory(), "Atti", &texts);
  EXPECT_EQ(damaged.status, FolderStatus::damaged);
  EXPECT_EQ(damaged.path, dir_.file("Atti.car"));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "uno");

  // The folder file is still the damaged one. Its first record names the companion removed here,
  // so the failed read is reported ahead of the damage, with the companion's path.
  fs().remove(dir_.file("Atti.t00"));
  const FolderOutcome missing = readFolder(fs(), directory(), "Atti", &texts);
  EXPECT_EQ(missing.status, FolderStatus::unreadable);
  EXPECT_EQ(missing.path, dir_.file("Atti.t00"));
}

TEST_F(FolderDisk, AFailedSaveLeavesTheFolderAsItWas) {
  const std::vector<FolderText> before = {{"a", "uno"}, {"b", "due"}, {"c", "tre"}};
  const std::vector<FolderText> after = {{"x", "nuovo testo"}};
  struct Case {
    const char* what;
    std::function<void(FaultInjectingFileSystem&)> fault;
    FolderStatus status;
  };
  // Each fault strikes before the folder file has reached the name "Atti.car.new", which is the
  // commit, so the old folder must stand. One new text means one staged companion, "Atti.t00.new".
  const std::vector<Case> cases = {
      {"disk full in a companion", [&](auto& f) { f.failWritesTo(dir_.file("Atti.t00.new")); }, FolderStatus::unwritable},
      {"disk full in the folder file", [&](auto& f) { f.failWritesTo(dir_.file("Atti.car.tmp")); },
       FolderStatus::unwritable},
      {"half a write", [](auto& f) { f.halfWriteAt(1); }, FolderStatus::unwritable},
      {"commit refused", [&](auto& f) { f.refuseMovesTo(dir_.file("Atti.car.new")); }, FolderStatus::unwritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(saveFolder(fs(), directory(), "Atti", before).status, FolderStatus::ok);
    FaultInjectingFileSystem faulty(fs());
    c.fault(faulty);
    EXPECT_EQ(saveFolder(faulty, directory(), "Atti", after).status, c.status);
    // These checks come before read(), which would clear the leftovers itself and hide a save that
    // had not. They use the plain file system, free of the injected fault.
    EXPECT_FALSE(fs().exists(dir_.file("Atti.t00.new")));
    EXPECT_FALSE(fs().exists(dir_.file("Atti.car.tmp")));
    EXPECT_EQ(read("Atti"), before);
  }
}

// The files of another program as this one sees them: one file is open
// there, shared with nobody, and can be neither opened, moved nor removed.
class OtherProgramHolds : public FileSystem {
 public:
  // The wrapped file system is kept by reference and must outlive this object. The held path is
  // compared as a string, so it must be spelled just as the folder code builds it.
  OtherProgramHolds(FileSystem& inner, std::string held) : inner_(inner), held_(std::move(held)) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    if (path == held_) {
      if (error) *error = FileError::busy;
      return nullptr;
    }
    return inner_.open(path, mode, share, error);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    return from != held_ && to != held_ && inner_.rename(from, to, replace);
  }
  bool remove(const std::string& path) override { return path != held_ && inner_.remove(path); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool makeDirectory(const std::string& path) override { return inner_.makeDirectory(path); }

 private:
  FileSystem& inner_;
  std::string held_;
};

TEST_F(FolderDisk, AnotherProgramsSaveUnderWayIsLeftAlone) {
  ASSERT_EQ(saveFolder(fs(), directory(), "Atti", {{"a", "uno"}}).status, FolderStatus::ok);
  // Another program is staging a save: its work file is open, one companion
  // staged already.
  test::writeFile(dir_.file("Atti.car.tmp"), "");
  test::writeFile(dir_.file("Atti.t00.new"), "nuovo");
  {
    OtherProgramHolds here(fs(), dir_.file("Atti.car.tmp"));
    std::vector<FolderText> texts;
    EXPECT_EQ(readFolder(here, directory(), "Atti", &texts).status, FolderStatus::ok);
    EXPECT_EQ(texts, (std::vector<FolderText>{{"a", "uno"}}));
    // A save needs the same work file, which the other program holds, so it fails without staging
    // its own text: "Atti.t00.new" below still has the other program's bytes.
    EXPECT_EQ(saveFolder(here, directory(), "Atti", {{"b", "mio"}}).status, FolderStatus::uncreatable);
    EXPECT_EQ(deleteFolder(here, directory(), "Atti").status, FolderStatus::unwritable);
    EXPECT_EQ(test::readFile(dir_.file("Atti.t00.new")), "nuovo");
    EXPECT_EQ(test::readFile(dir_.file("Atti.t00")), "uno");
  }
  // Once that save is gone without committing, its leftovers are removed.
  EXPECT_EQ(read("Atti"), (std::vector<FolderText>{{"a", "uno"}}));
  EXPECT_FALSE(fs().exists(dir_.file("Atti.t00.new")));
  EXPECT_FALSE(fs().exists(dir_.file("Atti.car.tmp")));
}

TEST_F(FolderDisk, ACommittedSaveHeldUpIsFinishedByTheNextReader) {
  ASSERT_EQ(saveFolder(fs(), directory(), "Atti", {{"a", "uno"}, {"b", "due"}}).status, FolderStatus::ok);
  {
    FaultInjectingFileSystem held(fs());
    held.hold(dir_.file("Atti.t01"));  // the stale companion cannot be removed yet
    // One text replaces two, so "Atti.t01" has to go, and that removal fails after the commit.
    // Unfinished therefore differs from unwritable: the new folder already counts and only the
    // tidying is left.
    const FolderOutcome out = saveFolder(held, directory(), "Atti", {{"z", "solo"}});
    EXPECT_EQ(out.status, FolderStatus::unfinished);
    EXPECT_EQ(out.path, dir_.file("Atti.t01"));
    std::vector<FolderText> texts;
    EXPECT_EQ(readFolder(held, directory(), "Atti", &texts).status, FolderStatus::unfinished);
  }
  EXPECT_EQ(read("Atti"), (std::vector<FolderText>{{"z", "solo"}}));
  EXPECT_FALSE(fs().exists(dir_.file("Atti.t01")));
}

}  // namespace
