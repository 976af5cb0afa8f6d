// File waits, the database lock, the catalogue and layouts, with a second
// process holding files as another user of the database would.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "tolmeris/writer_marks.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::DialogWatcher;
using test::HeldFile;
using test::MessageLog;
using test::Session;


// A fixture database on the test drive, and a session on it whose wait
// dialogs come from this test program.
class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.code = 7;
    db_.fields = test::standardFields();
    db_.nextRecord = 1234;
    test::writeFixtureDatabase(dir_.path(), db_);
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(7);
    {
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = GetModuleHandleA(nullptr);
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    fdef_ = databaseFileName(dir_.path(), 7, "fdef.def");
  }
  void TearDown() override {
    while (session_.fields().databaseLock) unlockDB(session_.handle());
  }
  // A reader's test of the lock by a second user of the database.
  LONG testLockAsSecondUser() {
    Session second;
    second.setDatabaseRoot(dir_.path());
    second.setLocalRoot(dir_.file("local2"));
    second.setDatabaseCode(7);
    return testLock(nullptr, nullptr, second.handle());
  }
  test::TempDir dir_;
  test::FixtureDatabase db_;
  Session session_;
  std::string fdef_;
};

TEST_F(LockTest, WaitOpensOnceTheOtherProcessLetsGo) {
  HeldFile held(fdef_, true, 1500);
  DialogWatcher watcher(false);
  HFILE f = OpenFileWait(nullptr, fdef_.c_str(), OF_READ, 0);
  ASSERT_GT(f, 0);
  char mark = 0;
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)), &mark, 1, &got, nullptr));
  EXPECT_EQ(mark, 'T');
  CloseHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)));
  EXPECT_TRUE(watcher.seen());
  EXPECT_EQ(watcher.fileShown(), fdef_);
}

TEST_F(LockTest, CancelGivesUpSilently) {
  HeldFile held(fdef_, true, 60000);
  MessageLog log;
  {
    DialogWatcher watcher(true);
    EXPECT_EQ(OpenFileWait(nullptr, fdef_.c_str(), OF_READ, 0), kWaitCancelled);
  }
  {
    DialogWatcher watcher(true);
    EXPECT_EQ(CreateFileWait(nullptr, fdef_.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0),
              reinterpret_cast<HANDLE>(static_cast<INT_PTR>(kWaitCancelled)));
  }
  {
    DialogWatcher watcher(true);
    EXPECT_EQ(testLock(nullptr, nullptr, session_.handle()), kWaitCancelled);
  }
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(LockTest, FailuresThatNeedNoWait) {
  MessageLog log;
  const std::string missing = dir_.file("missing.dat");
  EXPECT_EQ(OpenFileWait(nullptr, missing.c_str(), OF_READ, 0), HFILE_ERROR);
  EXPECT_EQ(CreateFileWait(nullptr, missing.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
  {
    // Without a language library no wait dialog can be shown.
    HeldFile held(fdef_, true, 3000);
    initLib(nullptr, nullptr, nullptr);
    EXPECT_EQ(OpenFileWait(nullptr, fdef_.c_str(), OF_READ, 0), HFILE_ERROR);
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  }
  session_.setDatabaseCode(8);  // no such database
  EXPECT_EQ(testLock(nullptr, nullptr, session_.handle()), -1);
  EXPECT_EQ(testLockLock(nullptr, nullptr, session_.handle()), -1);
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"F002", "F002"}));
  EXPECT_EQ(session_.fields().databaseLock, nullptr);

  // A definition too short to hold its counters cannot be trusted.
  session_.setDatabaseCode(7);
  test::writeFile(fdef_, std::string(700, 'T'));
  log.clear();
  EXPECT_EQ(testLockLock(nullptr, nullptr, session_.handle()), -1);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F003"});
  EXPECT_EQ(log.lines()[0], "code\tF003\t" + fdef_ + "\t");  // the box names the file
  EXPECT_EQ(session_.fields().databaseLock, nullptr);
  EXPECT_NE(CreateFileWait(nullptr, fdef_.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
}

TEST_F(LockTest, TheLockIsHeldReenteredAndReleased) {
  MessageLog log;
  EXPECT_EQ(testLock(nullptr, nullptr, session_.handle()), 1);
  EXPECT_EQ(session_.fields().nextRecord, 1234);
  EXPECT_EQ(session_.fields().databaseLock, nullptr);  // tested, not taken

  const LONG_PTR handle = testLockLock(nullptr, nullptr, session_.handle());
  ASSERT_GT(handle, 0);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(session_.fields().databaseLock), handle);
  // The same session may take it again and test it without waiting on itself.
  EXPECT_EQ(testLockLock(nullptr, nullptr, session_.handle()), handle);
  EXPECT_EQ(testLockLockNoWait(nullptr, session_.handle()), 1);
  EXPECT_EQ(testLock(nullptr, nullptr, session_.handle()), 1);
  EXPECT_EQ(testLockNoWait(nullptr, session_.handle()), 1);
  EXPECT_EQ(GetTotDoc(nullptr, session_.handle()), 1);
  // Nobody else can open the definition meanwhile.
  EXPECT_EQ(CreateFileA(fdef_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr), INVALID_HANDLE_VALUE);
  unlockDB(session_.handle());
  unlockDB(session_.handle());
  EXPECT_NE(session_.fields().databaseLock, nullptr);  // taken three times, released twice
  unlockDB(session_.handle());
  EXPECT_EQ(session_.fields().databaseLock, nullptr);
  HANDLE again = CreateFileA(fdef_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(LockTest, NoWaitTestsAgainstOtherProcesses) {
  MessageLog log;
  {
    HeldFile reader(fdef_, false, 2000);
    EXPECT_EQ(testLockNoWait(nullptr, session_.handle()), 1);  // others only read
    EXPECT_EQ(testLockLockNoWait(nullptr, session_.handle()), 0);
  }
  EXPECT_TRUE(log.codes().empty());
  {
    HeldFile writer(fdef_, true, 2000);
    EXPECT_EQ(testLockNoWait(nullptr, session_.handle()), 0);
    EXPECT_EQ(testLockLockNoWait(nullptr, session_.handle()), 0);
    EXPECT_EQ(GetTotDoc(nullptr, session_.handle()), 0);
  }
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"S044", "S044"}));
  EXPECT_EQ(log.lines()[0], "code\tS044\t" + fdef_ + "\t");
  EXPECT_EQ(testLockLockNoWait(nullptr, session_.handle()), 1);
  EXPECT_NE(session_.fields().databaseLock, nullptr);
}

