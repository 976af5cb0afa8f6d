// The reorganisation commands of the main program (265, 268, 266, 267),
// driven as a user drives them on an indexed database whose files hold dead
// space: each dialog analyses by itself, shows its figures and, on its
// button, rewrites the files; the program's query engine, which keeps reads
// between queries, answers after each swap as a fresh engine does.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/helvar.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;
using test::peek;

const char* const kQueries[] = {"TIT='legge'#",         "TIT='aree'#", "ADJ1(TIT='aree'; TIT='marine')#",
                                "NUM='A200'#",          "NUM='Z$'#",  "DAT=>'01012000'#",
                                "TIT='legge'; TIT=-'quadro'#"};

std::string appended(const std::string& path, const std::string& bytes) {
  std::string content = test::readFile(path);
  test::writeFile(path, content + bytes);
  return content;
}

std::string longs(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) {
    char b[4];
    packLong(v, b);
    out.append(b, 4);
  }
  return out;
}

class ReorganisationRoad : public test::QueryRoad, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string folder() { return databaseFolder(roots_.databaseRoot(), test::kIndexedCode); }

  // The indexed database with dead space in each file a run rewrites: a
  // text, postings and a block that nothing reaches, and a dead key.
  std::unique_ptr<test::Archive> writeDatabase() override {
    auto archive = test::writeIndexedDatabase(roots_.databaseRoot());
    const std::string f = folder();
    texts_ = appended(f + "\\ftext.ind", std::string(300, 'x')).size();
    pool_ = appended(f + "\\fstrbin1.pnt", longs({8, 1, 2})).size();
    adjacency_ = appended(f + "\\fadj1.ind", longs({12, 1, 1, 0, -1})).size();
    std::string dead(10, '\0');
    dead.replace(0, 3, "ZZZ");
    dead += longs({-1}) + std::string(1, '\1') + longs({0, 0, -1});
    numbers_ = appended(f + "\\find2.ind", dead).size();
    return archive;
  }

  // Runs command `command` through its dialog: figures shown, then `button`.
  HWND openDialog(int command) {
    PostMessageA(frame_, WM_COMMAND, command, 0);
    HWND dialog = run_->waitForDialog(IDC_REORGANISE_RECLAIMABLE);
    if (!dialog) return nullptr;
    eventually([&] { return !test::itemText(dialog, IDC_REORGANISE_USED).empty(); }, 30);
    return dialog;
  }
  // What the program's engine (helvar.dll, its reads kept between queries)
  // finds, against what a fresh engine finds on the archive in memory.
  void expectFreshAnswers(const char* when) {
    HMODULE helvar = LoadLibraryA("helvar.dll");
    ASSERT_NE(helvar, nullptr);
    auto search = reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(helvar, "search")));
    ASSERT_NE(search, nullptr);
    for (const char* q : kQueries) {
      const std::string text(q);
      const Records fresh = engine(text.substr(0, text.size() - 1));
      search(q, frame::program.session, nullptr, 1);
      EXPECT_EQ(currentSet(), fresh) << q << " " << when;
    }
    FreeLibrary(helvar);
  }
  bool workCopies() {
    for (const char* pattern : {"\\n*.*", "\\o*.*"}) {
      WIN32_FIND_DATAA found;
      HANDLE h = FindFirstFileA((folder() + pattern).c_str(), &found);
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        return true;
      }
    }
    return false;
  }
  // How many times the message `code` was shown.
  size_t count(const std::string& code) {
    const auto lines = log_.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind("code\t" + code + "\t", 0) == 0;
    }));
  }
  size_t sizeOf(const char* name) { return peek(folder() + "\\" + name).size(); }

  size_t texts_ = 0, pool_ = 0, adjacency_ = 0, numbers_ = 0;
};

