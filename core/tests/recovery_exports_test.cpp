// The repair of databases through bastrel's exports: a writer killed in the
// middle of an update, the database opened again; the rebuild offered when
// the journal cannot repair; the pass over the catalogue.
#include <gtest/gtest.h>

#include "database_builder.h"
#include "index_fixture.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/recovery_journal.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The stand-in indexing library, loaded first by its full name so that the
// rebuild's load by name finds it.
class FakeIndexing {
 public:
  // The log path and the result go into the environment of this process after the load, so the
  // library can see them no earlier than its first calls. A failed load leaves a null module,
  // which loaded() reports because a constructor cannot use ASSERT_TRUE.
  explicit FakeIndexing(const std::string& log, const char* result = "1") {
    module_ = LoadLibraryA(test::buildPath("TOLMERIS_BINARY_DIR", "core/tests/fake_refolio/refolio.dll").c_str());
    SetEnvironmentVariableA("TOLMERIS_FAKE_REFOLIO_LOG", log.c_str());
    SetEnvironmentVariableA("TOLMERIS_FAKE_REFOLIO_RESULT", result);
  }
  // A null value deletes a variable. Two instances must not overlap: the end of the first would
  // wipe the settings of the second.
  ~FakeIndexing() {
    if (module_) FreeLibrary(module_);
    SetEnvironmentVariableA("TOLMERIS_FAKE_REFOLIO_LOG", nullptr);
    SetEnvironmentVariableA("TOLMERIS_FAKE_REFOLIO_RESULT", nullptr);
  }
  bool loaded() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

class Recovery : public ::testing::Test {
 protected:
  // Three databases with the same records are built first, then the session is pointed at them
  // with database 1 chosen. A fatal failure in here keeps the test body from running.
  void SetUp() override {
    for (int code = 1; code <= 3; ++code) writeDatabase(code, texts_);
    test::writeFile(systemFileName(dir_.path(), "fmsging.fus"), test::readFile(test::builtSystemFile("fmsging.fus")));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setLanguage(kLanguageEnglish);
    session_.setDatabaseCode(1);
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 1);
  }
  // The lock field is read again after each unlock, so several locks held by one test are all
  // released before session_ and dir_ are destroyed.
  void TearDown() override {
    while (session_.fields().databaseLock) unlockDB(session_.handle());
  }
  // The fixture writer runs first, then its definition is replaced by one with two more options
  // set. Calling this again for the same code puts the database back, with other records if
  // wanted.
  void writeDatabase(int code, const std::vector<std::vector<std::string>>& texts) {
    test::FixtureDatabase db;
    db.code = code;
    db.name = "Archivio " + std::to_string(code);
    db.fields = test::standardFields();
    for (const auto& r : texts) db.records.push_back({r, false});
    test::writeFixtureDatabase(dir_.path(), db);
    definition::Definition d = test::fixtureDefinition(db);
    // Both options are set before the definition is written and before the indexes are built from
    // it, so that the two agree.
    d.setOptionByte(definition::kWordPositions, 1);
    d.setOptionByte(definition::kKeyRuleFirst, 1);
    test::writeFile(file(code, "fdef.def"), definition::writeDefinition(d));
    test::writeFixtureIndexes(test::platformFileSystem(), folder(code), d, texts);
  }
  // The closing backslash is needed because the index writer gets this as a prefix for file names.
  std::string folder(int code) const { return databaseFolder(dir_.path(), code) + "\\"; }
  std::string file(int code, const char* name) const { return databaseFileName(dir_.path(), code, name); }
  // The first byte of the definition is the mark: "T" for a consistent database, a blank while an
  // update is unfinished.
  char mark(int code) const { return test::readFile(file(code, "fdef.def"))[0]; }
  // One byte changes and the rest is written back as read, so the counters in the definition stay
  // as they were.
  void setMark(int code, char m) {
    std::string def = test::readFile(file(code, "fdef.def"));
    def[0] = m;
    test::writeFile(file(code, "fdef.def"), def);
  }
  // A journal that names another database: nothing can be repaired from it.
  void foreignJournal(int code) {
    // For database 1 the record names database 11. Its thirty x bytes at offset 0 would show in
    // the record pointers if they were ever put back.
    journal::RecordRecovery r{static_cast<int16_t>(code + 10), 0, journal::kRecordPointers, 0, 1, 0, std::string(30, 'x')};
    test::writeFile(file(code, journal::kFileName), journal::encodeRecord(r));
    setMark(code, ' ');
  }