// Other users who only read the database, each in a process of its own, for
// `milliseconds`, pausing `pause` ms between rounds of lock tests and
// definition checks.
class Readers {
 public:
  Readers(const std::string& root, int count, int milliseconds, int pause) {
    for (int i = 0; i < count; ++i) {
      const std::string ready = root + "\\reader" + std::to_string(i) + ".ready";
      DeleteFileA(ready.c_str());
      std::string command = "\"" + test::besideTest("lock_reader.exe") + "\" \"" + root + "\" 7 " +
                            std::to_string(milliseconds) + " " + std::to_string(pause) + " \"" + ready + "\"";
      STARTUPINFOA si{};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi{};
      if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start lock_reader";
        continue;
      }
      CloseHandle(pi.hThread);
      processes_.push_back(pi.hProcess);
      int wait = 0;
      for (; wait < 400 && GetFileAttributesA(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++wait) Sleep(25);
      if (wait == 400) ADD_FAILURE() << "lock_reader " << i << " did not finish its first round within 10 s";
    }
  }
  ~Readers() {
    for (HANDLE p : processes_) {
      TerminateProcess(p, 3);
      CloseHandle(p);
    }
  }
  // The exit status of each reader, once all have ended.
  std::vector<DWORD> results() {
    std::vector<DWORD> codes;
    for (HANDLE p : processes_) {
      DWORD code = 99;
      if (WaitForSingleObject(p, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(p, &code);
      codes.push_back(code);
    }
    return codes;
  }

 private:
  std::vector<HANDLE> processes_;
};

TEST_F(LockTest, ReadersNeverWaitForReaders) {
  MessageLog log;
  Readers others(dir_.path(), 3, 2500, 0);
  {
    // This reader too, among three that read without a pause: never a dialog.
    DialogWatcher watcher(false);
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 1500;) {
      LONG count = -1;
      ASSERT_EQ(testLock(nullptr, nullptr, session_.handle()), 1);
      ASSERT_EQ(testLockNoWait(nullptr, session_.handle()), 1);
      ASSERT_GE(testVariazioni(nullptr, session_.handle(), &count), 0);
    }
    EXPECT_FALSE(watcher.seen());
  }
  EXPECT_EQ(others.results(), std::vector<DWORD>(3, 0));
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(LockTest, AWriterGetsInBetweenReadersAndTheyBetweenItsUpdates) {
  MessageLog log;
  // No wait dialog here either: every wait must end in the quiet retries.
  initLib(nullptr, nullptr, nullptr);
  Readers others(dir_.path(), 3, 2500, 20);
  for (int update = 0; update < 10; ++update) {
    ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0) << "update " << update;
    unlockDB(session_.handle());
    Sleep(50);
  }
  EXPECT_EQ(others.results(), std::vector<DWORD>(3, 0));
  EXPECT_TRUE(log.codes().empty());
}

// Four readers that read back to back, each in a process of its own, leave
// a reader's gap to a writer only by chance; the writer's mark lets it in
// within the quiet retries each time (no dialog can be shown here: a longer
// wait fails the take), and the readers go on once it is out.
TEST_F(LockTest, ReadersFlatOutDoNotStarveAWriter) {
  MessageLog log;
  initLib(nullptr, nullptr, nullptr);
  Readers others(dir_.path(), 4, 6000, 0);
  for (int update = 0; update < 20; ++update) {
    ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0) << "update " << update;
    Sleep(20);  // the update
    unlockDB(session_.handle());
    Sleep(100);
  }
  EXPECT_EQ(others.results(), std::vector<DWORD>(4, 0));
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(LockTest, AReaderThatStaysKeepsTheWriterWaitingOnly) {
  MessageLog log;
  {
    HeldFile reader(fdef_, HeldFile::Hold::reader, 1500);
    {
      DialogWatcher watcher(false);
      LONG count = -1;
      EXPECT_EQ(testLock(nullptr, nullptr, session_.handle()), 1);
      EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 0);  // never read: a change
      EXPECT_EQ(GetTotDoc(nullptr, session_.handle()), 1);
      EXPECT_FALSE(watcher.seen());
    }
    EXPECT_EQ(testLockLockNoWait(nullptr, session_.handle()), 0);
    DialogWatcher watcher(false);
    EXPECT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
    EXPECT_TRUE(watcher.seen());  // a real wait: the dialog, retrying each second
  }
  unlockDB(session_.handle());
  {
    // A writer that lets go within a moment is waited for quietly.
    HeldFile writer(fdef_, HeldFile::Hold::exclusive, 50);
    DialogWatcher watcher(false);
    EXPECT_EQ(testLock(nullptr, nullptr, session_.handle()), 1);
    EXPECT_FALSE(watcher.seen());
  }
  EXPECT_TRUE(log.codes().empty());
}

