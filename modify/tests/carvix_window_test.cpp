// carvix.dll bound by name, as the main program binds it, on a database made
// by the test: its exports and classes, and the modification window driven
// by messages from a second thread while ModificaProc runs its modal frame.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "file_browser_walk.h"
#include "index_decoding.h"
#include "index_fixture.h"
#include "indexing_fixtures.h"
#include "memory_file_system.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/text_codec.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/field_table.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"
#include "workflow_fixture.h"

using namespace tolmeris;

namespace {

constexpr int kCode = 7;
constexpr char kRangeCaption[] = "Intervallo numerico";
using PFN_ModificaProc = LONG(WINAPI*)(HWND, HGLOBAL);

std::vector<definition::FieldEntry> formFields() {
  return {test::field(1, "Titolo", "TIT", kFullText, 20),
          test::field(2, "Numero", "NUM", kInteger, 6),
          test::field(3, "Data", "DAT", kDate, 8),
          test::field(4, "Nome", "NOM", kAlphanumeric, 20),
          test::field(5, "Intervallo", "INT", kNumericRange, 21),
          test::field(6, "Voci", "VOC", kMulti, 30),
          test::field(7, "Importo", "IMP", kCurrency, 10)};
}

// The control id of field n's box in the fixture's layout.
int fieldBox(int number) {
  return number + 100;
}

// TolmData.ind for the fixture's fields: help texts by field code (others
// none), appended after the entries with their NUL as data entry stores them.
// A negative length marks a damaged entry that points past the file's end.
std::string settingsFile(const std::vector<std::pair<std::string, std::string>>& help, int32_t badLength = 0) {
  const std::vector<definition::FieldEntry> fields = formFields();
  std::string file(512 + 21 * fields.size(), '\0');
  file.replace(0, 21, "Tolmeris TOLMDATA.IND");
  std::string texts;
  for (size_t i = 0; i < fields.size(); ++i) {
    auto* e = reinterpret_cast<uint8_t*>(file.data() + 512 + 21 * i);
    std::copy_n(fields[i].code.begin(), 3, e);
    packLong(-1, e + 3);
    packLong(-1, e + 11);
    for (const auto& [code, text] : help) {
      if (code != fields[i].code) continue;
      packLong(static_cast<int32_t>(file.size() + texts.size()), e + 11);
      packLong(badLength ? badLength : static_cast<int32_t>(text.size()), e + 15);
      texts += text + '\0';
    }
  }
  return file + texts;
}

// Polls `done` for up to twenty seconds (a loaded machine is slow). The
// program runs alone on the desktop (its steps follow the keyboard focus,
// which another program's window would take).
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

std::string textOf(HWND w) {
  char text[512] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

std::string classOf(HWND w) {
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  return name;
}

// The editor of the current field: the record window's child that is an
// editor (a value list is not).
HWND currentEditor(HWND recordWindow) {
  for (HWND c = GetWindow(recordWindow, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::string cls = classOf(c);
    if (cls == "EditModClass" || cls == "DataFieldMClass") return c;
  }
  return nullptr;
}

// Whether the window thread's focus is in `editor`: the editor is then made
// whole and filled, since taking the focus is the last step of its making.
bool focusIn(HWND editor) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!editor || !GetGUIThreadInfo(GetWindowThreadProcessId(editor, nullptr), &info)) return false;
  return info.hwndFocus == editor || (info.hwndFocus && GetParent(info.hwndFocus) == editor);
}

// Cancels the dialogs left open over `owner` (and over them), innermost first.
void closeOwnedDialogs(HWND owner) {
  if (!owner || !IsWindow(owner)) return;
  for (int round = 0; round < 4; ++round) {
    HWND open = nullptr;
    EnumThreadWindows(
        GetWindowThreadProcessId(owner, nullptr),
        [](HWND w, LPARAM data) CALLBACK -> BOOL {
          char name[16] = {};
          GetClassNameA(w, name, sizeof name);
          if (!IsWindowVisible(w) || std::string(name) != "#32770" || !GetWindow(w, GW_OWNER)) return TRUE;
          *reinterpret_cast<HWND*>(data) = w;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&open));
    if (!open || open == owner) return;
    PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
    for (int i = 0; i < 250 && IsWindow(open) && IsWindowVisible(open); ++i) Sleep(20);
  }
}

class CarvixWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("carvix.dll");
    ASSERT_TRUE(module_);
    modifica_ = reinterpret_cast<PFN_ModificaProc>(reinterpret_cast<void*>(GetProcAddress(module_, "ModificaProc")));
    ASSERT_TRUE(modifica_);
    duplica_ = reinterpret_cast<PFN_ModificaProc>(reinterpret_cast<void*>(GetProcAddress(module_, "DuplicaProc")));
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

  void open(const char* resourceSet = "pelith.dll", int32_t language = kLanguageItalian,
            const std::function<void(definition::Definition&)>& change = {}) {
    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Atti";
    db.fields = fields_.empty() ? formFields() : fields_;
    db.records = records_;
    if (db.records.empty()) {
      db.records = {
          {{"Legge quadro", "000120", "05032024", "Rossi", "0000000010|2147483647", "uno\r\ndue", "0001234567"}},
          {{"Cancellata", "1", "01012000", "", "", "", ""}, true}};
    }
    test::writeFixtureDatabase(dir_.path(), db);
    if (change) {
      definition::Definition d = test::fixtureDefinition(db);
      change(d);
      test::writeFile(databaseFileName(dir_.path(), kCode, "fdef.def"), definition::writeDefinition(d));
    }
    session_ = std::make_unique<test::Session>();
    session_->setDatabaseRoot(dir_.path());
    session_->setLocalRoot(dir_.file("local"));
    session_->setDatabaseCode(kCode);
    session_->setLanguage(language);
    resources_ = LoadLibraryA(resourceSet);
    ASSERT_TRUE(resources_);
    {
      win::Locked<SessioneDB> s(session_->handle());
      s->resourceLibrary = resources_;
      std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
      std::snprintf(s->databaseName, sizeof s->databaseName, "Atti");
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_->handle());
    ASSERT_EQ(leggiInfo(nullptr, session_->handle()), 1);
  }

  void setRecord(int32_t record) {
    win::Locked<SessioneDB> s(session_->handle());
    s->recordInHand = record;
  }

  // Runs ModificaProc with `script` driving its windows from another thread;
  // the script gets the frame and the record window (0 when none came).
  LONG run(const std::function<void(HWND frame, HWND record)>& script) {
    std::atomic<bool> returned{false};
    std::thread driver([&] {
      HWND frame = nullptr;
      waitFor([&] {
        frame = test::findOwnWindow(caption_.c_str());
        return returned || (frame && IsWindowVisible(frame));
      });
      if (returned) frame = nullptr;
      HWND record = frame ? FindWindowExA(frame, nullptr, "ChildModClass", nullptr) : nullptr;
      // The form's editor takes the focus, or a first field's value dialog does.
      if (record) waitFor([&] { return focusIn(currentEditor(record)) || test::findOwnWindow(kRangeCaption); });
      script(frame, record);
      // Whatever the script left open ends here, a dialog over the frame first.
      closeOwnedDialogs(frame);
      if (frame && IsWindow(frame)) PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    });
    const LONG result = duplicate_ ? duplica_(owner_, session_->handle()) : modifica_(nullptr, session_->handle());
    returned = true;
    driver.join();
    return result;
  }

  test::TempDir dir_;
  std::vector<test::FixtureRecord> records_;  // the fixture's own when empty
  std::vector<definition::FieldEntry> fields_;  // formFields() when empty
  std::unique_ptr<test::Session> session_;
  HMODULE module_ = nullptr;
  HMODULE resources_ = nullptr;
  PFN_ModificaProc modifica_ = nullptr;
  // DuplicaProc in place of ModificaProc, over `owner_`.
  bool duplicate_ = false;
  PFN_ModificaProc duplica_ = nullptr;
  HWND owner_ = nullptr;
  std::string caption_ = "Tolmeris - Modifica record";
};

TEST(CarvixLoad, ExportsAndClassesAndASecondLoad) {
  for (int round = 0; round < 2; ++round) {
    HMODULE module = LoadLibraryA("carvix.dll");
    ASSERT_TRUE(module) << round;
    for (const char* name :
         {"ModificaProc", "DuplicaProc", "ModificaWndProc", "EditModWndProc", "EditNumWndProc", "RangeProc"})
      EXPECT_TRUE(GetProcAddress(module, name)) << name;
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    ASSERT_TRUE(GetClassInfoExA(module, "ChildModClass", &c));
    EXPECT_EQ(c.cbWndExtra, static_cast<int>(2 * sizeof(LONG_PTR)));
    EXPECT_TRUE(c.style & CS_GLOBALCLASS);
    for (const char* name : {"ImgModClass", "EditModClass", "EditNum", "DataFieldMClass", "ListboxMultiClass",
                             "ListboxTab", "myedit", "StrumentiImgClass"})
      EXPECT_TRUE(GetClassInfoExA(module, name, &c)) << name;
    EXPECT_TRUE(GetModuleHandleA("RICHED32.DLL"));
    // The library's own pictures: the toolbar strip (four 16 x 16 images) and the list markers.
    // The duplication toolbar's strip (1507) as well.
    const std::pair<const char*, int> pictures[] = {
        {MAKEINTRESOURCEA(308), 64}, {MAKEINTRESOURCEA(1507), 64}, {"list", 16}, {"listred", 16}};
    for (const auto& [name, width] : pictures) {
      HBITMAP picture = LoadBitmapA(module, name);
      BITMAP info{};
      EXPECT_TRUE(picture && GetObjectA(picture, sizeof info, &info)) << width;
      EXPECT_EQ(info.bmWidth, width);
      EXPECT_EQ(info.bmHeight, 16);
      if (picture) DeleteObject(picture);
    }
    FreeLibrary(module);
  }
}

