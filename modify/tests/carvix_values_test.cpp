// carvix.dll bound by name on a database made by the test, its modification
// window driven by messages from a second thread: Delete in the value list
// of a table list, the printing of the record without a printer, and a file
// dragged from the structure grid's file area onto a cell.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

constexpr int kCode = 7;
constexpr int kTitleBox = 101;
constexpr int kTableBox = 102;
constexpr char kCaption[] = "Tolmeris - Modifica record";
using PFN_ModificaProc = LONG(WINAPI*)(HWND, HGLOBAL);

// Waits up to twenty seconds for `done` (a loaded machine is slow); a wait
// that runs out fails the test, naming what it waited for.
bool waitFor(const char* what, const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    Sleep(20);
  }
  if (done()) return true;
  ADD_FAILURE() << "waited in vain for " << what;
  return false;
}

std::string textOf(HWND w) {
  char text[512] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

std::vector<std::string> listTexts(HWND list) {
  std::vector<std::string> out;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[256] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// The window thread's focus.
HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// A visible dialog of the frame's thread holding control `id`.
HWND dialogWith(HWND frame, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumThreadWindows(
      GetWindowThreadProcessId(frame, nullptr),
      [](HWND w, LPARAM data) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (!IsWindowVisible(w) || !GetDlgItem(w, s->id)) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// carvix.dll loaded; the database of the test opened on its record 1.
class CarvixForm : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("carvix.dll");
    ASSERT_TRUE(module_);
    modifica_ = reinterpret_cast<PFN_ModificaProc>(reinterpret_cast<void*>(GetProcAddress(module_, "ModificaProc")));
    ASSERT_TRUE(modifica_);
  }

  // A title and `second` (field 2, its box 120 high), record 1 holding
  // `values`.
  void open(const definition::FieldEntry& second, const std::vector<std::string>& values) {
    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Atti";
    db.fields = {test::field(1, "Titolo", "TIT", kFullText, 20), second};
    db.records = {{values}};
    test::writeFixtureDatabase(dir_.path(), db);
    definition::Definition d = test::fixtureDefinition(db);
    for (auto& item : d.layout->items)
      if (item.id == kTableBox) item.height = 120;
    test::writeFile(databaseFileName(dir_.path(), kCode, "fdef.def"), definition::writeDefinition(d));

    session_ = std::make_unique<test::Session>();
    session_->setDatabaseRoot(dir_.path());
    session_->setLocalRoot(dir_.file("local"));
    session_->setDatabaseCode(kCode);
    session_->setLanguage(kLanguageItalian);
    resources_ = LoadLibraryA("pelith.dll");
    ASSERT_TRUE(resources_);
    {
      win::Locked<SessioneDB> s(session_->handle());
      s->resourceLibrary = resources_;
      s->recordInHand = 1;
      std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
      std::snprintf(s->databaseName, sizeof s->databaseName, "Atti");
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_->handle());
    ASSERT_EQ(leggiInfo(nullptr, session_->handle()), 1);
  }

  void TearDown() override {
    if (session_) {
      win::Locked<SessioneDB> s(session_->handle());
      if (s->fieldTable) GlobalFree(s->fieldTable);
      if (s->layout) GlobalFree(s->layout);
      win::releaseCommitted(s->currentResult);
      win::releaseCommitted(s->previousResult);
      s->fieldTable = s->layout = nullptr;
      s->currentResult = s->previousResult = nullptr;
    }
    session_.reset();
    if (resources_) FreeLibrary(resources_);
    if (module_) FreeLibrary(module_);
  }

  // Runs ModificaProc with `script` driving it from another thread, once
  // the title's editor has the focus; whatever the script leaves open is
  // cancelled and the window closed without saving.
  LONG run(const std::function<void(HWND frame, HWND record)>& script) {
    std::atomic<bool> returned{false};
    std::thread driver([&] {
      HWND frame = nullptr, record = nullptr;
      if (waitFor("the modification window", [&] {
            frame = test::findOwnWindow(kCaption);
            return returned || (frame && IsWindowVisible(frame));
          }) &&
          !returned) {
        record = FindWindowExA(frame, nullptr, "ChildModClass", nullptr);
        if (record && waitFor("the title's editor with the focus",
                              [&] { return GetDlgCtrlID(focusOf(record)) == kTitleBox; })) {
          script(frame, record);
        }
      }
      for (HWND open; frame && (open = dialogWith(frame, IDCANCEL)) != nullptr && open != frame;) {
        PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
        waitFor("a dialog left open to close", [&] { return !IsWindow(open); });
      }
      if (record && IsWindow(record)) PostMessageA(record, WM_COMMAND, 302, 0);
    });
    const LONG result = modifica_(nullptr, session_->handle());
    returned = true;
    driver.join();
    return result;
  }

  test::TempDir dir_;
  std::unique_ptr<test::Session> session_;
  HMODULE module_ = nullptr;
  HMODULE resources_ = nullptr;
  PFN_ModificaProc modifica_ = nullptr;
};

// A list of table values, "uno" and "due" held, "alfa" and "beta" offered
// by the field's table.
class CarvixTableList : public CarvixForm {
 protected:
  void SetUp() override {
    CarvixForm::SetUp();
    open(test::field(2, "Voci", "VOC", kTableMulti, 30), {"Legge quadro", "uno\r\ndue"});
    std::string table;
    for (const char* v : {"beta", "alfa"}) table += (v + std::string(30, ' ')).substr(0, 30);
    test::writeFile(databaseFileName(dir_.path(), kCode, "ft2.tab"), table);
  }

  // The table field made current by a click on its box; its value list.
  static HWND openTableField(HWND record) {
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(125, 40 + 33 + 5));
    HWND list = nullptr;
    waitFor("the table field's editor with the focus and its list", [&] {
      list = GetDlgItem(record, 411);
      return GetDlgCtrlID(focusOf(record)) == kTableBox && list && SendMessageA(list, LB_GETCOUNT, 0, 0) == 5;
    });
    return list;
  }
};

// Delete takes a held value out of the field and its list and empties the
// editor; an offered value and the separator stay; the field keeps the
// change when it is made current again.
TEST_F(CarvixTableList, DeleteTakesAHeldValueOut) {
  test::MessageLog log;
  std::vector<std::string> shown, afterOffered, afterSeparator, afterHeld, again;
  std::string editorAfter;
  bool editorFocused = false;
  const LONG result = run([&](HWND, HWND record) {
    HWND list = openTableField(record);
    if (!list) return;
    shown = listTexts(list);
    const auto pressDelete = [&](int row) {
      SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
      SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
      return listTexts(list);
    };
    afterOffered = pressDelete(3);
    afterSeparator = pressDelete(2);
    HWND editor = GetDlgItem(record, kTableBox);
    SetWindowTextA(editor, "uno");
    afterHeld = pressDelete(0);
    editorAfter = textOf(editor);
    editorFocused = focusOf(record) == editor;
    // Away to the title and back: the list is made again from the field.
    SendMessageA(editor, WM_CHAR, VK_TAB, 0);
    waitFor("the title's editor again", [&] { return GetDlgCtrlID(focusOf(record)) == kTitleBox; });
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(125, 40 + 33 + 5));
    waitFor("the table field made again", [&] {
      HWND now = GetDlgItem(record, 411);
      return now && GetDlgCtrlID(focusOf(record)) == kTableBox && (again = listTexts(now)).size() == 4;
    });
  });
  EXPECT_EQ(result, 0);
  const std::vector<std::string> whole = {"uno", "due", "", "alfa", "beta"};
  EXPECT_EQ(shown, whole);
  EXPECT_EQ(afterOffered, whole);
  EXPECT_EQ(afterSeparator, whole);
  const std::vector<std::string> without = {"due", "", "alfa", "beta"};
  EXPECT_EQ(afterHeld, without);
  EXPECT_EQ(editorAfter, "");
  EXPECT_TRUE(editorFocused);
  EXPECT_EQ(again, without);
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.codes());
}

