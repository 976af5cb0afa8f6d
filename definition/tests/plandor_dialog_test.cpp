// plandor's dialogs driven as a user would, in this process, over a database
// root in a test folder: the composition of a new database against the
// create_database road, the checks, the page editing, and the database
// commands.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "database_creation.h"
#include "description.h"
#include "plandor.h"
#include "plandor_driver.h"
#include "permissions_fixture.h"
#include "test_support.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"

namespace tolmeris::test {
namespace {

using plandor::Plandor;

// Both roads get this text. Its 20 fields use 19 different types, as many as the type list offers
// in this language; type 01 occurs twice, once indexed and once not. A "-" means that no length is
// typed. Types 16, 20, 21 and 25 open an option dialog, which is where the dialog's answers come
// from: the prefix, the start number, the target and the sub lines.
constexpr char kGolden[] = R"(database 1 Leggi regionali
field TIP "Tipo atto"      06 30  indexed required
field NUM "Numero"         19 6   indexed nodup
field DAT "Data"           10 -   indexed
field TIT "Titolo"         04 200 indexed span
field TXT "Testo"          01 -   indexed
field NOT "Note"           01 -
field PRO "Protocollo"     20 -   indexed prefix=PR start=00001
field TID "Codice interno" 16 -
field LNK "Collegati"      25 40  indexed target="Altra banca"
field IMG "Immagine"       12 50
field IMP "Importo"        22 8   indexed
field FIL "File di testo"  02 80  indexed
field MAT "Materie"        07 40  indexed span
field VOC "Voci"           08 60  indexed
field RIF "Riferimento"    13 -   indexed
field DIZ "Dizionario"     14 -   indexed
field VAL "Valore"         15 12  indexed
field INT "Intervallo"     18 -   indexed
field OLE "Allegato"       24 100
field ART "Articoli"       21 1   indexed
  sub ANU "Numero articolo" 19 5  nodup
  sub RUB "Rubrica"        04 100 span
  sub ADT "Data articolo"  10 -
  sub AIM "Importo articolo" 22 8
)";

// RemoveDirectoryA removes empty folders only, so a database folder disappears only after its
// files have been deleted. Tests that expect the folder gone therefore also show that no file was
// left in it.
bool removeFolder(const std::string& folder) { return RemoveDirectoryA(folder.c_str()) != 0; }

// An installation in a test folder with the Italian message file.
struct Root {
  // The name is a prefix for both folders, so two installations such as "a" and "b" can stand side
  // by side in one test folder without sharing a file.
  explicit Root(const TempDir& dir, const std::string& name)
      : workspace{win::win32FileSystem(), {dir.file(name + "db"), dir.file(name + "local"), '\\'}, removeFolder} {
    std::filesystem::create_directories(workspace.folders.systemFolder());
    std::filesystem::create_directories(workspace.folders.localRoot);
    writeFile(workspace.folders.systemFolder() + "\\fmsgita.fus", readFile(builtSystemFile("fmsgita.fus")));
  }
  std::string file(int code, const std::string& name) const { return workspace.folders.databaseFile(code, name); }
  definer::Workspace workspace;
};

class PlandorDialogs : public ::testing::Test {
 protected:
  // Only the session is pointed at the test root here. Starting the program is left to start(), so
  // a test can create databases or write a permission file first and have them in place at
  // start-up.
  void SetUp() override {
    session_.setDatabaseRoot(root_.workspace.folders.databaseRoot);
    session_.setLocalRoot(root_.workspace.folders.localRoot);
    session_.setLanguage(100);
  }
  // A fatal assertion leaves only this function. A failed start is recorded as a failure, but the
  // calling test goes on with its next line.
  void start() {
    app_.instance = GetModuleHandleA(nullptr);
    ASSERT_TRUE(plandor::startWithSession(app_, nullptr, session_.handle()));
  }
  // Also reached by tests that have already closed the program themselves, so closing has to
  // accept a program that is not running.
  void TearDown() override { plandor::closePlandor(app_, false); }

  // Creates a database through the tool's road, in this root.
  int createByTool(const std::string& text) {
    // Returns the code of the new database, 1 for the first in a fresh root and 2 for the second.
    // The code picks the database's folder, so later checks on files use the same number.
    definer::RecordingSink sink;
    const auto parsed = definer::parseDescription(text);
    EXPECT_TRUE(parsed.ok());
    return definer::createDatabase(parsed.description, root_.workspace, context(), sink).code;
  }
  static definer::CreationContext context() {
    definer::CreationContext c;
    c.language = 100;
    // Static, because the callback below outlives this function inside the returned context. The
    // lambda can use a static object without capturing it, so no dangling reference is left
    // behind.
    static definer::SystemFontMeasurer measurer;
    c.measure = [](const std::string& t) { return measurer.width(t); };
    return c;
  }

  // The order of these members matters: root_ is built from dir_, so dir_ has to come first, and
  // the test folder is then also destroyed after the members that use files in it.
  TempDir dir_;
  Root root_{dir_, "a"};
  Session session_;
  MessageLog log_;
  Plandor app_;
};

// The structure grid, driven by clicks into its cells as a user would.
constexpr int kGridHeaders[] = {IDC_GRID_NAME,          IDC_GRID_CODE, IDC_GRID_TYPE,     IDC_GRID_LENGTH,
                                IDC_GRID_NO_DUPLICATES, IDC_GRID_KEY,  IDC_GRID_SPAN_TEXT};
// The order has to match kGridHeaders, which is indexed with these values, and the columns in the
// editors' ids, where they are added to row * 7.
enum GridColumn { kName, kCode, kType, kLength, kNoDuplicates, kKey, kSpan };

RECT childRect(HWND dialog, int id) {
  RECT r = {};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // GetWindowRect gives screen coordinates, while a mouse message carries client coordinates of
  // the window it is sent to. A RECT is converted as its two corner points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A cell has no control of its own until it is being edited, so the point to click is computed:
// the middle of the column's header across and the middle of the row's control down. The messages
// are posted, so they go through the grid's message queue in order, like a user's click, and the
// pause with settle() lets the grid handle them before the caller looks.
void clickCell(HWND grid, int column, int row) {
  const RECT c = childRect(grid, kGridHeaders[column]);
  const RECT r = childRect(grid, IDC_GRID_FIRST_ROW + row);
  PostMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((c.left + c.right) / 2, (r.top + r.bottom) / 2));
  PostMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM((c.left + c.right) / 2, (r.top + r.bottom) / 2));
  Sleep(40);
  ThreadDialogs::settle(grid);
}

// The ids run through the grid row by row, seven to a row: the code cell of row 2 is the first id
// + 15. A null result means that this cell is not being edited.
HWND cellEditor(HWND grid, int column, int row) {
  return GetDlgItem(grid, IDC_GRID_FIRST_EDITOR + row * 7 + column);
}

// Clicks a cell and types into the editor that opens; false when none opened.
bool typeCell(HWND grid, int column, int row, const std::string& text) {
  clickCell(grid, column, row);
  // Waits for the editor, since opening one may be refused: when the cell being left holds
  // something unacceptable, its editor stays and the new one does not appear.
  ThreadDialogs::until([&] { return cellEditor(grid, column, row) != nullptr; });
  HWND editor = cellEditor(grid, column, row);
  if (!editor) return false;
  // The text is only placed here. It is checked when the next click or key leaves the cell, so a
  // refusal shows at the following step and not in this function's result.
  SetWindowTextA(editor, text.c_str());
  return true;
}

// The grid's type cell takes the type's name in the program's language and not its number. The
// result is empty for a type that the grid does not offer.
std::string subFieldTypeName(const Plandor& app, int type) {
  for (const plandor::TypeEntry& t : app.subFieldTypes) {
    if (t.code == type) return t.name;
  }
  return "";
}

bool typeGrid(HWND grid, const Plandor& app, const std::vector<definer::SubFieldLine>& subs) {
  // Eight is the number of rows visible without scrolling. A description meant for this helper
  // needs to stay within eight sub-fields.
  for (size_t k = 0; k < subs.size() && k < 8; ++k) {
    const definer::SubFieldLine& s = subs[k];
    const int row = static_cast<int>(k);
    // The cells are filled from left to right, and each click into the next cell makes the grid
    // check the one before. The length "-" of a description means an empty cell.
    if (!typeCell(grid, kName, row, s.name) || !typeCell(grid, kCode, row, s.code) ||
        !typeCell(grid, kType, row, subFieldTypeName(app, s.type)) ||
        !typeCell(grid, kLength, row, s.length == "-" ? "" : s.length)) {
      return false;
    }
    // The flag cells are clicked instead of typed, and only where the flag is wanted, as they
    // start out clear. Such a click also leaves the length cell and so has it checked.
    if (s.noDuplicates) clickCell(grid, kNoDuplicates, row);
    if (s.spanText) clickCell(grid, kSpan, row);
  }
  return true;
}