TEST_F(CarvixWindow, ShowsTheRecordAndMovesThroughItsFieldsWithTheirChecks) {
  test::MessageLog log;
  open();
  setRecord(1);
  struct Seen {
    bool frame = false;
    std::string recordNumber;
    bool imageButtonsDisabled = false;
    std::string firstEditor;
    std::vector<int> tabOrder;
    int backwards = 0;
    std::string integerText;
    int beepsAfterLetter = 0;
    bool barRefusedStays = false;
    bool dateRefusedStays = false;
    std::string rangeShown;
    std::string rangeAfterCancel;
    bool rangeDialog = false;
  } seen;
  auto logged = [&](const char* code) {
    const std::vector<std::string> codes = log.codes();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  const LONG result = run([&](HWND frame, HWND record) {
    seen.frame = frame != nullptr;
    if (!record) return;
    HWND bar = GetDlgItem(frame, 307);
    seen.recordNumber = textOf(GetDlgItem(bar, 501));
    seen.imageButtonsDisabled =
        !SendMessageA(bar, TB_ISBUTTONENABLED, 230, 0) && !SendMessageA(bar, TB_ISBUTTONENABLED, 231, 0);
    HWND editor = currentEditor(record);
    seen.firstEditor = textOf(editor);
    // Moves on by Tab (or Shift+Tab); the range dialog that opens on the
    // range field is cancelled unless `keepDialog`.
    auto tab = [&](HWND from, WPARAM shift = 0, bool keepDialog = false) {
      if (shift) {
        PostMessageA(record, 0xBB8, 1, 0);
      } else {
        // A date's editor takes keys in its parts; Tab in the year leaves it.
        SendMessageA(classOf(from) == "DataFieldMClass" ? GetDlgItem(from, 303) : from, WM_CHAR, VK_TAB, 0);
      }
      waitFor([&] {
        HWND now = currentEditor(record);
        return now && now != from && focusIn(now);
      });
      HWND dialog = nullptr;
      if (GetDlgCtrlID(currentEditor(record)) == fieldBox(5)) {
        waitFor([&] { return (dialog = test::findOwnWindow(kRangeCaption)) != nullptr; });
      }
      if (dialog && !keepDialog) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        waitFor([&] { return !IsWindow(dialog); });
      }
      return currentEditor(record);
    };
    // Forward through every field and round again to the first.
    seen.tabOrder.push_back(GetDlgCtrlID(editor));
    for (int i = 0; i < 7; ++i) {
      editor = tab(editor);
      seen.tabOrder.push_back(GetDlgCtrlID(editor));
    }
    editor = tab(editor, 1);  // Shift+Tab from the first field: the last one
    seen.backwards = GetDlgCtrlID(editor);
    while (GetDlgCtrlID(editor) != fieldBox(2)) editor = tab(editor);
    // An integer field beeps at a letter and takes digits.
    SetWindowTextA(editor, "");
    const int beeps = log.beeps();
    SendMessageA(editor, WM_CHAR, 'a', 0);
    seen.beepsAfterLetter = log.beeps() - beeps;
    SendMessageA(editor, WM_CHAR, '7', 0);
    seen.integerText = textOf(editor);
    // The date: 31 April is refused and the field stays current.
    editor = tab(editor);
    SetDlgItemTextA(editor, 301, "31");
    SetDlgItemTextA(editor, 302, "04");
    SetDlgItemTextA(editor, 303, "2024");
    SendMessageA(GetDlgItem(editor, 303), WM_CHAR, VK_TAB, 0);
    waitFor([&] { return logged("E004"); });
    seen.dateRefusedStays = currentEditor(record) == editor;
    SetDlgItemTextA(editor, 301, "30");
    SendMessageA(GetDlgItem(editor, 303), WM_CHAR, VK_TAB, 0);
    waitFor([&] {
      HWND now = currentEditor(record);
      return now && now != editor && focusIn(now);
    });
    editor = currentEditor(record);
    // A "|" in an alphanumeric field is refused.
    SetWindowTextA(editor, "a|b");
    SendMessageA(editor, WM_CHAR, VK_TAB, 0);
    waitFor([&] { return logged("E046"); });
    seen.barRefusedStays = currentEditor(record) == editor && GetDlgCtrlID(editor) == fieldBox(4);
    SetWindowTextA(editor, "Bianchi");
    // The range field opens its dialog as it becomes current.
    editor = tab(editor, 0, true);
    HWND range = nullptr;
    seen.rangeDialog = waitFor([&] { return (range = test::findOwnWindow(kRangeCaption)) != nullptr; });
    if (range) {
      SetDlgItemTextA(range, 521, "12");
      SetDlgItemTextA(range, 522, "7");
      SendMessageA(range, WM_COMMAND, IDOK, 0);  // E055: stays open
      waitFor([&] { return logged("E055"); });
      SetDlgItemTextA(range, 521, "5");
      SetDlgItemTextA(range, 522, "");
      PostMessageA(range, WM_COMMAND, IDOK, 0);
      waitFor([&] { return !IsWindow(range); });
      seen.rangeShown = textOf(editor);
      // A click opens it again; Cancel keeps the value.
      PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      waitFor([&] { return (range = test::findOwnWindow(kRangeCaption)) != nullptr; });
      SetDlgItemTextA(range, 521, "99");
      PostMessageA(range, WM_COMMAND, IDCANCEL, 0);
      waitFor([&] { return !IsWindow(range); });
      seen.rangeAfterCancel = textOf(editor);
    }
    // Escape leaves without saving.
    SendMessageA(editor, WM_CHAR, VK_ESCAPE, 0);
    waitFor([&] { return !IsWindow(frame); });
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(seen.frame);
  EXPECT_EQ(seen.recordNumber, "1");
  EXPECT_TRUE(seen.imageButtonsDisabled);
  EXPECT_EQ(seen.firstEditor, "Legge quadro");
  EXPECT_EQ(seen.tabOrder, (std::vector<int>{101, 102, 103, 104, 105, 106, 107, 101}));
  EXPECT_EQ(seen.backwards, fieldBox(7));
  EXPECT_EQ(seen.beepsAfterLetter, 1);
  EXPECT_EQ(seen.integerText, "7");
  EXPECT_TRUE(seen.dateRefusedStays);
  EXPECT_TRUE(seen.barRefusedStays);
  EXPECT_TRUE(seen.rangeDialog);
  EXPECT_EQ(seen.rangeShown, "5/");
  EXPECT_EQ(seen.rangeAfterCancel, "5/");
  const std::vector<std::string> codes = log.codes();
  for (const char* code : {"E004", "E046", "E055"})
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
  // Nothing holds the definition afterwards: a writer can have it alone.
  HANDLE definition = CreateFileA(databaseFileName(dir_.path(), kCode, "fdef.def").c_str(),
                                  GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(definition, INVALID_HANDLE_VALUE);
  if (definition != INVALID_HANDLE_VALUE) CloseHandle(definition);
}

// The long-text editor's messages: 0xD24 appends to the current full text
// (a text then too long for the editor is shown by its start, read-only),
// an editor out of room hands its text to the field, 0xD25 moves on from a
// long text and from nothing else.
TEST_F(CarvixWindow, LongTextMessagesAppendTakeBackAndMoveOn) {
  open();
  setRecord(1);
  struct Seen {
    int afterCloseOnShortText = 0;
    std::string appended;
    bool appendedEditable = false;
    bool takenBack = false;
    bool longReadOnly = false;
    int longLength = 0;
    std::string longEnd;
    int afterClose = 0;
  } seen;
  const std::string big(1000001, 'y');
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND editor = currentEditor(record);
    SendMessageA(record, 0xD25, 0, 0);
    seen.afterCloseOnShortText = GetDlgCtrlID(currentEditor(record));
    SendMessageA(record, 0xD24, reinterpret_cast<WPARAM>(" bis"), 0);
    editor = currentEditor(record);
    seen.appended = textOf(editor);
    seen.appendedEditable = !(GetWindowLongA(editor, GWL_STYLE) & ES_READONLY);
    // An editor out of room with a text it holds whole: the text is the field's, still editable.
    SendMessageA(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Nuovo"));
    SendMessageA(record, WM_COMMAND, MAKEWPARAM(fieldBox(1), EN_MAXTEXT), reinterpret_cast<LPARAM>(editor));
    seen.takenBack = textOf(currentEditor(record)) == "Nuovo" && currentEditor(record) == editor;
    SendMessageA(record, 0xD24, reinterpret_cast<WPARAM>(big.c_str()), 0);
    editor = currentEditor(record);
    seen.longReadOnly = (GetWindowLongA(editor, GWL_STYLE) & ES_READONLY) != 0;
    seen.longLength = GetWindowTextLengthA(editor);
    std::string shown(static_cast<size_t>(seen.longLength) + 1, '\0');
    GetWindowTextA(editor, shown.data(), seen.longLength + 1);
    seen.longEnd = shown.substr(shown.size() > 6 ? shown.size() - 6 : 0, 5);
    SendMessageA(record, 0xD25, 0, 0);
    seen.afterClose = GetDlgCtrlID(currentEditor(record));
    SendMessageA(currentEditor(record), WM_CHAR, VK_ESCAPE, 0);
    waitFor([&] { return !IsWindow(frame); });
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(seen.afterCloseOnShortText, fieldBox(1));
  EXPECT_EQ(seen.appended, "Legge quadro bis");
  EXPECT_TRUE(seen.appendedEditable);
  EXPECT_TRUE(seen.takenBack);
  EXPECT_TRUE(seen.longReadOnly);
  EXPECT_EQ(seen.longLength, 20004);
  EXPECT_EQ(seen.longEnd, "y ...");  // "Nuovo", then the appended text
  EXPECT_EQ(seen.afterClose, fieldBox(2));
}

// A point on the caption of field n (counted from 0) in the fixture's layout.
LPARAM onCaption(int n) {
  return MAKELPARAM(20, 50 + 33 * n);
}

HWND helpBox() {
  HWND box = test::findOwnWindow("Tolmeris", "#32770");
  return box && IsWindowVisible(box) ? box : nullptr;
}

TEST_F(CarvixWindow, ACaptionClickShowsTheFieldsHelpTextInItsBox) {
  test::MessageLog log;
  open();
  setRecord(1);
  std::string longHelp;
  for (int i = 0; i < 40; ++i) longHelp += "Il titolo dell'atto, ";
  test::writeFile(databaseFileName(dir_.path(), kCode, "TolmData.ind"),
                  settingsFile({{"TIT", longHelp}, {"NOM", "Cognome e nome"}}));
  struct Seen {
    std::string shortText, longText;
    bool buttonHidden = false;
    int longHeight = 0, shortHeight = 0;
    bool grew = false;
    bool closed = false;
    bool noHelpShown = false;
  } seen;
  const auto show = [&](HWND record, int caption, bool grows, std::string* text, int* height) {
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, onCaption(caption));
    HWND box = nullptr;
    if (!waitFor([&] { return (box = helpBox()) != nullptr; })) return;
    *text = *reinterpret_cast<const std::string*>(GetWindowLongPtrA(box, DWLP_USER));
    seen.buttonHidden = !IsWindowVisible(GetDlgItem(box, IDCANCEL));
    RECT client{};
    // The long text is wrapped and the box grows from its template's height
    // (60 units) to hold it.
    RECT made{0, 0, 240, 60};
    MapDialogRect(box, &made);
    if (grows) seen.grew = waitFor([&] { return GetClientRect(box, &client) && client.bottom > made.bottom; });
    GetClientRect(box, &client);
    *height = client.bottom;
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    seen.closed = waitFor([&] { return !IsWindow(box); });
  };
  const LONG result = run([&](HWND, HWND record) {
    if (!record) return;
    show(record, 0, true, &seen.longText, &seen.longHeight);
    show(record, 3, false, &seen.shortText, &seen.shortHeight);
    // Numero has no help text: a beep, no box.
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, onCaption(1));
    Sleep(500);
    seen.noHelpShown = helpBox() != nullptr;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(seen.longText, longHelp);
  EXPECT_TRUE(seen.grew);
  EXPECT_EQ(seen.shortText, "Cognome e nome");
  EXPECT_LT(seen.shortHeight, seen.longHeight);
  EXPECT_TRUE(seen.buttonHidden);
  EXPECT_TRUE(seen.closed);
  EXPECT_FALSE(seen.noHelpShown);
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(CarvixWindow, ACaptionClickWithoutSettingsShowsNothingAndADamagedEntryF003) {
  test::MessageLog log;
  open();
  setRecord(1);
  const std::string settings = databaseFileName(dir_.path(), kCode, "TolmData.ind");
  bool shownWithoutFile = true, shownDamaged = true;
  std::vector<std::string> codesWithoutFile;
  const LONG result = run([&](HWND, HWND record) {
    if (!record) return;
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, onCaption(0));
    Sleep(500);
    shownWithoutFile = helpBox() != nullptr;
    codesWithoutFile = log.codes();
    test::writeFile(settings, settingsFile({{"TIT", "abc"}}, 1000));
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, onCaption(0));
    waitFor([&] { return !log.codes().empty(); });
    shownDamaged = helpBox() != nullptr;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(shownWithoutFile);
  EXPECT_TRUE(codesWithoutFile.empty());
  EXPECT_FALSE(shownDamaged);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F003"});
}

// A first field whose value is chosen in a dialog opens it with the form,
// and the form stands behind it on the screen.
TEST_F(CarvixWindow, ARangeFieldFirstOpensItsDialogOverTheShownForm) {
  open("pelith.dll", kLanguageItalian, [](definition::Definition& d) {
    auto& items = d.layout->items;
    const auto range = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.id == fieldBox(5); });
    std::rotate(items.begin(), range, range + 1);
  });
  setRecord(1);
  bool dialog = false, formShown = false;
  std::string value;
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND range = nullptr;
    dialog = waitFor([&] { return (range = test::findOwnWindow(kRangeCaption)) != nullptr; });
    formShown = IsWindowVisible(frame) && IsWindowVisible(record);
    if (range) PostMessageA(range, WM_COMMAND, IDCANCEL, 0);
    waitFor([&] { return focusIn(currentEditor(record)); });
    value = textOf(currentEditor(record));
    SendMessageA(currentEditor(record), WM_CHAR, VK_ESCAPE, 0);
    waitFor([&] { return !IsWindow(frame); });
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(dialog);
  EXPECT_TRUE(formShown);
  EXPECT_EQ(value, "10/");  // the stored open range, kept by Cancel
}

TEST_F(CarvixWindow, ConfirmingWithoutChangesClosesAndSavesNothing) {
  test::MessageLog log;
  open();
  setRecord(1);
  const std::string before = test::readFile(databaseFileName(dir_.path(), kCode, "ftext.ind"));
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    PostMessageA(frame, WM_COMMAND, 228, 0);
    waitFor([&] { return !IsWindow(frame); });
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test::readFile(databaseFileName(dir_.path(), kCode, "ftext.ind")), before);
  EXPECT_TRUE(log.codes().empty());
}

// The close box and Alt+F4 (WM_CLOSE) after an edit ask whether to save it:
// No leaves without writing, Cancel keeps the window and its edit. Without
// an edit the window closes unasked, and Escape still leaves without a
// question whatever the record holds.
TEST_F(CarvixWindow, ClosingAfterAnEditAsksWhetherToSave) {
  open();
  setRecord(1);
  const std::string text = databaseFileName(dir_.path(), kCode, "ftext.ind");
  const std::string before = test::readFile(text);
  const struct {
    const char* name;
    const char* typed;    // into the first field's editor; nullptr: no edit
    bool escape;          // Escape in the editor in place of the close box
    const char* answers;  // the buttons pressed, in turn
    size_t questions;
  } cases[] = {
      {"No", "Legge nuova", false, "7", 1},
      {"Cancel, then No", "Legge nuova", false, "2,7", 2},
      {"no edit", nullptr, false, "", 0},
      {"Escape", "Legge nuova", true, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::MessageLog log(c.answers);
    bool stayedAfterCancel = false, editKept = false;
    const LONG result = run([&](HWND frame, HWND record) {
      if (!record) return;
      HWND editor = currentEditor(record);
      if (c.typed) {
        SetWindowTextA(editor, c.typed);
        SendMessageA(editor, EM_SETMODIFY, TRUE, 0);
      }
      if (c.escape) {
        PostMessageA(editor, WM_CHAR, VK_ESCAPE, 1);
      } else {
        PostMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      if (c.questions == 2) {
        // Cancel: the window and what was typed stay.
        waitFor([&] { return log.boxes().size() == 1; });
        Sleep(300);
        stayedAfterCancel = IsWindow(frame) != FALSE;
        editKept = textOf(currentEditor(record)) == c.typed;
        PostMessageA(frame, WM_CLOSE, 0, 0);
      }
      waitFor([&] { return !IsWindow(frame); });
    });
    EXPECT_EQ(result, 0);
    // Each question is "E065" in a Yes/No/Cancel box.
    EXPECT_EQ(log.codes(), std::vector<std::string>(c.questions, "E065")) << ::testing::PrintToString(log.lines());
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                              return l.rfind("box\tTolmeris\t", 0) == 0 &&
                                     (std::stoul(l.substr(13, 8), nullptr, 16) & MB_TYPEMASK) == MB_YESNOCANCEL;
                            }),
              static_cast<std::ptrdiff_t>(c.questions));
    if (c.questions == 2) {
      EXPECT_TRUE(stayedAfterCancel);
      EXPECT_TRUE(editKept);
    }
    EXPECT_EQ(test::readFile(text), before);
  }
}

// Yes to the question, and Ctrl+R in an editor, take the save's road as the
// toolbar's button does. This database was never indexed, so the rewrite
// stops on its first key ("S015", -1), as it does for the button.
TEST_F(CarvixWindow, YesToTheQuestionAndCtrlRSave) {
  const struct {
    const char* name;
    bool key;
  } cases[] = {{"Yes", false}, {"Ctrl+R", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    setRecord(1);
    test::MessageLog log(c.key ? "" : "6");
    const LONG result = run([&](HWND frame, HWND record) {
      if (!record) return;
      HWND editor = currentEditor(record);
      SetWindowTextA(editor, "Legge nuova");
      if (c.key) {
        PostMessageA(editor, WM_CHAR, 'R' - '@', 1);
      } else {
        PostMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      waitFor([&] { return !IsWindow(frame); });
    });
    EXPECT_EQ(result, -1);
    const std::vector<std::string> codes = log.codes();
    ASSERT_FALSE(codes.empty()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(codes.front() == "E065", !c.key) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(codes.back(), "S015");
  }
}

// A database written in the other code page than the program's (Greek texts
// in the Italian program, Italian ones in the Greek program): the editor
// shows the database's letters, and what is typed there is stored in the
// database's bytes, not as question marks or the other page's letters.
TEST_F(CarvixWindow, ADatabaseOfTheOtherCodePageIsShownAndSavedInItsOwn) {
  const test::OtherCodePageTexts t = test::otherCodePageTexts();
  records_ = {{{t.stored, "000120", "05032024", t.other, "0000000010|2147483647", "", "0001234567"}}};
  open();
  // The record's keys, as the rewrite finds the old ones before it writes.
  test::FixtureDatabase db;
  db.code = kCode;
  db.fields = formFields();
  db.records = records_;
  test::writeFixtureIndexes(win::win32FileSystem(), databaseFileName(dir_.path(), kCode, ""), test::fixtureDefinition(db),
                            {records_[0].values});
  setRecord(1);
  test::MessageLog log;
  std::wstring seen;
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND editor = currentEditor(record);
    seen = test::richEditCharacters(editor);
    // With TOLMERIS_PICTURES set to a folder of the machine that runs Wine, a
    // picture of the form as it shows the record: <code page>_OtherCodePage.png.
    if (const char* folder = std::getenv("TOLMERIS_PICTURES")) {
      const std::string file = std::string(folder) + "/" + std::to_string(GetACP()) + "_OtherCodePage.png";
      std::string seenFile = "Z:" + file;
      std::replace(seenFile.begin(), seenFile.end(), '/', '\\');
      DeleteFileA(seenFile.c_str());
      test::savePicture(frame, file);
      EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(seenFile.c_str()) != INVALID_FILE_ATTRIBUTES; }));
      Sleep(1000);
    }
    test::typeIntoRichEdit(editor, t.typed);
    PostMessageA(editor, WM_CHAR, 'R' - '@', 1);
    waitFor([&] { return !IsWindow(frame); });
  });
  EXPECT_EQ(seen, t.shown);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
  const std::string text = test::readFile(databaseFileName(dir_.path(), kCode, "ftext.ind"));
  EXPECT_NE(text.find(t.typedBytes), std::string::npos);
  EXPECT_NE(text.find(t.other), std::string::npos);
}