// Writers before readers: a reader that comes while a writer waits for the
// lock lets the writer in first, and the writer's mark is gone once it is in.
// Without the rule the reader reads at once, beside the other user's read
// that keeps the writer out.
TEST_F(LockTest, AReaderLetsAWaitingWriterInFirst) {
  MessageLog log;
  const std::string mark = databaseFileName(dir_.path(), 7, "fwriter.wait");
  DWORD writerIn = 0;
  std::atomic<DWORD> readerDone{0};
  std::atomic<LONG> readerResult{0};
  std::thread reader;
  {
    HeldFile other(fdef_, HeldFile::Hold::reader, 700);
    const DWORD start = GetTickCount();
    reader = std::thread([&] {
      Sleep(150);
      readerResult = testLockAsSecondUser();
      readerDone = GetTickCount() - start;
    });
    DialogWatcher watcher(false);
    ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
    writerIn = GetTickCount() - start;
    EXPECT_EQ(GetFileAttributesA(mark.c_str()), INVALID_FILE_ATTRIBUTES);
    Sleep(200);
    unlockDB(session_.handle());
  }
  reader.join();
  EXPECT_EQ(readerResult, 1);
  EXPECT_GE(readerDone.load(), writerIn + 150) << "reader done at " << readerDone << " ms, writer in at " << writerIn;
  EXPECT_TRUE(log.codes().empty());
}