// Types one description line into the current page and leaves it with Next,
// answering the option dialog its type opens.
bool typePage(const ThreadDialogs& dialogs, HWND page, const definer::FieldLine& line, const Plandor& app) {
  ThreadDialogs::setText(page, IDC_DEF_FIELD_NAME, line.page.name);
  ThreadDialogs::setText(page, IDC_DEF_FIELD_CODE, line.page.code);
  ThreadDialogs::setText(page, IDC_DEF_FIELD_LENGTH, line.page.length);
  // The type is picked by its number and not by its text, which keeps the helper independent of
  // the list's language.
  if (!ThreadDialogs::selectData(page, IDC_DEF_FIELD_TYPES, line.page.type)) return false;
  ThreadDialogs::setCheck(page, IDC_DEF_INDEXED, line.page.indexed);
  ThreadDialogs::setCheck(page, IDC_DEF_SPAN_TEXT, line.page.spanText);
  ThreadDialogs::setCheck(page, IDC_DEF_REQUIRED, line.page.required);
  ThreadDialogs::setCheck(page, IDC_DEF_NO_DUPLICATES, line.page.noDuplicates);
  ThreadDialogs::press(page, IDC_DEF_NEXT);
  HWND option = nullptr;
  // Pressing Next stores the page, and these four types ask for more before they can be stored. If
  // the page's own checks refuse it, no option dialog opens, the wait gives null and the result is
  // false. For the other types true says only that the page was typed, not that Next accepted it.
  switch (line.page.type) {
    case 16:
      if (!(option = dialogs.wait(IDC_DEF_OPTION_TEXT))) return false;
      // For an automatic code the name that counts is the one given in this dialog, not the one
      // typed into the page.
      ThreadDialogs::setText(option, IDC_DEF_OPTION_TEXT, line.page.name);
      break;
    case 20:
      if (!(option = dialogs.wait(IDC_DEF_OPTION_LABEL))) return false;
      ThreadDialogs::setText(option, IDC_DEF_OPTION_LABEL, line.prefix);
      ThreadDialogs::setText(option, IDC_DEF_OPTION_TEXT, line.start);
      break;
    case 25:
      if (!(option = dialogs.wait(IDC_DEF_LINK_DATABASES))) return false;
      ThreadDialogs::setText(option, IDC_DEF_COMPOSED_DATABASE, line.target);
      break;
    case 21:
      if (!(option = dialogs.wait(IDC_GRID_SCROLL)) || !typeGrid(option, app, line.subFields)) return false;
      break;
    default:
      return true;
  }
  // With no sub lines the grid is still empty at this point, so OK is refused and the grid stays
  // open. The structure grid test relies on that to get hold of an open grid.
  ThreadDialogs::press(option, IDOK);
  ThreadDialogs::settle(page);
  return true;
}

// The new-database command's naming dialog answered: the composition page.
HWND namedComposition(const ThreadDialogs& dialogs, const std::string& database) {
  // Waits on a control's id, since the dialog is created by the program while this code runs. A
  // null result means that the dialog did not come, and callers then abandon the script.
  HWND name = dialogs.wait(IDC_DEF_DATABASE_NAME);
  if (!name) return nullptr;
  ThreadDialogs::setText(name, IDC_DEF_DATABASE_NAME, database);
  ThreadDialogs::press(name, IDOK);
  return dialogs.wait(IDC_DEF_FIELD_TYPES);
}

// The redefinition command's selection answered with `database`: the
// composition page.
HWND redefinitionPage(const ThreadDialogs& dialogs, const std::string& database) {
  // The title is given as well, because other commands open selection dialogs with the same list
  // id.
  HWND select = dialogs.wait(IDC_DEF_DATABASE_LIST, "Ridefinisci banca dati");
  if (!select || !ThreadDialogs::selectText(select, IDC_DEF_DATABASE_LIST, database)) return nullptr;
  ThreadDialogs::press(select, IDOK);
  return dialogs.wait(IDC_DEF_FIELD_TYPES);
}

// The new-database command with a description typed into its dialogs.
bool composeThroughDialogs(const ThreadDialogs& dialogs, const definer::Description& d, const Plandor& app) {
  HWND name = dialogs.wait(IDC_DEF_DATABASE_NAME);
  if (!name) return false;
  ThreadDialogs::setText(name, IDC_DEF_DATABASE_NAME, d.name);
  // Kind 0 is the query server database and kind 1 the other one, so the box is the opposite of
  // the number in the description: "database 1" leaves it clear.
  ThreadDialogs::setCheck(name, IDC_DEF_QUERY_SERVER, d.kind == 0);
  ThreadDialogs::press(name, IDOK);
  // The naming dialog has to be gone before the composition page is looked for.
  ThreadDialogs::gone(name);
  HWND page = dialogs.wait(IDC_DEF_FIELD_TYPES);
  if (!page) return false;
  for (const definer::FieldLine& line : d.fields) {
    if (!typePage(dialogs, page, line, app)) {
      ADD_FAILURE() << "the page of " << line.page.code << " could not be typed";
      return false;
    }
  }
  // The last line was left with Next, so an empty new page is showing when OK is pressed. OK has
  // to accept the composition in spite of it.
  ThreadDialogs::press(page, IDC_DEF_OK);
  return true;
}

// Works on its own copy and blanks the bytes 160 to 174. Two databases created moments apart
// differ there, and without the mask equal definitions would compare as different. The size check
// keeps a short or empty text from being written past its end.
std::string masked(std::string definition) {
  // The creation stamp.
  for (size_t k = 160; k < 175 && k < definition.size(); ++k) definition[k] = 0;
  return definition;
}

TEST_F(PlandorDialogs, ComposingADatabaseWritesWhatTheToolWrites) {
  const auto parsed = definer::parseDescription(kGolden);
  ASSERT_TRUE(parsed.ok());
  // A second installation in the same test folder: the tool writes into this one and the dialogs
  // into root_, so the files of both can be compared afterwards.
  Root tool(dir_, "b");
  {
    definer::RecordingSink sink;
    ASSERT_EQ(definer::createDatabase(parsed.description, tool.workspace, context(), sink).code, 1);
  }
  start();
  ASSERT_EQ(app_.fieldTypes.size(), 19u);
  // The script reports through this variable, which is checked once the block below has ended. A
  // failure inside the script therefore does not hide in the comparison of files that were never
  // written.
  bool typed = false;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      typed = composeThroughDialogs(dialogs, parsed.description, app_);
      // newDatabase does not return while one of its dialogs is open, so a script that cannot go
      // on has to abandon them instead of simply returning.
      if (!typed) dialogs.abandon();
    });
    EXPECT_TRUE(plandor::newDatabase(app_));
  }
  ASSERT_TRUE(typed) << ::testing::PrintToString(log_.codes());
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"A041"});
  // Both definitions are masked; the layout, link and catalogue files after it are compared byte
  // for byte.
  EXPECT_EQ(masked(readFile(root_.file(1, "fdef.def"))), masked(readFile(tool.file(1, "fdef.def"))));
  for (const char* file : {"flayout.def", "dblink.inf"}) {
    EXPECT_EQ(readFile(root_.file(1, file)), readFile(tool.file(1, file))) << file;
  }
  EXPECT_EQ(readFile(root_.workspace.folders.catalogueFile()), readFile(tool.workspace.folders.catalogueFile()));
  EXPECT_FALSE(std::filesystem::exists(root_.workspace.folders.localFile(1, "fdef.tmp")));
}

TEST_F(PlandorDialogs, OkShowsTheChecksAndCancelLeavesNothing) {
  start();
  bool seenErrors = false, refusedAgain = false;
  std::vector<std::string> codesAtCancel;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND page = namedComposition(dialogs, "Solo immagini");
      if (!page) return dialogs.abandon();
      definer::FieldLine image;
      // The braces follow PageInput's order: name, code, length, type, indexed. The boxes left out
      // keep their defaults, so this is an image that is not indexed.
      image.page = {"Immagine", "IMG", "50", 12, false};
      typePage(dialogs, page, image, app_);
      // Only an image: the checks list "A075" in their window.
      ThreadDialogs::press(page, IDC_DEF_OK);
      HWND errors = dialogs.wait(IDOK, "Errori nella definizione");
      seenErrors = errors != nullptr;
      if (errors) ThreadDialogs::press(errors, IDOK);
      // The page is shown again once the window is closed.
      ThreadDialogs::gone(errors);
      ThreadDialogs::settle(page);
      // A text that is not indexed: nothing would be indexed.
      definer::FieldLine note;
      note.page = {"Note", "NOT", "", 1, false};
      typePage(dialogs, page, note, app_);
      ThreadDialogs::press(page, IDC_DEF_OK);
      refusedAgain = IsWindowVisible(page) != FALSE;
      // Copied before Cancel, so a message from the cancelling could not be mistaken for part of
      // the refusals.
      codesAtCancel = log_.codes();
      ThreadDialogs::press(page, IDCANCEL);
    });
    EXPECT_FALSE(plandor::newDatabase(app_));
  }
  EXPECT_TRUE(seenErrors);
  EXPECT_TRUE(refusedAgain);
  EXPECT_EQ(codesAtCancel, std::vector<std::string>{"A075"});
  // The catalogue lost the name again, and no folder was made.
  EXPECT_TRUE(app_.catalogue->databases().empty());
  EXPECT_EQ(readFile(root_.workspace.folders.catalogueFile()), "");
  EXPECT_FALSE(std::filesystem::exists(root_.workspace.folders.databaseFolder(1)));
}

