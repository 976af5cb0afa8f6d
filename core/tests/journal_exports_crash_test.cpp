// An update written through bastrel's journal exports, its writer killed at
// every file-changing call it makes (its own and the exports'): the next
// opening of the database leaves it as it was before the update or as the
// whole update left it, never anything in between.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "database_builder.h"
#include "index_fixture.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/recovery_journal.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

constexpr DWORD kDied = 99;  // the writer's exit code when it died at the chosen call

class JournalExportsCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FixtureDatabase db;
    db.code = 1;
    db.fields = test::standardFields();
    for (const auto& r : texts_) db.records.push_back({r, false});
    test::writeFixtureDatabase(dir_.path(), db);
    test::writeFixtureIndexes(test::platformFileSystem(), folder(), test::fixtureDefinition(db), texts_);
    test::writeFile(systemFileName(dir_.path(), "fmsging.fus"), test::readFile(test::builtSystemFile("fmsging.fus")));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setLanguage(kLanguageEnglish);
    session_.setDatabaseCode(1);
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 1);
  }
  void TearDown() override {
    while (session_.fields().databaseLock) unlockDB(session_.handle());
  }
  std::string folder() const { return databaseFolder(dir_.path(), 1) + "\\"; }

  // The database's files but its journal, which a finished update leaves behind.
  using Files = std::map<std::string, std::string>;
  Files capture() const {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(folder())) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && name != journal::kFileName) files[name] = test::readFile(e.path().string());
    }
    return files;
  }
  // The files as they were, beside the journal of an earlier update that
  // finished: replayed, it would clear record 1's pointer entry.
  void restore(const Files& files) const {
    for (const auto& e : std::filesystem::directory_iterator(folder())) std::filesystem::remove(e.path());
    for (const auto& [name, content] : files) test::writeFile(folder() + name, content);
    const journal::RecordRecovery finished{1, 0, journal::kRecordPointers, 0, 1, 0, std::string(30, '\xFF')};
    test::writeFile(folder() + journal::kFileName, journal::encodeRecord(finished));
  }

  // Runs the writer until it dies at `call` (0: to its end); its exit code.
  DWORD runWriter(unsigned long call) {
    std::string command =
        "\"" + test::besideTest("journal_exports_writer.exe") + "\" \"" + dir_.path() + "\" 1 " + std::to_string(call);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1000;
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1001);
    WaitForSingleObject(pi.hProcess, 10000);
    DWORD exitCode = 0;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return exitCode;
  }

  // Opens the database as the next user would: a journal left by an update
  // cut short is replayed. The mark afterwards.
  char reopen() {
    MessageLog messages;
    EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 1) << ::testing::PrintToString(messages.lines());
    while (session_.fields().databaseLock) unlockDB(session_.handle());
    return test::readFile(folder() + "fdef.def")[0];
  }

  test::TempDir dir_;
  Session session_;
  std::vector<std::vector<std::string>> texts_ = {{"legge sul lavoro agile", "12", "01012020"},
                                                  {"decreto sul lavoro pubblico", "13", "02022021"},
                                                  {"legge di bilancio", "14", "03032022"}};
};

TEST_F(JournalExportsCrash, AWriterKilledAtEveryFileChangeLeavesTheDatabaseBeforeOrAfter) {
  const Files before = capture();
  restore(before);
  ASSERT_EQ(runWriter(0), 0u);
  const unsigned long calls = std::stoul(test::readFile(dir_.file("calls")));
  ASSERT_EQ(reopen(), 'T');
  const Files after = capture();
  ASSERT_NE(after, before) << "the update changed nothing";
  // Journal created, blank mark, three records with their changes, the live
  // count, the mark "T", the main program's note: well over a dozen calls.
  ASSERT_GT(calls, 15u);

  int tried = 0, recovered = 0, asBefore = 0;
  for (unsigned long call = 1; call <= calls; ++call) {
    SCOPED_TRACE("killed at call " + std::to_string(call));
    restore(before);
    ASSERT_EQ(runWriter(call), kDied);
    ++tried;
    const char mark = reopen();
    const Files now = capture();
    if (mark == 'T' && (now == before || now == after)) {
      ++recovered;
      asBefore += now == before;
    } else {
      for (const auto& [name, content] : now) {
        ADD_FAILURE() << name
                      << (before.count(name) && before.at(name) == content ? " as before"
                          : after.count(name) && after.at(name) == content ? " as after"
                                                                           : " neither");
      }
    }
  }
  std::printf("journal exports crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
  // Both sides of the mark "T" were reached.
  EXPECT_GT(asBefore, 0);
  EXPECT_LT(asBefore, tried);
}

}  // namespace
}  // namespace tolmeris