// A writer that waits behind an indexing run's preparation (fdef.def held as
// a reader holds it, with the run's mark beside it) holds no reader back
// while the preparation lasts: the run keeps it out however readers come.
// Once the run's mark goes, the writer's own mark is raised at its next
// retry, and a reader that comes behind another's long read lets it in first.
TEST_F(LockTest, AWriterBehindAnIndexingRunsPreparationHoldsNoReaderBack) {
  struct Case {
    int preparing, held, readerAt;
    bool readerFirst;
  };
  const Case cases[] = {
      {900, 900, 200, true},     // the reader comes while the run prepares
      {300, 1100, 650, false},   // the run is done; another reader's read stays
  };
  const std::string preparing = databaseFileName(dir_.path(), 7, "fwriter.prep");
  const std::string writerMark = databaseFileName(dir_.path(), 7, "fwriter.wait");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readerAt);
    MessageLog log;
    test::writeFile(preparing, "");
    std::atomic<DWORD> readerDone{0};
    std::atomic<LONG> readerResult{0};
    std::atomic<bool> markSeen{false};
    DWORD writerIn = 0;
    std::thread reader;
    {
      HeldFile read(fdef_, HeldFile::Hold::reader, c.held);
      HeldFile run(preparing, HeldFile::Hold::reader, c.preparing);
      const DWORD start = GetTickCount();
      reader = std::thread([&] {
        Sleep(c.readerAt);
        markSeen = GetFileAttributesA(writerMark.c_str()) != INVALID_FILE_ATTRIBUTES;
        readerResult = testLockAsSecondUser();
        readerDone = GetTickCount() - start;
      });
      DialogWatcher watcher(false);
      ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
      writerIn = GetTickCount() - start;
      Sleep(150);
      unlockDB(session_.handle());
    }
    reader.join();
    EXPECT_EQ(readerResult, 1);
    EXPECT_EQ(markSeen.load(), !c.readerFirst);
    if (c.readerFirst) {
      EXPECT_LT(readerDone.load(), writerIn) << "reader done at " << readerDone << " ms, writer in at " << writerIn;
    } else {
      EXPECT_GE(readerDone.load(), writerIn + 100) << "reader done at " << readerDone << " ms, writer in at " << writerIn;
    }
    EXPECT_TRUE(log.codes().empty());
  }
}

// The marks as the programs that go through a file system keep them:
// preparations at once share one mark and the last to end removes it; a
// mark nobody holds is removed by the next test of it; a preparation's read
// of the definition waits while another program's writer holds its mark.
TEST_F(LockTest, MarksKeptThroughAFileSystem) {
  FileSystem& fs = win::win32FileSystem();
  const std::string folder = fdef_.substr(0, fdef_.size() - 8);
  const std::string preparing = folder + "fwriter.prep", waiting = folder + "fwriter.wait";
  {
    PreparingMark first(fs, folder);
    {
      PreparingMark second(fs, folder);
      EXPECT_TRUE(markHeld(fs, preparing));
    }
    EXPECT_TRUE(markHeld(fs, preparing));
  }
  EXPECT_FALSE(fs.exists(preparing));
  test::writeFile(waiting, "");
  EXPECT_FALSE(markHeld(fs, waiting));
  EXPECT_FALSE(fs.exists(waiting));
  test::writeFile(waiting, "");
  DWORD waited = 0;
  {
    HeldFile writer(waiting, HeldFile::Hold::reader, 500);
    const DWORD start = GetTickCount();
    letWaitingWriterIn(fs, folder);
    waited = GetTickCount() - start;
  }
  EXPECT_GE(waited, 250u);
  EXPECT_FALSE(fs.exists(waiting));  // let go by its writer, then removed as a mark nobody holds
}

// A mark that no writer holds (left by a system that did not remove it)
// keeps no reader waiting, and goes.
TEST_F(LockTest, AMarkNoWriterHoldsIsRemoved) {
  MessageLog log;
  const std::string mark = databaseFileName(dir_.path(), 7, "fwriter.wait");
  test::writeFile(mark, "");
  EXPECT_EQ(testLock(nullptr, nullptr, session_.handle()), 1);
  EXPECT_EQ(GetFileAttributesA(mark.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(LockTest, Catalogue) {
  test::FixtureDatabase second;
  second.code = 12;
  second.name = "Gazzetta Ufficiale 2";  // 20 characters: nothing to cut
  second.kind = 0;
  second.fields = test::standardFields();
  test::writeFixtureDatabase(dir_.path(), second);
  MessageLog log;
  LONG kind = -1;
  EXPECT_EQ(GetCodeBD("Gazzetta Ufficiale 2", session_.handle(), &kind), 12);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(GetCodeBD("Leggi", session_.handle(), &kind), 7);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(GetCodeBD("LEGGI", session_.handle(), &kind), 0);
  char name[24] = {};
  EXPECT_EQ(GetNameBD(name, 12, session_.handle(), &kind), 1);
  EXPECT_STREQ(name, "Gazzetta Ufficiale 2");
  EXPECT_EQ(GetNameBD(name, 13, session_.handle(), &kind), 0);

  HWND list = CreateWindowA("LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDatabases(nullptr, list, session_.handle()), 1);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  DestroyWindow(list);
  EXPECT_TRUE(log.codes().empty());

  session_.setDatabaseRoot(dir_.file("nowhere"));
  EXPECT_EQ(GetCodeBD("Leggi", session_.handle(), &kind), 0);
  EXPECT_EQ(GetDatabases(nullptr, nullptr, session_.handle()), -1);
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"F002", "F002"}));
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "code\tF002\tDATABASE\t"), lines.end());
}

