// The session's folders, language, owner and file names, read from the
// registry as the programs read them at start-up.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

// Each case sets up the suite's key in scratch registry roots as it needs.
class RegistryTest : public ::testing::Test {
 protected:
  // Sets the suite's key under the machine (or user) root: pairs of name and value.
  void setKey(bool machine, std::initializer_list<std::pair<const char*, std::string>> values) {
    // Each call adds to what earlier calls stored, so a case can set the owner under the user root
    // and still read the language it put under the machine root before.
    for (const auto& [name, value] : values) registry_.set(machine, name, value);
  }
  // Declared ahead of session_, so the scratch roots are in place before the session is built and
  // outlive it.
  test::ScratchRegistry registry_;
  Session session_;
};

using test::exeFolder;

// The stored "path exe" value T:\bin does not become the program folder: that field must equal
// exeFolder(), while the database and local roots do come from the key.
TEST_F(RegistryTest, ReadsFolders) {
  setKey(true, {{"comment", std::string(700, 'c')},  // a long value of no interest does not stop the walk
                {"path bd", "T:\\db"}, {"path local", "T:\\local"},
                {"path exe", "T:\\bin"}, {"language", "Inglese"}});
  MessageLog log;
  EXPECT_EQ(leggiPath(nullptr, session_.handle()), 1);
  SessioneDB s = session_.fields();
  EXPECT_EQ(Session::text(s.programFolder), exeFolder());
  EXPECT_EQ(Session::text(s.databaseRoot), "T:\\db");
  EXPECT_EQ(Session::text(s.localRoot), "T:\\local");
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(RegistryTest, MissingValuesAndKeys) {
  // Value names are matched exactly: "Path Local" is not the local root.
  setKey(true, {{"path bd", "T:\\db"}, {"Path Local", "T:\\local"}});
  MessageLog log;
  // The result tells whether the key was found, not whether it held each value: with no exact
  // "path local" the call still gives 1, logs nothing and leaves localRoot null.
  EXPECT_EQ(leggiPath(nullptr, session_.handle()), 1);
  EXPECT_EQ(session_.fields().localRoot, nullptr);
  EXPECT_EQ(GetLanguage(nullptr, session_.handle()), 1);
  EXPECT_EQ(session_.fields().language, 0);
  EXPECT_TRUE(log.codes().empty());

  // With the key itself gone the same calls fail, and each of the three routines logs S052 once,
  // which is why the list below holds it three times.
  registry_.clear();
  EXPECT_EQ(leggiPath(nullptr, session_.handle()), 0);
  EXPECT_EQ(GetLanguage(nullptr, session_.handle()), 0);
  EXPECT_EQ(leggiIni(nullptr, session_.handle()), nullptr);
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"S052", "S052", "S052"}));
  // The program folder was filled before the key was looked for, and stays.
  EXPECT_EQ(Session::text(session_.fields().programFolder), exeFolder());
  // A failed read does not wipe the block: T:\db is still the root found by the first leggiPath
  // call.
  EXPECT_EQ(Session::text(session_.fields().databaseRoot), "T:\\db");
}

// Words are matched with their letter case, so "Greco" gives 102 but "greco" does not. An unknown
// word ends in success with 101, the value the block already held.
TEST_F(RegistryTest, LanguageWords) {
  const struct {
    const char* word;
    int32_t language;  // from a block that held 101
  } cases[] = {{"Italiano", 100}, {"Inglese", 101}, {"Greco", 102}, {"Francese", 101}, {"greco", 101}};
  for (const auto& c : cases) {
    setKey(true, {{"language", c.word}});
    // Put back before every word, because the 102 stored for "Greco" would otherwise be the
    // starting value for "Francese".
    session_.setLanguage(101);
    EXPECT_EQ(GetLanguage(nullptr, session_.handle()), 1);
    EXPECT_EQ(session_.fields().language, c.language) << c.word;
  }
}