TEST_F(PlandorDialogs, TheStructureGridChecksItsCellsScrollsAndCancelsWithoutAStore) {
  start();
  std::vector<std::string> codes;
  // Set to -1 when the type cell does not keep its editor, so the comparison with 1 below covers
  // both the refusal and its single beep.
  int beepsForCase = -1;
  bool ownNameKept = false, tabbed = false, scrolled = false, scrolledBack = false, pageKept = false;
  std::string typedByKeys;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND page = namedComposition(dialogs, "Strutture");
      if (!page) return dialogs.abandon();
      definer::FieldLine structure;
      structure.page = {"Articoli", "ART", "1", 21, true};
      // An empty grid cannot be stored ("A110") and stays open.
      typePage(dialogs, page, structure, app_);
      HWND grid = dialogs.wait(IDC_GRID_SCROLL);
      if (!grid) return dialogs.abandon();
      // The structure's own name is in use: the name cell keeps its editor.
      typeCell(grid, kName, 0, "Articoli");
      // Clicking another cell is what triggers the check of the name. The refusal shows as the
      // name's editor still being there and the code's not.
      clickCell(grid, kCode, 0);
      ownNameKept = cellEditor(grid, kName, 0) && !cellEditor(grid, kCode, 0);
      typeCell(grid, kName, 0, "Rubrica");
      // Tab moves to the code.
      PostMessageA(cellEditor(grid, kName, 0), WM_KEYDOWN, VK_TAB, 0);
      tabbed = ThreadDialogs::until([&] { return cellEditor(grid, kCode, 0) != nullptr; });
      // One line down shows slot 2 in the first row, one up slot 1 again.
      SendMessageA(grid, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(GetDlgItem(grid, IDC_GRID_SCROLL)));
      // The editor stays on the first visible row while its content follows the slot now shown in
      // that row. Slot 2 has no name yet, so the text has to be empty; it comes back when the grid
      // returns to slot 1.
      scrolled = cellEditor(grid, kName, 0) && ThreadDialogs::text(grid, IDC_GRID_FIRST_EDITOR).empty();
      SendMessageA(grid, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(GetDlgItem(grid, IDC_GRID_SCROLL)));
      scrolledBack = ThreadDialogs::text(grid, IDC_GRID_FIRST_EDITOR) == "Rubrica";
      // A type name in another case is refused with a beep.
      const int beeps = log_.beeps();
      typeCell(grid, kType, 0, "Alfanumerico");
      clickCell(grid, kLength, 0);
      beepsForCase = cellEditor(grid, kType, 0) ? log_.beeps() - beeps : -1;
      // Read here, before the keyboard steps and Cancel, so the list holds just the refusal of the
      // empty grid and that of the name in use.
      codes = log_.codes();
      // The keyboard chooses a type: Down twice steps through the list, Enter
      // takes the type and moves to the length.
      HWND typeEditor = cellEditor(grid, kType, 0);
      // The keys are posted to the editor one after the other, so they are handled in this order:
      // two steps down the list, then Enter on the entry reached.
      for (int k = 0; k < 2; ++k) PostMessageA(typeEditor, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageA(typeEditor, WM_KEYDOWN, VK_RETURN, 0);
      ThreadDialogs::until([&] { return cellEditor(grid, kLength, 0) != nullptr; });
      // Enter moved on to the length, so the type cell is opened again to read the name that it
      // took.
      clickCell(grid, kType, 0);
      ThreadDialogs::until([&] { return cellEditor(grid, kType, 0) != nullptr; });
      typedByKeys = ThreadDialogs::text(grid, IDC_GRID_FIRST_EDITOR + kType);
      // Cancel: the page is refused and stays.
      ThreadDialogs::press(grid, IDCANCEL);
      ThreadDialogs::gone(grid);
      ThreadDialogs::settle(page);
      pageKept = IsWindowVisible(page) && ThreadDialogs::text(page, IDC_DEF_FIELD_NAME) == "Articoli";
      ThreadDialogs::press(page, IDCANCEL);
    });
    EXPECT_FALSE(plandor::newDatabase(app_));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"A110", "A111"}));
  EXPECT_TRUE(ownNameKept);
  EXPECT_TRUE(tabbed);
  EXPECT_TRUE(scrolled);
  EXPECT_TRUE(scrolledBack);
  EXPECT_EQ(beepsForCase, 1);
  // The list is sorted: two steps down from none is its second name.
  std::vector<std::string> names;
  for (const plandor::TypeEntry& t : app_.subFieldTypes) names.push_back(t.name);
  // Sorted without regard to case, in the manner of a sorted Windows list and not by byte value.
  // Plain string order could put another name second and make the comparison below fail.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(typedByKeys, names[1]);
  EXPECT_TRUE(pageKept);
  EXPECT_TRUE(app_.catalogue->databases().empty());
  EXPECT_FALSE(std::filesystem::exists(root_.workspace.folders.databaseFolder(1)));
}

TEST_F(PlandorDialogs, ARedefinitionFromTheMenuStartsFromTheDefinitionAndAsksFirst) {
  ASSERT_EQ(createByTool("database 1 Prima\nfield TXT \"Testo\" 01 - indexed\n"), 1);
  // Its content does not matter. The file only has to be there, so that the test can tell whether
  // the redefinition deleted the old data.
  writeFile(root_.file(1, "fpnt.pnt"), "record pointers");
  const std::string before = readFile(root_.file(1, "fdef.def"));
  log_.clear();
  MessageLog answers("2,1,1");  // "A114": Cancel, then OK; "A041"
  start();
  std::string shownName;
  bool keptAfterCancel = false;
  // Cancel first: nothing changes.
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND page = redefinitionPage(dialogs, "Prima");
      if (!page) return dialogs.abandon();
      ThreadDialogs::press(page, IDCANCEL);
    });
    plandor::runCommand(app_, DEFCMD_REDEFINE_DATABASE);
  }
  EXPECT_EQ(readFile(root_.file(1, "fdef.def")), before);
  EXPECT_TRUE(std::filesystem::exists(root_.file(1, "fpnt.pnt")));
  EXPECT_FALSE(std::filesystem::exists(root_.workspace.folders.localFile(1, "fdef.tmp")));
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND page = redefinitionPage(dialogs, "Prima");
      if (!page) return dialogs.abandon();
      shownName = ThreadDialogs::text(page, IDC_DEF_FIELD_NAME);
      // The page opens on the existing field. This button leads to a new page, so that typing does
      // not overwrite the field already defined.
      ThreadDialogs::press(page, IDC_DEF_ADD_PAGE);
      definer::FieldLine number;
      number.page = {"Numero", "NUM", "6", 19, true};
      typePage(dialogs, page, number, app_);
      ThreadDialogs::press(page, IDC_DEF_OK);
      // The first OK brings up "A114", which is answered with Cancel: the page has to stay with
      // its contents, so that the second OK can go through without typing anything again.
      keptAfterCancel = IsWindowVisible(page) != FALSE;
      ThreadDialogs::press(page, IDC_DEF_OK);
    });
    plandor::runCommand(app_, DEFCMD_REDEFINE_DATABASE);
  }
  EXPECT_EQ(shownName, "Testo");
  EXPECT_TRUE(keptAfterCancel);
  // One question for each OK, the second of them followed by the closing message. The round
  // cancelled on the page itself asked nothing.
  EXPECT_EQ(answers.codes(), (std::vector<std::string>{"A114", "A114", "A041"}));
  const std::string fdef = readFile(root_.file(1, "fdef.def"));
  auto read = definition::readDefinition(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fdef.data()), fdef.size()));
  ASSERT_TRUE(read.definition);
  ASSERT_EQ(read.definition->fields.size(), 2u);
  EXPECT_EQ(read.definition->fields[1].code, "NUM");
  EXPECT_EQ(read.definition->fields[1].number, 2);
  // The old record pointers go with the old definition.
  EXPECT_FALSE(std::filesystem::exists(root_.file(1, "fpnt.pnt")));
}

