// The entry library's Win32 layer driven in this process: its classes, the
// entry dialog on fixture databases built by the definition code, the form
// laid out from the definition, and the collection of typed values.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "entry_test_fixture.h"
#include "program_run.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/db_link_file.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "value_nodes.h"
#include "vessin.h"
#include "win_test_support.h"

namespace tolmeris::entry {
namespace {

TEST_F(EntryLibraryTest, ClassesAndTheRichEditSuperclass) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (const char* name : kClassNames) {
    WNDCLASSA wc{};
    EXPECT_TRUE(GetClassInfoA(instance, name, &wc)) << name;
  }
  WNDCLASSA child{};
  ASSERT_TRUE(GetClassInfoA(instance, "ChildEntryClass", &child));
  EXPECT_EQ(child.cbWndExtra, entry_window::kExtraBytes);
  EXPECT_EQ(child.style & 0x4003u, 0x4003u);
  // The text-field editor is the platform's rich edit under another name.
  ASSERT_TRUE(library.baseRichEdit);
  HWND editor = CreateWindowExA(0, "EditEntryClass", "", WS_POPUP | ES_MULTILINE, 0, 0, 200, 50, nullptr, nullptr,
                                instance, nullptr);
  ASSERT_TRUE(editor);
  SetWindowTextA(editor, "testo di prova");
  char text[64] = {};
  GetWindowTextA(editor, text, sizeof text);
  EXPECT_STREQ(text, "testo di prova");
  SendMessageA(editor, EM_SETSEL, 0, 5);
  DWORD from = 0, to = 0;
  SendMessageA(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(to - from, 5u);
  DestroyWindow(editor);

  // The drop list tells the form of the Delete key.
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  static std::atomic<LPARAM> told{0};
  told = 0;
  SetWindowLongPtrA(parent, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_COMMAND && LOWORD(wp) == 411) told = lp;
                      return DefWindowProcA(w, m, wp, lp);
                    }));
  HWND list = CreateWindowExA(0, "ListboxTab", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, instance, nullptr);
  ASSERT_TRUE(list);
  SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(told.load(), 3360);
  DestroyWindow(parent);

  detachLibrary();
  for (const char* name : kClassNames) {
    WNDCLASSA wc{};
    EXPECT_FALSE(GetClassInfoA(instance, name, &wc)) << name;
  }
  // One class refused fails the attach, and leaves none of its classes behind.
  WNDCLASSA taken{};
  taken.style = CS_GLOBALCLASS;
  taken.lpfnWndProc = DefWindowProcA;
  taken.hInstance = instance;
  taken.lpszClassName = "ListboxTab";
  ASSERT_TRUE(RegisterClassA(&taken));
  EXPECT_FALSE(attachLibrary(instance));
  WNDCLASSA wc{};
  EXPECT_FALSE(GetClassInfoA(instance, "ChildEntryClass", &wc));
  EXPECT_TRUE(GetClassInfoA(instance, "ListboxTab", &wc));  // the class that was there before stays
  UnregisterClassA("ListboxTab", instance);
  EXPECT_TRUE(attachLibrary(instance));
}