  // Declared before session_, so it is destroyed after it and the folder outlives the session that
  // works in it.
  test::TempDir dir_;
  Session session_;
  // Text, number and date of each record. None of them holds "~", the dump's separator, so a
  // rebuild can dump them.
  std::vector<std::vector<std::string>> texts_ = {{"legge sul lavoro agile", "12", "01012020"},
                                                  {"decreto sul lavoro pubblico", "13", "02022021"},
                                                  {"legge di bilancio", "14", "03032022"}};
};

// Runs the writer until it has done `step` steps, then kills it.
void killWriterAfter(const std::string& root, int step) {
  const std::string marker = root + "\\stopped";
  // A marker left by the previous step would make the wait below end before this writer had done
  // anything.
  DeleteFileA(marker.c_str());
  std::string command =
      "\"" + test::besideTest("interrupted_writer.exe") + "\" \"" + root + "\" 1 " + std::to_string(step);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The command is passed through data() because CreateProcess wants a buffer it may write to. A
  // fatal failure here returns from this helper alone, not from the test that called it.
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  bool stopped = false;
  // Polls for the marker at most 400 times 25 ms, about ten seconds. Waiting on the process serves
  // as the pause, and a writer that ends by itself breaks the loop with stopped still false.
  for (int i = 0; i < 400 && !(stopped = GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES); ++i) {
    if (WaitForSingleObject(pi.hProcess, 25) == WAIT_OBJECT_0) break;
  }
  // Killing gives the writer no chance to close its journal or to set the mark, as a crash would.
  TerminateProcess(pi.hProcess, 9);
  // TerminateProcess returns before the process is gone, and until then its files may still be
  // held open.
  WaitForSingleObject(pi.hProcess, 10000);
  // This reads 9 for a writer that was killed, or the writer's own code if it ended earlier, which
  // the failure message then shows.
  DWORD exitCode = 0;
  GetExitCodeProcess(pi.hProcess, &exitCode);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  ASSERT_TRUE(stopped) << "the writer ended with " << exitCode;
}

TEST_F(Recovery, AWriterKilledAtEachStepLeavesADatabaseThatOpensRepaired) {
  // The bytes before any update, used both to start each step afresh and to judge what the repair
  // gave back.
  const std::string pnt = test::readFile(file(1, "fpnt.pnt"));
  const std::string numbers = test::readFile(file(1, "find2.ind"));
  const std::string log = test::readFile(file(1, "flogdb.log"));
  const std::string definition = test::readFile(file(1, "fdef.def"));
  constexpr int kSteps = 8;  // the last one after the journal was closed
  for (int step = 1; step <= kSteps; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    test::writeFile(file(1, "fpnt.pnt"), pnt);
    test::writeFile(file(1, "find2.ind"), numbers);
    test::writeFile(file(1, "flogdb.log"), log);
    test::writeFile(file(1, "fdef.def"), definition);
    killWriterAfter(dir_.path(), step);
    // Steps 1 to 7 leave the mark blank and must be undone. After step 8 the update is complete
    // and has to stand.
    const bool finished = step == kSteps;
    EXPECT_EQ(mark(1), finished ? 'T' : ' ');

    MessageLog messages;
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
    // S047 must come with a repair and stay away without one, so its presence is the opposite of
    // finished.
    EXPECT_EQ(contains(messages.codes(), "S047"), !finished);
    EXPECT_EQ(mark(1), 'T');
    // Both sides are compared with !finished, so step 8 also fails if the files are still the old
    // ones, which would mean that the writer changed nothing.
    EXPECT_EQ(test::readFile(file(1, "fpnt.pnt")) == pnt, !finished);
    EXPECT_EQ(test::readFile(file(1, "find2.ind")) == numbers, !finished);
    // Only the beginning is compared: the log may have grown, but its earlier entries must be
    // intact.
    EXPECT_EQ(test::readFile(file(1, "flogdb.log")).substr(0, log.size()), log);
    for (LONG record = 1; record <= 3; ++record) {
      LONG length = 0;
      HGLOBAL text = getTestoDoc(nullptr, session_.handle(), record, &length);
      // Null is a failure and kDeletedRecord a sentinel that must not be freed; other results are
      // global memory owned by the caller. The update deletes record 2, so only that one may be
      // missing, and only after step 8.
      EXPECT_TRUE(text != nullptr && (text != kDeletedRecord || (finished && record == 2))) << record;
      if (text && text != kDeletedRecord) GlobalFree(text);
    }
  }
}