// Another user in the database stops a redefinition before anything is
// deleted: another process holds the database lock (fdef.def), or one of the
// data files, and the user gives up the wait for it. A data file that stops
// the command is named with "F002"; giving up the wait for the lock says
// nothing more. The old definition and its data stay.
TEST_F(PlandorDialogs, ARedefinitionThatAnotherUserHoldsUpDeletesNothing) {
  ASSERT_EQ(createByTool("database 1 Prima\nfield TXT \"Testo\" 01 - indexed\n"), 1);
  writeFile(root_.file(1, "ftext.ind"), "texts");  // moved before fpnt.pnt is met, and back
  writeFile(root_.file(1, "fpnt.pnt"), "record pointers");
  const std::string before = readFile(root_.file(1, "fdef.def"));
  start();
  for (const char* held : {"fdef.def", "fpnt.pnt"}) {
    SCOPED_TRACE(held);
    MessageLog answers("1,1,1");  // "A114", "A041", "F002"
    // Declared outside the inner block so that the file is still held when the command has ended.
    // The script creates it, because a lock taken earlier would already stop the reading of the
    // definition.
    std::unique_ptr<HeldFile> holder;
    const bool lock = std::string(held) == "fdef.def";
    bool waited = false;
    {
      // Gives up the wait for the file.
      DialogWatcher watcher(true);
      Script script([&](const ThreadDialogs& dialogs) {
        HWND page = redefinitionPage(dialogs, "Prima");
        if (!page) return dialogs.abandon();
        ThreadDialogs::press(page, IDC_DEF_ADD_PAGE);
        definer::FieldLine number;
        number.page = {"Numero", "NUM", "6", 19, true};
        typePage(dialogs, page, number, app_);
        // The other user comes in once the definition was read for the dialog.
        holder = std::make_unique<HeldFile>(root_.file(1, held), true, 60000);
        ThreadDialogs::press(page, IDC_DEF_OK);
      });
      plandor::runCommand(app_, DEFCMD_REDEFINE_DATABASE);
      // The name is taken while the watcher still exists. It shows that the command really waited
      // for this file and did not stop for another reason.
      waited = watcher.fileShown().ends_with(held);
    }
    // The other user's hold has to end before the files are read back below.
    holder.reset();
    EXPECT_TRUE(waited);
    const std::vector<std::string> codes =
        lock ? std::vector<std::string>{"A114", "A041"} : std::vector<std::string>{"A114", "A041", "F002"};
    EXPECT_EQ(answers.codes(), codes);
    const std::vector<std::string> lines = answers.lines();
    // The code alone is not enough: the line with "F002" also has to name the held file. For the
    // lock no such line may exist, so the search is expected to give the opposite of `lock`.
    EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& line) {
                            return line.starts_with("code\tF002\t") && line.find(held) != std::string::npos;
                          }),
              !lock);
    EXPECT_EQ(readFile(root_.file(1, "fdef.def")), before);
    // This file was moved aside before the held one was reached, so finding its text here shows
    // that the move was undone.
    EXPECT_EQ(readFile(root_.file(1, "ftext.ind")), "texts");
    EXPECT_EQ(readFile(root_.file(1, "fpnt.pnt")), "record pointers");
    EXPECT_FALSE(std::filesystem::exists(root_.workspace.folders.localFile(1, "fdef.tmp")));
  }
}

// The definition program waits for a file that another user holds a moment,
// as every program of the suite does: the redefinition goes on once the
// database lock is free.
TEST_F(PlandorDialogs, ARedefinitionWaitsForTheLockAnotherUserHoldsAMoment) {
  ASSERT_EQ(createByTool("database 1 Prima\nfield TXT \"Testo\" 01 - indexed\n"), 1);
  writeFile(root_.file(1, "fpnt.pnt"), "record pointers");
  MessageLog answers("1,1");  // "A114", "A041"
  start();
  std::unique_ptr<HeldFile> holder;
  std::string shown;
  {
    // This watcher only observes and does not give up, so the wait ends when the file is released
    // after 2500 milliseconds.
    DialogWatcher watcher(false);
    Script script([&](const ThreadDialogs& dialogs) {
      HWND page = redefinitionPage(dialogs, "Prima");
      if (!page) return dialogs.abandon();
      ThreadDialogs::press(page, IDC_DEF_ADD_PAGE);
      definer::FieldLine number;
      number.page = {"Numero", "NUM", "6", 19, true};
      typePage(dialogs, page, number, app_);
      holder = std::make_unique<HeldFile>(root_.file(1, "fdef.def"), true, 2500);
      ThreadDialogs::press(page, IDC_DEF_OK);
    });
    plandor::runCommand(app_, DEFCMD_REDEFINE_DATABASE);
    shown = watcher.fileShown();
  }
  holder.reset();
  // Shows that a wait took place for the lock file. Without this check the test would also pass if
  // the file had been free all along.
  EXPECT_EQ(shown, root_.file(1, "fdef.def"));
  EXPECT_EQ(answers.codes(), (std::vector<std::string>{"A114", "A041"}));
  EXPECT_FALSE(std::filesystem::exists(root_.file(1, "fpnt.pnt")));
  const std::string fdef = readFile(root_.file(1, "fdef.def"));
  auto read = definition::readDefinition(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fdef.data()), fdef.size()));
  ASSERT_TRUE(read.definition);
  EXPECT_EQ(read.definition->fields.size(), 2u);
}

// The delete command takes the redefinition's guards: the database lock and
// the data files, each waited for while another user holds it; a user who
// gives up keeps the whole database, still catalogued, and a data file that
// stopped the command is named.
TEST_F(PlandorDialogs, ADeletionWaitsForAnotherUserAndGivingUpKeepsTheDatabase) {
  // A hold of 2500 milliseconds ends by itself, and the deletion then goes on. One of 60000
  // outlasts the test's patience, so that case ends by giving up the wait.
  struct Case {
    const char* held;
    int milliseconds;
    bool giveUp;
    bool deleted;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"fdef.def", 2500, false, true, {}},
      {"fpnt.pnt", 2500, false, true, {}},
      {"fdef.def", 60000, true, false, {}},
      {"fpnt.pnt", 60000, true, false, {"F002"}},
  };
  // Reads the catalogue file from disk instead of asking the program, which has been closed by the
  // time this is called.
  const auto catalogued = [&](const std::string& name) {
    const std::string bytes = readFile(root_.workspace.folders.catalogueFile());
    for (const auto& r : catalogue::readCatalogue(
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))) {
      if (r.name == name) return true;
    }
    return false;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.held << (c.giveUp ? ", given up" : ", held a moment"));
    // A new name and database in each round. The two rounds that are given up leave theirs behind,
    // and a repeated name would clash with them.
    const std::string name = "Caso " + std::to_string(++n);
    const int code = createByTool("database 1 " + name + "\nfield TXT \"Testo\" 01 - indexed\n");
    ASSERT_GT(code, 0);
    writeFile(root_.file(code, "fpnt.pnt"), "record pointers");
    writeFile(root_.file(code, "ftext.ind"), "texts");
    const std::string definition = readFile(root_.file(code, "fdef.def"));
    // Started in each round and after the database was created, so the program knows it; the
    // matching close stands at the end of the command.
    start();
    log_.clear();
    bool deleted = false;
    std::string shown;
    {
      // Held before the command even starts, unlike in the redefinition tests, where the
      // definition has to be read for the page first.
      HeldFile holder(root_.file(code, c.held), true, c.milliseconds);
      DialogWatcher watcher(c.giveUp);
      Script script([&](const ThreadDialogs& dialogs) {
        HWND choose = dialogs.wait(IDC_DEF_DATABASE_LIST);
        if (!choose || !ThreadDialogs::selectText(choose, IDC_DEF_DATABASE_LIST, name)) return dialogs.abandon();
        ThreadDialogs::press(choose, IDOK);
        // The choice has to be gone before the next wait, which looks only for a Cancel button and
        // could otherwise find the one of the dialog just answered.
        ThreadDialogs::gone(choose);
        HWND confirm = dialogs.wait(IDCANCEL);
        if (!confirm) return dialogs.abandon();
        ThreadDialogs::press(confirm, IDOK);
      });
      deleted = plandor::deleteDatabase(app_);
      shown = watcher.fileShown();
    }
    plandor::closePlandor(app_, false);
    EXPECT_EQ(shown, root_.file(code, c.held));
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(log_.codes(), c.codes);
    EXPECT_EQ(catalogued(name), !c.deleted);
    if (c.deleted) {
      EXPECT_FALSE(std::filesystem::exists(root_.workspace.folders.databaseFolder(code)));
    } else {
      EXPECT_EQ(readFile(root_.file(code, "fdef.def")), definition);
      EXPECT_EQ(readFile(root_.file(code, "fpnt.pnt")), "record pointers");
      EXPECT_EQ(readFile(root_.file(code, "ftext.ind")), "texts");
      // No file may be left under the name it was moved to while the deletion was under way.
      EXPECT_FALSE(std::filesystem::exists(root_.file(code, "fpnt.pnt.del")));
    }
  }
}