// The pixels of a window's client area, read back as the screen shows them.
class Pixels {
 public:
  explicit Pixels(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    bits_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width_, height_);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width_, height_, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height_), bits_.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
  }

  // The share of black pixels in [left, right) x [top, bottom).
  double blackShare(int left, int top, int right, int bottom) const {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, width_), bottom = std::min(bottom, height_);
    int black = 0, all = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x, ++all) {
        const uint32_t p = bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
        black += (p & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && ((p >> 16) & 0xFF) < 64;
      }
    return all ? static_cast<double>(black) / all : 0;
  }
  int width() const { return width_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> bits_;
};

// How a value list shows its row n (16 pixels high): selected (inverted
// within a 1-pixel margin), a separator (two lines about its middle) or
// plain (its text on the list's background).
enum class Row { plain, selected, separator, unclear };

void PrintTo(Row row, std::ostream* out) {
  static const char* const names[] = {"plain", "selected", "separator", "unclear"};
  *out << names[static_cast<int>(row)];
}

Row rowLook(const Pixels& p, int n) {
  const int top = 16 * n, middle = top + 8, right = p.width();
  if (p.blackShare(1, middle - 1, right - 1, middle) > 0.9 &&
      p.blackShare(1, middle + 1, right - 1, middle + 2) > 0.9 &&
      p.blackShare(1, middle, right - 1, middle + 1) < 0.1 && p.blackShare(1, top + 1, right - 1, middle - 2) < 0.1) {
    return Row::separator;
  }
  const double inner = p.blackShare(1, top + 1, right - 1, top + 15);
  if (inner > 0.6) return Row::selected;
  if (inner < 0.3) return Row::plain;
  return Row::unclear;
}

// The value list under a multi-value field's box is drawn by the form: a
// separator between the values the field holds and those its table offers,
// the selected value inverted, and a value no longer selected shown plain
// again, whatever the order of the selection changes.
struct ValueListCase {
  int type;
  std::vector<Row> shown;                               // before any selection
  std::vector<std::pair<int, std::vector<Row>>> picks;  // a row selected, then how the rows look
};

class CarvixValueList : public CarvixWindow, public ::testing::WithParamInterface<ValueListCase> {};

TEST_P(CarvixValueList, DrawsItsSeparatorAndItsSelection) {
  const ValueListCase& c = GetParam();
  test::MessageLog log;
  open("pelith.dll", kLanguageItalian, [&](definition::Definition& d) {
    d.fields[5].type = c.type;
    for (auto& item : d.layout->items)
      if (item.id == fieldBox(6)) item.height = 120;
  });
  std::string table;
  for (const char* v : {"beta", "alfa", "*tolta"}) table += (v + std::string(30, ' ')).substr(0, 30);
  test::writeFile(databaseFileName(dir_.path(), kCode, "ft6.tab"), table);
  setRecord(1);
  std::vector<Row> shown;
  std::vector<std::vector<Row>> picked, redrawn;
  const auto look = [&](HWND list, size_t rows) {
    const Pixels p(list);
    std::vector<Row> out;
    for (size_t n = 0; n < rows; ++n) out.push_back(rowLook(p, static_cast<int>(n)));
    return out;
  };
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(125, 40 + 33 * 5 + 5));
    waitFor([&] { return GetDlgCtrlID(currentEditor(record)) == fieldBox(6) && focusIn(currentEditor(record)); });
    HWND list = GetDlgItem(record, 411);
    if (!list) return;
    waitFor([&] { return (shown = look(list, c.shown.size())) == c.shown; });
    for (const auto& [row, expected] : c.picks) {
      SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
      std::vector<Row> now;
      waitFor([&] { return (now = look(list, expected.size())) == expected; });
      picked.push_back(now);
      // Drawn again whole, the list shows the same.
      RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      waitFor([&] { return (now = look(list, expected.size())) == expected; });
      redrawn.push_back(now);
    }
    SendMessageA(currentEditor(record), WM_CHAR, VK_ESCAPE, 0);
    waitFor([&] { return !IsWindow(frame); });
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(shown, c.shown);
  ASSERT_EQ(picked.size(), c.picks.size());
  ASSERT_EQ(redrawn.size(), c.picks.size());
  for (size_t i = 0; i < picked.size(); ++i) {
    EXPECT_EQ(picked[i], c.picks[i].second) << "pick " << i;
    EXPECT_EQ(redrawn[i], c.picks[i].second) << "pick " << i << " drawn again";
  }
  EXPECT_TRUE(log.codes().empty());
}

using enum Row;
INSTANTIATE_TEST_SUITE_P(Types, CarvixValueList,
                         ::testing::Values(
                             // Free values, sorted: "due", "uno".
                             ValueListCase{kMulti, {plain, plain}, {{1, {plain, selected}}, {0, {selected, plain}}}},
                             // Held values, the separator, the table's "alfa" and "beta" (sorted, a
                             // starred entry left out); picking the separator leaves it as it is
                             // and clears the previous pick.
                             ValueListCase{kTableMulti,
                                           {plain, plain, separator, plain, plain},
                                           {{0, {selected, plain, separator, plain, plain}},
                                            {3, {plain, plain, separator, selected, plain}},
                                            {2, {plain, plain, separator, plain, plain}},
                                            {4, {plain, plain, separator, plain, selected}}}}),
                         [](const ::testing::TestParamInfo<ValueListCase>& info) {
                           return info.param.type == kMulti ? "Free" : "Table";
                         });
// Whether this process can open `path` for writing alone: nobody holds it.
bool freeToWrite(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

// A field that breaks its rule: the save lists it in "ErrorBoxMod" and the
// form stays open with nothing written.
TEST_F(CarvixWindow, ARuleTheRecordBreaksIsListedAndTheFormStays) {
  test::MessageLog log;
  open("pelith.dll", kLanguageItalian, [](definition::Definition& d) { d.fields[3].checks.digitsOnly = true; });
  setRecord(1);
  const std::string before = test::readFile(databaseFileName(dir_.path(), kCode, "ftext.ind"));
  std::vector<std::string> lines;
  bool formStayed = false;
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    SetWindowTextA(currentEditor(record), "Legge nuova");
    PostMessageA(frame, WM_COMMAND, 228, 0);
    HWND errors = nullptr;
    if (!waitFor([&] { return (errors = test::findOwnWindow("Tolmeris - Modifica Atti")) != nullptr; })) return;
    HWND list = GetDlgItem(errors, 201);
    for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
      char line[256] = {};
      SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
      lines.push_back(line);
    }
    PostMessageA(errors, WM_COMMAND, 3, 0);
    waitFor([&] { return !IsWindow(errors); });
    formStayed = waitFor([&] { return focusIn(currentEditor(record)); }) && IsWindow(frame);
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Nome\t- ", 0), 0u) << lines[0];
  // The summary's count and the rule's own text come from the message service.
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"E063", "E050"}));
  EXPECT_TRUE(formStayed);
  EXPECT_EQ(test::readFile(databaseFileName(dir_.path(), kCode, "ftext.ind")), before);
  EXPECT_TRUE(freeToWrite(databaseFileName(dir_.path(), kCode, "fdef.def")));
}

// A rewrite that fails part-way (this database was never indexed: the old
// keys have no index to leave) tells "S015" and gives -1; the definition keeps
// its blank mark for the replay of the next opening, and neither it nor the
// journal stays held.
TEST_F(CarvixWindow, AFailedRewriteLeavesTheJournalForTheReplayAndNothingHeld) {
  test::MessageLog log;
  open();
  setRecord(1);
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    SetWindowTextA(currentEditor(record), "Legge nuova");
    PostMessageA(frame, WM_COMMAND, 228, 0);
    waitFor([&] { return !IsWindow(frame); });
  });
  EXPECT_EQ(result, -1);
  const std::vector<std::string> codes = log.codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), "S015");
  const std::string definition = databaseFileName(dir_.path(), kCode, "fdef.def");
  EXPECT_EQ(test::readFile(definition).substr(0, 1), " ");
  EXPECT_TRUE(freeToWrite(definition));
  EXPECT_TRUE(freeToWrite(databaseFileName(dir_.path(), kCode, "recovery.tmp")));
}

TEST_F(CarvixWindow, ADeletedRecordShowsQ037AndOpensNothing) {
  test::MessageLog log;
  open();
  setRecord(2);
  bool formSeen = false;
  const LONG result = run([&](HWND, HWND record) { formSeen = record != nullptr; });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(formSeen);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"Q037"});
}

TEST_F(CarvixWindow, ALayoutSlotNamingNoFieldShowsA092AndOpensNothing) {
  test::MessageLog log;
  open("pelith.dll", kLanguageItalian, [](definition::Definition& d) { d.layout->items[3].name = "Sconosciuto"; });
  setRecord(1);
  const LONG result = run([](HWND, HWND) {});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"A092"});
}

TEST_F(CarvixWindow, AHeldDefinitionWaitsAndGivingUpOpensNothing) {
  test::MessageLog log;
  open();
  setRecord(1);
  test::HeldFile held(databaseFileName(dir_.path(), kCode, "fdef.def"), true, 4000);
  test::DialogWatcher watcher(true);
  const LONG result = run([](HWND, HWND) {});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(watcher.seen());
  EXPECT_TRUE(log.codes().empty());
}

