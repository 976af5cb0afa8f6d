// carvix.dll bound by name on a database made by the test, its modification
// window driven by messages from a second thread: Delete in the value list
// of a table list, and the printing of the record without a printer.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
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

// A title and a list of table values, "uno" and "due" held, "alfa" and
// "beta" offered by the field's table.
class CarvixTableList : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("carvix.dll");
    ASSERT_TRUE(module_);
    modifica_ = reinterpret_cast<PFN_ModificaProc>(reinterpret_cast<void*>(GetProcAddress(module_, "ModificaProc")));
    ASSERT_TRUE(modifica_);

    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Atti";
    db.fields = {test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Voci", "VOC", kTableMulti, 30)};
    db.records = {{{"Legge quadro", "uno\r\ndue"}}};
    test::writeFixtureDatabase(dir_.path(), db);
    definition::Definition d = test::fixtureDefinition(db);
    for (auto& item : d.layout->items)
      if (item.id == kTableBox) item.height = 120;
    test::writeFile(databaseFileName(dir_.path(), kCode, "fdef.def"), definition::writeDefinition(d));
    std::string table;
    for (const char* v : {"beta", "alfa"}) table += (v + std::string(30, ' ')).substr(0, 30);
    test::writeFile(databaseFileName(dir_.path(), kCode, "ft2.tab"), table);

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

  test::TempDir dir_;
  std::unique_ptr<test::Session> session_;
  HMODULE module_ = nullptr;
  HMODULE resources_ = nullptr;
  PFN_ModificaProc modifica_ = nullptr;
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

}  // namespace