TEST_F(PlandorDialogs, HintsFollowTheMouseOnlyWhileTheFlagIsSet) {
  start();
  std::vector<std::string> shown;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND page = namedComposition(dialogs, "Aiuti");
      if (!page) return dialogs.abandon();
      // The screen's pointer away from the dialog, and what it moved over
      // handled: a control under it (where another test left it) would set
      // its own hint between a hover and its reading.
      SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
      Sleep(200);
      SendMessageA(page, WM_NULL, 0, 0);
      // Imitates what Windows sends when the pointer moves over a control: the move to the control
      // itself, then WM_SETCURSOR to the dialog with the control's handle, the hit test and the
      // mouse message. SendMessageA returns after handling, so the hint can be read at once.
      const auto hover = [&](int id) {
        SendDlgItemMessageA(page, id, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        SendMessageA(page, WM_SETCURSOR, reinterpret_cast<WPARAM>(GetDlgItem(page, id)),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        shown.push_back(app_.shownHint);
      };
      hover(IDC_DEF_PREVIOUS);  // hints off: nothing
      SendMessageA(page, WM_NULL, 0, 0);
      app_.hints = true;
      hover(IDC_DEF_PREVIOUS);
      hover(IDC_DEF_NO_DUPLICATES);
      hover(IDC_DEF_FIELD_NAME);
      // The hint of the type list depends on the type chosen, so a structure is selected before
      // the pointer moves over the list.
      ThreadDialogs::selectData(page, IDC_DEF_FIELD_TYPES, 21);
      hover(IDC_DEF_FIELD_TYPES);
      ThreadDialogs::press(page, IDCANCEL);
    });
    EXPECT_FALSE(plandor::newDatabase(app_));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"", "A008", "A067", "A014", "A036"}));
  // The hint flag is the command without a menu item.
  app_.hints = false;
  // Set to false just before, so the command has to switch the flag on.
  plandor::runCommand(app_, DEFCMD_HINTS);
  EXPECT_TRUE(app_.hints);
}

TEST_F(PlandorDialogs, PrintingFromTheMenuUsesTheDefaultPrinterOrSaysThereIsNone) {
  ASSERT_EQ(createByTool("database 1 Prima\nfield TXT \"Testo\" 01 - indexed\n"), 1);
  log_.clear();
  start();
  // Finds out whether this machine has a default printer, since the expected result depends on it.
  // The device context is created by the call, so it is released here.
  HDC printer = plandor::GetDCStampante();
  const bool hasPrinter = printer != nullptr;
  if (printer) DeleteDC(printer);
  bool printed = false;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND select = dialogs.wait(IDC_DEF_DATABASE_LIST);
      if (!select || !ThreadDialogs::selectText(select, IDC_DEF_DATABASE_LIST, "Prima")) return dialogs.abandon();
      ThreadDialogs::press(select, IDOK);
    });
    printed = plandor::printDatabase(app_);
  }
  EXPECT_EQ(printed, hasPrinter);
  EXPECT_EQ(log_.codes(), hasPrinter ? std::vector<std::string>{} : std::vector<std::string>{"A101"});
  // The remaining checks need a printer and are left out on a machine without one.
  if (!hasPrinter) return;

  // A default printer's "device,driver,port" longer than any fixed buffer is read whole.
  {
    test::LongDefaultPrinter longer;
    ASSERT_TRUE(longer.ok());
    HDC padded = plandor::GetDCStampante();
    EXPECT_TRUE(padded != nullptr);
    if (padded) DeleteDC(padded);
  }

  // Cancel pressed in the abort window as soon as it is there: the job is
  // abandoned and not reported as printed, with no message.
  HHOOK hook = SetWindowsHookExA(
      WH_CALLWNDPROCRET,
      [](int code, WPARAM w, LPARAM l) CALLBACK -> LRESULT {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(l);
        // This kind of hook is called after the window procedure has handled the message. On
        // WM_INITDIALOG the abort window is therefore set up, and its Cancel button can be pressed
        // from here before the user could reach it.
        if (code == HC_ACTION && sent->message == WM_INITDIALOG) {
          SendMessageA(sent->hwnd, WM_COMMAND, MAKEWPARAM(IDC_PRINT_CANCEL, BN_CLICKED), 0);
        }
        return CallNextHookEx(nullptr, code, w, l);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_TRUE(hook);
  printed = plandor::printDefinition(app_, 1, "Prima");
  // Removed directly after the call, because the hook would press the cancel id in later dialogs
  // of this thread too.
  UnhookWindowsHookEx(hook);
  EXPECT_FALSE(printed);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{});
}

TEST_F(PlandorDialogs, PagesAreInsertedRemovedAndShownAsStored) {
  start();
  plandor::Composition c;
  // The composition dialog is opened directly instead of through the new-database command, so its
  // list can be examined after Cancel has closed it.
  c.app = &app_;
  c.list.renumber();
  std::string decimalShown, removedBeeps;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND page = dialogs.wait(IDC_DEF_FIELD_TYPES);
      if (!page) return dialogs.abandon();
      for (const char* code : {"AAA", "BBB", "CCC", "DDD"}) {
        definer::FieldLine line;
        line.page = {std::string("Campo ") + code, code, "10", 4, true};
        typePage(dialogs, page, line, app_);
      }
      definer::FieldLine decimal;
      decimal.page = {"Importo", "IMP", "8", 22, true};
      typePage(dialogs, page, decimal, app_);
      // Back to the decimal: it shows the length typed.
      ThreadDialogs::press(page, IDC_DEF_PREVIOUS);
      // The length typed was 8 and the stored one is 9, as the check after the dialog shows, so
      // the page has to take the extra one off again.
      decimalShown = ThreadDialogs::text(page, IDC_DEF_FIELD_LENGTH);
      // Back to the third field and a new one before it.
      ThreadDialogs::press(page, IDC_DEF_PREVIOUS);
      ThreadDialogs::press(page, IDC_DEF_PREVIOUS);
      // On this page IDOK inserts a page before the current one, while finishing the composition
      // is IDC_DEF_OK.
      ThreadDialogs::press(page, IDOK);
      definer::FieldLine inserted;
      inserted.page = {"Nuovo", "NUO", "5", 4, true};
      typePage(dialogs, page, inserted, app_);
      // Field 2 emptied and left: it goes.
      ThreadDialogs::press(page, IDC_DEF_PREVIOUS);
      ThreadDialogs::press(page, IDC_DEF_PREVIOUS);
      for (int id : {IDC_DEF_FIELD_NAME, IDC_DEF_FIELD_CODE, IDC_DEF_FIELD_LENGTH}) ThreadDialogs::setText(page, id, "");
      ThreadDialogs::press(page, IDC_DEF_NEXT);
      ThreadDialogs::press(page, IDCANCEL);
    });
    EXPECT_EQ(DialogBoxParamA(app_.definitionSet, "COMPOSIZIONE", nullptr, plandor::ComposizioneProc,
                              reinterpret_cast<LPARAM>(&c)),
              0);
  }
  EXPECT_EQ(decimalShown, "8");
  std::vector<std::string> codes;
  std::vector<int> numbers;
  // The loop is bounded by fieldCount and not by the number of nodes, because the list also keeps
  // a node for the next new page.
  for (size_t k = 0; k < c.list.fieldCount(); ++k) {
    codes.push_back(c.list.nodes[k].code);
    numbers.push_back(c.list.nodes[k].number);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"AAA", "NUO", "CCC", "DDD", "IMP"}));
  // The numbers are those of the final positions: the inserted field and the removed one leave
  // neither a gap nor a repeat.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(c.list.nodes[4].length, 9);
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(PlandorDialogs, LeavingAChangedPageBackwardsAsksWhetherToStoreIt) {
  MessageLog answers("7,6");  // No, then Yes
  start();
  plandor::Composition c;
  c.app = &app_;
  c.list.renumber();
  std::vector<std::string> names;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND page = dialogs.wait(IDC_DEF_FIELD_TYPES);
      if (!page) return dialogs.abandon();
      for (const char* code : {"AAA", "BBB"}) {
        definer::FieldLine line;
        line.page = {std::string("Campo ") + code, code, "10", 4, true};
        typePage(dialogs, page, line, app_);
      }
      // Two rounds on the second field. The first comes back to it from the empty page and is
      // answered No, the second returns from the first field and is answered Yes. Both end on the
      // page before, so the names shown are equal and only the stored field tells the answers
      // apart.
      for (int round = 0; round < 2; ++round) {
        ThreadDialogs::press(page, round == 0 ? IDC_DEF_PREVIOUS : IDC_DEF_NEXT);
        ThreadDialogs::setText(page, IDC_DEF_FIELD_NAME, "Altro");
        ThreadDialogs::press(page, IDC_DEF_PREVIOUS);
        names.push_back(ThreadDialogs::text(page, IDC_DEF_FIELD_NAME));
      }
      ThreadDialogs::press(page, IDCANCEL);
    });
    DialogBoxParamA(app_.definitionSet, "COMPOSIZIONE", nullptr, plandor::ComposizioneProc,
                    reinterpret_cast<LPARAM>(&c));
  }
  EXPECT_EQ(answers.codes(), (std::vector<std::string>{"A127", "A127"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Campo AAA", "Campo AAA"}));
  // No left the stored field as it was, Yes stored the change.
  EXPECT_EQ(c.list.nodes[1].name, "Altro");
  EXPECT_EQ(c.list.nodes[1].state, 0);
}

TEST_F(PlandorDialogs, DatabasesAreRenamedAddedAndDeletedThroughTheirDialogs) {
  ASSERT_EQ(createByTool("database 1 Prima\nfield TXT \"Testo\" 01 - indexed\n"), 1);
  ASSERT_EQ(createByTool("database 1 Seconda\nfield TXT \"Testo\" 01 - indexed\n"), 2);
  start();
  // Rename: a name in use is refused, then a free one is taken.
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND choose = dialogs.wait(IDC_DEF_DATABASE_LIST);
      if (!choose || !ThreadDialogs::selectText(choose, IDC_DEF_DATABASE_LIST, "Prima")) return dialogs.abandon();
      ThreadDialogs::press(choose, IDOK);
      ThreadDialogs::gone(choose);
      HWND name = dialogs.wait(IDC_DEF_DATABASE_NAME);
      if (!name) return dialogs.abandon();
      ThreadDialogs::setText(name, IDC_DEF_DATABASE_NAME, "Seconda");
      // Refused with "A051" and the dialog stays open, which is why the next name can be typed
      // into the same window.
      ThreadDialogs::press(name, IDOK);
      ThreadDialogs::setText(name, IDC_DEF_DATABASE_NAME, "Leggi   ");
      ThreadDialogs::press(name, IDOK);
    });
    EXPECT_TRUE(plandor::renameDatabase(app_));
  }
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"A051"});
  // An entry is the two-digit code, the name padded with blanks to a fixed width and the kind. The
  // blanks typed after "Leggi" cannot be told from the padding.
  EXPECT_EQ(readFile(root_.workspace.folders.catalogueFile()),
            "01Leggi               102Seconda             1");
  // Add: a folder without a definition, named in "A100".
  log_.clear();
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND name = dialogs.wait(IDC_DEF_DATABASE_NAME);
      if (!name) return dialogs.abandon();
      ThreadDialogs::setText(name, IDC_DEF_DATABASE_NAME, "Terza");
      // The checked box gives kind 0, which is the last character of this database's entry in the
      // final catalogue comparison.
      ThreadDialogs::setCheck(name, IDC_DEF_QUERY_SERVER, true);
      ThreadDialogs::press(name, IDOK);
    });
    EXPECT_TRUE(plandor::addDatabase(app_));
  }
  // The folder's name carries the code in three digits, here 3 after the two databases created
  // before.
  EXPECT_EQ(log_.lines().at(0), "code\tA100\tTOLM_003\t");
  EXPECT_TRUE(std::filesystem::is_directory(root_.workspace.folders.databaseFolder(3)));
  // Delete: the confirmation's Cancel keeps everything, its Ok removes files and entry.
  for (int answer : {IDCANCEL, IDOK}) {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND choose = dialogs.wait(IDC_DEF_DATABASE_LIST);
      if (!choose || !ThreadDialogs::selectText(choose, IDC_DEF_DATABASE_LIST, "Seconda")) return dialogs.abandon();
      ThreadDialogs::press(choose, IDOK);
      ThreadDialogs::gone(choose);
      HWND confirm = dialogs.wait(IDCANCEL);
      if (!confirm) return dialogs.abandon();
      ThreadDialogs::press(confirm, answer);
    });
    EXPECT_EQ(plandor::deleteDatabase(app_), answer == IDOK);
    EXPECT_EQ(std::filesystem::exists(root_.file(2, "fdef.def")), answer == IDCANCEL);
  }
  EXPECT_FALSE(std::filesystem::exists(root_.workspace.folders.databaseFolder(2)));
  EXPECT_EQ(readFile(root_.workspace.folders.catalogueFile()),
            "01Leggi               103Terza               0");
}