// The main program's window as DuplicaProc's owner: it keeps what 0xD03
// brought (the hand-off file's name and the window to tell at the end).
struct HandOffOwner {
  static inline std::vector<std::pair<std::string, LPARAM>> handed;
  HWND window = nullptr;
  HandOffOwner() {
    handed.clear();
    WNDCLASSA c{};
    c.lpfnWndProc = [](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) CALLBACK -> LRESULT {
      if (msg != 0xD03) return DefWindowProcA(w, msg, wParam, lParam);
      auto block = reinterpret_cast<HGLOBAL>(wParam);
      handed.emplace_back(win::blockText(block), lParam);
      GlobalFree(block);
      return 0;
    };
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "HandOffOwner";
    RegisterClassA(&c);
    window = CreateWindowExA(0, "HandOffOwner", "Tolmeris", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  }
  ~HandOffOwner() { DestroyWindow(window); }
  // What was posted to the window by now.
  void pump() {
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
};

// The bytes of tolmdoc.tmp holding one record body.
std::string handOffBytes(const std::string& body) {
  std::string b(1536, '\0');
  b.replace(0, 8, "Tolmeris");
  packWord(1, b.data() + 400);
  packLong(1024, b.data() + 512);
  packLong(1536, b.data() + 1024);
  packLong(static_cast<int32_t>(body.size()), b.data() + 1028);
  return b + body;
}

class CarvixDuplicate : public CarvixWindow {
 protected:
  void SetUp() override {
    CarvixWindow::SetUp();
    ASSERT_TRUE(duplica_);
    duplicate_ = true;
    owner_ = owner.window;
  }
  std::string handOffFile() { return dir_.file("local") + "\\tolmdoc.tmp"; }
  std::string databaseFiles() {
    return test::readFile(databaseFileName(dir_.path(), kCode, records::kPntFile)) +
           test::readFile(databaseFileName(dir_.path(), kCode, records::kTextFile)) +
           test::readFile(databaseFileName(dir_.path(), kCode, "fdef.def"));
  }
  HandOffOwner owner;
};

TEST_F(CarvixDuplicate, SavesTheShownRecordWithItsEditAsANewOneAndHandsItToIndexing) {
  records_ = {{{"Legge quadro", "000120", "05032024", "Rossi", "", "a\r\nb", ""}}};
  open();
  setRecord(1);
  CreateDirectoryA(dir_.file("local").c_str(), nullptr);
  const std::string before = databaseFiles();
  struct Seen {
    int firstField = 0;
    std::string recordNumber;
    bool imageButtonsDisabled = false, printEnabled = false, duplicateEnabled = false;
    bool closed = false;
  } seen;
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND bar = GetDlgItem(frame, 307);
    seen.recordNumber = textOf(GetDlgItem(bar, 501));
    seen.imageButtonsDisabled =
        !SendMessageA(bar, TB_ISBUTTONENABLED, 230, 0) && !SendMessageA(bar, TB_ISBUTTONENABLED, 231, 0);
    seen.printEnabled = SendMessageA(bar, TB_ISBUTTONENABLED, 284, 0) != 0;
    seen.duplicateEnabled = SendMessageA(bar, TB_ISBUTTONENABLED, 228, 0) != 0;
    HWND editor = currentEditor(record);
    seen.firstField = GetDlgCtrlID(editor);
    SetWindowTextA(editor, "Legge quadro bis");
    PostMessageA(frame, WM_COMMAND, 228, 0);
    seen.closed = waitFor([&] { return !IsWindow(frame); });
  });
  owner.pump();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(seen.firstField, fieldBox(1));
  EXPECT_EQ(seen.recordNumber, "1");
  EXPECT_TRUE(seen.imageButtonsDisabled);  // the database has no image field
  EXPECT_TRUE(seen.printEnabled);
  EXPECT_TRUE(seen.duplicateEnabled);
  EXPECT_TRUE(seen.closed);
  // The edit and every other value, in field order; the integer without its zeros.
  EXPECT_EQ(test::readFile(handOffFile()), handOffBytes("Legge quadro bis~120~05032024~Rossi~~a|b~~\x02"));
  ASSERT_EQ(HandOffOwner::handed.size(), 1u);
  EXPECT_EQ(HandOffOwner::handed[0].first, handOffFile());
  EXPECT_NE(HandOffOwner::handed[0].second, 0);
  // The shown record and the database stay as they were.
  EXPECT_EQ(databaseFiles(), before);
}

TEST_F(CarvixDuplicate, AnUnchangedRecordIsSavedToo) {
  records_ = {{{"Legge quadro", "0", "00002024", "", "", "", ""}}};
  open();
  setRecord(1);
  CreateDirectoryA(dir_.file("local").c_str(), nullptr);
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    PostMessageA(frame, WM_COMMAND, 228, 0);
    waitFor([&] { return !IsWindow(frame); });
  });
  owner.pump();
  EXPECT_EQ(result, 1);
  // An integer 0 stays 0; a date of a year alone is kept, as indexing keeps it.
  EXPECT_EQ(test::readFile(handOffFile()), handOffBytes("Legge quadro~0~00002024~~~~~\x02"));
  EXPECT_EQ(HandOffOwner::handed.size(), 1u);
}

TEST_F(CarvixDuplicate, ARecordWithNothingToIndexIsRefusedAndTheWindowStays) {
  records_ = {{{"Legge quadro", "", "", "", "", "", ""}}};
  open();
  setRecord(1);
  CreateDirectoryA(dir_.file("local").c_str(), nullptr);
  test::MessageLog log;
  bool stayed = false;
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    SetWindowTextA(currentEditor(record), "");
    PostMessageA(frame, WM_COMMAND, 228, 0);
    waitFor([&] {
      const auto codes = log.codes();
      return std::find(codes.begin(), codes.end(), "E027") != codes.end();
    });
    Sleep(200);
    stayed = IsWindow(frame) && IsWindowVisible(frame);
  });
  owner.pump();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(stayed);
  const auto codes = log.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "E027"), codes.end());
  EXPECT_EQ(GetFileAttributesA(handOffFile().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(HandOffOwner::handed.empty());
}

TEST_F(CarvixDuplicate, AHandOffFileHeldByAnotherProgramWaitsAndGivingUpWritesNothing) {
  records_ = {{{"Legge quadro", "12", "", "", "", "", ""}}};
  open();
  setRecord(1);
  CreateDirectoryA(dir_.file("local").c_str(), nullptr);
  test::writeFile(handOffFile(), "earlier");
  auto held = std::make_unique<test::HeldFile>(handOffFile(), true, 60000);
  bool waited = false;
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    PostMessageA(frame, WM_COMMAND, 228, 0);
    // The wait dialog, among the window's own: given up once it counts.
    waited = waitFor([&] {
      HWND wait = nullptr;
      EnumThreadWindows(
          GetWindowThreadProcessId(frame, nullptr),
          [](HWND w, LPARAM found) CALLBACK -> BOOL {
            char seconds[16] = {};
            if (!GetDlgItemTextA(w, IDC_WAIT_SECONDS, seconds, sizeof seconds)) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&wait));
      if (wait) PostMessageA(wait, WM_COMMAND, IDCANCEL, 0);
      return wait != nullptr;
    });
    waitFor([&] { return IsWindowEnabled(frame) && focusIn(currentEditor(record)); });
  });
  owner.pump();
  held.reset();
  EXPECT_TRUE(waited);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(HandOffOwner::handed.empty());
  EXPECT_EQ(test::readFile(handOffFile()), "earlier");
}

// Not a test: pictures of the duplication window and of the print options
// "StampaModificaProc". Run
//   carvix_window_test --gtest_also_run_disabled_tests --gtest_filter=*DuplicationPictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco (the harness's
// TOLMERIS_LANGUAGE the same); it saves <language>_DuplicaProc.png and
// <language>_StampaModificaProc.png there.
TEST_F(CarvixDuplicate, DISABLED_DuplicationPictures) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* chosen = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  ASSERT_TRUE(folder);
  const std::string language = chosen ? chosen : "Italiano";
  const bool english = language == "Inglese", greek = language == "Greco";
  open(english ? "sanvith.dll" : greek ? "morvith.dll" : "pelith.dll",
       english ? kLanguageEnglish : greek ? kLanguageGreek : kLanguageItalian);
  if (english) caption_ = "Tolmeris - Modify record";
  if (greek) caption_ = "Tolmeris - \xD4\xF1\xEF\xF0\xEF\xF0\xEF\xDF\xE7\xF3\xE7 \xE5\xE3\xE3\xF1\xE1\xF6\xDE\xF2";
  setRecord(1);
  const auto picture = [&](HWND window, const char* name) {
    const std::string file = std::string(folder) + "/" + language + "_" + name + ".png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    test::savePicture(window, file);
    EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; })) << name;
    Sleep(1000);
  };
  run([&](HWND frame, HWND record) {
    if (!record) return;
    Sleep(500);
    picture(frame, "DuplicaProc");
    PostMessageA(frame, WM_COMMAND, 284, 0);
    HWND options = nullptr;
    waitFor([&] {
      EnumThreadWindows(
          GetWindowThreadProcessId(frame, nullptr),
          [](HWND w, LPARAM found) CALLBACK -> BOOL {
            if (!IsWindowVisible(w) || !GetDlgItem(w, IDC_PRINT_CHARS)) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&options));
      return options != nullptr;
    });
    ASSERT_TRUE(options);
    Sleep(300);
    picture(options, "StampaModificaProc");
    PostMessageA(options, WM_COMMAND, IDCANCEL, 0);
    waitFor([&] { return !IsWindow(options); });
  });
}

// Command 284 prints the record as the form shows it on the prefix's test
// printer: the options dialog's numbers out of range are held to theirs.
TEST_F(CarvixDuplicate, PrintsTheRecordAsTheFormShowsIt) {
  open();
  setRecord(1);
  DeleteFileA(test::kTestPrintFile);
  const auto printed = [] {
    return GetFileAttributesA(test::kTestPrintFile) == INVALID_FILE_ATTRIBUTES
               ? 0
               : test::printedPages(test::readFile(test::kTestPrintFile));
  };
  test::MessageLog log;
  bool dialogShown = false;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    PostMessageA(frame, WM_COMMAND, 284, 0);
    HWND options = nullptr;
    dialogShown = waitFor([&] {
      EnumThreadWindows(
          GetWindowThreadProcessId(frame, nullptr),
          [](HWND w, LPARAM found) CALLBACK -> BOOL {
            if (!IsWindowVisible(w) || !GetDlgItem(w, IDC_PRINT_CHARS)) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&options));
      return options != nullptr;
    });
    if (!dialogShown) return;
    SetDlgItemTextA(options, IDC_PRINT_CHARS, "120");
    SetDlgItemTextA(options, IDC_PRINT_LINES, "0");
    PostMessageA(options, WM_COMMAND, IDOK, 0);
    waitFor([&] { return !IsWindow(options) && IsWindowEnabled(frame); });
    waitFor([&] { return printed() > 0; });
  });
  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(printed(), 1);
  EXPECT_TRUE(log.codes().empty());
}

}  // namespace

namespace {

// Not a test: pictures of the dialogs of a modification for people to look
// at, from each language's set. Run
//   carvix_window_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine; it
// saves <set>_<dialog>.png there.
INT_PTR CALLBACK pictureDialog(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

// Sample contents, as the dialogs show them in use.
void fillPictureDialog(HWND dialog, const std::string& n) {
  if (n == "ModificaRecProc") {
    CheckRadioButton(dialog, IDC_MODIFY_CURRENT, IDC_MODIFY_BY_NUMBER, IDC_MODIFY_CURRENT);
    EnableWindow(GetDlgItem(dialog, IDC_MODIFY_NUMBER), FALSE);
  } else if (n == "DuplicaRecProc") {
    CheckRadioButton(dialog, IDC_MODIFY_CURRENT, IDC_MODIFY_BY_NUMBER, IDC_MODIFY_BY_NUMBER);
    EnableWindow(GetDlgItem(dialog, IDC_MODIFY_CURRENT), FALSE);
    SetDlgItemTextA(dialog, IDC_MODIFY_NUMBER, "12");
  } else if (n == "ModificaProc") {
    SetDlgItemTextA(dialog, IDC_MODIFY_NUMBER, "12");
  } else if (n == "ErrorBoxMod") {
    SetWindowTextA(dialog, "Tolmeris - Modifica Atti");
    INT stops[2] = {20, 60};
    SendDlgItemMessageA(dialog, IDC_ERRORS_LIST, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
    for (const char* line : {"Nome\t- 12345", "Numero\t- 20 / 10 - 20"})
      SendDlgItemMessageA(dialog, IDC_ERRORS_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    SetDlgItemTextA(dialog, IDC_ERRORS_SUMMARY, "E050: 2");
  }
}

TEST(Pictures, DISABLED_DialogsOfAModification) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  ASSERT_TRUE(folder);
  for (const char* set : {"pelith", "sanvith", "morvith"}) {
    HMODULE resources = LoadLibraryA((std::string(set) + ".dll").c_str());
    ASSERT_TRUE(resources) << set;
    for (const char* name : {"ModificaRecProc", "DuplicaRecProc", "ModificaProc", "ModProc", "ErrorBoxMod"}) {
      // The dialog lives on a thread of its own that keeps drawing it while this one takes its picture.
      std::atomic<HWND> shown{nullptr};
      std::atomic<bool> taken{false};
      std::thread owner([&] {
        HWND dialog = CreateDialogParamA(resources, name, nullptr, pictureDialog, 0);
        if (dialog) fillPictureDialog(dialog, name);
        ShowWindow(dialog, SW_SHOW);
        shown = dialog ? dialog : HWND(-1);
        while (!taken) {
          MSG msg;
          while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
          Sleep(10);
        }
        if (dialog) DestroyWindow(dialog);
      });
      waitFor([&] { return shown.load() != nullptr; });
      HWND dialog = shown.load();
      EXPECT_NE(dialog, HWND(-1)) << set << " " << name;
      if (dialog && dialog != HWND(-1))
        test::savePicture(dialog, std::string(folder) + "/" + set + "_" + name + ".png");
      taken = true;
      owner.join();
    }
    FreeLibrary(resources);
  }
}

// Not a test: a picture of "ErrorBoxMod" listing the rules that a record
// breaks, drawn by its own procedure. Run
//   carvix_window_test --gtest_also_run_disabled_tests --gtest_filter=*RuleFailurePicture*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco; it saves
// <language>_ModificaForm.png (the form) and <language>_ErrorBoxMod.png there.
TEST_F(CarvixWindow, DISABLED_RuleFailurePicture) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* chosen = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  ASSERT_TRUE(folder);
  const std::string language = chosen ? chosen : "Italiano";
  const bool english = language == "Inglese", greek = language == "Greco";
  open(english ? "sanvith.dll" : greek ? "morvith.dll" : "pelith.dll",
       english ? kLanguageEnglish : greek ? kLanguageGreek : kLanguageItalian, [](definition::Definition& d) {
         d.fields[0].checks.digitsOnly = true;
         d.fields[3].checks.digitsOnly = true;
       });
  // The window's caption in the set's language (Greek in code page 1253).
  if (english) caption_ = "Tolmeris - Modify record";
  if (greek) caption_ = "Tolmeris - \xD4\xF1\xEF\xF0\xEF\xF0\xEF\xDF\xE7\xF3\xE7 \xE5\xE3\xE3\xF1\xE1\xF6\xDE\xF2";
  setRecord(1);
  run([&](HWND frame, HWND record) {
    if (!record) return;
    SetWindowTextA(currentEditor(record), "Legge nuova");
    // The form itself first, its field texts in the layout's font.
    const std::string form = std::string(folder) + "/" + language + "_ModificaForm.png";
    std::string formSeen = "Z:" + form;
    std::replace(formSeen.begin(), formSeen.end(), '/', '\\');
    DeleteFileA(formSeen.c_str());
    test::savePicture(frame, form);
    EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(formSeen.c_str()) != INVALID_FILE_ATTRIBUTES; }));
    Sleep(1000);
    PostMessageA(frame, WM_COMMAND, 228, 0);
    HWND errors = nullptr;
    const bool shown = waitFor([&] {
      errors = nullptr;
      EnumThreadWindows(
          GetWindowThreadProcessId(frame, nullptr),
          [](HWND w, LPARAM found) CALLBACK -> BOOL {
            if (!IsWindowVisible(w) || !GetDlgItem(w, IDC_ERRORS_LIST)) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&errors));
      return errors != nullptr;
    });
    EXPECT_TRUE(shown);
    if (!shown) return;
    const std::string file = std::string(folder) + "/" + language + "_ErrorBoxMod.png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    test::savePicture(errors, file);
    EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }));
    Sleep(1000);
    PostMessageA(errors, WM_COMMAND, IDC_ERRORS_CLOSE, 0);
    waitFor([&] { return !IsWindow(errors); });
  });
}

}  // namespace