// Command 284 without a default printer: "A101" once the options are given,
// and the window stays usable.
TEST_F(CarvixTableList, PrintingWithoutAPrinterSaysSo) {
  char device[512] = {};
  GetProfileStringA("windows", "Device", "", device, sizeof device);
  ASSERT_TRUE(WriteProfileStringA("windows", "Device", nullptr));
  test::MessageLog log;
  bool optionsShown = false, frameEnabled = false;
  run([&](HWND frame, HWND) {
    PostMessageA(frame, WM_COMMAND, 284, 0);
    HWND options = nullptr;
    optionsShown = waitFor("the print options", [&] { return (options = dialogWith(frame, IDC_PRINT_CHARS)) != nullptr; });
    if (!optionsShown) return;
    PostMessageA(options, WM_COMMAND, IDOK, 0);
    waitFor("A101", [&] { return !log.codes().empty(); });
    waitFor("the frame enabled again", [&] { return !IsWindow(options) && IsWindowEnabled(frame); });
    frameEnabled = IsWindowEnabled(frame) != FALSE;
  });
  WriteProfileStringA("windows", "Device", device);
  EXPECT_TRUE(optionsShown);
  EXPECT_TRUE(frameEnabled);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"A101"});
}

// A structure of a file's name and a short note, its grid's file area on a
// folder of the test.
class CarvixStructureFiles : public CarvixForm {
 protected:
  void SetUp() override {
    CarvixForm::SetUp();
    definition::FieldEntry structure = test::field(2, "Allegati", "ALL", kStructure, 0);
    structure.structure = true;
    structure.subFields = {test::field(0, "File", "FIL", kAlphanumeric, 250),
                           test::field(0, "Nota", "NOT", kAlphanumeric, 5)};
    open(structure, {"Legge quadro", ""});
    // The texts of the messages, for the grid's title.
    test::writeFile(systemFileName(dir_.path(), "fmsgita.fus"), test::readFile(test::builtSystemFile("fmsgita.fus")));
    ASSERT_GT(CaricaTabella(nullptr, session_->handle()), 0);
    CreateDirectoryA(dir_.file("carte").c_str(), nullptr);
    for (const char* name : {"legge.txt", "atto.doc"}) test::writeFile(dir_.file("carte\\" + std::string(name)), "x");
  }
};