TEST_F(PlandorDialogs, ANameInUseIsReplacedOnlyWhenTheUserSaysSo) {
  ASSERT_EQ(createByTool("database 1 Prima\nfield TXT \"Testo\" 01 - indexed\n"), 1);
  log_.clear();
  MessageLog answers("7,6");  // No, then Yes
  start();
  bool cancelledAfterNo = false;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND name = dialogs.wait(IDC_DEF_DATABASE_NAME);
      if (!name) return dialogs.abandon();
      ThreadDialogs::setText(name, IDC_DEF_DATABASE_NAME, "Prima");
      ThreadDialogs::press(name, IDOK);
      // No keeps the dialog and the database.
      cancelledAfterNo = IsWindowVisible(name) && std::filesystem::exists(root_.file(1, "fdef.def"));
      // The name is still in the box after No, so a second OK asks the same question again and
      // takes the next answer, Yes.
      ThreadDialogs::press(name, IDOK);
      HWND page = dialogs.wait(IDC_DEF_FIELD_TYPES);
      if (!page) return dialogs.abandon();
      ThreadDialogs::press(page, IDCANCEL);
    });
    EXPECT_FALSE(plandor::newDatabase(app_));
  }
  EXPECT_TRUE(cancelledAfterNo);
  EXPECT_EQ(answers.codes(), (std::vector<std::string>{"A128", "A128"}));
  // Yes removed the old database's files; the cancelled composition its entry.
  EXPECT_FALSE(std::filesystem::exists(root_.workspace.folders.databaseFolder(1)));
  EXPECT_TRUE(app_.catalogue->databases().empty());
}

TEST_F(PlandorDialogs, ALookUpStepsThroughFieldsAndSubFields) {
  ASSERT_EQ(createByTool("database 1 Leggi\n"
                         "field TIT \"Titolo\" 04 200 indexed span\n"
                         "field ART \"Articoli\" 21 1 indexed\n"
                         "  sub ANU \"Numero articolo\" 19 5 nodup\n"
                         "  sub RUB \"Rubrica\" 04 100 span\n"),
            1);
  start();
  std::vector<std::string> seen;
  {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND choose = dialogs.wait(IDC_DEF_DATABASE_LIST);
      if (!choose || !ThreadDialogs::selectText(choose, IDC_DEF_DATABASE_LIST, "Leggi")) return dialogs.abandon();
      ThreadDialogs::press(choose, IDOK);
      ThreadDialogs::gone(choose);
      HWND view = dialogs.wait(IDC_DEF_NEXT_SUBFIELD);
      if (!view) return dialogs.abandon();
      // Puts a page into one line: code, length, the two digits of the type, the sub-field's name
      // and the marks that are set. Without a sub-field the name is empty, which explains the
      // double blank in "TIT 200 04  span".
      auto note = [&] {
        seen.push_back(ThreadDialogs::text(view, IDC_DEF_FIELD_CODE) + " " +
                       ThreadDialogs::text(view, IDC_DEF_FIELD_LENGTH) + " " +
                       ThreadDialogs::text(view, IDC_DEF_FIELD_TYPES).substr(0, 2) + " " +
                       ThreadDialogs::text(view, IDC_DEF_SUBFIELD_NAME) +
                       (IsDlgButtonChecked(view, IDC_DEF_SPAN_TEXT) ? " span" : "") +
                       (IsDlgButtonChecked(view, IDC_DEF_LOOKUP_NO_DUPLICATES) ? " nodup" : ""));
      };
      note();
      // Next goes from the title to the structure itself, then the sub-field button steps through
      // its two sub-fields. The third press finds no more, so the page stays as it was and the
      // last line repeats.
      for (int id : {IDC_DEF_NEXT, IDC_DEF_NEXT_SUBFIELD, IDC_DEF_NEXT_SUBFIELD, IDC_DEF_NEXT_SUBFIELD}) {
        ThreadDialogs::press(view, id);
        note();
      }
      ThreadDialogs::press(view, IDOK);
    });
    EXPECT_TRUE(plandor::lookUpDatabase(app_));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"TIT 200 04  span", "ART 0 21 ", "ANU 5 19 Numero articolo nodup",
                                            "RUB 100 04 Rubrica span", "RUB 100 04 Rubrica span"}));
  // Stepping past the last sub-field only beeps.
  EXPECT_EQ(log_.beeps(), 1);
}

TEST_F(PlandorDialogs, StartUpAsksTheAdministratorsPassword) {
  // Written before the start, because the login needs the permission file in place.
  writeFile(permissionsPath(root_.workspace.folders.databaseRoot), permissionsFile(standardProfiles()));
  app_.instance = GetModuleHandleA(nullptr);
  // The empty text stands for a user who cancels the login, so the expected result of the start is
  // simply whether there is a password.
  for (const char* password : {"", "BelmoRix"}) {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND login = dialogs.wait(IDC_PERMISSION_PASSWORD);
      if (!login) return dialogs.abandon();
      if (*password) {
        ThreadDialogs::setText(login, IDC_PERMISSION_PASSWORD, password);
        ThreadDialogs::press(login, IDOK);
      } else {
        ThreadDialogs::press(login, IDCANCEL);
      }
    });
    // A refused login ends the start-up.
    EXPECT_EQ(plandor::startWithSession(app_, nullptr, session_.handle(), true), *password != 0) << password;
    // Called after the refused start as well, so the second round begins from a closed program.
    plandor::closePlandor(app_, false);
  }
}

