// helvar.dll keeps state from one query to the next while the program keeps
// it loaded: a change that another process makes to the database's files is
// seen by the next query all the same.
#include <memory>
#include <thread>

#include "helvar_session.h"

namespace tolmeris::test {
namespace {

// Sets a file's write and creation times `hours` hours back, so that its
// stamp counts as settled and what was read from it is kept.
void age(const std::string& file, int hours) {
  HANDLE h = CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= static_cast<uint64_t>(hours) * 36'000'000'000ULL;
  const FILETIME then{t.LowPart, t.HighPart};
  EXPECT_TRUE(SetFileTime(h, &then, nullptr, &then)) << file;
  CloseHandle(h);
}

// Runs other_user.exe, another process under the same Wine server, and
// gives its exit code.
int otherUser(const std::string& arguments) {
  std::string command = "\"" + besideTest("other_user.exe") + "\" " + arguments;
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  // A start refused by a busy machine is tried again; the error is shown if it stays.
  bool started = false;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process);
    if (!started) {
      error = GetLastError();
      Sleep(500);
    }
  }
  if (!started) {
    ADD_FAILURE() << "other_user.exe not started: error " << error;
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The files of an archive's database folder, by name (the definition, which
// holds the lock, stays the test's own).
std::map<std::string, std::string> databaseFiles(const Archive& a) {
  std::map<std::string, std::string> out;
  for (const auto& [path, bytes] : a.db.fs.files()) {
    const std::string name = path.substr(path.find('/') + 1);
    if (name.find('/') == std::string::npos && name != "fdef.def") out[name] = *bytes;
  }
  return out;
}

class HelvarKeptTest : public HelvarTest {
 protected:
  void anotherProcessesChanges(bool definitionStands);
};

// Another program's changes, each as a writer makes it: with fdef.def
// written in the same hold of the lock. With `definitionStands` fdef.def
// stood two hours before, so the library answers the stamps of the other
// files from its earlier queries until fdef.def's write time moves.
void HelvarKeptTest::anotherProcessesChanges(bool definitionStands) {
  const std::string folder = databaseFolder(dir_.path(), 1) + "\\";
  for (const auto& [name, bytes] : databaseFiles(archive_)) age(folder + name, 2);
  if (definitionStands) age(folder + "fdef.def", 2);
  // fdef.def written again as it is, as each writer does under the lock.
  auto writerDone = [&] {
    if (definitionStands) {
      ASSERT_EQ(otherUser("touch \"" + folder + "fdef.def\""), 0);
    }
  };
  const int32_t next = archive_.settings.nextRecord;
  auto legge = [&](int32_t nextRecord) {
    setNextRecord(nextRecord);
    search("TIT='legge'#", session_.handle(), nullptr, 1);
    return found();
  };
  EXPECT_EQ(legge(next), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(legge(next), (std::vector<int32_t>{1, 3}));  // from what the first query kept

  // A deletion: -1 over the text offset of record 1's entry.
  ASSERT_EQ(otherUser("write \"" + folder + "fpnt.pnt\" 0 -1"), 0);
  writerDone();
  EXPECT_EQ(legge(next), (std::vector<int32_t>{3}));

  // Indexing (or a modification) by another program: new key indexes, pools,
  // positions and record entries moved in place; record 2 now holds the word
  // and record 5 is new.
  const Archive other(fields(),
                      {{"legge quadro sulle aree protette", "A100", "15051999", "decreto|1998"},
                       {"norme per la legge delle aree marine", "A200", "01061999", "legge|2001"},
                       {"legge regionale quadro", "abc", "20122001", "legge|1998"},
                       {"legge abrogata", "A100", "15051999", "decreto|1998"},
                       {"legge nuova", "A300", "01012002", "legge|2002"}},
                      {}, {4});
  const std::string staged = dir_.path() + "\\staged";
  CreateDirectoryA(staged.c_str(), nullptr);
  for (const auto& [name, bytes] : databaseFiles(other)) {
    writeFile(staged + "\\" + name, bytes);
    age(staged + "\\" + name, 1);
    ASSERT_EQ(otherUser("move \"" + staged + "\\" + name + "\" \"" + folder + name + "\""), 0) << name;
  }
  writerDone();
  EXPECT_EQ(legge(next), (std::vector<int32_t>{1, 2, 3}));  // the session does not know record 5 yet
  EXPECT_EQ(legge(next + 1), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_EQ(legge(next), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(HelvarKeptTest, AnotherProcessesChangesAreSeenByTheNextQuery) { anotherProcessesChanges(false); }

TEST_F(HelvarKeptTest, ChangesUnderAStandingDefinitionAreSeenByTheNextQuery) { anotherProcessesChanges(true); }

// A query that finds all it needs in what earlier queries kept is not held
// up by a writer that holds the database lock: it answers as the database
// stood before the writer came. One that needs a file not read before waits
// for the writer as every query did; where the writer changed the files
// meanwhile, it reads them as the writer left them.
TEST_F(HelvarKeptTest, AWriterHoldsUpOnlyTheQueriesThatNeedTheFiles) {
  {
    win::Locked<SessioneDB> s(session_.handle());
    s->resourceLibrary = GetModuleHandleA(nullptr);
  }
  initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  const std::string folder = databaseFolder(dir_.path(), 1) + "\\";
  for (const auto& [name, bytes] : databaseFiles(archive_)) age(folder + name, 2);
  age(fdef_, 2);
  auto query = [&](const char* text) {
    search(text, session_.handle(), nullptr, 1);
    return found();
  };
  EXPECT_EQ(query("TIT='legge'#"), (std::vector<int32_t>{1, 3}));
  {
    HeldFile held(fdef_, true, 60000);
    DialogWatcher watcher(true);
    EXPECT_EQ(query("TIT='legge'#"), (std::vector<int32_t>{1, 3}));
    EXPECT_FALSE(watcher.seen());
    EXPECT_EQ(query("NUM='A200'#"), std::vector<int32_t>{});  // its index not read before: the wait, given up
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(searchOutcome(), -2);
  }
  EXPECT_EQ(query("NUM='A200'#"), std::vector<int32_t>{2});

  // The writer puts new files in place and writes fdef.def while a phrase
  // (the positions, not read before) waits for it.
  const Archive other(fields(),
                      {{"legge quadro sulle aree protette", "A100", "15051999", "decreto|1998"},
                       {"legge quadro per la tutela delle aree marine", "A200", "01061999", "legge|2001"},
                       {"legge regionale quadro", "abc", "20122001", "legge|1998"},
                       {"legge abrogata", "A100", "15051999", "decreto|1998"}},
                      {}, {4});
  const std::string staged = dir_.path() + "\\staged";
  CreateDirectoryA(staged.c_str(), nullptr);
  for (const auto& [name, bytes] : databaseFiles(other)) writeFile(staged + "\\" + name, bytes);
  auto held = std::make_unique<HeldFile>(fdef_, true, 60000);
  DialogWatcher watcher(false);
  bool moved = true;
  std::thread writer([&] {
    for (int i = 0; i < 4800 && !watcher.seen(); ++i) Sleep(25);
    for (const auto& [name, bytes] : databaseFiles(other))
      moved = MoveFileExA((staged + "\\" + name).c_str(), (folder + name).c_str(), MOVEFILE_REPLACE_EXISTING) && moved;
    age(fdef_, 0);  // its times only: the writer holds it
    held.reset();
  });
  EXPECT_EQ(query("TIT='legge quadro'#"), (std::vector<int32_t>{1, 2}));
  writer.join();
  EXPECT_TRUE(moved);
  EXPECT_TRUE(watcher.seen());
  EXPECT_EQ(query("TIT='legge'#"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(log_.codes().empty());
  initLib(nullptr, nullptr, nullptr);
}

// The stop-word list is kept too while its file's stamp holds: a list that
// another user puts in its place is read by the next query.
TEST_F(HelvarTest, AStopListPutInPlaceIsReadByTheNextQuery) {
  const std::string folder = databaseFolder(dir_.path(), 1) + "\\";
  {
    win::Locked<SessioneDB> s(session_.handle());
    win::Locked<TabellaCampi> t(s->fieldTable);
    t.get()[0].stopWords = 1;
  }
  // A list of one word, in its fixed-width entry.
  auto list = [](std::string word) {
    word.resize(words::kStopWordEntry, ' ');
    return word;
  };
  writeFile(folder + "stopword.ths", list("quadro"));
  age(folder + "stopword.ths", 2);
  auto quadro = [&] {
    search("TIT='quadro'#", session_.handle(), nullptr, 1);
    return found();
  };
  EXPECT_EQ(quadro(), std::vector<int32_t>{});  // only a stop word: nothing, and why
  EXPECT_EQ(quadro(), std::vector<int32_t>{});  // from the kept list
  EXPECT_EQ(log_.codes(), (std::vector<std::string>{"Q052", "Q052"}));

  const std::string staged = dir_.path() + "\\stopword.ths";
  writeFile(staged, list("protette"));
  age(staged, 1);
  ASSERT_EQ(otherUser("move \"" + staged + "\" \"" + folder + "stopword.ths\""), 0);
  EXPECT_EQ(quadro(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(log_.codes().size(), size_t{2});
}

}  // namespace
}  // namespace tolmeris::test
