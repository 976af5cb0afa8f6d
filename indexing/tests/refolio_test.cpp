// The indexing library's export, called as the main program and the core's
// rebuild call it: the progress dialog runs the full and the incremental run
// on a database folder, and the headless runner given the same inputs writes
// the same files.
#include "refolio.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "database_builder.h"
#include "entry_test_host.h"
#include "indexing_fixtures.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/helvar.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/sessione.h"
#include "tolmeris/unique_keys.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;
using Records = std::vector<std::vector<std::string>>;

std::vector<definition::FieldEntry> fields() {
  return {test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Numero", "NUM", kAlphanumeric, 10),
          test::field(3, "Tipo", "TIP", kTable, 12), test::field(4, "Materie", "MAT", kAlphanumericSpan, 30)};
}

Records records(int from, int count) {
  static const char* words[] = {"legge", "decreto", "regione", "bilancio", "tributi", "sanit\xE0", "lavoro"};
  Records out;
  for (int i = from; i < from + count; ++i) {
    std::string title;
    for (int w = 0; w < 3 + i % 5; ++w) title += std::string(w ? " " : "") + words[(i * 3 + w * 5) % 7];
    out.push_back({title, std::to_string(i) + "/2024", i % 2 ? "legge" : "circolare", words[i % 7]});
  }
  return out;
}