// A full indexing run of `records` into database 1 of `root`, in this process.
class IndexingRunHost : public indexing::RunHost {
 public:
  explicit IndexingRunHost(std::string local) : local_(std::move(local)) {}
  // Sorts the key file within this process, with local_ as the folder for its working files. That
  // folder is handed over with its closing backslash, as indexRecords does.
  int sortKeyFile(const std::string& path) override {
    return indexing::sortKeyFileInProcess(win::win32FileSystem(), path, local_, '\\', *this);
  }
  // Keeps the code and drops the two inserts.
  void message(std::string_view code, std::string_view, std::string_view) override { codes.emplace_back(code); }
  std::vector<std::string> codes;

 private:
  std::string local_;
};

bool indexRecords(const Root& root, const TempDir& dir, const std::vector<std::vector<std::string>>& records) {
  std::string input;
  for (const auto& r : records) {
    // Each value ends with "~" and each record with the byte 2, so neither may occur inside a
    // value. A record needs as many values as the database has fields, with "" for an empty one.
    for (const std::string& v : r) input += v + "~";
    input += '\x02';
  }
  writeFile(dir.file("DBASE.DAT"), input);
  std::filesystem::create_directories(root.workspace.folders.localFolder(1));
  indexing::RunSettings s;
  s.databaseFolder = root.workspace.folders.databaseFolder(1);
  s.systemFolder = root.workspace.folders.systemFolder();
  s.localFolder = root.workspace.folders.localFolder(1);
  s.inputPath = dir.file("DBASE.DAT");
  IndexingRunHost host(s.localFolder + "\\");
  const auto run = indexing::runIndexing(win::win32FileSystem(), s, host);
  // A run that ends well but stores fewer records than were given counts as a failure.
  return run.result == 1 && run.stored == static_cast<int64_t>(records.size());
}

// The values of every record of database 1, as its texts hold them.
std::vector<std::vector<std::string>> storedValues(const Root& root, size_t fields) {
  std::vector<std::vector<std::string>> out;
  auto pnt = win::win32FileSystem().open(root.file(1, "fpnt.pnt"), OpenMode::read);
  auto text = win::win32FileSystem().open(root.file(1, "ftext.ind"), OpenMode::read);
  uint64_t size = 0;
  // A file that cannot be opened gives an empty result. The callers compare the number of records
  // first, so the failure shows there.
  if (!pnt || !text || !pnt->size(&size)) return out;
  // Records count from 1 and have entries of equal size, so the number of records follows from the
  // file's size. The product is formed in 64 bits, and an incomplete entry at the end is not read.
  for (int32_t r = 1; static_cast<uint64_t>(r) * records::kPntEntrySize <= size; ++r) {
    const auto t = records::readRecordText(*pnt, *text, r, false);
    auto v = records::splitRecordText(t.text, fields);
    // A text that does not split into the expected number of fields still takes its place as an
    // empty row, so the row's index stays the record number less 1.
    out.push_back(v ? *v : std::vector<std::string>{});
  }
  return out;
}

// Menu 2107 on a populated database, through its dialogs: the number
// lengthened (its keys and values take the zeros, the sort of ranvel bound
// by name), then the issuing body made span text; an empty field choice
// asks for a field ("A064"); Exit on the warning changes nothing.
TEST_F(PlandorDialogs, AFieldOfAPopulatedDatabaseIsModifiedThroughItsDialogs) {
  ASSERT_EQ(createByTool("database 1 Archivio\n"
                         "field TIT \"Titolo\" 04 60 indexed\n"
                         "field NUM \"Numero\" 15 5 indexed\n"
                         "field ENT \"Ente\" 04 40 indexed\n"
                         "field TXT \"Testo\" 01 - indexed\n"),
            1);
  ASSERT_TRUE(indexRecords(root_, dir_,
                           {{"Legge regionale", "361", "Regione Lazio", "La regione approva il bilancio"},
                            {"Decreto", "12", "Ministero della sanita", "Il ministero decreta"},
                            {"Legge di riordino", "4410", "Regione Lazio", "La legge riordina"}}));
  log_.clear();
  start();
  // One pass through the command: choose the database and field, change the page with `edit`, then
  // answer the warning. Each pass first presses OK with no field chosen, which is why three passes
  // give "A064" three times.
  auto modify = [&](const std::string& field, const std::function<void(HWND)>& edit, bool exitOnWarning) {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND choose = dialogs.wait(IDC_DEF_CHOSEN_FIELDS);
      if (!choose) return dialogs.abandon();
      ThreadDialogs::press(choose, IDOK);  // no field chosen yet
      if (!ThreadDialogs::selectText(choose, IDC_DEF_LINK_DATABASES, "Archivio") ||
          !ThreadDialogs::selectText(choose, IDC_DEF_CHOSEN_FIELDS, field))
        return dialogs.abandon();
      ThreadDialogs::press(choose, IDOK);
      HWND page = dialogs.wait(IDC_DEF_FIELD_TYPES);
      if (!page) return dialogs.abandon();
      edit(page);
      ThreadDialogs::press(page, IDOK);
      HWND warning = dialogs.wait(IDC_DEF_OPTION_LABEL);
      if (!warning) return dialogs.abandon();
      ThreadDialogs::press(warning, exitOnWarning ? IDCANCEL : IDOK);
    });
    plandor::runCommand(app_, DEFCMD_MODIFY_FIELD);
  };
  const std::string before = readFile(root_.file(1, "ftext.ind"));
  // This pass leaves at the warning, after the page has been accepted. The texts must still be
  // byte for byte the same.
  modify("Numero", [](HWND page) { ThreadDialogs::setText(page, IDC_DEF_FIELD_LENGTH, "8"); }, true);
  EXPECT_EQ(readFile(root_.file(1, "ftext.ind")), before);
  modify("Numero", [](HWND page) { ThreadDialogs::setText(page, IDC_DEF_FIELD_LENGTH, "8"); }, false);
  auto values = storedValues(root_, 4);
  ASSERT_EQ(values.size(), 3u);
  // The number "361" is filled with zeros on the left to the new length of 8.
  EXPECT_EQ(values[0][1], "00000361");
  EXPECT_EQ(values[2][1], "00004410");
  EXPECT_EQ(values[1][2], "Ministero della sanita");
  modify("Ente", [](HWND page) { ThreadDialogs::setCheck(page, IDC_DEF_SPAN_TEXT, true); }, false);
  const std::string fdef = readFile(root_.file(1, "fdef.def"));
  auto read = definition::readDefinition(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fdef.data()), fdef.size()));
  ASSERT_TRUE(read.definition);
  EXPECT_EQ(fdef[0], 'T');
  EXPECT_EQ(read.definition->fields[1].length, 8);
  // The span form of type 4 has a number of its own, so ticking the box shows up as a changed
  // type.
  EXPECT_EQ(read.definition->fields[2].type, 26);
  EXPECT_TRUE(std::filesystem::exists(root_.file(1, "find3.ftx")));
  EXPECT_EQ(storedValues(root_, 4), values);  // the texts as the first change left them
  // These are the names under which a change prepares its new files; none may remain once the
  // change is complete.
  for (const char* staged : {"fpnt.new", "ftext.new", "find2.tmp", "find3.tmp", "find3.ftn", "fadj3.new"})
    EXPECT_FALSE(std::filesystem::exists(root_.file(1, staged))) << staged;
  const auto codes = log_.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "A064"), 3);
  // Two changes went through; the pass that ended at the warning adds none.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "A130"), 2);  // the length and the type changed
}