TEST_F(RegistryTest, OwnerAndLanguageTexts) {
  // The block that leggiIni returns belongs to the caller, so the lambda copies it, checks its
  // size and frees it. It hands back two texts: the owner at the start and the language at
  // kIniLanguageOffset.
  auto block = [&]() {
    HGLOBAL h = leggiIni(nullptr, session_.handle());
    EXPECT_NE(h, nullptr);
    // Copied by size rather than as a C string, since the NUL after the owner would end the copy
    // before the language is reached.
    std::string bytes(static_cast<const char*>(GlobalLock(h)), kIniBlockSize);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalSize(h), kIniBlockSize);
    GlobalFree(h);
    return std::make_pair(std::string(bytes.c_str()), std::string(bytes.c_str() + kIniLanguageOffset));
  };
  setKey(true, {{"language", "Greco"}});
  EXPECT_EQ(block(), std::make_pair(std::string(), std::string("Greco")));  // no user key: empty owner

  // The owner is read from the user root and the language from the machine root, so this call
  // changes the first text only.
  setKey(false, {{"owner", "Mario Rossi#Archivio di Stato"}});
  EXPECT_EQ(block(), std::make_pair(std::string("Mario Rossi#Archivio di Stato"), std::string("Greco")));

  setKey(false, {{"owner", std::string(300, 'o')}});
  setKey(true, {{"language", std::string(150, 'l')}});
  // Texts too long for their place are cut and still end in a NUL: 300 characters of owner come
  // back as 99, and 150 of language as 103.
  EXPECT_EQ(block(), std::make_pair(std::string(99, 'o'), std::string(103, 'l')));
}

TEST(SessionNames, ComposesFileNames) {
  Session session;
  session.setDatabaseRoot("T:\\db");
  session.setLocalRoot("T:\\local");
  const struct {
    int code;
    const char* file;
  } cases[] = {{0, "database"}, {7, "fdef.def"}, {99, "llayout.def"}, {7, "a_file_name_longer_than_19.txt"}};
  for (const auto& c : cases) {
    // The code is part of the composed path, so it has to be set before either name is asked for.
    session.setDatabaseCode(c.code);
    HGLOBAL db = componiNomeFile(c.file, session.handle());
    HGLOBAL local = componiNomeFileLocal(c.file, session.handle());
    // The session routines must agree with the plain path functions for the same root, code and
    // file name, including the name longer than 19 characters.
    EXPECT_EQ(Session::text(db), databaseFileName("T:\\db", c.code, c.file));
    EXPECT_EQ(Session::text(local), localFileName("T:\\local", c.code, c.file));
    GlobalFree(db);
    GlobalFree(local);
  }
  session.setDatabaseCode(7);
  HGLOBAL h = componiNomeFile("fdef.def", session.handle());
  // A literal path pins the format itself, which a comparison of two routines cannot do: code 7 is
  // padded to three digits, giving tolm_007.
  EXPECT_EQ(Session::text(h), "T:\\db\\tolm_007\\fdef.def");
  GlobalFree(h);
}

TEST(SessionNames, CreatesThePerUserFolder) {
  test::TempDir dir;
  Session session;
  session.setDatabaseCode(7);
  MessageLog log;
  EXPECT_EQ(creaDirLocale(session.handle()), 0);  // no local root: nothing made at the drive's root

  // The test makes none of a, b and c itself, so a single call has to create every level down to
  // tolm_007.
  session.setLocalRoot(dir.file("a\\b\\c"));
  EXPECT_EQ(creaDirLocale(session.handle()), 1);
  const std::string folder = dir.file("a\\b\\c\\tolm_007");
  EXPECT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);

  test::writeFile(folder + "\\keep.txt", "kept");
  // A folder that is already there counts as success and its contents stay, so the call can be
  // repeated at each start.
  EXPECT_EQ(creaDirLocale(session.handle()), 1);
  EXPECT_EQ(test::readFile(folder + "\\keep.txt"), "kept");

  // A level that is a file cannot become a folder.
  test::writeFile(dir.file("plain"), "x");
  session.setLocalRoot(dir.file("plain\\sub"));
  EXPECT_EQ(creaDirLocale(session.handle()), 0);
}