struct Database {
  explicit Database(const std::string& root, std::vector<definition::FieldEntry> table = fields()) : root(root) {
    test::FixtureDatabase db;
    db.code = 3;
    db.fields = std::move(table);
    db.withFormLayout = false;
    test::writeFixtureDatabase(root, db);
    CreateDirectoryA((root + "\\local").c_str(), nullptr);
    session.setDatabaseRoot(root);
    session.setLocalRoot(root + "\\local");
    session.setDatabaseCode(3);
    session.setLanguage(kLanguageEnglish);
    resources = LoadLibraryA("sanvith.dll");
    win::Locked<SessioneDB> s(session.handle());
    s->resourceLibrary = resources;
  }
  ~Database() {
    if (resources) FreeLibrary(resources);
  }
  std::string file(const std::string& name) const { return test::readFile(root + "\\tolm_003\\" + name); }
  bool exists(const std::string& name) const {
    return GetFileAttributesA((root + "\\tolm_003\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  LONG index(const Records& input, uint32_t freeBytes = 50'000'000, size_t parameterBytes = 16) {
    const std::string path = root + "\\DBASE.DAT";
    test::writeFile(path, test::dumpInput(input));
    return indexFile(path, freeBytes, parameterBytes);
  }
  // Indexes an input file through the export, as the frame does on 0xD03.
  LONG indexFile(const std::string& path, uint32_t freeBytes = 50'000'000, size_t parameterBytes = 16) {
    HGLOBAL block = win::newText(path);
    HGLOBAL parameters = win::allocBlock(parameterBytes);
    if (parameterBytes >= 16) {
      win::Locked<int32_t> p(parameters);
      p.get()[0] = 12, p.get()[1] = 12, p.get()[2] = 2026;
      p.get()[3] = static_cast<int32_t>(freeBytes);
    }
    HMODULE refolio = LoadLibraryA("refolio.dll");
    EXPECT_NE(refolio, nullptr);
    auto call = reinterpret_cast<PFN_ChiamaIndicizzazione>(
        reinterpret_cast<void*>(GetProcAddress(refolio, "ChiamaIndicizzazione")));
    const LONG result = call(nullptr, session.handle(), reinterpret_cast<LPARAM>(block), parameters);
    FreeLibrary(refolio);
    GlobalFree(parameters);
    return result;
  }

  std::string root;
  Session session;
  HMODULE resources = nullptr;
};

bool logged(const MessageLog& log, const std::string& line) {
  const auto lines = log.lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs tolm-index.exe; its exit status.
DWORD runner(const std::string& root, const std::string& database, const std::string& input,
             const std::string& options = "") {
  std::string command = "\"" + test::besideTest("tolm-index.exe") + "\" " + options + "\"" + root + "\" " + database +
                        " \"" + input + "\"";
  // The runner writes into a file of the root, "runner.log", not to the
  // test's own output: handed that, a console helper that outlives it would
  // keep the test runner's pipe open after the test ends.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE null = CreateFileA((root + "\\runner.log").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = null;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) return 99;
  WaitForSingleObject(pi.hProcess, 120000);
  DWORD status = 99;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return status;
}

// Indexes each batch through tolm-index, the first one naming the database
// by `name`.
void indexByRunner(const std::string& root, const std::string& name, const std::vector<Records>& batches) {
  const std::string input = root + "\\DBASE.DAT";
  for (size_t i = 0; i < batches.size(); ++i) {
    test::writeFile(input, test::dumpInput(batches[i]));
    EXPECT_EQ(runner(root, i == 0 ? name : "003", input), 0u) << "batch " << i;
  }
}

// The records of `db` that the query engine finds for a query, after the
// session's field table and result set are set up.
std::vector<int32_t> found(Database& db, const std::vector<definition::FieldEntry>& f, const std::string& query) {
  const int32_t next = db.session.fields().nextRecord;
  std::vector<uint8_t> bitmap(results::bitmapSize(next), 0xFF);
  HGLOBAL fieldTable = GlobalAlloc(GHND, sizeof(TabellaCampi) * f.size());
  {
    win::Locked<TabellaCampi> t(fieldTable);
    for (size_t i = 0; i < f.size(); ++i) {
      std::memcpy(t.get()[i].code, f[i].code.c_str(), 3);
      std::memcpy(t.get()[i].name, f[i].name.c_str(), f[i].name.size());
      t.get()[i].length = f[i].length, t.get()[i].type = f[i].type, t.get()[i].number = f[i].number;
    }
    t.get()[0].fieldCount = static_cast<int32_t>(f.size());
    win::Locked<SessioneDB> s(db.session.handle());
    s->fieldTable = fieldTable;
    s->currentResult = bitmap.data();
  }
  HMODULE helvar = LoadLibraryA("helvar.dll");
  EXPECT_NE(helvar, nullptr);
  auto call = reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(helvar, "search")));
  const LONG count = call ? call((query + "#").c_str(), db.session.handle(), nullptr, 1) : -1;
  FreeLibrary(helvar);
  {
    win::Locked<SessioneDB> s(db.session.handle());
    s->fieldTable = nullptr;
    s->currentResult = nullptr;
  }
  GlobalFree(fieldTable);
  std::vector<int32_t> out;
  for (int32_t r = 1; r < next; ++r)
    if (results::contains(bitmap, r)) out.push_back(r);
  EXPECT_EQ(count, static_cast<LONG>(out.size())) << query;
  return out;
}

void expectSameFiles(const Database& db, const Database& copy) {
  for (const char* name : {"ftext.ind", "fpnt.pnt", "fstrbin1.pnt", "fstrbin2.pnt", "find1.ind", "find2.ind",
                           "find3.ind", "find4.ind", "find4.ftx", "ft3.tab", "fimg.ind"}) {
    EXPECT_EQ(db.file(name), copy.file(name)) << name;
  }
}

TEST(Refolio, DialogRunsAndTheRunnerWriteTheSameFiles) {
  test::TempDir dir;
  MessageLog log;
  Database db(dir.path() + "\\export");
  EXPECT_EQ(db.index(records(1, 40)), 1);
  EXPECT_TRUE(logged(log, "code\tH004\t40\t"));
  EXPECT_EQ(db.session.fields().nextRecord, 41);
  EXPECT_EQ(db.index(records(41, 1)), 1);
  EXPECT_EQ(log.codes().back(), "H003");
  EXPECT_EQ(db.session.fields().nextRecord, 42);
  EXPECT_EQ(GetFileAttributesA((db.root + "\\DBASE.DAT").c_str()), INVALID_FILE_ATTRIBUTES);

  const std::string other = dir.path() + "\\runner";
  Database copy(other);
  indexByRunner(other, "Leggi", {records(1, 40), records(41, 1)});
  expectSameFiles(db, copy);
  EXPECT_FALSE(db.exists("fadj1.ind"));  // the fixture keeps no word positions
  const std::string a = db.file("fdef.def"), b = copy.file("fdef.def");
  EXPECT_EQ(a.substr(70, 8), "12/12/26");
  EXPECT_EQ(a.substr(512, 512), b.substr(512, 512));
}

// The runner takes the database lock: it waits while another user holds
// fdef.def, and gives up with its own status when the wait runs out.
TEST(Refolio, RunnerWaitsForTheLock) {
  test::TempDir dir;
  Database db(dir.path() + "\\db");
  const std::string fdef = db.root + "\\tolm_003\\fdef.def";
  const std::string input = db.root + "\\DBASE.DAT";
  test::writeFile(input, test::dumpInput(records(1, 3)));
  {
    test::HeldFile writer(fdef, test::HeldFile::Hold::exclusive, 60000);
    EXPECT_EQ(runner(db.root, "003", input, "--wait 1 "), 3u);
  }
  EXPECT_FALSE(db.exists("ftext.ind"));
  {
    test::HeldFile reader(fdef, test::HeldFile::Hold::reader, 3000);
    // While it waits, the run holds the mark that lets it in before the
    // readers who come meanwhile; the mark goes with the wait.
    const std::string mark = db.root + "\\tolm_003\\fwriter.wait";
    std::atomic<bool> seen{false};
    std::thread watch([&] {
      for (int i = 0; i < 1400 && !seen; ++i) {
        seen = GetFileAttributesA(mark.c_str()) != INVALID_FILE_ATTRIBUTES;
        Sleep(2);
      }
    });
    EXPECT_EQ(runner(db.root, "003", input), 0u);
    watch.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(GetFileAttributesA(mark.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_TRUE(db.exists("ftext.ind"));
  EXPECT_EQ(runner(db.root, "003", input), 4u);  // the input went with the run: nothing to do
  EXPECT_EQ(runner(db.root, "003", input, "--wait x "), 2u);
}

// Opens fdef.def as a user who only reads does, over and over from another
// thread until it gets in, then keeps it open for a while: the writer's
// exclusive open has to wait for it.
class DefinitionReader {
 public:
  explicit DefinitionReader(std::string path) : path_(std::move(path)) {
    thread_ = CreateThread(nullptr, 0, &DefinitionReader::run, this, 0, nullptr);
  }
  ~DefinitionReader() {
    stop_ = true;
    WaitForSingleObject(thread_, 30000);
    CloseHandle(thread_);
  }
  bool gotIn() const { return gotIn_; }
  void stop() { stop_ = true; }

 private:
  static DWORD WINAPI run(void* self) {
    auto* r = static_cast<DefinitionReader*>(self);
    while (!r->stop_) {
      HANDLE h = CreateFileA(r->path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        Sleep(1);
        continue;
      }
      r->gotIn_ = true;
      Sleep(400);
      CloseHandle(h);
      break;
    }
    return 0;
  }
  std::string path_;
  HANDLE thread_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<bool> gotIn_{false};
};

// An addition started where the frame starts it, with the session holding
// the database lock: the lock is let go while the records are read and their
// keys merged, so a reader gets in; the commit waits for the reader, takes
// the lock again and leaves it with the caller, and the files are those of
// a run that held the lock throughout.
TEST(Refolio, AdditionLetsReadersInUntilItsCommit) {
  test::TempDir dir;
  MessageLog log;
  Database db(dir.path() + "\\dialog");
  ASSERT_EQ(db.index(records(1, 40)), 1);
  const std::string input = db.root + "\\DBASE.DAT";
  test::writeFile(input, test::dumpInput(records(41, 300)));
  ASSERT_GT(testLockLock(nullptr, nullptr, db.session.handle()), 0);
  LONG result = 0;
  bool readerGotIn = false;
  {
    DefinitionReader reader(db.root + "\\tolm_003\\fdef.def");
    result = db.indexFile(input);
    readerGotIn = reader.gotIn();
    reader.stop();
  }
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(readerGotIn);
  EXPECT_NE(db.session.fields().databaseLock, nullptr);  // the caller's to let go
  unlockDB(db.session.handle());
  EXPECT_TRUE(logged(log, "code\tH004\t300\t"));
  EXPECT_EQ(db.session.fields().nextRecord, 341);

  const std::string other = dir.path() + "\\runner";
  Database copy(other);
  indexByRunner(other, "003", {records(1, 40), records(41, 300)});
  expectSameFiles(db, copy);
  EXPECT_EQ(db.file("fdef.def").substr(512, 512), copy.file("fdef.def").substr(512, 512));
}

TEST(Refolio, TooLittleFreeSpaceIsRefused) {
  test::TempDir dir;
  MessageLog log;
  Database db(dir.path() + "\\db");
  EXPECT_EQ(db.index(records(1, 2), 1'000'000), -1);
  ASSERT_FALSE(log.codes().empty());
  EXPECT_TRUE(logged(log, "code\tH002\t1000000\t"));
  EXPECT_FALSE(db.exists("ftext.ind"));
  EXPECT_EQ(db.index(records(1, 2), 1'000'001), 1);
}

// A parameters block too short for its four numbers is refused before any
// of it is read.
TEST(Refolio, ShortParametersBlockIsRefused) {
  test::TempDir dir;
  MessageLog log;
  Database db(dir.path() + "\\db");
  EXPECT_EQ(db.index(records(1, 2), 50'000'000, 8), -1);
  const auto codes = log.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "G001"), codes.end());
  EXPECT_FALSE(db.exists("ftext.ind"));
}

// Answers the question before a database is created anew, from another
// thread, as a user would: the dialog with Yes and No and no progress bar.
class Answerer {
 public:
  explicit Answerer(int button) {
    thread_ = CreateThread(nullptr, 0, &Answerer::run, reinterpret_cast<void*>(static_cast<INT_PTR>(button)), 0, nullptr);
  }
  // Presses Escape in the progress dialog once it shows.
  static Answerer escape() { return Answerer(); }
  ~Answerer() {
    stop_ = true;
    WaitForSingleObject(thread_, 30000);
    stop_ = false;
    CloseHandle(thread_);
  }

 private:
  static BOOL CALLBACK find(HWND w, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(w) && GetDlgItem(w, IDOK) && !GetDlgItem(w, 1004)) {
      *reinterpret_cast<HWND*>(found) = w;
      return FALSE;
    }
    return TRUE;
  }
  Answerer() { thread_ = CreateThread(nullptr, 0, &Answerer::pressEscape, nullptr, 0, nullptr); }
  static BOOL CALLBACK findProgress(HWND w, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(w) && GetDlgItem(w, 1004)) {
      *reinterpret_cast<HWND*>(found) = w;
      return FALSE;
    }
    return TRUE;
  }
  // Keeps pressing Escape in the progress dialog until the run ends (a
  // dialog of an earlier run may still be on its way out under Wine).
  static DWORD WINAPI pressEscape(void*) {
    for (int i = 0; i < 1500 && !stop_; ++i, Sleep(20)) {
      HWND dialog = nullptr;
      EnumWindows(findProgress, reinterpret_cast<LPARAM>(&dialog));
      if (dialog && i % 5 == 0) PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return 0;
  }
  static DWORD WINAPI run(void* button) {
    for (int i = 0; i < 500; ++i, Sleep(20)) {
      HWND question = nullptr;
      EnumWindows(find, reinterpret_cast<LPARAM>(&question));
      if (question) {
        PostMessageA(question, WM_COMMAND, static_cast<WPARAM>(reinterpret_cast<INT_PTR>(button)), 0);
        return 0;
      }
    }
    return 1;
  }
  HANDLE thread_;
  static inline volatile bool stop_ = false;
};

TEST(Refolio, FullRunOverExistingTextsAsksAndNoLeavesTheFiles) {
  test::TempDir dir;
  MessageLog log;
  Database db(dir.path() + "\\db");
  test::writeFile(db.root + "\\tolm_003\\ftext.ind", "texts of an earlier database");
  {
    Answerer no(IDCANCEL);
    EXPECT_EQ(db.index(records(1, 3)), 0);
  }
  EXPECT_EQ(db.file("ftext.ind"), "texts of an earlier database");
  EXPECT_TRUE(db.exists("..\\DBASE.DAT"));
  {
    Answerer yes(IDOK);
    EXPECT_EQ(db.index(records(1, 3)), 1);
  }
  EXPECT_EQ(db.file("fpnt.pnt").size(), 90u);
}

TEST(Refolio, EscapeInterruptsTheRunAndKeepsTheFiles) {
  test::TempDir dir;
  MessageLog log;
  Database db(dir.path() + "\\db");
  ASSERT_EQ(db.index(records(1, 10)), 1);
  const std::string texts = db.file("ftext.ind"), words = db.file("find1.ind");
  {
    Answerer escape = Answerer::escape();
    EXPECT_EQ(db.index(records(11, 50000)), 0);
  }
  // Escape before the run began ends the dialog at once; during the run, with "S036".
  EXPECT_TRUE(db.exists("..\\DBASE.DAT"));
  EXPECT_EQ(db.file("ftext.ind"), texts);
  EXPECT_EQ(db.file("find1.ind"), words);
  EXPECT_EQ(db.session.fields().nextRecord, 11);
}


// Documents named in a text-file field: an RTF and a ".txt" are indexed
// through the conversion (the RTF's text kept beside it), a missing one is
// rejected with reason 11 while the other records are stored.
TEST(Refolio, RunnerConvertsTheDocumentsOfTextFileFields) {
  test::TempDir dir;
  const std::vector<definition::FieldEntry> table = {test::field(1, "Titolo", "TIT", kFullText, 20),
                                                     test::field(2, "Documento", "DOC", kTextFile, 200)};
  Database db(dir.path() + "\\db", table);
  const std::string rtf = dir.path() + "\\atto.rtf", txt = dir.path() + "\\nota.txt";
  const std::string missing = dir.path() + "\\assente.rtf";
  test::writeFile(rtf, "{\\rtf1\\ansi\\ansicpg1252 Legge sulla citt\\'e0 di Trento\\par "
                       "perch\\u233\\'e9 il bilancio regionale\\par}");
  test::writeFile(txt, "circolare sui tributi locali");
  // Plain records: in a dump the field would hold the text itself.
  const std::string input = db.root + "\\records.txt";
  test::writeFile(input, test::plainInput({{"atto primo", rtf}, {"nota seconda", txt}, {"atto mancante", missing}}));
  EXPECT_EQ(runner(db.root, "Leggi", input), 0u);
  const std::string printed = test::readFile(db.root + "\\runner.log");
  const std::string errors = db.file("error.txt");
  EXPECT_NE(errors.find("assente.rtf"), std::string::npos) << errors << printed;
  {
    // As the export leaves the session after a run.
    win::Locked<SessioneDB> s(db.session.handle());
    s->nextRecord = 4;
  }

  const std::string kept = test::readFile(dir.path() + "\\atto.txt");
  EXPECT_NE(kept.find("citt\xE0 di Trento"), std::string::npos) << kept;
  EXPECT_NE(kept.find("perch\xE9 il bilancio"), std::string::npos) << kept;
  EXPECT_NE(errors.find("Error in file conversion"), std::string::npos) << errors;

  EXPECT_EQ(found(db, table, "DOC='Trento'"), std::vector<int32_t>{1});
  EXPECT_EQ(found(db, table, "DOC='citt\xE0'"), std::vector<int32_t>{1});
  EXPECT_EQ(found(db, table, "DOC='perch\xE9'"), std::vector<int32_t>{1});
  EXPECT_EQ(found(db, table, "DOC='regionale'"), std::vector<int32_t>{1});
  EXPECT_EQ(found(db, table, "DOC='tributi'"), std::vector<int32_t>{2});
  EXPECT_EQ(found(db, table, "TIT='seconda'"), std::vector<int32_t>{2});
  EXPECT_TRUE(found(db, table, "DOC='assente'").empty());

  // The progress dialog's run converts the same way.
  const std::string later = dir.path() + "\\delibera.rtf";
  test::writeFile(later, "{\\rtf1\\ansi delibera sulla viabilit\\'e0\\par}");
  test::writeFile(input, test::plainInput({{"delibera", later}}));
  EXPECT_EQ(db.indexFile(input), 1);
  EXPECT_EQ(db.session.fields().nextRecord, 5);
  EXPECT_EQ(found(db, table, "DOC='viabilit\xE0'"), std::vector<int32_t>{4});
  EXPECT_NE(test::readFile(dir.path() + "\\delibera.txt").find("viabilit\xE0"), std::string::npos);
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

// The road of entered records: appended, corrected and deleted in the user's
// store, the store indexed by the headless runner, one more record handed
// off in tolmdoc.tmp and indexed through the export that the frame calls on
// 0xD03 (called here directly, without the frame), then found by the query
// engine by a word and by its unique number; a later hand-off of a number
// already indexed is refused.
class EntryRoad {
 public:
  explicit EntryRoad(Database& db) : db_(db) {
    folder_ = db.root + "\\tolm_003";
    local_ = db.root + "\\local";
    CreateDirectoryA((local_ + "\\tolm_003").c_str(), nullptr);
  }
  entry::EntryDatabase entry() {
    return entry::EntryDatabase{test::platformFileSystem(), folder_, '\\', table(), host, store().files().store, 0};
  }
  fdati::Store store() {
    return fdati::Store(test::platformFileSystem(), fdati::storeFiles(local_ + "\\tolm_003", '\\'), table(), host);
  }
  std::string handOffPath() const { return local_ + "\\" + fdati::kHandOffName; }
  static std::vector<definition::FieldEntry> table() {
    auto f = fields();
    f[1].checks.noDuplicates = true;  // Numero
    return f;
  }

  std::vector<int32_t> search(const std::string& query) { return found(db_, table(), query); }

  test::RecordingEntryHost host;

 private:
  Database& db_;
  std::string folder_, local_;
};

TEST(Refolio, EnteredRecordsAreStoredIndexedAndFound) {
  test::TempDir dir;
  MessageLog log;
  Database db(dir.path() + "\\road", EntryRoad::table());
  EntryRoad road(db);
  auto store = road.store();
  ASSERT_EQ(store.apriArchivioEntry(), 1);
  const Records entered = {{"legge sulla pesca", "10/2024", "legge", "pesca"},
                           {"decreto sulle foreste", "11/2024", "decreto", "foreste"},
                           {"circolare sui tributi", "12/2024", "circolare", "tributi"},
                           {"norme sul turismo", "13/2024", "legge", "turismo"}};
  for (const auto& r : entered) {
    ASSERT_EQ(entry::controllaUnico(road.entry(), 2, r[1]), 1);
    ASSERT_EQ(store.append(fdati::composeBody(r)), 1);
  }
  // A number already waiting in the store is refused before it is stored twice.
  EXPECT_EQ(entry::controllaUnico(road.entry(), 2, "12/2024"), 0);
  ASSERT_EQ(store.rewrite(2, fdati::composeBody({"decreto sulle montagne", "11/2024", "decreto", "montagne"})), 1);
  ASSERT_EQ(store.remove(3), 1);
  ASSERT_EQ(runner(db.root, "003", store.files().store), 0u);

  const std::vector<std::string> handed = {"atto sulla caccia", "14/2024", "legge", "caccia"};
  ASSERT_EQ(entry::controllaUnico(road.entry(), 2, handed[1]), 1);
  ASSERT_EQ(fdati::writeHandOff(test::platformFileSystem(), road.handOffPath(), fdati::composeBody(handed), road.host),
            1);
  EXPECT_EQ(db.indexFile(road.handOffPath()), 1);
  EXPECT_EQ(db.session.fields().nextRecord, 5);

  const std::vector<std::tuple<const char*, const char*, int32_t>> found = {
      {"pesca", "10/2024", 1}, {"montagne", "11/2024", 2}, {"turismo", "13/2024", 3}, {"caccia", "14/2024", 4}};
  for (const auto& [word, number, record] : found) {
    EXPECT_EQ(road.search(std::string("TIT='") + word + "'"), std::vector<int32_t>{record}) << word;
    EXPECT_EQ(road.search(std::string("NUM='") + number + "'"), std::vector<int32_t>{record}) << number;
  }
  // Neither the deleted record nor the body that the rewrite replaced.
  EXPECT_TRUE(road.search("TIT='tributi'").empty());
  EXPECT_TRUE(road.search("NUM='12/2024'").empty());
  EXPECT_TRUE(road.search("TIT='foreste'").empty());

  // A later hand-off of a number indexed by the hand-off is refused.
  road.host.messages.clear();
  EXPECT_EQ(entry::controllaUnico(road.entry(), 2, "14/2024"), 0);
  EXPECT_EQ(road.host.messages, std::vector<std::string>{"Q046 14/2024 Numero"});
}

// Not a test: a run long enough to look at the dialog while it works. Run
//   refolio_test --gtest_also_run_disabled_tests --gtest_filter=*LongRun*
// and take a picture of the window "Tolmeris - Database indexing"; with
// TOLMERIS_PICTURES set to a folder of the machine that runs Wine, the run
// saves <language>_IndicizzaDlgProc.bmp there itself once the records are read.
TEST(Refolio, DISABLED_LongRun) {
  test::TempDir dir;
  MessageLog log;
  Database db(dir.path() + "\\db");
  // TOLMERIS_PICTURE_LANGUAGE: Italiano or Greco for the other sets.
  char language[16] = {};
  GetEnvironmentVariableA("TOLMERIS_PICTURE_LANGUAGE", language, sizeof language);
  const std::string set = language == std::string("Italiano") ? "pelith.dll" : language == std::string("Greco") ? "morvith.dll" : "";
  if (!set.empty()) {
    FreeLibrary(db.resources);
    db.resources = LoadLibraryA(set.c_str());
    win::Locked<SessioneDB> s(db.session.handle());
    s->resourceLibrary = db.resources;
    s->language = set == "pelith.dll" ? kLanguageItalian : kLanguageGreek;
  }
  for (const char* name : {"fmsgita.fus", "fmsging.fus", "fmsggre.fus"})
    CopyFileA(test::builtSystemFile(name).c_str(), (db.root + "\\tolm_000\\" + name).c_str(), FALSE);
  CaricaTabella(nullptr, db.session.handle());
  char folder[MAX_PATH] = {};
  std::thread grabber;
  if (GetEnvironmentVariableA("TOLMERIS_PICTURES", folder, sizeof folder)) {
    const DWORD runner = GetCurrentThreadId();  // the dialog's thread
    grabber = std::thread([&, runner] {
      const std::string file =
          std::string(folder) + "/" + (language[0] ? language : "Inglese") + "_IndicizzaDlgProc.bmp";
      HWND dialog = nullptr;
      for (int i = 0; i < 600 && !dialog; ++i) {
        EnumThreadWindows(
            runner,
            [](HWND w, LPARAM found) CALLBACK -> BOOL {
              if (!IsWindowVisible(w) || !GetDlgItem(w, IDC_INDEXING_PROGRESS)) return TRUE;
              *reinterpret_cast<HWND*>(found) = w;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&dialog));
        Sleep(50);
      }
      // Once the records are read, while the indexes are being built.
      for (int i = 0; i < 600 && dialog && IsDlgButtonChecked(dialog, IDC_INDEXING_RECORDS) != BST_CHECKED; ++i)
        Sleep(50);
      if (!dialog) return;
      // The screen under the dialog, read through the display as it is now.
      RECT r{};
      GetWindowRect(dialog, &r);
      const int width = r.right - r.left, height = r.bottom - r.top;
      HDC screen = GetDC(nullptr);
      HDC memory = CreateCompatibleDC(screen);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(info.bmiHeader);
      info.bmiHeader.biWidth = width;
      info.bmiHeader.biHeight = height;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 24;
      void* bits = nullptr;
      HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      HGDIOBJ old = SelectObject(memory, bitmap);
      BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
      SelectObject(memory, old);
      const DWORD stride = ((width * 3 + 3) / 4) * 4;
      BITMAPFILEHEADER header{};
      header.bfType = 0x4D42;
      header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
      header.bfSize = header.bfOffBits + stride * height;
      std::string name = "Z:" + file;
      std::replace(name.begin(), name.end(), '/', '\\');
      if (FILE* out = std::fopen(name.c_str(), "wb")) {
        std::fwrite(&header, sizeof header, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, stride * height, 1, out);
        std::fclose(out);
      }
      DeleteObject(bitmap);
      DeleteDC(memory);
      ReleaseDC(nullptr, screen);
    });
  }
  EXPECT_EQ(db.index(records(1, 60000)), 1);
  if (grabber.joinable()) grabber.join();
  EXPECT_EQ(db.index(records(60001, 20000)), 1);
}

}  // namespace
}  // namespace tolmeris