// ---- The value dialogs of law references and normative links ----

// A law reference (a law of 7 August 1990, number 241) and a link of
// circular 456 of 2 February 1996 modifying circular 123 of 1 January 1995.
constexpr char kLoadedReference[] = "1009008070241000000000000";
constexpr char kLoadedLink[] = "8009501010000000123000000 8009602020000000456000000 2 ";

// A visible dialog of the GUI thread owned by `owner`, once one shows; 0
// when none came.
HWND ownedDialog(HWND owner) {
  struct Search {
    HWND owner, found;
  } search{owner, nullptr};
  waitFor([&] {
    search.found = nullptr;
    EnumThreadWindows(
        GetWindowThreadProcessId(owner, nullptr),
        [](HWND w, LPARAM data) CALLBACK -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          if (w == s->owner || !IsWindowVisible(w) || GetWindow(w, GW_OWNER) != s->owner) return TRUE;
          char name[16] = {};
          GetClassNameA(w, name, sizeof name);
          if (std::string(name) != "#32770") return TRUE;
          s->found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  return search.found;
}

// Whether a dialog owned by `owner` shows now.
bool ownsDialog(HWND owner) {
  bool shown = false;
  struct Search {
    HWND owner;
    bool* shown;
  } search{owner, &shown};
  EnumThreadWindows(
      GetWindowThreadProcessId(owner, nullptr),
      [](HWND w, LPARAM data) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (w != s->owner && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == s->owner) *s->shown = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return shown;
}

// The lines of an editor's text (0 for none).
int lineCount(const std::string& text) {
  if (text.empty()) return 0;
  int lines = 1;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++lines;
  return lines;
}

// The lines the current editor shows once it has the focus and shows
// `expected` of them: a closed dialog gives the focus back before the form
// puts the dialog's values into the editor.
int linesShown(HWND record, int expected) {
  EXPECT_TRUE(waitFor([&] {
    return focusIn(currentEditor(record)) && lineCount(textOf(currentEditor(record))) == expected;
  })) << "the editor showing " << expected << " lines";
  return lineCount(textOf(currentEditor(record)));
}

// Whether `name` is one of the files of the key indexes (a structure's
// sub-fields' among them).
bool isIndexFile(const std::string& name) {
  for (const char* prefix : {"find", "fadj", "fstrbin", "st0", "ad0"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

class CarvixValueDialogs : public CarvixWindow {
 protected:
  void SetUp() override {
    CarvixWindow::SetUp();
    fields_ = formFields();
    fields_.push_back(test::field(8, "Riferimenti", "RIF", kLawReference, 25));
    fields_.push_back(test::field(9, "Legami", "LEG", kNormativeLink, 54));
    fields_.push_back(test::field(10, "Materie", "MAT", kDictionary, 100));
    definition::FieldEntry structure = test::field(11, "Tabella", "TAB", kStructure, 0);
    structure.structure = true;
    definition::FieldEntry article = test::field(0, "Articolo", "ART", kAlphanumeric, 10);
    article.checks.noDuplicates = true;
    structure.subFields = {article, test::field(0, "Comma", "COM", kInteger, 5),
                           test::field(0, "Data", "DTA", kDate, 8)};
    fields_.push_back(structure);
    records_ = {{{"Legge quadro", "000120", "05032024", "Rossi", "", "", "", kLoadedReference, kLoadedLink,
                  "Diritto|l'atto", "12|00003|05032024"}}};
    writeThesaurus();
  }

  // The fixture opened on record 1, with the record's keys in the indexes
  // as a save's rewrite finds the old ones.
  void openRecord(const char* resourceSet = "pelith.dll", int32_t language = kLanguageItalian) {
    open(resourceSet, language);
    test::FixtureDatabase db;
    db.code = kCode;
    db.fields = fields_;
    db.records = records_;
    test::writeFixtureIndexes(win::win32FileSystem(), databaseFileName(dir_.path(), kCode, ""),
                              test::fixtureDefinition(db), {records_[0].values});
    setRecord(1);
    // The texts of the messages, for the labels that show them.
    for (const char* texts : {"fmsgita.fus", "fmsging.fus", "fmsggre.fus"})
      test::writeFile(systemFileName(dir_.path(), texts), test::readFile(test::builtSystemFile(texts)));
    ASSERT_GT(CaricaTabella(nullptr, session_->handle()), 0);
  }

  // The dictionary field's thesaurus: Diritto (l'atto, Civile), Economia.
  void writeThesaurus() {
    const std::vector<thesaurus::Term> terms = {
        {"Diritto", -1, 1, 1}, {"l'atto", 0, 2, 1}, {"Civile", 0, 2, 2}, {"Economia", -1, 1, 2}};
    std::string folder = systemFileName(dir_.path(), "");
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    CreateDirectoryA(folder.c_str(), nullptr);
    test::writeFile(systemFileName(dir_.path(), thesaurus::kListFile), thesaurus::listRecord("Materie", 1, "dict_004.ths"));
    test::writeFile(systemFileName(dir_.path(), "dict_004.ths"), thesaurus::writeThesaurus(terms, "T"));
  }

  // The dialog the record window opened over the frame, once it shows.
  static HWND valueDialog(HWND frame) { return ownedDialog(frame); }

  // A click on field n's box (counted from 0), or on the list marker right of it.
  static void clickField(HWND record, int n, bool marker = false) {
    PostMessageA(record, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(marker ? 272 : 150, 50 + 33 * n));
  }

  static void command(HWND dialog, int id, int code = 0) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }

  static void fill(HWND dialog, const std::vector<std::pair<int, const char*>>& boxes) {
    for (const auto& [id, text] : boxes) SetDlgItemTextA(dialog, id, text);
  }

  static LRESULT count(HWND dialog, int id) { return SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0); }

  // Chooses line `line` of the act types, as a click does.
  static void chooseActType(HWND dialog, int line) {
    SendDlgItemMessageA(dialog, IDC_RIF_TYPE, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    command(dialog, IDC_RIF_TYPE, LBN_SELCHANGE);
  }

  // Ends `dialog` with `button` and waits until its window's thread is done
  // with what follows the dialog (the editor made again, the focus given):
  // the thread answers a sent message only from its message loop again.
  static void closeDialog(HWND dialog, int button) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    PostMessageA(dialog, WM_COMMAND, button, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(dialog); })) << "the dialog's end after button " << button;
    DWORD_PTR answer = 0;
    if (owner) SendMessageTimeoutA(owner, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
  }

  // Ctrl+R in the current editor, then the window's end.
  static void save(HWND frame, HWND record) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(record, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
    EXPECT_TRUE(waitFor([&] { return focusIn(currentEditor(record)); })) << "the focus in an editor before Ctrl+R";
    PostMessageA(currentEditor(record), WM_CHAR, 'R' - '@', 1);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(frame); })) << "the window's end after Ctrl+R";
  }

  // The fixture opened on record 1 with the indexes a full indexing run of
  // the record leaves, the thesaurus paths given their codes.
  void openIndexedRecord() {
    open();
    test::FixtureDatabase db;
    db.code = kCode;
    db.fields = fields_;
    db.records = records_;
    const std::string folder = databaseFileName(dir_.path(), kCode, "");
    {
      test::IndexedDatabase indexed(test::fixtureDefinition(db));
      indexed.host.dictionary = {{"Diritto|l'atto", "0001.0001."}, {"Economia", "0002."}};
      indexed.indexAll(test::plainInput({records_[0].values}));
      for (const auto& [path, bytes] : indexed.fs.files()) {
        const std::string name = path.substr(path.find('/') + 1);
        if (isIndexFile(name)) test::writeFile(folder + name, *bytes);
      }
    }
    setRecord(1);
    test::writeFile(systemFileName(dir_.path(), "fmsgita.fus"), test::readFile(test::builtSystemFile("fmsgita.fus")));
    ASSERT_GT(CaricaTabella(nullptr, session_->handle()), 0);
  }

  std::string recordTexts() { return test::readFile(databaseFileName(dir_.path(), kCode, "ftext.ind")); }
};

TEST_F(CarvixValueDialogs, LawReferencesAreCheckedAndListedOnce) {
  test::MessageLog log;
  openRecord();
  struct Seen {
    LRESULT loaded = -1, regions = -1, ministries = -1, afterTwice = -1, afterRefused = -1, last = -1;
    int editorLines = 0;
    bool articleOff = true, articleOffForMinistry = false;
  } seen;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 7);
    HWND d = valueDialog(frame);
    if (!d) return;
    seen.loaded = count(d, IDC_RIF_VALUES);
    chooseActType(d, 1);  // "02-legge regionale"
    seen.regions = SendDlgItemMessageA(d, IDC_RIF_PLACE, CB_GETCOUNT, 0, 0);
    seen.articleOff = !IsWindowEnabled(GetDlgItem(d, IDC_RIF_ARTICLE));
    for (int round = 0; round < 2; ++round) {
      fill(d, {{IDC_RIF_DAY, "5"}, {IDC_RIF_MONTH, "3"}, {IDC_RIF_YEAR, "24"}, {IDC_RIF_NUMBER, "12"}});
      command(d, IDC_RIF_STORE);
    }
    seen.afterTwice = count(d, IDC_RIF_VALUES);
    // The checks in their order: the year first, then the month beyond 12.
    fill(d, {{IDC_RIF_MONTH, "3"}, {IDC_RIF_DAY, "5"}, {IDC_RIF_NUMBER, "1"}});
    command(d, IDC_RIF_STORE);
    fill(d, {{IDC_RIF_YEAR, "24"}, {IDC_RIF_MONTH, "13"}});
    command(d, IDC_RIF_STORE);
    seen.afterRefused = count(d, IDC_RIF_VALUES);
    chooseActType(d, 2);  // "03-decreto minist."
    seen.ministries = SendDlgItemMessageA(d, IDC_RIF_PLACE, CB_GETCOUNT, 0, 0);
    seen.articleOffForMinistry = !IsWindowEnabled(GetDlgItem(d, IDC_RIF_ARTICLE));
    // A sentence with a ten-digit number past 32 bits, its month "00" accepted.
    chooseActType(d, 10);
    fill(d, {{IDC_RIF_DAY, "01"}, {IDC_RIF_MONTH, "00"}, {IDC_RIF_YEAR, "99"}, {IDC_RIF_NUMBER, "4294967296"}});
    command(d, IDC_RIF_STORE);
    seen.last = count(d, IDC_RIF_VALUES);
    closeDialog(d, IDOK);
    seen.editorLines = linesShown(record, 3);
  });
  EXPECT_EQ(seen.loaded, 1);
  EXPECT_EQ(seen.regions, 19);
  EXPECT_FALSE(seen.articleOff);
  EXPECT_EQ(seen.afterTwice, 2);  // the same citation twice is listed once
  EXPECT_EQ(seen.afterRefused, 2);
  EXPECT_EQ(seen.ministries, 16);
  EXPECT_TRUE(seen.articleOffForMinistry);
  EXPECT_EQ(seen.last, 3) << ::testing::PrintToString(log.lines());
  const std::vector<std::string> codes = log.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "E036"), codes.end()) << ::testing::PrintToString(codes);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "E040"), codes.end()) << ::testing::PrintToString(codes);
  EXPECT_EQ(seen.editorLines, 3);  // the field's editor shows the three references
}

TEST_F(CarvixValueDialogs, LinksCancelledLeaveTheFieldAndConfirmedAreKeptWithTheirRelation) {
  test::MessageLog log;
  openRecord();
  const std::string before = recordTexts();
  std::string activeProtocol, activeYear;
  bool repealChecked = false;
  int linkLines = 0;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 8);
    HWND d = valueDialog(frame);
    if (!d) return;
    activeProtocol = textOf(GetDlgItem(d, IDC_NORM_PROTOCOL));
    activeYear = textOf(GetDlgItem(d, IDC_NORM_YEAR));
    repealChecked = IsDlgButtonChecked(d, IDC_NORM_REPEALS) == BST_CHECKED;
    fill(d, {{IDC_NORM_PASSIVE_DAY, "2"}, {IDC_NORM_PASSIVE_MONTH, "3"}, {IDC_NORM_PASSIVE_YEAR, "97"},
             {IDC_NORM_PASSIVE_PROTOCOL, "789"}});
    command(d, IDC_NORM_INSERT);
    closeDialog(d, IDCANCEL);
    // Nothing changed: the window closes without a save.
    save(frame, record);
  });
  EXPECT_EQ(activeProtocol, "456");
  EXPECT_EQ(activeYear, "96");
  EXPECT_TRUE(repealChecked);
  EXPECT_EQ(recordTexts(), before);

  openRecord();
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 8);
    HWND d = valueDialog(frame);
    if (!d) return;
    // "&Inserisci" refuses a month "00" (a circular's month is 1 to 12).
    fill(d, {{IDC_NORM_PASSIVE_DAY, "2"}, {IDC_NORM_PASSIVE_MONTH, "00"}, {IDC_NORM_PASSIVE_YEAR, "97"},
             {IDC_NORM_PASSIVE_PROTOCOL, "789"}});
    command(d, IDC_NORM_INSERT);
    command(d, IDC_NORM_REPLACES);
    fill(d, {{IDC_NORM_PASSIVE_MONTH, "3"}});
    command(d, IDC_NORM_INSERT);
    closeDialog(d, IDOK);
    linkLines = linesShown(record, 2);
  });
  const std::vector<std::string> codes = log.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "E031"), codes.end()) << ::testing::PrintToString(codes);
  EXPECT_EQ(linkLines, 2);  // the new link and the loaded one
}