TEST_F(Recovery, AJournalThatCannotRepairOffersTheRebuild) {
  foreignJournal(1);
  {
    // The log answers the message boxes by button number: 7 is No, 6 is Yes.
    MessageLog declined("7");
    EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 0);
    // One box means that declining the offer brings no further message box. The blank mark below
    // keeps the database due for repair at the next opening.
    ASSERT_EQ(declined.boxes().size(), 1u) << ::testing::PrintToString(declined.lines());
    EXPECT_NE(declined.boxes()[0].find("Archivio 1"), std::string::npos);
    EXPECT_EQ(mark(1), ' ');
  }
  const std::string indexingLog = dir_.file("indexing.log");
  FakeIndexing indexing(indexingLog);
  ASSERT_TRUE(indexing.loaded());
  MessageLog accepted("6");
  session_.setDatabaseCode(1);  // a failed opening leaves none
  EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  EXPECT_TRUE(contains(accepted.codes(), "S049")) << ::testing::PrintToString(accepted.lines());
  EXPECT_EQ(mark(1), 'T');
  for (const char* gone : {"fpnt.pnt", "ftext.ind", "find1.ind", "fadj1.ind", "fstrbin1.pnt", "recovery.tmp"})
    EXPECT_EQ(GetFileAttributesA(file(1, gone).c_str()), INVALID_FILE_ATTRIBUTES) << gone;
  const std::string dumpPath = localFileName(dir_.file("local"), 1, dump::kFileName);
  const std::string handed = test::readFile(indexingLog);
  EXPECT_NE(handed.find("path\t" + dumpPath + "\n"), std::string::npos) << handed;
  EXPECT_NE(handed.find("run\t"), std::string::npos);
  // Every field ends with "~" and every record with byte 2, so the first one reads "legge sul
  // lavoro agile~12~01012020~" and then that byte.
  std::string expected = dump::header(0);
  for (const auto& r : texts_) expected += r[0] + "~" + r[1] + "~" + r[2] + "~\x02";
  EXPECT_EQ(test::readFile(dumpPath), expected);
}

