// The road of a hierarchical thesaurus through the suite, under Xvfb: the
// main program's command 259 creates "Materie" in three levels, the
// definition tool makes a database whose dictionary field is "Materie", the
// headless indexer indexes records valued with paths of it, a HIER query on
// "Diritto" finds them through every narrower term, and the reopened editor
// shows the same tree, where a rename and a deletion follow.
#include <gtest/gtest.h>
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <string>
#include <vector>

#include "frame.h"
#include "indexing_fixtures.h"
#include "program_run.h"
#include "thesaurus_store.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/helvar.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "tree_editor_driver.h"

namespace tolmeris {
namespace {

using namespace test::tree_editor;
using test::eventually;

void addUnder(HWND editor, std::initializer_list<const char*> path, const char* text) {
  select(editor, findItem(treeOf(editor), path));
  type(editor, IDC_TREE_TERM, text);
  press(editor, IDC_TREE_ADD);
}

// Runs a program of the build beside this test and waits for its end; its exit code.
int runProgram(const std::string& line) {
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  std::string command = line;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                      &process))
    return -1;
  WaitForSingleObject(process.hProcess, 120000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

class ThesaurusRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    test::setRunRegistry(registry_, roots_, "Italiano");
    run_ = std::make_unique<test::ProgramRun>();
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_);
  }
  void TearDown() override {
    if (frame_) PostMessageA(frame_, WM_CLOSE, 0, 0);
    if (run_) {
      EXPECT_TRUE(run_->waitForEnd());
    }
  }
  // Command 259's list of thesauri.
  HWND thesaurusList() {
    PostMessageA(frame_, WM_COMMAND, CMD_HIERARCHIC_THESAURUS, 0);
    return run_->waitForDialog(IDC_THS_LIST);
  }
  HWND editor() { return run_->waitForDialog(IDC_TREE_TERM); }
  void waitGone(HWND dialog) {
    ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  }
  // The records of the current result of a query run by the engine.
  std::vector<int32_t> search(const std::string& query) {
    HMODULE helvar = LoadLibraryA("helvar.dll");
    EXPECT_TRUE(helvar);
    if (!helvar) return {};
    auto run = reinterpret_cast<decltype(&::search)>(reinterpret_cast<void*>(GetProcAddress(helvar, "search")));
    const LONG found = run ? run(query.c_str(), frame::program.session, frame_, 1) : -1;
    FreeLibrary(helvar);
    std::vector<int32_t> records;
    if (found <= 0) return records;
    win::Locked<SessioneDB> s(frame::program.session);
    return results::records(std::span<const uint8_t>(s->currentResult, results::bitmapSize(s->nextRecord)),
                            s->nextRecord - 1);
  }
  std::vector<thesaurus::Term> terms() {
    std::vector<thesaurus::Term> out;
    const auto r = thesauri::loadThesaurus(win::win32FileSystem(), roots_.system("dict_001.ths"), {1, 1, 2026}, &out);
    EXPECT_TRUE(r) << r.code << " " << r.insert;
    return out;
  }

  test::Roots roots_;
  test::ScratchRegistry registry_;
  std::unique_ptr<test::ProgramRun> run_;
  HWND frame_ = nullptr;
};

TEST_F(ThesaurusRoad, CreatedIndexedQueriedReopenedRenamedAndPruned) {
  test::MessageLog log;
  // Menu 259: "Materie" in three levels.
  HWND list = thesaurusList();
  ASSERT_TRUE(list);
  type(list, IDC_THS_NEW_NAME, "Materie");
  click(list, IDC_THS_NEW);
  HWND tree = editor();
  ASSERT_TRUE(tree);
  addUnder(tree, {}, "Diritto");
  addUnder(tree, {"Diritto"}, "Civile");
  addUnder(tree, {"Diritto", "Civile"}, "Famiglia");
  addUnder(tree, {"Diritto"}, "Penale");
  addUnder(tree, {}, "Economia");
  const std::vector<std::string> built = treeItems(GetDlgItem(tree, IDC_TREE_VIEW));
  click(tree, IDC_TREE_OK);
  waitGone(tree);

  // A database whose dictionary field is "Materie", made by the definition tool.
  const std::string description = roots_.local("codici.txt");
  test::writeFile(
      description,
      "database 1 Codici\r\nfield TIT \"Titolo\" 04 100 indexed\r\nfield MAT \"Materie\" 14 60 indexed\r\n");
  ASSERT_EQ(
      runProgram("\"" + test::besideTest("create_database.exe") + "\" --database-root \"" + roots_.databaseRoot() +
                 "\" --local-root \"" + roots_.localRoot() + "\" \"" + description + "\""),
      0);
  // Its records, indexed by the headless indexer: paths of the thesaurus.
  const std::string input = roots_.local("DBASE.DAT");
  test::writeFile(input, test::dumpInput({{"successioni", "Diritto|Civile|Famiglia"},
                                          {"contratti", "Diritto|Civile"},
                                          {"reati", "Diritto|Penale"},
                                          {"bilancio", "Economia"}}));
  ASSERT_EQ(runProgram("\"" + test::besideTest("tolm-index.exe") + "\" \"" + roots_.databaseRoot() + "\" Codici \"" +
                       input + "\""),
            0);

  const std::string catalogue = test::readFile(roots_.system(catalogue::kFileName));
  const auto codici = catalogue::findByName(
      catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(catalogue.data()), catalogue.size()}), "Codici");
  ASSERT_TRUE(codici);

  // HIER on "Diritto" finds it through every narrower term; the path alone only itself.
  test::openDatabase(*run_, frame_, "Codici", codici->code);
  EXPECT_EQ(search("HIER(MAT='Diritto')#"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(search("HIER(MAT='Diritto|Civile')#"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(search("MAT='Diritto|Civile'#"), std::vector<int32_t>{2});

  // Reopened: the same tree; a rename keeps the term's code, a deletion takes a branch.
  list = thesaurusList();
  ASSERT_TRUE(list);
  SendMessageA(GetDlgItem(list, IDC_THS_LIST), LB_SETCURSEL, 0, 0);
  click(list, IDC_THS_OPEN);
  tree = editor();
  ASSERT_TRUE(tree);
  HWND view = GetDlgItem(tree, IDC_TREE_VIEW);
  EXPECT_EQ(treeItems(view), built);
  HWND edit = reinterpret_cast<HWND>(
      SendMessageA(view, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(findItem(view, {"Diritto", "Civile"}))));
  ASSERT_TRUE(edit);
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Privato"));
  SendMessageA(view, TVM_ENDEDITLABELNOW, FALSE, 0);
  select(tree, findItem(view, {"Diritto", "Penale"}));
  press(tree, IDC_TREE_DELETE);
  click(tree, IDC_TREE_OK);
  waitGone(tree);
  const std::vector<thesaurus::Term> expected = {
      {"Diritto", -1, 1, 1}, {"Privato", 0, 2, 1}, {"Famiglia", 1, 3, 1}, {"Economia", -1, 1, 2}};
  EXPECT_EQ(terms(), expected);
  // The renamed term keeps its code: its records answer to the new path once
  // the database is opened again (a session reads its dictionaries when it
  // opens a database).
  const auto leggi = catalogue::findByName(
      catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(catalogue.data()), catalogue.size()}), "Leggi");
  ASSERT_TRUE(leggi);
  test::openDatabase(*run_, frame_, "Leggi", leggi->code);
  test::openDatabase(*run_, frame_, "Codici", codici->code);
  EXPECT_EQ(search("HIER(MAT='Diritto|Privato')#"), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace tolmeris