TEST_F(CarvixValueDialogs, TheListMarkerListsTheLinksAndADeletionIsKept) {
  test::MessageLog log;
  openRecord();
  LRESULT listed = -1, left = -1;
  std::string heading, protocolAfter = "?";
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 8, true);
    HWND d = valueDialog(frame);
    if (!d) return;
    listed = count(d, IDC_VALUE_LIST);
    heading = textOf(GetDlgItem(d, IDC_VALUE_LIST_HEADING));
    SendDlgItemMessageA(d, IDC_VALUE_LIST, LB_SETCURSEL, 0, 0);
    command(d, IDC_VALUE_LIST_REMOVE);
    left = count(d, IDC_VALUE_LIST);
    closeDialog(d, IDOK);
    // The links' dialog now starts from no link.
    clickField(record, 8);
    if (HWND links = valueDialog(frame)) {
      protocolAfter = textOf(GetDlgItem(links, IDC_NORM_PROTOCOL));
      closeDialog(links, IDCANCEL);
    }
  });
  EXPECT_EQ(listed, 1);
  EXPECT_NE(heading.find("Legami"), std::string::npos) << heading;
  EXPECT_EQ(left, 0);
  EXPECT_EQ(protocolAfter, "");
}

// The tree item of a top-level term.
HTREEITEM topTerm(HWND tree, const std::string& text) {
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
  for (; item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char buffer[260] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    if (text == buffer) return item;
  }
  return nullptr;
}

TEST_F(CarvixValueDialogs, ADictionaryFieldListsItsPathsInTheirShownForm) {
  test::MessageLog log;
  openRecord();
  std::string loadedLine;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 9);
    HWND d = valueDialog(frame);
    if (!d) return;
    loadedLine = count(d, IDC_THES_VALUES) == 1 ? tolmeris::win::listItemText(GetDlgItem(d, IDC_THES_VALUES), 0) : "";
    closeDialog(d, IDCANCEL);
  });
  EXPECT_EQ(loadedLine, "1-'Diritto'; 2-'l''atto'");
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
}

// A path chosen in the tree and inserted twice is listed once. Under Wine
// the tree's selection sent from the test's thread does not reach the
// dialog yet: run it by hand with --gtest_also_run_disabled_tests.
TEST_F(CarvixValueDialogs, ADictionaryFieldTakesAPathFromItsThesaurusTree) {
  test::MessageLog log;
  openRecord();
  std::string loadedLine, shownPath;
  LRESULT afterTwice = -1;
  int editorLines = 0;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 9);
    HWND d = valueDialog(frame);
    if (!d) return;
    loadedLine = count(d, IDC_THES_VALUES) == 1 ? tolmeris::win::listItemText(GetDlgItem(d, IDC_THES_VALUES), 0) : "";
    HWND tree = GetDlgItem(d, IDC_THES_TREE);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(topTerm(tree, "Economia")));
    shownPath = textOf(GetDlgItem(d, IDC_THES_PATH));
    command(d, IDC_THES_INSERT);
    command(d, IDC_THES_INSERT);
    afterTwice = count(d, IDC_THES_VALUES);
    closeDialog(d, IDOK);
    editorLines = linesShown(record, 2);
  });
  EXPECT_EQ(loadedLine, "1-'Diritto'; 2-'l''atto'");
  EXPECT_EQ(shownPath, "1-'Economia'");
  EXPECT_EQ(afterTwice, 2);  // the same path twice is listed once
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(editorLines, 2);
}

// The field's tree made room for others and its file gone since: the
// reload fails with the reader's message and no dialog stays.
TEST_F(CarvixValueDialogs, AThesaurusThatCannotBeReadEndsTheDialogWithTheReadersMessage) {
  test::MessageLog log;
  openRecord();
  {
    win::Locked<SessioneDB> s(session_->handle());
    win::Locked<TabellaCampi> entries(s->fieldTable);
    win::Locked<Dizionario> d(entries.get()[9].dictionary);
    ASSERT_TRUE(d && d->root);
    freeAlberoQ(d->root);
    d->root = nullptr;
  }
  DeleteFileA(systemFileName(dir_.path(), "dict_004.ths").c_str());
  bool opened = true;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 9);
    waitFor([&] { return !log.codes().empty(); });
    waitFor([&] { return focusIn(currentEditor(record)); });
    opened = ownsDialog(frame);
  });
  EXPECT_FALSE(opened);
  EXPECT_FALSE(log.codes().empty());
}

// A point in the middle of a cell of the structure grid (counted row by row).
LPARAM onCell(HWND grid, int cell) {
  RECT head{};
  GetWindowRect(GetDlgItem(grid, IDC_STRUCT_MOD_HEAD_FIRST), &head);
  MapWindowPoints(nullptr, grid, reinterpret_cast<POINT*>(&head), 2);
  const int w = head.right - head.left, h = head.bottom - head.top;
  return MAKELPARAM(head.left + (cell % 4) * w + w / 2, head.bottom + (cell / 4) * h + h / 2);
}

TEST_F(CarvixValueDialogs, AStructureIsEditedInItsGridWithItsChecks) {
  test::MessageLog log;
  openRecord();
  struct Seen {
    std::string head, loadedNumber, day, afterRefusal, afterRepeat;
    int scrollMax = -1;
    bool readOnlyPast = false;
  } seen;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 10);
    HWND d = valueDialog(frame);
    if (!d) return;
    seen.head = textOf(GetDlgItem(d, IDC_STRUCT_MOD_HEAD_FIRST));
    int low = 0;
    GetScrollRange(GetDlgItem(d, IDC_STRUCT_MOD_HSCROLL), SB_CTL, &low, &seen.scrollMax);
    const auto editor = [&] { return GetDlgItem(d, 300); };
    const auto tab = [&](HWND w) {
      HWND before = editor();
      PostMessageA(w, WM_CHAR, VK_TAB, 0);
      waitFor([&] { return editor() != before || GetFocus() != w; });
      Sleep(100);
    };
    PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, onCell(d, 1));
    waitFor([&] { return editor() != nullptr; });
    seen.loadedNumber = textOf(editor());
    SetWindowTextA(editor(), "1.5");
    PostMessageA(editor(), WM_CHAR, VK_TAB, 0);
    waitFor([&] { return log.codes().size() >= 2; });  // after the title's "E002"
    seen.afterRefusal = textOf(editor());
    SetWindowTextA(editor(), "42");
    tab(editor());
    waitFor([&] { return editor() && GetDlgItem(editor(), 301); });
    seen.day = textOf(GetDlgItem(editor(), 301));
    for (int part : {301, 302, 303}) tab(GetDlgItem(editor(), part));
    waitFor([&] { return editor() && !GetDlgItem(editor(), 301); });
    seen.readOnlyPast = editor() && (GetWindowLongA(editor(), GWL_STYLE) & ES_READONLY);
    // A repeated value of the unique first sub-field.
    PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, onCell(d, 4));
    Sleep(300);
    SetWindowTextA(editor(), "12");
    PostMessageA(editor(), WM_CHAR, VK_TAB, 0);
    waitFor([&] { return log.codes().size() >= 3; });
    seen.afterRepeat = textOf(editor());
    SetWindowTextA(editor(), "13");
    closeDialog(d, IDOK);
    waitFor([&] { return focusIn(currentEditor(record)); });
  });
  EXPECT_EQ(seen.head, "Articolo");
  EXPECT_EQ(seen.scrollMax, 0);  // three sub-fields do not scroll
  EXPECT_EQ(seen.loadedNumber, "3");
  EXPECT_EQ(seen.afterRefusal, "1.5");  // a refused cell keeps its editor and text
  EXPECT_EQ(seen.day, "05");
  EXPECT_TRUE(seen.readOnlyPast);
  EXPECT_EQ(seen.afterRepeat, "");
  const std::vector<std::string> codes = log.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "E013"), 1) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "Q046"), 1) << ::testing::PrintToString(log.lines());
}

TEST_F(CarvixValueDialogs, CancellingTheGridLeavesTheStructureAsItWas) {
  test::MessageLog log;
  openRecord();
  const std::string before = recordTexts();
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 10);
    HWND d = valueDialog(frame);
    if (!d) return;
    PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, onCell(d, 0));
    waitFor([&] { return GetDlgItem(d, 300) != nullptr; });
    SetWindowTextA(GetDlgItem(d, 300), "99");
    PostMessageA(GetDlgItem(d, 300), WM_CHAR, VK_TAB, 0);
    Sleep(300);
    closeDialog(d, IDCANCEL);
    save(frame, record);
  });
  EXPECT_EQ(recordTexts(), before);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"E002"}) << ::testing::PrintToString(log.lines());  // the title
}

// The grid's file area: its kinds of document, a kind chosen, a file
// dragged from its list onto a cell (cut to the sub-field's length) and
// saved; a release without a drag stores nothing. A date cell's editor
// makes its own parts.
TEST_F(CarvixValueDialogs, AFileDraggedFromTheGridsListBecomesTheCellsValue) {
  const char kFile[] = "c:\\grid_atto.doc";
  test::writeFile(kFile, "documento");
  test::MessageLog log;
  openRecord();
  struct Seen {
    LRESULT kinds = 0;
    std::string mask, maskOfText, dateClass, partClass, day, afterRelease;
    bool listed = false, listedAsText = true, cursor = false;
  } seen;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 10);
    HWND d = valueDialog(frame);
    if (!d) return;
    HWND files = GetDlgItem(d, IDC_STRUCT_MOD_FILES);
    const auto fileItem = [&] {
      return SendMessageA(files, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("grid_atto.doc"));
    };
    seen.cursor = LoadCursorA(module_, "arrowf") != nullptr;
    seen.kinds = SendDlgItemMessageA(d, IDC_STRUCT_MOD_FILE_KINDS, CB_GETCOUNT, 0, 0);
    seen.mask = textOf(GetDlgItem(d, IDC_STRUCT_MOD_FILE_MASK));
    seen.listed = fileItem() != LB_ERR;
    const auto chooseKind = [&](int line) {
      SendDlgItemMessageA(d, IDC_STRUCT_MOD_FILE_KINDS, CB_SETCURSEL, static_cast<WPARAM>(line), 0);
      command(d, IDC_STRUCT_MOD_FILE_KINDS, CBN_SELCHANGE);
    };
    chooseKind(1);
    seen.maskOfText = textOf(GetDlgItem(d, IDC_STRUCT_MOD_FILE_MASK));
    seen.listedAsText = fileItem() != LB_ERR;
    chooseKind(0);
    // The date cell of the first row.
    PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, onCell(d, 2));
    if (!waitFor([&] { return GetDlgItem(d, 300) && GetDlgItem(GetDlgItem(d, 300), 301); })) {
      ADD_FAILURE() << "the date cell's editor with its parts";
      return;
    }
    seen.dateClass = classOf(GetDlgItem(d, 300));
    seen.partClass = classOf(GetDlgItem(GetDlgItem(d, 300), 301));
    seen.day = textOf(GetDlgItem(GetDlgItem(d, 300), 301));
    // Cell 4 (the second row's first sub-field) in the list's coordinates.
    const LPARAM cell = onCell(d, 4);
    POINT at{static_cast<short>(LOWORD(cell)), static_cast<short>(HIWORD(cell))};
    MapWindowPoints(d, files, &at, 1);
    const LPARAM release = MAKELPARAM(at.x, at.y);
    const auto press = [&] {
      SendMessageA(files, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
      SendMessageA(files, LB_SETCURSEL, static_cast<WPARAM>(fileItem()), 0);
    };
    press();
    SendMessageA(files, WM_LBUTTONUP, 0, release);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(d, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
    // Shown in the cell's editor once that cell is open.
    PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, cell);
    if (!waitFor([&] { return GetDlgItem(d, 300) && !GetDlgItem(GetDlgItem(d, 300), 301); })) {
      ADD_FAILURE() << "the editor of the second row's first cell";
      return;
    }
    seen.afterRelease = textOf(GetDlgItem(d, 300));
    press();
    SendMessageA(files, WM_MOUSEMOVE, MK_LBUTTON, release);
    SendMessageA(files, WM_LBUTTONUP, 0, release);
    closeDialog(d, IDOK);
    save(frame, record);
  });
  DeleteFileA(kFile);
  EXPECT_EQ(seen.kinds, 7);
  EXPECT_TRUE(seen.cursor) << "the dragged file's cursor \"arrowf\"";
  EXPECT_EQ(seen.mask, "c:\\*.DOC");
  EXPECT_TRUE(seen.listed);
  EXPECT_EQ(seen.maskOfText, "c:\\*.TXT");
  EXPECT_FALSE(seen.listedAsText);
  EXPECT_EQ(seen.dateClass, "DataMClass");
  EXPECT_EQ(seen.partClass, "EditStructModClass");
  EXPECT_EQ(seen.day, "05");
  EXPECT_EQ(seen.afterRelease, "");
  // The dropped name in the second row, cut to the sub-field's 10 characters.
  EXPECT_NE(recordTexts().find("12|00003|05032024"), std::string::npos) << recordTexts();
  EXPECT_NE(recordTexts().find("c:\\grid_at||"), std::string::npos) << recordTexts();
  EXPECT_EQ(log.codes(), std::vector<std::string>{"E002"}) << ::testing::PrintToString(log.lines());
}