TEST_F(ReorganisationRoad, EachRunReclaimsItsDeadSpaceAndTheAnswersStay) {
  start("Italiano", 1);
  ASSERT_FALSE(HasFatalFailure());
  expectFreshAnswers("before");
  struct Step {
    int command;
    const char* file;
    size_t* size;
  };
  const Step steps[] = {{CMD_REORGANISE_STRINGS, "fstrbin1.pnt", &pool_},
                        {CMD_REORGANISE_INDEXES, "find2.ind", &numbers_},
                        {CMD_REORGANISE_ADJACENCY, "fadj1.ind", &adjacency_},
                        {CMD_REORGANISE_TEXTS, "ftext.ind", &texts_}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.file);
    // The texts run's question on the deletion log: Yes.
    if (s.command == CMD_REORGANISE_TEXTS) SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "6");
    const size_t q080 = count("Q080");
    HWND dialog = openDialog(s.command);
    ASSERT_TRUE(dialog);
    EXPECT_NE(test::itemText(dialog, IDC_REORGANISE_RECLAIMABLE), "0");
    closeDialog(dialog, IDOK);
    ASSERT_TRUE(eventually([&] { return count("Q080") > q080; }, 30)) << ::testing::PrintToString(log_.lines());
    EXPECT_LE(sizeOf(s.file), *s.size) << "the dead space is gone";
    EXPECT_FALSE(workCopies());
    expectFreshAnswers(s.file);
  }
  EXPECT_EQ(sizeOf("ftext.ind"), texts_);
  EXPECT_EQ(sizeOf("fstrbin1.pnt"), pool_);
  EXPECT_EQ(sizeOf("find2.ind"), numbers_);
  EXPECT_EQ(GetFileAttributesA((folder() + "\\flogdb.log").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(peek(folder() + "\\fdef.def")[0], 'T');
}

TEST_F(ReorganisationRoad, CancelBusyChangedFilesAndNoPositions) {
  start("Italiano", 1);
  ASSERT_FALSE(HasFatalFailure());
  const std::string texts = peek(folder() + "\\ftext.ind");
  // Cancel after the figures: nothing done, no message.
  HWND dialog = openDialog(CMD_REORGANISE_TEXTS);
  ASSERT_TRUE(dialog);
  closeDialog(dialog, IDCANCEL);
  // Another user holds the database: "Q026", the files as they were.
  dialog = openDialog(CMD_REORGANISE_INDEXES);
  ASSERT_TRUE(dialog);
  {
    HANDLE held = CreateFileA((folder() + "\\fdef.def").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    closeDialog(dialog, IDOK);
    EXPECT_TRUE(eventually([&] { return logged(log_, "Q026"); }, 30)) << ::testing::PrintToString(log_.lines());
    CloseHandle(held);
  }
  EXPECT_EQ(sizeOf("find2.ind"), numbers_ + 27);
  // The texts run declined at its question on the deletion log: no change.
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "7");
  dialog = openDialog(CMD_REORGANISE_TEXTS);
  ASSERT_TRUE(dialog);
  closeDialog(dialog, IDOK);
  EXPECT_EQ(peek(folder() + "\\ftext.ind"), texts);
  EXPECT_FALSE(logged(log_, "Q080"));
  // A pool written after the analysis: the question (string 7); No keeps
  // every file as it is and ends as a run does.
  dialog = openDialog(CMD_REORGANISE_STRINGS);
  ASSERT_TRUE(dialog);
  {
    HANDLE pool = CreateFileA((folder() + "\\fstrbin2.pnt").c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pool, INVALID_HANDLE_VALUE);
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    reinterpret_cast<ULARGE_INTEGER*>(&later)->QuadPart += 600ull * 10000000ull;
    SetFileTime(pool, nullptr, nullptr, &later);
    CloseHandle(pool);
  }
  const std::string pool = peek(folder() + "\\fstrbin1.pnt");
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "7");
  closeDialog(dialog, IDOK);
  EXPECT_TRUE(eventually([&] { return logged(log_, "Q080"); }, 30));
  EXPECT_EQ(peek(folder() + "\\fstrbin1.pnt"), pool);
  bool asked = false;
  for (const std::string& line : log_.lines()) asked = asked || line.find("I file da ristrutturare") != std::string::npos;
  EXPECT_TRUE(asked) << ::testing::PrintToString(log_.lines());
  // A database that keeps no word positions has no adjacency to reorganise.
  {
    win::Locked<SessioneDB> s(frame::program.session);
    s->wordPositions = 0;
  }
  PostMessageA(frame_, WM_COMMAND, CMD_REORGANISE_ADJACENCY, 0);
  EXPECT_TRUE(eventually([&] { return logged(log_, "Q071"); }, 30));
  EXPECT_EQ(run_->waitForDialog(IDC_REORGANISE_RECLAIMABLE, 0.5), nullptr);
  EXPECT_FALSE(workCopies());
}

// Each dialog with its figures, in each language. With TOLMERIS_PICTURES
// naming a folder of the machine that runs Wine, each dialog waits there a few seconds beside a marker
// file that gives its place on the screen, for a picture taken from outside.
TEST_P(ReorganisationRoad, DialogsInEachLanguage) {
  start(GetParam(), 1);
  ASSERT_FALSE(HasFatalFailure());
  const char* pictures = std::getenv("TOLMERIS_PICTURES");
  for (int command : {CMD_REORGANISE_STRINGS, CMD_REORGANISE_INDEXES, CMD_REORGANISE_ADJACENCY, CMD_REORGANISE_TEXTS}) {
    SCOPED_TRACE(command);
    HWND dialog = openDialog(command);
    ASSERT_TRUE(dialog);
    EXPECT_NE(test::itemText(dialog, IDC_REORGANISE_RECLAIMABLE), "");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_REORGANISE_PROGRESS)));
    if (pictures) {
      // Pictured from outside (import -window root -crop, by the geometry in
      // the marker file), while the dialog stays a few seconds.
      RECT r{};
      GetWindowRect(dialog, &r);
      char geometry[64];
      wsprintfA(geometry, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
      test::writeFile(std::string("Z:") + pictures + "\\reorganise_" + GetParam() + "_" + std::to_string(command) +
                          ".ready",
                      geometry);
      Sleep(4000);
    }
    closeDialog(dialog, IDCANCEL);
  }
  EXPECT_FALSE(logged(log_, "Q080"));
  EXPECT_FALSE(workCopies());
}

INSTANTIATE_TEST_SUITE_P(Languages, ReorganisationRoad, ::testing::Values("Italiano", "Inglese", "Greco"));

}  // namespace
}  // namespace tolmeris
