// The road of a hierarchical thesaurus through the suite, under Xvfb: the
// main program's command 259 creates "Materie" in three levels, the
// definition tool makes a database whose dictionary field is "Materie", the
// headless indexer indexes records valued with paths of it, a HIER query on
// "Diritto" finds them through every narrower term, and the reopened editor
// shows the same tree, where a rename and a deletion follow. And the road of
// a synonym dictionary: made with command 260, attached to a database with
// command 278 beside a thesaurus, a SIN query expanded with it; a table
// field's values edited with command 262; the table and the thesaurus
// printed on the prefix's PostScript printer.
#include <gtest/gtest.h>
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "attached_thesauri.h"
#include "frame.h"
#include "indexing_fixtures.h"
#include "program_run.h"
#include "table_dictionary.h"
#include "thesaurus_header.h"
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

using test::runProgram;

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
  std::vector<int32_t> search(const std::string& query) { return test::searchRecords(frame_, query); }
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

int pagesIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  int pages = 0;
  for (size_t at = text.find("%%Page:"); at != std::string::npos; at = text.find("%%Page:", at + 1)) ++pages;
  return pages;
}

std::vector<std::string> listed(HWND list, bool combo = false) {
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessageA(list, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// Selects `text` in a list box and tells the dialog, as a click does.
void choose(HWND dialog, int id, const std::string& text) {
  HWND list = GetDlgItem(dialog, id);
  const auto all = listed(list);
  const auto at = std::find(all.begin(), all.end(), text);
  ASSERT_NE(at, all.end()) << text;
  SendMessageA(list, LB_SETCURSEL, at - all.begin(), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

TEST_F(ThesaurusRoad, SynonymsAttachedQueriedAndTablesPrinted) {
  constexpr char kPrintFile[] = "T:\\print\\tolmeris.ps";
  test::MessageLog log;
  // A hierarchical thesaurus to attach beside the synonyms.
  const thesauri::SystemFolder system{roots_.system(""), '\\'};
  thesauri::Registered materie;
  ASSERT_TRUE(thesauri::registerDictionary(win::win32FileSystem(), system, "Materie", 1, false, &materie));
  ASSERT_TRUE(thesauri::saveThesaurus(win::win32FileSystem(), materie.path, "Materie", {1, 12, 2026},
                                      std::vector<thesaurus::Term>{{"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}}));

  // Menu 260: "Sinonimi" of three groups.
  PostMessageA(frame_, WM_COMMAND, CMD_SYNONYM_THESAURUS, 0);
  HWND list = run_->waitForDialog(IDC_THS_LIST);
  ASSERT_TRUE(list);
  type(list, IDC_THS_NEW_NAME, "Sinonimi");
  click(list, IDC_THS_NEW);
  HWND synonyms = run_->waitForDialog(IDC_SYN_WORDS);
  ASSERT_TRUE(synonyms);
  for (const std::vector<const char*>& g : std::vector<std::vector<const char*>>{
           {"casa", "abitazione", "dimora"}, {"legge", "norma"}, {"auto", "vettura"}}) {
    for (const char* w : g) {
      type(synonyms, IDC_SYN_WORD, w);
      press(synonyms, IDC_SYN_INSERT);
    }
    press(synonyms, IDC_SYN_NEW_GROUP);
  }
  SendMessageA(synonyms, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(synonyms, IDC_SYN_NEW_GROUP)), TRUE);
  click(synonyms, IDOK);
  waitGone(synonyms);

  // A database with a title and a table field, its records indexed.
  const std::string description = roots_.local("atti.txt");
  test::writeFile(description,
                  "database 1 Atti\r\nfield TIT \"Titolo\" 04 100 indexed\r\nfield TIP \"Tipo\" 06 20 indexed\r\n");
  ASSERT_EQ(
      runProgram("\"" + test::besideTest("create_database.exe") + "\" --database-root \"" + roots_.databaseRoot() +
                 "\" --local-root \"" + roots_.localRoot() + "\" \"" + description + "\""),
      0);
  const std::string input = roots_.local("DBASE.DAT");
  test::writeFile(
      input,
      test::dumpInput({{"casa", "legge"}, {"abitazione", "decreto"}, {"dimora", "legge"}, {"vettura", "circolare"}}));
  ASSERT_EQ(runProgram("\"" + test::besideTest("tolm-index.exe") + "\" \"" + roots_.databaseRoot() + "\" Atti \"" +
                       input + "\""),
            0);
  const std::string catalogue = test::readFile(roots_.system(catalogue::kFileName));
  const auto atti = catalogue::findByName(
      catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(catalogue.data()), catalogue.size()}), "Atti");
  ASSERT_TRUE(atti);

  // Menu 278: "Sinonimi" and "Materie" attached to "Atti".
  PostMessageA(frame_, WM_COMMAND, CMD_THESAURI_LINKING, 0);
  HWND attach = run_->waitForDialog(IDC_ATT_THESAURI);
  ASSERT_TRUE(attach);
  choose(attach, IDC_ATT_DATABASES, "Atti");
  choose(attach, IDC_ATT_THESAURI, "Sinonimi");
  press(attach, IDC_ATT_ATTACH);
  SendMessageA(GetDlgItem(attach, IDC_ATT_HIERARCHY), BM_CLICK, 0, 0);
  choose(attach, IDC_ATT_THESAURI, "Materie");
  press(attach, IDC_ATT_ATTACH);
  click(attach, IDOK);
  waitGone(attach);
  const std::string attached = databaseFileName(roots_.databaseRoot(), atti->code, thesaurus::kAttachedFile);
  EXPECT_EQ(thesauri::readAttached(test::readFile(attached)), (thesauri::AttachedThesauri{"Sinonimi", "Materie"}));

  // The query expands a word into its group.
  test::openDatabase(*run_, frame_, "Atti", atti->code);
  EXPECT_EQ(search("TIT='casa'#"), std::vector<int32_t>{1});
  EXPECT_EQ(search("SIN(TIT='casa')#"), (std::vector<int32_t>{1, 2, 3}));

  // The prints go to the prefix's printer, which its own registry names: the
  // program has read the suite's values of the scratch registry at its start,
  // and goes on with the prefix's registry from here.
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);

  // Menu 262: the values of "Tipo", one added; then printed.
  PostMessageA(frame_, WM_COMMAND, CMD_TABLE_DICTIONARY, 0);
  HWND chooser = run_->waitForDialog(IDC_TAB_FIELDS);
  ASSERT_TRUE(chooser);
  choose(chooser, IDC_TAB_DATABASES, "Atti");
  choose(chooser, IDC_TAB_FIELDS, "Tipo");
  click(chooser, IDOK);
  HWND table = run_->waitForDialog(IDC_DIZ_VALUES);
  ASSERT_TRUE(table);
  const std::vector<std::string> values = listed(GetDlgItem(table, IDC_DIZ_VALUES));
  type(table, IDC_DIZ_VALUE, "sentenza");
  press(table, IDC_DIZ_ADD);
  std::remove(kPrintFile);
  press(table, IDC_DIZ_PRINT);
  eventually([&] { return pagesIn(kPrintFile) > 0; });
  const int tablePages = pagesIn(kPrintFile);
  click(table, IDOK);
  waitGone(table);
  click(chooser, IDCANCEL);
  waitGone(chooser);
  const std::string tableFile = databaseFileName(roots_.databaseRoot(), atti->code, "ft2.tab");
  const auto written = thesauri::tableValues(test::readFile(tableFile), 20);
  EXPECT_EQ(written.size(), values.size() + 1);
  EXPECT_NE(std::find(written.begin(), written.end(), "sentenza"), written.end());
  EXPECT_EQ(tablePages, 1);
  // "A041" is the definition tool's, which shares the log.
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"A041", "Q040", "Q040"}));

  // Menu 259: "Materie" printed with page numbers.
  std::remove(kPrintFile);
  list = thesaurusList();
  ASSERT_TRUE(list);
  choose(list, IDC_THS_LIST, "Materie");
  click(list, IDC_THS_OPEN);
  HWND tree = editor();
  ASSERT_TRUE(tree);
  click(tree, IDC_TREE_PRINT);
  HWND settings = run_->waitForDialog(IDC_PRN_PRINTERS);
  ASSERT_TRUE(settings) << ::testing::PrintToString(log.codes());
  press(settings, IDC_PRN_NUMBERS);
  click(settings, IDOK);
  waitGone(settings);
  EXPECT_TRUE(eventually([&] { return pagesIn(kPrintFile) == 1; }));
  click(tree, IDCANCEL);
  waitGone(tree);
}

}  // namespace
}  // namespace tolmeris