// The keys of field `number`'s value index in the database's folder, each
// with its records, read back through the shared readers.
std::map<std::string, std::vector<int32_t>> valueKeys(const std::string& folder,
                                                      const std::vector<definition::FieldEntry>& fields,
                                                      int number, int subField = 0) {
  test::MemoryFileSystem fs;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (isIndexFile(name)) fs.put("db/" + name, test::readFile(folder + name));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  std::vector<definition::FieldEntry> one;
  for (const auto& f : fields)
    if (f.number == number) one.push_back(f);
  std::map<std::string, std::vector<int32_t>> keys;
  for (const auto& [key, records] : test::decodeIndexes(fs, "db", one, false).model) {
    if (key.file != keyindex::keyIndexFileName(number, subField, keyindex::kValueKey)) continue;
    for (const auto& entry : records) keys[key.key].push_back(entry.first);
  }
  return keys;
}

// A law reference and a thesaurus path added in their dialogs and saved:
// the save finds the record's keys where a full indexing run left them, and
// the record is then found by each new key (the citation's, the path's
// code) beside its old ones.
TEST_F(CarvixValueDialogs, AddedValuesAreSavedAndFoundByTheirKeys) {
  openIndexedRecord();
  const std::string folder = databaseFileName(dir_.path(), kCode, "");
  const int changed[] = {8, 10};
  std::map<int, std::map<std::string, std::vector<int32_t>>> before;
  for (int number : changed) before[number] = valueKeys(folder, fields_, number);
  test::MessageLog log;
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 7);
    HWND d = valueDialog(frame);
    if (!d) return;
    chooseActType(d, 0);
    fill(d, {{IDC_RIF_DAY, "5"}, {IDC_RIF_MONTH, "3"}, {IDC_RIF_YEAR, "24"}, {IDC_RIF_NUMBER, "12"}});
    command(d, IDC_RIF_STORE);
    closeDialog(d, IDOK);
    linesShown(record, 2);  // the loaded reference and the new one
    clickField(record, 9);
    d = valueDialog(frame);
    if (!d) return;
    HWND tree = GetDlgItem(d, IDC_THES_TREE);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(topTerm(tree, "Economia")));
    command(d, IDC_THES_INSERT);
    closeDialog(d, IDOK);
    linesShown(record, 2);  // the loaded path and the new one
    save(frame, record);
  });
  const std::vector<std::string> codes = log.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "S015"), 0) << ::testing::PrintToString(log.lines());
  EXPECT_NE(result, -1) << ::testing::PrintToString(log.lines());
  for (int number : changed) {
    SCOPED_TRACE(number);
    const auto after = valueKeys(folder, fields_, number);
    ASSERT_EQ(before[number].size(), 1u);
    EXPECT_EQ(after.size(), 2u) << ::testing::PrintToString(log.lines());
    for (const auto& [key, records] : after) EXPECT_EQ(records, std::vector<int32_t>{1}) << key;
    EXPECT_EQ(after.count(before[number].begin()->first), 1u);  // the old value still finds it
  }
}

// A normative link added in its dialog and the first row's unique
// sub-field changed in the grid, saved: the link's new key finds the
// record beside the loaded one's, and the sub-field's key is the new value's
// alone.
TEST_F(CarvixValueDialogs, ALinkAndAStructureRowAreSavedAndFoundByTheirNewKeys) {
  openIndexedRecord();
  const std::string folder = databaseFileName(dir_.path(), kCode, "");
  const auto linksBefore = valueKeys(folder, fields_, 9);
  test::MessageLog log;
  const LONG result = run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 8);
    HWND d = valueDialog(frame);
    if (!d) return;
    fill(d, {{IDC_NORM_PASSIVE_DAY, "2"}, {IDC_NORM_PASSIVE_MONTH, "3"}, {IDC_NORM_PASSIVE_YEAR, "97"},
             {IDC_NORM_PASSIVE_PROTOCOL, "789"}});
    command(d, IDC_NORM_INSERT);
    closeDialog(d, IDOK);
    linesShown(record, 2);  // the new link and the loaded one
    clickField(record, 10);
    d = valueDialog(frame);
    if (!d) return;
    PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, onCell(d, 0));
    if (!waitFor([&] { return GetDlgItem(d, 300) != nullptr; })) {
      ADD_FAILURE() << "the first cell's editor";
      return;
    }
    SetWindowTextA(GetDlgItem(d, 300), "14");
    closeDialog(d, IDOK);
    save(frame, record);
  });
  const std::vector<std::string> codes = log.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "S015"), 0) << ::testing::PrintToString(log.lines());
  EXPECT_NE(result, -1) << ::testing::PrintToString(log.lines());
  EXPECT_NE(recordTexts().find("~14|"), std::string::npos) << recordTexts();
  const auto links = valueKeys(folder, fields_, 9);
  ASSERT_EQ(linksBefore.size(), 1u);
  EXPECT_EQ(links.size(), 2u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(links.count(linksBefore.begin()->first), 1u);
  for (const auto& [key, records] : links) EXPECT_EQ(records, std::vector<int32_t>{1}) << key;
  const auto articles = valueKeys(folder, fields_, 11, 1);
  // The loaded row's "12" gave the sub-field's only key: now "14" alone.
  ASSERT_EQ(articles.size(), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_NE(articles.begin()->first.find("14"), std::string::npos) << articles.begin()->first;
  EXPECT_EQ(articles.begin()->second, std::vector<int32_t>{1});
}

// ---- A workflow step ----

class CarvixStep : public CarvixValueDialogs {
 protected:
  void openInStep(const std::string& steps, const std::string& layout) {
    open();
    setRecord(1);
    if (!steps.empty()) test::writeFile(systemFileName(dir_.path(), workflow::kStepsFile), steps);
    if (!layout.empty()) test::writeFile(systemFileName(dir_.path(), workflow::kLayoutFile), layout);
    win::Locked<SessioneDB> s(session_->handle());
    std::snprintf(s->workStep, sizeof s->workStep, "Revisione");
  }
  static std::string goodSteps() { return test::stepsFile("Atti", "Revisione", {"Titolo", "Legami"}, {"Riferimenti"}); }
  static std::string goodLayout(const std::string& field = "Legami") {
    return test::stepLayoutFile("Atti", "Revisione",
                                {{"Registra", 500, 5, 80, 20},
                                 {"<<", 500, 30, 80, 20},
                                 {"Titolo", 115, 103, 300, 26},
                                 {field, 20, 100, 80, 26},
                                 {"Riferimenti", 115, 40, 300, 26}},
                                0x00E0F0FF);
  }
};

// The step's fields in its order: Riferimenti (view-only, its dialog does
// not open), then the row at y 100-103 by x: Legami, Titolo; Tab wraps.
TEST_F(CarvixStep, TheStepGivesAccessPlacesAndOrdersTheFields) {
  test::MessageLog log;
  openInStep(goodSteps(), goodLayout());
  std::vector<int> order;
  bool dialogOpened = true;
  RECT titleBox{};
  run([&](HWND frame, HWND record) {
    if (!record) return;
    order.push_back(GetDlgCtrlID(currentEditor(record)));
    // A click in the view-only editor opens no dialog.
    PostMessageA(currentEditor(record), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Sleep(500);
    dialogOpened = ownsDialog(frame);
    for (int i = 0; i < 3; ++i) {
      HWND before = currentEditor(record);
      PostMessageA(record, 0xBB8, 0, 0);
      waitFor([&] { return currentEditor(record) != before && focusIn(currentEditor(record)); });
      order.push_back(GetDlgCtrlID(currentEditor(record)));
      if (order.back() == fieldBox(1)) {
        GetWindowRect(currentEditor(record), &titleBox);
        MapWindowPoints(nullptr, record, reinterpret_cast<POINT*>(&titleBox), 2);
      }
    }
  });
  EXPECT_EQ(order, (std::vector<int>{fieldBox(8), fieldBox(9), fieldBox(1), fieldBox(8)}));
  EXPECT_FALSE(dialogOpened);
  EXPECT_EQ(titleBox.left, 115);
  EXPECT_EQ(titleBox.top, 103);
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
}

TEST_F(CarvixStep, StepFilesThatGiveNoStepOpenNoWindow) {
  const struct {
    const char* name;
    std::string steps, layout;
    const char* code;
  } cases[] = {
      {"no fsteps.dat", "", goodLayout(), "E016"},
      {"the database not in fsteps.dat", test::stepsFile("Altro", "Revisione", {"Titolo"}, {}), goodLayout(), "E017"},
      {"fsteps.dat cut short", goodSteps().substr(0, goodSteps().size() - 3), goodLayout(), "F003"},
      {"no layout of the step", goodSteps(), test::stepLayoutFile("Atti", "Altro", {}, 0), "E018"},
      {"fsteps.out cut short", goodSteps(), goodLayout().substr(0, 130), "F003"},
      {"a box naming no field", goodSteps(), goodLayout("Assente"), "E019"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::MessageLog log;
    openInStep(c.steps, c.layout);
    bool opened = false;
    run([&](HWND, HWND record) { opened = record != nullptr; });
    EXPECT_FALSE(opened);
    EXPECT_EQ(log.codes(), std::vector<std::string>{c.code}) << ::testing::PrintToString(log.lines());
    DeleteFileA(systemFileName(dir_.path(), workflow::kStepsFile).c_str());
    DeleteFileA(systemFileName(dir_.path(), workflow::kLayoutFile).c_str());
  }
}

// Not a test: pictures of the value dialogs of the record window and of a
// step's form. Run
//   carvix_window_test --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_*Pictures'
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco; it saves
// <language>_<template>.png there.
class CarvixPictures : public CarvixStep {
 protected:
  void SetUp() override {
    CarvixStep::SetUp();
    const char* chosen = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
    language_ = chosen ? chosen : "Italiano";
    folder_ = std::getenv("TOLMERIS_PICTURES") ? std::getenv("TOLMERIS_PICTURES") : "";
    if (language_ == "Inglese") caption_ = "Tolmeris - Modify record";
    if (language_ == "Greco")
      caption_ = "Tolmeris - \xD4\xF1\xEF\xF0\xEF\xF0\xEF\xDF\xE7\xF3\xE7 \xE5\xE3\xE3\xF1\xE1\xF6\xDE\xF2";
  }
  void openInLanguage() {
    const bool english = language_ == "Inglese", greek = language_ == "Greco";
    openRecord(english ? "sanvith.dll" : greek ? "morvith.dll" : "pelith.dll",
               english ? kLanguageEnglish : greek ? kLanguageGreek : kLanguageItalian);
  }
  void picture(HWND window, const std::string& name) {
    const std::string file = folder_ + "/" + language_ + "_" + name + ".png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    test::savePicture(window, file);
    EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; })) << name;
    Sleep(500);
  }
  // The dialog that a click opened: a picture missed is a failure, not a gap.
  HWND shownDialog(HWND frame, const char* name) {
    HWND d = valueDialog(frame);
    EXPECT_TRUE(d) << name << " did not open";
    return d;
  }
  std::string language_, folder_;
};

TEST_F(CarvixPictures, DISABLED_ValueDialogPictures) {
  ASSERT_FALSE(folder_.empty());
  openInLanguage();
  run([&](HWND frame, HWND record) {
    if (!record) return;
    clickField(record, 7);
    if (HWND d = shownDialog(frame, "Rif_NormMOD")) {
      chooseActType(d, 1);
      fill(d, {{IDC_RIF_DAY, "5"}, {IDC_RIF_MONTH, "3"}, {IDC_RIF_YEAR, "24"}, {IDC_RIF_NUMBER, "12"}});
      command(d, IDC_RIF_STORE);
      fill(d, {{IDC_RIF_DAY, "7"}, {IDC_RIF_MONTH, "8"}, {IDC_RIF_YEAR, "90"}, {IDC_RIF_NUMBER, "241"}});
      picture(d, "Rif_NormMOD");
      closeDialog(d, IDCANCEL);
    }
    clickField(record, 8);
    if (HWND d = shownDialog(frame, "LinkNormProcMod")) {
      command(d, IDC_NORM_REPLACES);
      fill(d, {{IDC_NORM_PASSIVE_DAY, "2"}, {IDC_NORM_PASSIVE_MONTH, "3"}, {IDC_NORM_PASSIVE_YEAR, "97"},
               {IDC_NORM_PASSIVE_PROTOCOL, "789"}});
      picture(d, "LinkNormProcMod");
      PostMessageA(d, WM_COMMAND, IDC_NORM_LIST, 0);
      if (HWND list = ownedDialog(d)) {
        picture(list, "ListaLinkProcMod");
        closeDialog(list, IDCANCEL);
      }
      closeDialog(d, IDCANCEL);
    }
    clickField(record, 9);
    if (HWND d = shownDialog(frame, "DizionarioProcMod")) {
      HWND tree = GetDlgItem(d, IDC_THES_TREE);
      SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(topTerm(tree, "Economia")));
      picture(d, "DizionarioProcMod");
      closeDialog(d, IDCANCEL);
    }
    clickField(record, 10);
    if (HWND d = shownDialog(frame, "StrutturaProcMod")) {
      PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, onCell(d, 2));
      Sleep(500);
      picture(d, "StrutturaProcMod");
      closeDialog(d, IDCANCEL);
    }
    clickField(record, 8, true);
    if (HWND d = shownDialog(frame, "ListProcMod")) {
      picture(d, "ListProcMod");
      closeDialog(d, IDCANCEL);
    }
    clickField(record, 4);
    if (HWND d = shownDialog(frame, "RangeProcMod")) {
      picture(d, "RangeProcMod");
      closeDialog(d, IDCANCEL);
    }
  });
}

TEST_F(CarvixPictures, DISABLED_StepFormPictures) {
  ASSERT_FALSE(folder_.empty());
  openInLanguage();
  test::writeFile(systemFileName(dir_.path(), workflow::kStepsFile),
                  test::stepsFile("Atti", "Revisione", {"Titolo", "Legami"}, {"Riferimenti", "Tabella"}));
  test::writeFile(systemFileName(dir_.path(), workflow::kLayoutFile), goodLayout());
  {
    win::Locked<SessioneDB> s(session_->handle());
    std::snprintf(s->workStep, sizeof s->workStep, "Revisione");
  }
  run([&](HWND frame, HWND record) {
    if (!record) return;
    picture(frame, "StepForm");
    // The view-only structure shows its grid read-only.
    clickField(record, 10);
    if (HWND d = shownDialog(frame, "StrutturaProcVisMod")) {
      picture(d, "StrutturaProcVisMod");
      closeDialog(d, IDOK);
    }
  });
}