// Menus 2108 and 2109 on a populated database, through their dialogs: the
// issuing body shown and deleted (Exit on the warning first changes
// nothing), then a field added after the title; every other value stays.
TEST_F(PlandorDialogs, AFieldIsDeletedAndAnotherAddedThroughTheirDialogs) {
  ASSERT_EQ(createByTool("database 1 Archivio\n"
                         "field TIT \"Titolo\" 04 60 indexed\n"
                         "field NUM \"Numero\" 15 5 indexed\n"
                         "field ENT \"Ente\" 04 40 indexed\n"
                         "field TXT \"Testo\" 01 - indexed\n"),
            1);
  ASSERT_TRUE(indexRecords(root_, dir_,
                           {{"Legge regionale", "361", "Regione Lazio", "La regione approva il bilancio"},
                            {"Decreto", "12", "Ministero della sanita", "Il ministero decreta"},
                            {"Legge di riordino", "4410", "Regione Lazio", "La legge riordina"}}));
  log_.clear();
  start();
  auto choose = [](const ThreadDialogs& dialogs, const std::string& field, bool after) {
    HWND choice = dialogs.wait(IDC_DEF_CHOSEN_FIELDS);
    if (!choice) return false;
    ThreadDialogs::press(choice, IDOK);  // no field chosen yet
    if (!ThreadDialogs::selectText(choice, IDC_DEF_LINK_DATABASES, "Archivio") ||
        !ThreadDialogs::selectText(choice, IDC_DEF_CHOSEN_FIELDS, field))
      return false;
    if (after) {
      // Both buttons are set, so that exactly one of the pair is marked when OK is pressed.
      ThreadDialogs::setCheck(choice, IDC_DEF_INSERT_BEFORE, false);
      ThreadDialogs::setCheck(choice, IDC_DEF_INSERT_AFTER, true);
    }
    ThreadDialogs::press(choice, IDOK);
    ThreadDialogs::gone(choice);
    return true;
  };
  // A warning that does not come is passed over here; the checks on the files afterwards show that
  // the change did not happen.
  auto answerWarning = [](const ThreadDialogs& dialogs, bool exit) {
    HWND warning = dialogs.wait(IDC_DEF_OPTION_LABEL);
    if (warning) ThreadDialogs::press(warning, exit ? IDCANCEL : IDOK);
  };
  std::string shownName, shownType, shownLength;
  auto remove = [&](bool exitOnWarning) {
    Script script([&](const ThreadDialogs& dialogs) {
      if (!choose(dialogs, "Ente", false)) return dialogs.abandon();
      HWND shown = dialogs.wait(IDC_DEF_DELETE_NAME);
      if (!shown) return dialogs.abandon();
      shownName = ThreadDialogs::text(shown, IDC_DEF_DELETE_NAME);
      shownType = ThreadDialogs::text(shown, IDC_DEF_DELETE_TYPE);
      shownLength = ThreadDialogs::text(shown, IDC_DEF_DELETE_LENGTH);
      ThreadDialogs::press(shown, IDOK);
      ThreadDialogs::gone(shown);
      answerWarning(dialogs, exitOnWarning);
    });
    plandor::runCommand(app_, DEFCMD_DELETE_FIELD);
  };
  // Taken while there are four fields. After the deletion the rows are compared with the same
  // values less the third one.
  const auto before = storedValues(root_, 4);
  ASSERT_EQ(before.size(), 3u);
  const std::string texts = readFile(root_.file(1, "ftext.ind"));
  remove(true);
  EXPECT_EQ(readFile(root_.file(1, "ftext.ind")), texts);
  EXPECT_EQ(shownName, "Ente");
  EXPECT_EQ(shownLength, "40");
  EXPECT_NE(shownType.find("04"), std::string::npos);
  remove(false);
  // The texts are now split into three fields. A record that still held the deleted value would
  // not fit that count.
  auto values = storedValues(root_, 3);
  ASSERT_EQ(values.size(), 3u);
  for (size_t r = 0; r < 3; ++r)
    EXPECT_EQ(values[r], (std::vector<std::string>{before[r][0], before[r][1], before[r][3]}));
  EXPECT_FALSE(std::filesystem::exists(root_.file(1, "find3.ind")));

  // This script stands in the test's own scope, not in a block, so it lives until the test ends.
  // No other script may be started after it.
  Script script([&](const ThreadDialogs& dialogs) {
    if (!choose(dialogs, "Titolo", true)) return dialogs.abandon();
    HWND page = dialogs.wait(IDC_DEF_FIELD_TYPES);
    if (!page) return dialogs.abandon();
    ThreadDialogs::setText(page, IDC_DEF_FIELD_NAME, "Relatore");
    ThreadDialogs::setText(page, IDC_DEF_FIELD_CODE, "REL");
    ThreadDialogs::setText(page, IDC_DEF_FIELD_LENGTH, "40");
    if (!ThreadDialogs::selectData(page, IDC_DEF_FIELD_TYPES, 4)) return dialogs.abandon();
    ThreadDialogs::press(page, IDOK);
    ThreadDialogs::gone(page);
    answerWarning(dialogs, false);
  });
  plandor::runCommand(app_, DEFCMD_ADD_FIELD);
  const std::string fdef = readFile(root_.file(1, "fdef.def"));
  auto read = definition::readDefinition(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fdef.data()), fdef.size()));
  ASSERT_TRUE(read.definition);
  EXPECT_EQ(fdef[0], 'T');
  ASSERT_EQ(read.definition->fields.size(), 4u);
  EXPECT_EQ(read.definition->fields[1].code, "REL");
  // The numbers in use were 1, 2 and 4 after the deletion, so the new one is 5. The freed number 3
  // is not taken again, and the new field's index file is named after the 5, although the field
  // stands second.
  EXPECT_EQ(read.definition->fields[1].number, 5);  // the highest number plus 1
  EXPECT_EQ(read.definition->fields[2].number, 2);  // the others keep theirs
  for (size_t r = 0; r < 3; ++r)
    EXPECT_EQ(storedValues(root_, 4)[r], (std::vector<std::string>{values[r][0], "", values[r][1], values[r][2]}));
  EXPECT_TRUE(std::filesystem::exists(root_.file(1, "find5.ind")));
  for (const char* staged : {"fpnt.new", "ftext.new", "tolmdata.new", "flayout.new"})
    EXPECT_FALSE(std::filesystem::exists(root_.file(1, staged))) << staged;
  const auto codes = log_.codes();
  // Two passes of the deletion and one of the addition, each with an OK pressed before a field was
  // chosen.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "A064"), 3);
  // As many as the changes carried out: the deletion left at the warning is not among them.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "A130"), 2);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "A096"), 1);
}

// Deleting the only field asks "EliminaTutto": Cancel keeps the database,
// OK deletes it and its catalogue entry.
TEST_F(PlandorDialogs, DeletingTheOnlyFieldDeletesTheDatabase) {
  ASSERT_EQ(createByTool("database 1 Sola\nfield TIT \"Titolo\" 04 60 indexed\n"), 1);
  start();
  // The same choice as for any field, but instead of the field's own page a dialog about the whole
  // database follows. Cancel has to run first, because OK leaves nothing to choose.
  auto remove = [&](bool ok) {
    Script script([&](const ThreadDialogs& dialogs) {
      HWND choice = dialogs.wait(IDC_DEF_CHOSEN_FIELDS);
      if (!choice || !ThreadDialogs::selectText(choice, IDC_DEF_LINK_DATABASES, "Sola") ||
          !ThreadDialogs::selectText(choice, IDC_DEF_CHOSEN_FIELDS, "Titolo"))
        return dialogs.abandon();
      ThreadDialogs::press(choice, IDOK);
      HWND all = dialogs.wait(IDC_DEF_DELETE_ALL_TEXT);
      if (!all) return dialogs.abandon();
      ThreadDialogs::press(all, ok ? IDOK : IDCANCEL);
    });
    plandor::runCommand(app_, DEFCMD_DELETE_FIELD);
  };
  remove(false);
  EXPECT_TRUE(std::filesystem::exists(root_.file(1, "fdef.def")));
  EXPECT_EQ(app_.catalogue->databases().size(), 1u);
  remove(true);
  EXPECT_FALSE(std::filesystem::exists(root_.file(1, "fdef.def")));
  EXPECT_TRUE(app_.catalogue->databases().empty());
}

TEST(PlandorErrorTexts, EntriesReadAsTheyAreBuilt) {
  TempDir dir;
  Root root(dir, "a");
  Session session;
  session.setDatabaseRoot(root.workspace.folders.databaseRoot);
  session.setLocalRoot(root.workspace.folders.localRoot);
  // Language 101 reads the English message file, which is added here because Root brings only the
  // Italian one.
  session.setLanguage(101);
  writeFile(root.workspace.folders.systemFolder() + "\\fmsging.fus", readFile(builtSystemFile("fmsging.fus")));
  Plandor app;
  ASSERT_TRUE(plandor::startWithSession(app, nullptr, session.handle()));
  EXPECT_EQ(app.fieldTypes.size(), 18u);
  using E = definer::DefinitionError;
  // The first number picks the condition named in the text: 4 gives EQUATION, 1 BIGGER THEN and 2
  // LESSER THEN. The 5 of the second entry is the length quoted as exceeded. With -1 the first
  // member is no field name but a message code, and that message's text stands alone.
  const std::vector<E> errors = {
      {"Testo", E::kUniqueKey, 0, 0, 0},
      {"Numero", E::kLengthOrValue, 4, 5, 0},
      {"Numero", E::kDigits, 1, 0, 1},
      {"Data", E::kLengthOrValue, 2, 0, 1},
      {"A075", E::kLengthOrValue, -1, 0, 0},
  };
  const std::vector<std::string> texts = plandor::errorTexts(app, errors);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "Field 'Testo', is not permitted the condition of unique key");
  EXPECT_EQ(texts[1], "Field 'Numero', length exceeded (5) in the control of EQUATION");
  EXPECT_EQ(texts[2], "Field 'Numero', wrong content (digits) in the condition of BIGGER THEN");
  EXPECT_EQ(texts[3], "Field 'Data', value not allowed (of LESSER THEN) in the condition ");
  EXPECT_EQ(texts[4], "The database must keep at least one indexed field");
  // There is no fixture here to close the program, so the test does it before its session and
  // folder are destroyed.
  plandor::closePlandor(app, false);
}

}  // namespace
}  // namespace tolmeris::test