TEST_F(EntryLibraryTest, TheDialogOpensOverTheWorkAreaAndClosesWithOne) {
  ASSERT_NO_FATAL_FAILURE(open());
  Run run(session_.handle());
  HWND dialog = run.dialog();
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  RECT work{}, placed{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(dialog, &placed);
  EXPECT_EQ(placed.left, work.left);
  EXPECT_EQ(placed.top, work.top);
  EXPECT_EQ(placed.right, work.right);
  EXPECT_EQ(placed.bottom, work.bottom);

  HWND toolbar = GetDlgItem(dialog, IDC_ENTRY_TOOLBAR);
  EXPECT_EQ(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0), 12);
  EXPECT_EQ(SendMessageA(toolbar, TB_GETSTATE, CMD_ENTRY_INDEX, 0) & TBSTATE_ENABLED, TBSTATE_ENABLED);
  EXPECT_EQ(SendMessageA(toolbar, TB_GETSTATE, CMD_SCAN, 0) & TBSTATE_ENABLED, TBSTATE_ENABLED);  // an image field
  HWND form = library.entryWindow;
  ASSERT_TRUE(form);
  EXPECT_EQ(GetParent(form), dialog);
  char text[64] = {};
  GetDlgItemTextA(toolbar, IDC_ENTRY_RECORD_LABEL, text, sizeof text);
  EXPECT_STREQ(text, "record ");
  ASSERT_TRUE(eventually([&] {
    GetDlgItemTextA(toolbar, IDC_ENTRY_COUNTER, text, sizeof text);
    return std::string(text) == "1/1";
  }));
  // The form takes the right three quarters below the toolbar.
  RECT client{}, bar{}, formRect{};
  GetClientRect(dialog, &client);
  GetWindowRect(toolbar, &bar);
  GetWindowRect(form, &formRect);
  POINT origin{formRect.left, formRect.top};
  ScreenToClient(dialog, &origin);
  EXPECT_EQ(origin.x, client.right / 4);
  EXPECT_EQ(origin.y, bar.bottom - bar.top);

  const EntrySession e = entrySession();
  EXPECT_STREQ(e.title, "Tolmeris - Data-Entry Nuovi");
  const int fields = static_cast<int>(db_.fields.size()) - 1;  // the automatic code has no boxes
  EXPECT_EQ(e.slotCount, 2 * fields);
  EXPECT_EQ(e.currentRecord, 1);
  EXPECT_EQ(e.recordCount, 0);
  LOGFONTA value{};
  GetObjectA(e.valueFont, sizeof value, &value);
  EXPECT_EQ(value.lfCharSet, ANSI_CHARSET);
  EXPECT_EQ(value.lfHeight, -11);
  const std::vector<FieldSlot> s = slots();
  ASSERT_EQ(s.size(), static_cast<size_t>(e.slotCount));
  EXPECT_EQ(s[0].type, kCaptionSlot);
  EXPECT_EQ(s[1].type, kFullText);
  EXPECT_EQ(e.currentSlot, 1);  // the first editable box
  for (const FieldSlot& slot : s) {
    if (slot.type != kAutonumber) continue;
    EXPECT_STREQ(slot.prefix, "AB");
    EXPECT_EQ(slot.digits, 4);
    EXPECT_EQ(win::blockText(slot.value), "AB0007");  // the proposed number
  }
  // The image field has its window, kept in the form's second slot.
  HWND image = reinterpret_cast<HWND>(GetWindowLongPtrA(form, entry_window::kImageField));
  ASSERT_TRUE(image);
  char cls[32] = {};
  GetClassNameA(image, cls, sizeof cls);
  EXPECT_STREQ(cls, "ImgEntryClass");
  // The store of entered records is there.
  EXPECT_NE(GetFileAttributesA((localFolder() + "\\fdati.dat").c_str()), INVALID_FILE_ATTRIBUTES);

  // Taller than the window: it scrolls by lines of 30 pixels.
  int low = 0, high = 0;
  GetScrollRange(form, SB_VERT, &low, &high);
  ASSERT_GT(high, 30);
  SendMessageA(form, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(entrySession().scrollPosition, 30);
  EXPECT_EQ(slots()[0].y, s[0].y - 30);
  SendMessageA(form, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessageA(form, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessageA(form, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(entrySession().scrollPosition, high);
  SendMessageA(form, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_EQ(slots()[0].y, s[0].y);
  UpdateWindow(form);

  // The close box: no question, the block freed, 1.
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.result(), 1);
  EXPECT_EQ(library.entrySession, nullptr);
  EXPECT_EQ(library.entryWindow, nullptr);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
}

TEST_F(EntryLibraryTest, RightsAndLanguages) {
  struct Case {
    int32_t language;
    const char* profile;
    BYTE charset;
    bool mayIndex;
    const char* label;
  };
  // The Greek word of the label reads back in this process's code page, which is not Greek: only its length counts.
  const Case cases[] = {{kLanguageGreek, "Administrator", GREEK_CHARSET, true, "????????"},
                        {kLanguageEnglish, "Mario", ANSI_CHARSET, false, "record "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    closeSession();
    ASSERT_NO_FATAL_FAILURE(open(c.language, c.profile));
    Run run(session_.handle());
    HWND dialog = run.dialog();
    ASSERT_TRUE(dialog);
    LOGFONTA value{};
    GetObjectA(entrySession().valueFont, sizeof value, &value);
    EXPECT_EQ(value.lfCharSet, c.charset);
    EXPECT_EQ(library.fieldTypeCount, 18);
    HWND toolbar = GetDlgItem(dialog, IDC_ENTRY_TOOLBAR);
    const LRESULT state = SendMessageA(toolbar, TB_GETSTATE, CMD_ENTRY_INDEX, 0);
    EXPECT_EQ((state & TBSTATE_INDETERMINATE) != 0, !c.mayIndex);
    char text[64] = {};
    GetDlgItemTextA(toolbar, IDC_ENTRY_RECORD_LABEL, text, sizeof text);
    if (c.language == kLanguageGreek) {
      EXPECT_EQ(std::strlen(text), std::strlen(c.label));
    } else {
      EXPECT_STREQ(text, c.label);
    }
    // A tooltip in the session's language.
    NMTTDISPINFOA tip{};
    tip.hdr.code = TTN_NEEDTEXTA;
    tip.hdr.idFrom = CMD_ENTRY_PREVIOUS;
    SendMessageA(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    ASSERT_TRUE(tip.lpszText);
    EXPECT_NE(std::string(tip.lpszText).find("(CTRL+P)"), std::string::npos);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(run.result(), 1);
  }
}

TEST_F(EntryLibraryTest, ALayoutThatIsNotWholeEndsTheDialogWithZero) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string path = folder() + "\\fdef.def";
  const std::string good = test::readFile(path);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string past = good;
  packLong(static_cast<int32_t>(good.size() + 10), past.data() + definition::kLayoutOffset);
  const Case cases[] = {{"cut short", good.substr(0, good.size() - 20)}, {"past the end", past}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(path, c.bytes);
    log_.clear();
    Run run(session_.handle());
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"F003"});
    EXPECT_EQ(library.entrySession, nullptr);
    EXPECT_EQ(library.entryWindow, nullptr);
  }
}

TEST_F(EntryLibraryTest, OnlyAutomaticCodesShowAnEmptyForm) {
  db_.fields = {field(1, "Codice", "COD", kAutomaticCode, 8), field(2, "Altro", "ALT", kAutomaticCode, 8)};
  db_.autonumbers.clear();
  ASSERT_NO_FATAL_FAILURE(open());
  Run run(session_.handle());
  HWND dialog = run.dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(entrySession().slotCount, 0);
  EXPECT_EQ(entrySession().currentSlot, kNoSlot);
  UpdateWindow(library.entryWindow);
  // No image field: the scanner's buttons are off.
  HWND toolbar = GetDlgItem(dialog, IDC_ENTRY_TOOLBAR);
  EXPECT_EQ(SendMessageA(toolbar, TB_GETSTATE, CMD_SCAN, 0) & TBSTATE_ENABLED, 0);
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.result(), 1);
}

TEST_F(EntryLibraryTest, AStoreOfAnotherFieldSetIsSetAside) {
  ASSERT_NO_FATAL_FAILURE(open());
  CreateDirectoryA(dir_.file("local").c_str(), nullptr);
  CreateDirectoryA(localFolder().c_str(), nullptr);
  test::writeFile(localFolder() + "\\fdati.dat", fdati::newStore({field(1, "X", "XXX", kAlphanumeric, 5)}));
  Run run(session_.handle());
  HWND dialog = run.dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E001"});
  EXPECT_NE(GetFileAttributesA((localFolder() + "\\fdati.old").c_str()), INVALID_FILE_ATTRIBUTES);
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(run.result(), 1);
}

// Collection on the slots of a form loaded without a window, from editors
// made by the test with the boxes' control ids.
class CollectionTest : public EntryLibraryTest {
 protected:
  void SetUp() override {
    EntryLibraryTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(creaSessioneEntry(), 1);
    ASSERT_EQ(caricaLayoutEntry(nullptr, library.entrySession), 1);
    form_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(form_);
    liberaSessioneEntry(nullptr, library.entrySession);
    library.entrySession = nullptr;
    EntryLibraryTest::TearDown();
  }
  int32_t slotOf(int type) {
    const std::vector<FieldSlot> s = slots();
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i].type == type) return static_cast<int32_t>(i);
    return -1;
  }
  HWND editor(int type, const char* cls = "edit", DWORD style = 0) {
    const FieldSlot slot = slots()[slotOf(type)];
    return CreateWindowExA(0, cls, "", WS_CHILD | style, 0, 0, 100, 20, form_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(slot.controlId)), GetModuleHandleA(nullptr),
                           nullptr);
  }
  std::string valueOf(int type) { return win::blockText(slots()[slotOf(type)].value); }
  std::vector<std::string> listOf(int type) { return valueTexts(slots()[slotOf(type)].value); }
  HWND form_ = nullptr;
};