// ---- The file browser beside the record ----

namespace br = test::browser;

constexpr int kBrowserList = 600;
constexpr int kBrowserTypes = 604;
constexpr UINT kListDrop = 0xD27;  // from the browser's list: a file released

// A record of a full text, a text file, documents and pictures, and a folder
// of files to drop on them.
class CarvixFileBrowser : public CarvixValueDialogs {
 protected:
  void SetUp() override {
    CarvixValueDialogs::SetUp();
    fields_ = {test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Testo", "TXF", kTextFile, 60),
               test::field(3, "Allegati", "OLE", kOleObject, 60), test::field(4, "Immagini", "IMG", kImage, 60)};
    records_ = {{{"Legge quadro", "", "", ""}}};
    folder_ = dir_.file("sfoglia");
    CreateDirectoryA(folder_.c_str(), nullptr);
    CreateDirectoryA((folder_ + "\\Sotto").c_str(), nullptr);
    // Names differing only in case are one file here: the name in capitals is another.
    for (const char* file : {"foto.bmp", "VERBALE.TXT", "atto.doc"}) test::writeFile(folder_ + "\\" + file, "x");
    test::writeFile(folder_ + "\\notes.txt", "Sentenza della corte\r\nsul ricorso\x1a");
    test::writeFile(folder_ + "\\Sotto\\altra.bmp", "x");
  }

  static HWND panelOf(HWND frame) { return FindWindowExA(frame, nullptr, "DirClass", nullptr); }

  // The point of field n's box (from 0) where a click makes it current.
  static POINT onField(int n) { return {150, 50 + 33 * n}; }

  // Makes field n current and waits for its editor.
  static void makeCurrent(HWND record, int n) {
    clickField(record, n);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(record, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
  }

  // The items of the record window's value list (the current field's).
  static std::vector<std::string> valueListItems(HWND record) {
    HWND list = GetDlgItem(record, 411);
    std::vector<std::string> out;
    const LRESULT count = list ? SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) out.push_back(br::itemText(list, i));
    return out;
  }

  std::string folder_;
};

// The panel in the left quarter below the toolbar, the record beside it: the first mask, the 26
// types with the bitmaps chosen, the walk to a folder by double clicks, the
// mask rewritten by a type ("All" gives *.*, kept into a folder).
TEST_F(CarvixFileBrowser, ListsAFolderAndRewritesTheMaskByType) {
  test::MessageLog log;
  openRecord();
  struct Seen {
    bool panel = false, listClass = false, placed = false;
    std::string firstMask, type, mask, allMask, intoFolder, tif;
    LRESULT types = 0;
    std::vector<std::string> folders, files, filesAll, filesInside, drives;
  } seen;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND panel = panelOf(frame);
    seen.panel = panel != nullptr;
    if (!panel) return;
    char cls[32] = {};
    GetClassNameA(GetDlgItem(panel, kBrowserList), cls, sizeof cls);
    seen.listClass = std::string(cls) == "ListboxMClass";
    RECT client{}, bar{}, placed{};
    GetClientRect(frame, &client);
    GetWindowRect(GetDlgItem(frame, 307), &bar);
    GetWindowRect(panel, &placed);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&placed), 2);
    RECT form{};
    GetWindowRect(record, &form);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&form), 2);
    seen.placed = placed.left == 0 && placed.top == bar.bottom - bar.top && placed.right == client.right / 4 &&
                  placed.bottom == client.bottom && form.left == placed.right && form.right == client.right;
    seen.firstMask = br::mask(panel);
    HWND types = GetDlgItem(panel, kBrowserTypes);
    seen.types = SendMessageA(types, LB_GETCOUNT, 0, 0);
    seen.type = br::itemText(types, SendMessageA(types, LB_GETCURSEL, 0, 0));
    if (!br::walkTo(panel, kBrowserList, folder_)) return;
    seen.mask = br::mask(panel);
    seen.folders = br::namesOf(panel, kBrowserList, 1);
    seen.files = br::namesOf(panel, kBrowserList, 2);
    seen.drives = br::namesOf(panel, kBrowserList, 3);
    br::chooseType(panel, kBrowserTypes, "File TIFF (*.TIF)");
    seen.tif = br::mask(panel);
    br::chooseType(panel, kBrowserTypes, "All (*.*)");
    seen.allMask = br::mask(panel);
    seen.filesAll = br::namesOf(panel, kBrowserList, 2);
    br::open(panel, kBrowserList, "Sotto", 1);
    seen.intoFolder = br::mask(panel);
    seen.filesInside = br::namesOf(panel, kBrowserList, 2);
  });
  EXPECT_TRUE(seen.panel);
  EXPECT_TRUE(seen.listClass);
  EXPECT_TRUE(seen.placed);
  EXPECT_EQ(seen.firstMask, "c:\\*.bmp");
  EXPECT_EQ(seen.types, 26);
  EXPECT_EQ(seen.type, "File BITMAP (*.BMP)");
  EXPECT_EQ(seen.mask, folder_ + "\\*.bmp");
  EXPECT_EQ(seen.folders, (std::vector<std::string>{"..", "Sotto"}));
  EXPECT_EQ(seen.files, std::vector<std::string>{"foto.bmp"});
  EXPECT_NE(std::find(seen.drives.begin(), seen.drives.end(), "-C-"), seen.drives.end());
  EXPECT_EQ(seen.tif, folder_ + "\\*.TIF");
  EXPECT_EQ(seen.allMask, folder_ + "\\*.*");
  EXPECT_EQ(seen.filesAll, (std::vector<std::string>{"atto.doc", "foto.bmp", "notes.txt", "VERBALE.TXT"}));
  EXPECT_EQ(seen.intoFolder, folder_ + "\\Sotto\\*.*");
  EXPECT_EQ(seen.filesInside, std::vector<std::string>{"altra.bmp"});
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
}

// Drops with the cursor over a box: on the text-file field only a name in
// lower-case "txt" (VERBALE.TXT refused); a document on the object field
// listed once however often it is dropped; a drop outside the boxes, of a
// folder or on another field ignored. Saved, the text file's text is stored
// and keyed as indexing would, not its name.
TEST_F(CarvixFileBrowser, DropsDecideByFieldAndNameAndTheSaveKeysTheFilesText) {
  test::MessageLog log;
  openIndexedRecord();
  struct Seen {
    std::vector<std::string> text, objects;
  } seen;
  const std::string notes = folder_ + "\\notes.txt", doc = folder_ + "\\atto.doc", pic = folder_ + "\\foto.bmp";
  run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND panel = panelOf(frame);
    if (!panel || !br::walkTo(panel, kBrowserList, folder_) || !br::chooseType(panel, kBrowserTypes, "All (*.*)"))
      return;
    const auto drop = [&](const char* name, LPARAM data, POINT at) {
      EXPECT_TRUE(br::drop(panel, kBrowserList, kListDrop, name, data, record, at)) << name;
      DWORD_PTR answer = 0;
      SendMessageTimeoutA(record, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
    };
    makeCurrent(record, 1);
    drop("VERBALE.TXT", 2, onField(1));
    seen.text.push_back(textOf(currentEditor(record)));
    drop("atto.doc", 2, onField(1));
    seen.text.push_back(textOf(currentEditor(record)));
    drop("notes.txt", 2, {onField(1).x + 400, onField(1).y});  // right of every box
    seen.text.push_back(textOf(currentEditor(record)));
    drop("Sotto", 1, onField(1));
    seen.text.push_back(textOf(currentEditor(record)));
    drop("notes.txt", 2, onField(1));
    seen.text.push_back(textOf(currentEditor(record)));
    makeCurrent(record, 2);
    drop("atto.doc", 2, onField(2));
    drop("atto.doc", 2, onField(2));
    drop("foto.bmp", 2, onField(2));
    drop("notes.txt", 2, onField(0));  // a full text takes no file
    seen.objects = valueListItems(record);
    save(frame, record);
  });
  EXPECT_EQ(seen.text, (std::vector<std::string>{"", "", "", "", notes}));
  std::vector<std::string> objects{doc, pic};
  std::sort(objects.begin(), objects.end());
  EXPECT_EQ(seen.objects, objects);
  const std::string texts = recordTexts();
  EXPECT_NE(texts.find("Sentenza della corte"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("notes.txt"), std::string::npos) << "the name is not the text";
  EXPECT_NE(texts.find(doc + "|" + pic), std::string::npos) << texts;
  // The words of the file's text are keys of the field; its name's are not.
  test::MemoryFileSystem fs;
  const std::string folder = databaseFileName(dir_.path(), kCode, "");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (isIndexFile(found.cFileName)) fs.put(std::string("db/") + found.cFileName, test::readFile(folder + found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  std::set<std::string> words;
  for (const auto& [key, records] : test::decodeIndexes(fs, "db", {fields_[1]}, false).model) {
    std::string k = key.key;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    words.insert(k.substr(0, k.find_last_not_of(' ') + 1));
  }
  EXPECT_TRUE(words.count("sentenza")) << ::testing::PrintToString(words);
  EXPECT_TRUE(words.count("ricorso")) << ::testing::PrintToString(words);
  EXPECT_FALSE(words.count("notes")) << ::testing::PrintToString(words);
  EXPECT_EQ(log.codes(), std::vector<std::string>{}) << ::testing::PrintToString(log.lines());
}

// A dropped text file that can no longer be read stops the save with
// "F002" naming it, before the lock: nothing is written, the form stays.
TEST_F(CarvixFileBrowser, ADroppedTextFileThatCannotBeReadStopsTheSaveBeforeTheLock) {
  test::MessageLog log;
  openIndexedRecord();
  const std::string before = recordTexts();
  const std::string gone = folder_ + "\\sparito.txt";
  test::writeFile(gone, "testo");
  bool stayed = false;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND panel = panelOf(frame);
    if (!panel || !br::walkTo(panel, kBrowserList, folder_) ||
        !br::chooseType(panel, kBrowserTypes, "Testo ASCII (*.TXT)"))
      return;
    makeCurrent(record, 1);
    br::drop(panel, kBrowserList, kListDrop, "sparito.txt", 2, record, onField(1));
    DeleteFileA(gone.c_str());
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(record, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
    PostMessageA(record, WM_COMMAND, 228, 0);  // the toolbar's save
    waitFor([&] { return !log.codes().empty(); });
    SendMessageTimeoutA(record, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
    stayed = IsWindow(record) != FALSE;
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"}) << ::testing::PrintToString(log.lines());
  EXPECT_NE(::testing::PrintToString(log.lines()).find("sparito.txt"), std::string::npos);
  EXPECT_EQ(recordTexts(), before);
}

// A picture dropped on the image field's box is shown there, named and marks
// the field changed; outside its box nothing is loaded.
TEST_F(CarvixFileBrowser, APictureDroppedOnTheImageFieldBecomesItsImage) {
  test::MessageLog log;
  openIndexedRecord();
  std::string bmp = "BM" + test::longs({70, 0, 54, 40, 2, 2}) + std::string("\x01\x00\x18\x00", 4) +
                    test::longs({0, 16, 2835, 2835, 0, 0}) + std::string(16, '\x7f');
  test::writeFile(folder_ + "\\vera.bmp", bmp);
  bool named = false, namedOutside = false;
  run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND panel = panelOf(frame);
    if (!panel || !br::walkTo(panel, kBrowserList, folder_)) return;
    HWND field = FindWindowExA(record, nullptr, "ImgModClass", nullptr);
    if (!field) return;
    const auto nameShown = [&] {
      for (HWND c = GetWindow(field, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (textOf(c) == folder_ + "\\vera.bmp") return true;
      return false;
    };
    br::drop(panel, kBrowserList, kListDrop, "vera.bmp", 2, record, {onField(3).x + 400, onField(3).y});
    namedOutside = nameShown();
    br::drop(panel, kBrowserList, kListDrop, "vera.bmp", 2, record, onField(3));
    named = nameShown();
    save(frame, record);
  });
  EXPECT_FALSE(namedOutside);
  EXPECT_TRUE(named);
  EXPECT_NE(recordTexts().find(folder_ + "\\vera.bmp"), std::string::npos);
}

// Not a test: the browser beside the record for people to look at. Run
//   carvix_window_test --gtest_also_run_disabled_tests --gtest_filter='CarvixFileBrowser.DISABLED_Pictures'
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco; it saves
// <language>_modify_browser.png there.
TEST_F(CarvixFileBrowser, DISABLED_Pictures) {
  const char* chosen = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  const std::string language = chosen ? chosen : "Italiano";
  const char* pictures = std::getenv("TOLMERIS_PICTURES");
  ASSERT_TRUE(pictures);
  if (language == "Inglese") caption_ = "Tolmeris - Modify record";
  if (language == "Greco")
    caption_ = "Tolmeris - \xD4\xF1\xEF\xF0\xEF\xF0\xEF\xDF\xE7\xF3\xE7 \xE5\xE3\xE3\xF1\xE1\xF6\xDE\xF2";
  const bool english = language == "Inglese", greek = language == "Greco";
  openRecord(english ? "sanvith.dll" : greek ? "morvith.dll" : "pelith.dll",
             english ? kLanguageEnglish : greek ? kLanguageGreek : kLanguageItalian);
  run([&](HWND frame, HWND record) {
    if (!record) return;
    HWND panel = panelOf(frame);
    if (!panel || !br::walkTo(panel, kBrowserList, folder_)) return;
    br::select(panel, kBrowserList, "foto.bmp", 2);
    const std::string file = std::string(pictures) + "/" + language + "_modify_browser.png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    test::savePicture(frame, file);
    EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }));
    Sleep(500);
  });
}