// The start-up batch file lives in the prefix's c:\; each case puts its own
// there and the original back at the end.
class BatchFileTest : public ::testing::Test {
 protected:
  static constexpr char kBatch[] = "c:\\autoexec.bat";
  // The result is kept because an absent file and an empty one both leave original_ empty, yet
  // TearDown must treat them differently.
  void SetUp() override { hadOriginal_ = readWholeFile(test::platformFileSystem(), kBatch, &original_); }
  // Where no batch file existed, the one written by the case is deleted, or it would still be
  // there for whatever runs next.
  void TearDown() override {
    if (hadOriginal_) test::writeFile(kBatch, original_);
    else DeleteFileA(kBatch);
  }
  bool hadOriginal_ = false;
  std::string original_;
  test::TempDir dir_;
  Session session_;
};

TEST_F(BatchFileTest, FindsTheLocalRoot) {
  // An empty file is enough here, as readPath accepts the folder without running the program. A
  // folder that lacks it is refused with G005 in the next case.
  test::writeFile(dir_.file("database.exe"), "");
  test::writeFile(kBatch, "@echo off\r\nSET TOLMERIS=" + dir_.path() + "\r\n");
  // An old root is set first so that the check below proves it was replaced.
  session_.setLocalRoot("T:\\old");
  MessageLog log;
  EXPECT_EQ(readPath(session_.handle()), 1);
  EXPECT_EQ(Session::text(session_.fields().localRoot), dir_.path());
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(BatchFileTest, FailuresKeepTheLocalRoot) {
  session_.setLocalRoot("T:\\old");
  MessageLog log;
  const struct {
    const char* content;  // nullptr: no batch file
    const char* code;
  } cases[] = {
      {nullptr, "F002"},
      {"", "G005"},
      {"path c:\\dos\r\n", "G005"},
      {"set tolmeris=c:\\nowhere\\without\\program\r\n", "G005"},
  };
  for (const auto& c : cases) {
    // Only a null pointer means no file. The empty string is a valid pointer and writes an empty
    // batch file, which leads to G005 instead of F002.
    if (c.content) test::writeFile(kBatch, c.content);
    else DeleteFileA(kBatch);
    // Codes pile up in the log, so it is emptied for each case to show that exactly one was
    // reported.
    log.clear();
    EXPECT_EQ(readPath(session_.handle()), 0);
    EXPECT_EQ(log.codes(), std::vector<std::string>{c.code});
    EXPECT_EQ(Session::text(session_.fields().localRoot), "T:\\old");
  }
}

TEST(Exports, NumberRoutinesAtTheirOrdinals) {
  // GetModuleHandleA finds only modules already loaded and adds no reference, so there is nothing
  // to release at the end.
  HMODULE bastrel = GetModuleHandleA("bastrel.dll");
  HMODULE notelk = GetModuleHandleA("notelk.dll");
  ASSERT_TRUE(bastrel && notelk);
  const struct {
    HMODULE module;
    int ordinal;
    const char* name;
  } cases[] = {
      {bastrel, 23, "WordToAsci"}, {bastrel, 24, "LongToAsci"}, {bastrel, 25, "AsciToWord"},
      {bastrel, 26, "AsciToLong"}, {notelk, 2, "CaricaTabella"}, {notelk, 3, "errore"},
      {notelk, 4, "messErrore"},   {notelk, 5, "msgBar"},       {notelk, 6, "messErrore2"},
      {notelk, 7, "AsciToLong"},   {notelk, 8, "AsciToWord"},   {notelk, 9, "LongToAsci"},
      {notelk, 10, "WordToAsci"},  {notelk, 11, "errore2"},
  };
  for (const auto& c : cases) {
    FARPROC byName = GetProcAddress(c.module, c.name);
    ASSERT_NE(byName, nullptr) << c.name;
    // MAKEINTRESOURCEA passes the ordinal in place of a name pointer. Both lookups must reach one
    // address, because a program linked by number would otherwise call another routine: AsciToLong
    // is 26 in bastrel but 7 in notelk.
    EXPECT_EQ(GetProcAddress(c.module, MAKEINTRESOURCEA(c.ordinal)), byName) << c.name;
  }
  // Four bytes are enough, since a long is stored in binary with no closing NUL.
  char buffer[4];
  LongToAsci(-2, buffer, 0);
  EXPECT_EQ(AsciToLong(buffer, 0), -2);
  EXPECT_EQ(AsciToWord("\x34\x12", 0), 0x1234);
}

}  // namespace
}  // namespace tolmeris