TEST_F(Recovery, AFailedRebuildLeavesTheDatabaseToBeRepairedAgain) {
  foreignJournal(1);
  const std::string dumpPath = localFileName(dir_.file("local"), 1, dump::kFileName);
  std::string dumped = dump::header(0);
  for (const auto& r : texts_) dumped += r[0] + "~" + r[1] + "~" + r[2] + "~\x02";
  {
    FakeIndexing indexing(dir_.file("indexing.log"), "-1");
    ASSERT_TRUE(indexing.loaded());
    MessageLog accepted("6");
    EXPECT_EQ(recoveryDatabase(nullptr, session_.handle()), 0);
    SCOPED_TRACE(::testing::PrintToString(accepted.lines()));
    EXPECT_TRUE(contains(accepted.codes(), "S050"));
    EXPECT_TRUE(contains(accepted.codes(), "S048"));
    EXPECT_EQ(mark(1), ' ');
    // The dump was complete before the indexing ran, so a failure there costs no records.
    EXPECT_EQ(test::readFile(dumpPath), dumped);
  }
  // The data files went before the indexing failed: a second repair stops
  // at the missing fpnt.pnt and leaves the dump, now the only copy of the
  // records, as it was.
  FakeIndexing working(dir_.file("indexing2.log"));
  MessageLog accepted("1,6");  // OK to the replay's F002, yes to the offer of the rebuild
  EXPECT_EQ(recoveryDatabase(nullptr, session_.handle()), 0);
  SCOPED_TRACE(::testing::PrintToString(accepted.lines()));
  EXPECT_TRUE(contains(accepted.codes(), "F002"));
  EXPECT_TRUE(contains(accepted.codes(), "S048"));
  EXPECT_FALSE(contains(accepted.codes(), "S049"));
  EXPECT_EQ(mark(1), ' ');
  EXPECT_EQ(test::readFile(dumpPath), dumped);
  EXPECT_EQ(GetFileAttributesA(dir_.file("indexing2.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A rebuild that cannot delete every data file, or whose dump would not load,
// stops before the counters are reset and before the indexing runs.
TEST_F(Recovery, ARebuildThatCannotClearTheOldFilesStopsBeforeIndexing) {
  struct Case {
    const char* what;
    const char* code;
    // Null when no file is at fault, as with the separator; the steps that block or look for a
    // file are then skipped.
    const char* file;  // the file named by the message
    bool readOnly;     // else held open by another user
    std::vector<std::vector<std::string>> texts;
  };
  // In the last case the title "legge~sul bilancio" would load as two fields, giving that record
  // four instead of three.
  const std::vector<Case> cases = {
      {"fpnt.pnt held open", "F008", "fpnt.pnt", false, texts_},
      {"fpnt.pnt cannot be deleted", "F008", "fpnt.pnt", true, texts_},
      {"a stored title holds the separator",
       "S045",
       nullptr,
       false,
       {texts_[0], {"legge~sul bilancio", "15", "04042023"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeDatabase(1, c.texts);
    foreignJournal(1);
    const std::string definitionBefore = test::readFile(file(1, "fdef.def"));
    const std::string pnt = test::readFile(file(1, "fpnt.pnt"));
    HANDLE held = INVALID_HANDLE_VALUE;
    // Windows refuses to delete a file that has the read-only attribute.
    if (c.file && c.readOnly) SetFileAttributesA(file(1, c.file).c_str(), FILE_ATTRIBUTE_READONLY);
    // The handle shares reading and writing but not deletion, so the dump can still be made and
    // the delete is what fails.
    if (c.file && !c.readOnly)
      held = CreateFileA(file(1, c.file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    const std::string indexingLog = dir_.file("indexing.log");
    // Without this a log from an earlier round could be taken for a run of the indexing in this
    // one.
    DeleteFileA(indexingLog.c_str());
    FakeIndexing indexing(indexingLog);
    MessageLog accepted("6");
    EXPECT_EQ(recoveryDatabase(nullptr, session_.handle()), 0);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // The next round writes fpnt.pnt again, which the read-only attribute would prevent.
    if (c.file) SetFileAttributesA(file(1, c.file).c_str(), FILE_ATTRIBUTE_NORMAL);
    const auto lines = accepted.lines();
    EXPECT_TRUE(contains(accepted.codes(), c.code)) << ::testing::PrintToString(lines);
    if (c.file) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(file(1, c.file)) != std::string::npos;
      })) << ::testing::PrintToString(lines);
    }
    EXPECT_FALSE(contains(accepted.codes(), "S049"));
    EXPECT_EQ(GetFileAttributesA(indexingLog.c_str()), INVALID_FILE_ATTRIBUTES);
    // The counters and the mark are as they were, and so are the records.
    EXPECT_EQ(test::readFile(file(1, "fdef.def")), definitionBefore);
    EXPECT_EQ(test::readFile(file(1, "fpnt.pnt")), pnt);
    // In the held and separator cases the text index must survive, so clearing had not begun
    // there. The read-only case makes no such claim.
    if (!c.readOnly) {
      EXPECT_NE(GetFileAttributesA(file(1, "ftext.ind").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    while (session_.fields().databaseLock) unlockDB(session_.handle());
  }
}

TEST_F(Recovery, TheCataloguePassRepairsTheFirstInconsistentDatabaseOnly) {
  MessageLog messages;
  // Nothing is marked inconsistent yet, so the pass answers 0; otherwise it answers the code of
  // the database it repaired.
  EXPECT_EQ(recoveryDB(nullptr, session_.handle(), 0), 0);
  // An empty journal has no before-images to put back, so the repair has only to restore the mark.
  for (int code : {2, 3}) {
    setMark(code, ' ');
    test::writeFile(file(code, journal::kFileName), "");
  }
  EXPECT_EQ(recoveryDB(nullptr, session_.handle(), 0), 2);
  EXPECT_EQ(mark(2), 'T');
  EXPECT_EQ(mark(3), ' ');
  // SetUp chose database 1, so the pass leaves none chosen and a caller must set the code again
  // before opening.
  EXPECT_EQ(session_.fields().databaseCode, 0);

  // A journal of a finished update behind a consistent mark is never replayed.
  const std::string before = test::readFile(file(3, "fpnt.pnt"));
  // Unlike foreignJournal, this names the right database, so the mark alone keeps its thirty FF
  // bytes out of fpnt.pnt.
  journal::RecordRecovery stale{3, 0, journal::kRecordPointers, 0, 1, 0, std::string(30, '\xFF')};
  test::writeFile(file(3, journal::kFileName), journal::encodeRecord(stale));
  setMark(3, 'T');
  EXPECT_EQ(recoveryDB(nullptr, session_.handle(), 0), 0);
  EXPECT_EQ(test::readFile(file(3, "fpnt.pnt")), before);
}

// A dump handed over as an open handle that cannot be read: the read error
// names the file the handle reads.
TEST_F(Recovery, AnUnreadableDumpIsNamedByItsHandle) {
  const std::string dumpPath = dir_.file("cut.dat");
  // Three bytes are fewer than the call needs to read from the head of a dump, so it answers -1.
  test::writeFile(dumpPath, "TOL");
  HANDLE h = CreateFileA(dumpPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  MessageLog messages;
  // HFILE is a 32-bit integer. Windows handles have 32 significant bits even in 64-bit programs,
  // so the narrowing loses nothing.
  EXPECT_EQ(GetTotRecEntry(static_cast<HFILE>(reinterpret_cast<INT_PTR>(h)), session_.handle()), -1);
  CloseHandle(h);
  // The system gives the name as the disk holds it, in its own case.
  auto upper = [](std::string text) {
    CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
  };
  ASSERT_EQ(messages.codes(), std::vector<std::string>{"F003"});
  EXPECT_EQ(upper(messages.lines()[0]), upper("code\tF003\t" + dumpPath + "\t"));
  EXPECT_EQ(upper(messages.lines().back()), upper("box\tTolmeris\t00002000\tError reading the file " + dumpPath));
}

TEST_F(Recovery, ADumpIsListedWithTheDuplicateKeysOfItsRecords) {
  const std::string bytes = test::readFile(file(1, "fdef.def"));
  definition::Definition d = *definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}).definition;
  // Fields count from 0 here, so this is the number, the second value of each dumped record. It
  // must be written before leggiInfo opens the database.
  d.fields[1].checks.noDuplicates = true;
  test::writeFile(file(1, "fdef.def"), definition::writeDefinition(d));
  MessageLog messages;
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  const std::string dumpPath = localFileName(dir_.file("local"), 1, dump::kFileName);
  // Records 1 and 3 share the number 12, and the dates are empty.
  test::writeFile(dumpPath, dump::header(0) + "uno~12~~\x02" + "due~13~~\x02" + "tre~12~~\x02");
  HANDLE h = CreateFileA(dumpPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const HFILE f = static_cast<HFILE>(reinterpret_cast<INT_PTR>(h));
  EXPECT_EQ(GetTotRecEntry(f, session_.handle()), 0);
  EXPECT_EQ(CreaListaTolmDoc(f, session_.handle()), 0);
  LONG records = 0, fields = 0;
  const LONG_PTR list = CreaListaPntDoc(f, &records, &fields, 2, session_.handle());
  CloseHandle(h);
  ASSERT_NE(list, 0) << ::testing::PrintToString(messages.lines());
  EXPECT_EQ(records, 3);
  EXPECT_EQ(fields, 3);
  const auto* pairs = reinterpret_cast<const int32_t*>(list);
  // Pairs of offset and length. The header takes 512 bytes and "uno~12~~" with its end byte takes
  // 9, so the next records start at 521 and 530.
  EXPECT_EQ(std::vector<int32_t>(pairs, pairs + 6), (std::vector<int32_t>{512, 9, 521, 9, 530, 9}));
  // The list belongs to the caller. MEM_RELEASE requires a size of 0 and frees the whole block.
  VirtualFree(reinterpret_cast<void*>(list), 0, MEM_RELEASE);
  // Equal values of the field come out together, the earlier record first.
  const std::string duplicates = test::readFile(localFileName(dir_.file("local"), 1, "fdup.ind"));
  ASSERT_EQ(duplicates.size(), 3 * dump::kDuplicateRecordSize);
  std::vector<std::string> order;
  // Entries have a fixed size, with the value at byte 10 and the record number at byte 267.
  // Sorting by value puts record 3 ahead of record 2.
  for (size_t at = 0; at < duplicates.size(); at += dump::kDuplicateRecordSize)
    order.push_back(duplicates.substr(at + 10, 2) + "/" + std::to_string(unpackLong(duplicates.data() + at + 267)));
  EXPECT_EQ(order, (std::vector<std::string>{"12/1", "12/3", "13/2"}));
}

}  // namespace
}  // namespace tolmeris