TEST_F(CollectionTest, SingleValuesByType) {
  struct Case {
    int type;
    const char* typed;
    int result;
    const char* kept;  // the slot's value after the call
    const char* code;  // the message shown, "" none
  };
  const Case cases[] = {
      {kAlphanumeric, "  Rossi  ", 1, "  Rossi", ""},
      {kAlphanumeric, "Bianchi|Verdi", 0, "  Rossi", "E046"},
      {kAlphanumeric, "   ", 1, "", ""},
      {kInteger, "000", 1, "", ""},
      {kInteger, "0042", 1, "42", ""},
      {kCurrency, "1200", 1, "00000000000000001200", ""},
      {kCurrency, "12x", 0, "00000000000000001200", "E013"},
      {kDecimal, "12,5", 1, "0000000000000012|500", ""},
      {kDecimal, "1,2345", 0, "0000000000000012|500", "E038"},
      {kAutonumber, "AB0012", 1, "AB0012", ""},
      {kAutonumber, "XY0012", 0, "AB0012", "E025"},
      {kAutonumber, "AB12", 0, "AB0012", "E022"},
      {kFullText, "riga\r\nriga #2", 1, "riga\r\nriga #2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + c.typed + "'");
    log_.clear();
    HWND e = c.type == kFullText ? editor(c.type, "EditEntryClass", ES_MULTILINE) : editor(c.type);
    ASSERT_TRUE(e);
    SetWindowTextA(e, c.typed);
    SendMessageA(e, EM_SETMODIFY, TRUE, 0);
    EXPECT_EQ(leggiValoreCampo(e, library.entrySession), c.result);
    EXPECT_EQ(valueOf(c.type), c.kept);
    const std::vector<std::string> codes = log_.codes();
    EXPECT_EQ(codes.empty() ? std::string() : codes.front(), c.code);
    EXPECT_EQ(slots()[slotOf(c.type)].modified, 1);
    DestroyWindow(e);
  }
  // The refusal of a line break names it with the set's word.
  log_.clear();
  HWND e = editor(kAlphanumeric);
  SetWindowTextA(e, "a\r\nb");
  EXPECT_EQ(leggiValoreCampo(e, library.entrySession), 0);
  ASSERT_FALSE(log_.lines().empty());
  EXPECT_EQ(log_.lines().front(), "code\tE046\ta capo\t");
  DestroyWindow(e);
  // An editor that belongs to no box beeps.
  HWND stray =
      CreateWindowExA(0, "edit", "", WS_CHILD, 0, 0, 10, 10, form_, reinterpret_cast<HMENU>(9999), nullptr, nullptr);
  EXPECT_EQ(leggiValoreCampo(stray, library.entrySession), 0);
  EXPECT_EQ(leggiValoreCampo(nullptr, library.entrySession), 1);
}

TEST_F(CollectionTest, DatesFromTheirThreeBoxes) {
  HWND box = editor(kDate, "DataFieldClass");
  ASSERT_TRUE(box);
  // The date editor makes its own day, month and year parts.
  HWND parts[3];
  for (int i = 0; i < 3; ++i) {
    parts[i] = GetDlgItem(box, 301 + i);
    ASSERT_TRUE(parts[i]) << 301 + i;
  }
  struct Case {
    const char *day, *month, *year;
    int result;
    const char* kept;
    const char* code;
  };
  const Case cases[] = {
      {"", "", "1998", 1, "00001998", ""},
      {"5", "4", "1998", 1, "05041998", ""},
      {"31", "4", "1998", 0, "05041998", "E004"},
      {"5", "4", "998", 0, "05041998", "E037"},
      {"", "", "", 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.day) + "/" + c.month + "/" + c.year);
    log_.clear();
    SetWindowTextA(parts[0], c.day);
    SetWindowTextA(parts[1], c.month);
    SetWindowTextA(parts[2], c.year);
    EXPECT_EQ(leggiValoreCampo(box, library.entrySession), c.result);
    EXPECT_EQ(valueOf(kDate), c.kept);
    const std::vector<std::string> codes = log_.codes();
    EXPECT_EQ(codes.empty() ? std::string() : codes.front(), c.code);
  }
}