// A damaged catalogue is named with its full path by every reader of it, and
// offers no database, rather than hiding the ones it lost.
TEST_F(LockTest, DamagedCatalogueIsNamed) {
  const std::string path = systemFileName(dir_.path(), "database");
  const std::string sound = test::readFile(path);
  ASSERT_EQ(sound.size(), 23u);
  const std::string damages[] = {sound + sound.substr(0, 11), std::string(23, '\0'), "\xFF\xFF" + sound.substr(2)};
  for (const std::string& damaged : damages) {
    test::writeFile(path, damaged);
    MessageLog log;
    LONG kind = -1;
    char name[24] = {};
    EXPECT_EQ(GetCodeBD("Leggi", session_.handle(), &kind), 0);
    EXPECT_EQ(GetNameBD(name, 7, session_.handle(), &kind), 0);
    EXPECT_EQ(GetDatabases(nullptr, nullptr, session_.handle()), -1);
    EXPECT_EQ(recoveryDB(nullptr, session_.handle(), 0), -1);
    const std::string named = "code\tF003\t" + path + "\t";
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), named), 4) << ::testing::PrintToString(lines);
    EXPECT_EQ(log.codes(), std::vector<std::string>(4, "F003"));
  }
  test::writeFile(path, sound);
}

TEST_F(LockTest, LayoutOfTheDatabaseOrOfTheUser) {
  MessageLog log;
  auto loaded = [&]() {
    win::Locked<SessioneDB> s(session_.handle());
    const LONG r = leggiDefout(nullptr, s.get(), session_.handle());
    std::string bytes;
    if (s->layout) {
      win::Locked<const char> p(s->layout);
      bytes.assign(p.get(), GlobalSize(s->layout));
    }
    return std::make_pair(r, bytes);
  };
  const std::string databaseEntry = layout::writeEntry(test::fixtureLayout(db_));
  EXPECT_EQ(loaded(), std::make_pair(LONG(1), databaseEntry));

  layout::LayoutEntry own = test::fixtureLayout(db_);
  own.name = "Mio";
  own.items.pop_back();
  CreateDirectoryA(dir_.file("local").c_str(), nullptr);
  CreateDirectoryA(localFileName(dir_.file("local"), 7, "").c_str(), nullptr);
  const std::string userFile = localFileName(dir_.file("local"), 7, "llayout.def");
  test::writeFile(userFile, layout::writeLayoutFile({own}));
  EXPECT_EQ(loaded(), std::make_pair(LONG(1), layout::writeEntry(own)));
  test::writeFile(userFile, layout::writeLayoutFile({own}, true));  // defers to the database's layout
  EXPECT_EQ(loaded(), std::make_pair(LONG(1), databaseEntry));
  EXPECT_TRUE(log.codes().empty());

  std::string damaged = layout::writeLayoutFile({own});
  packWord(9, damaged.data() + 512 + 309);
  test::writeFile(userFile, damaged);
  EXPECT_EQ(loaded(), std::make_pair(LONG(0), std::string()));
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"});
}

TEST(PackedFonts, ConvertToAndFromLogfont) {
  LOGFONTA font{};
  font.lfHeight = -17;
  font.lfWeight = 400;
  font.lfCharSet = 161;
  font.lfPitchAndFamily = 18;
  strcpy(font.lfFaceName, "Times New Roman");
  char packed[50];
  scriviFont(&font, packed);
  LOGFONTA back{};
  leggiFont(&back, packed);
  EXPECT_EQ(back.lfHeight, -17);
  EXPECT_EQ(back.lfCharSet, 161);
  EXPECT_STREQ(back.lfFaceName, "Times New Roman");

  test::TempDir dir;
  const std::string path = dir.file("font.bin");
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const HFILE file = static_cast<HFILE>(reinterpret_cast<INT_PTR>(h));
  EXPECT_EQ(writeFont(&font, file), 1);
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  LOGFONTA read{};
  EXPECT_EQ(readFont(&read, file), 1);
  EXPECT_EQ(memcmp(&read, &back, sizeof read), 0);
  EXPECT_EQ(readFont(&read, file), 0);  // nothing more to read
  CloseHandle(h);
}

}  // namespace
}  // namespace tolmeris