// The folder list walked down to the test's folder, the kind of document
// chosen, a file dragged onto an open cell and onto another: each cell
// takes the file's full name, cut to its sub-field's length.
TEST_F(CarvixStructureFiles, AFileDraggedOntoACellBecomesItsValue) {
  test::MessageLog log;
  std::vector<std::string> files;
  std::string mask, openCell, otherCell;
  const std::string folder = dir_.file("carte");
  run([&](HWND frame, HWND record) {
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(125, 40 + 33 + 5));
    HWND grid = nullptr;
    if (!waitFor("the structure grid", [&] { return (grid = dialogWith(frame, IDC_STRUCT_MOD_FILES)) != nullptr; }))
      return;
    HWND list = GetDlgItem(grid, IDC_STRUCT_MOD_FILES);
    HWND folders = GetDlgItem(grid, IDC_STRUCT_MOD_FOLDERS);
    // Down the folders: the drive, then each folder of the path.
    std::vector<std::string> steps = {"[-" + std::string(1, static_cast<char>(tolower(folder[0]))) + "-]"};
    for (size_t from = 3, to; from < folder.size(); from = to + 1) {
      to = folder.find('\\', from);
      if (to == std::string::npos) to = folder.size();
      steps.push_back("[" + folder.substr(from, to - from) + "]");
    }
    for (const std::string& step : steps) {
      const LRESULT at = SendMessageA(folders, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(step.c_str()));
      if (at == LB_ERR) {
        ADD_FAILURE() << "no folder item " << step;
        return;
      }
      SendMessageA(folders, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
      SendMessageA(grid, WM_COMMAND, MAKEWPARAM(IDC_STRUCT_MOD_FOLDERS, LBN_DBLCLK), reinterpret_cast<LPARAM>(folders));
    }
    HWND kinds = GetDlgItem(grid, IDC_STRUCT_MOD_FILE_KINDS);
    SendMessageA(kinds, CB_SETCURSEL, 1, 0);  // "Testo ASCII (*.TXT)"
    SendMessageA(grid, WM_COMMAND, MAKEWPARAM(IDC_STRUCT_MOD_FILE_KINDS, CBN_SELCHANGE), reinterpret_cast<LPARAM>(kinds));
    files = listTexts(list);
    mask = textOf(GetDlgItem(grid, IDC_STRUCT_MOD_FILE_MASK));
    // Cell 0 under the first head, cell 1 beside it, as points of the list.
    RECT head{};
    GetWindowRect(GetDlgItem(grid, IDC_STRUCT_MOD_HEAD_FIRST), &head);
    const auto cellPoint = [&](int column) {
      POINT p{head.left + (head.right - head.left) * column + 5, head.bottom + 4};
      ScreenToClient(list, &p);
      return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    };
    const auto drag = [&](int column) {
      SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 3));
      SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 30));
      SendMessageA(list, WM_LBUTTONUP, 0, cellPoint(column));
    };
    // The first cell open: its editor shows the name at once.
    POINT first{head.left + 5, head.bottom + 4};
    ScreenToClient(grid, &first);
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.x, first.y));
    drag(0);
    openCell = textOf(GetDlgItem(grid, 300));
    drag(1);
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.x + (head.right - head.left), first.y));
    otherCell = textOf(GetDlgItem(grid, 300));
  });
  // The drive as its item names it.
  const std::string shown = std::string(1, static_cast<char>(tolower(folder[0]))) + folder.substr(1);
  EXPECT_EQ(files, std::vector<std::string>{"legge.txt"});
  EXPECT_EQ(mask, shown + "\\*.TXT");
  EXPECT_EQ(openCell, shown + "\\legge.txt");
  EXPECT_EQ(otherCell, shown.substr(0, 5));
  // Only the text of the grid's title: nothing refused.
  EXPECT_EQ(log.codes(), std::vector<std::string>{"E002"});
}

}  // namespace