TEST_F(CollectionTest, ValueLists) {
  // A table multi-value field: the typed text in front, once, case-sensitive.
  HWND table = editor(kTableMulti);
  for (const char* typed : {"Roma", "Milano", "Roma", "roma", "   "}) {
    SetWindowTextA(table, typed);
    EXPECT_EQ(leggiValoreCampo(table, library.entrySession), 1);
  }
  EXPECT_EQ(listOf(kTableMulti), (std::vector<std::string>{"roma", "Milano", "Roma"}));
  SetWindowTextA(table, "a#b");
  EXPECT_EQ(leggiValoreCampo(table, library.entrySession), 0);
  EXPECT_EQ(listOf(kTableMulti).size(), 3u);

  // A free multi-value field: the list made anew from the edit box and the list box.
  HWND list = CreateWindowExA(0, "listbox", "", WS_CHILD, 0, 0, 100, 100, form_, nullptr, nullptr, nullptr);
  for (const char* item : {"Primo", "Secondo"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  {
    Locked<EntrySession> e(library.entrySession);
    e->dropList = list;
  }
  HWND free = editor(kMulti);
  SetWindowTextA(free, "primo");
  EXPECT_EQ(leggiValoreCampo(free, library.entrySession), 1);
  EXPECT_EQ(listOf(kMulti), (std::vector<std::string>{"Primo", "Secondo"}));
  SetWindowTextA(free, "Terzo");
  EXPECT_EQ(leggiValoreCampo(free, library.entrySession), 1);
  EXPECT_EQ(listOf(kMulti), (std::vector<std::string>{"Terzo", "Primo", "Secondo"}));
  {
    Locked<EntrySession> e(library.entrySession);
    e->dropList = nullptr;
  }
  // Dialog-valued fields collect nothing here.
  HWND range = editor(kNumericRange);
  SetWindowTextA(range, "anything");
  EXPECT_EQ(leggiValoreCampo(range, library.entrySession), 1);
  EXPECT_EQ(valueOf(kNumericRange), "");
}

}  // namespace
}  // namespace tolmeris::entry
