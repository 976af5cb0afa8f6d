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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "entry_settings.h"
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
#include "tolmeris/notelk.h"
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
  test::setWindowProcedure(parent, [](HWND w, UINT m, WPARAM wp, LPARAM lp) CALLBACK -> LRESULT {
    if (m == WM_COMMAND && LOWORD(wp) == 411) told = lp;
    return DefWindowProcA(w, m, wp, lp);
  });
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

// The automatic naming of new pictures is read from fdef.def as the form
// opens: kept in the session while on; a damaged block ends the dialog with
// "F003" before anything is shown.
TEST_F(EntryLibraryTest, PictureNamingIsReadAsTheFormOpens) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string path = folder() + "\\fdef.def";
  std::string bytes = test::readFile(path);
  const std::string texts = std::string("C:\\Immagini") + '\0' + "atto" + '\0';
  bytes[definition::kImageNaming] = 1;
  packLong(41, bytes.data() + definition::kImageNaming + 1);
  packWord(9, bytes.data() + definition::kImageNaming + 5);
  packWord(static_cast<uint32_t>(texts.size()), bytes.data() + definition::kImageNaming + 7);
  bytes.replace(definition::kImageNaming + 9, texts.size(), texts);
  test::writeFile(path, bytes);
  {
    Run run(session_.handle());
    ASSERT_TRUE(run.dialog());
    HGLOBAL naming = entrySession().imageNaming;
    ASSERT_TRUE(naming);
    {
      Locked<ParamImmagini> p(naming);
      EXPECT_EQ(p->counter, 41);
      EXPECT_EQ(p->format, 9);
      EXPECT_EQ(win::blockText(p->folder), "C:\\Immagini");
      EXPECT_EQ(win::blockText(p->baseName), "atto");
    }
    PostMessageA(run.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(run.result(), 1);
  }
  // The texts' area stated longer than the bytes that hold it.
  packWord(600, bytes.data() + definition::kImageNaming + 7);
  test::writeFile(path, bytes);
  log_.clear();
  Run run(session_.handle());
  EXPECT_EQ(run.result(), 0);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"F003"});
  EXPECT_EQ(library.entrySession, nullptr);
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

namespace tolmeris::entry {
namespace {

// The form's commands on a database of four fields: a mandatory number, a
// title, a date and a free list.
class EntryCommandsTest : public EntryLibraryTest {
 protected:
  void SetUp() override {
    EntryLibraryTest::SetUp();
    FieldEntry number = field(1, "Numero", "NUM", kAlphanumeric, 10);
    number.checks.required = true;
    db_.fields = {number, field(2, "Titolo", "TIT", kAlphanumeric, 40), field(3, "Data", "DAT", kDate, 8),
                  field(4, "Voci", "VOC", kMulti, 20)};
    db_.autonumbers = {};
    ASSERT_NO_FATAL_FAILURE(open());
    // The texts of the messages, for the boxes that show them.
    test::writeFile(systemFileName(dir_.path(), "fmsgita.fus"), test::readFile(test::builtSystemFile("fmsgita.fus")));
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    beforeRun();
    run_ = std::make_unique<Run>(session_.handle());
    dialog_ = run_->dialog();
    ASSERT_TRUE(dialog_) << ::testing::PrintToString(log_.lines());
    form_ = library.entryWindow;
    ASSERT_TRUE(form_);
  }
  void TearDown() override {
    if (run_ && IsWindow(dialog_)) {
      PostMessageA(dialog_, WM_COMMAND, IDCANCEL, 0);
      run_->result();
    }
    run_.reset();
    SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", nullptr);
    EntryLibraryTest::TearDown();
  }

  virtual void beforeRun() {}
  // Slot 2i + 1 holds field i's value.
  // The field being edited shows it in its editor too, which a save reads.
  void setText(int field, const std::string& text) {
    HWND editor = nullptr;
    {
      Locked<EntrySession> e(library.entrySession);
      Locked<FieldSlot> s(e->slots);
      FieldSlot& slot = s.get()[2 * field + 1];
      if (slot.value) GlobalFree(slot.value);
      slot.value = text.empty() ? nullptr : win::newText(text);
      if (e->editor && slotOfEditor(e->editor, *e.get(), s.get()) == 2 * field + 1) editor = e->editor;
    }
    if (editor) SetWindowTextA(editor, text.c_str());
  }
  void setList(int field, const std::vector<std::string>& items) {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    FieldSlot& slot = s.get()[2 * field + 1];
    liberaListaValori(slot.value);
    slot.value = nullptr;
    ASSERT_TRUE(appendValues(&slot.value, items, 21));
  }
  std::string text(int field) { return win::blockText(slots()[2 * field + 1].value); }
  std::string counter() {
    char text[32] = {};
    GetDlgItemTextA(GetDlgItem(dialog_, IDC_ENTRY_TOOLBAR), IDC_ENTRY_COUNTER, text, sizeof text);
    return text;
  }
  // Runs a command on the dialog's thread and waits for it.
  void command(WORD id) { SendMessageA(form_, WM_COMMAND, id, 0); }
  void saveRecord(const std::string& number, const std::string& title) {
    setText(0, number);
    setText(1, title);
    command(CMD_ENTRY_SAVE);
  }
  std::vector<std::string> storedNumbers() {
    fdati::Store* store = entryStore();
    std::vector<std::string> bodies, numbers;
    if (!store || !store->readAll(&bodies)) return {{"unreadable"}};
    for (const std::string& b : bodies) numbers.push_back(b.substr(0, b.find('~')));
    return numbers;
  }
  // A modal box of the form (not the entry dialog), once it shows.
  HWND box(const char* caption) {
    struct Search {
      const char* caption;
      HWND skip, found;
    } search{caption, dialog_, nullptr};
    eventually([&] {
      EnumWindows(
          [](HWND w, LPARAM p) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            char text[128] = {}, cls[16] = {};
            GetWindowTextA(w, text, sizeof text);
            GetClassNameA(w, cls, sizeof cls);
            if (process != GetCurrentProcessId() || w == s->skip || !IsWindowVisible(w) ||
                std::strcmp(cls, "#32770") != 0 || std::strcmp(text, s->caption) != 0)
              return TRUE;
            s->found = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&search));
      return search.found != nullptr;
    });
    return search.found;
  }

  std::unique_ptr<Run> run_;
  HWND dialog_ = nullptr, form_ = nullptr;
};

TEST_F(EntryCommandsTest, SavePageGoToAndDelete) {
  // The entry settings are made for the database's fields when missing.
  const std::string settings = test::readFile(folder() + "\\TolmData.ind");
  EXPECT_EQ(settings.size(), kSettingsHeader + 4 * kSettingsEntry);
  for (int i = 1; i <= 5; ++i) saveRecord("N" + std::to_string(i), "Titolo " + std::to_string(i));
  EXPECT_EQ(counter(), "6/6") << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"N1", "N2", "N3", "N4", "N5"}));
  EXPECT_EQ(text(0), "");  // a new record

  // Go to: the number typed, refused until it names a record. Only digits
  // name one, as in every dialog that asks for a record: "3abc" is no 3.
  PostMessageA(form_, WM_COMMAND, CMD_ENTRY_GO_TO, 0);
  HWND goTo = box("Vai al record");
  ASSERT_TRUE(goTo);
  struct Case {
    const char* typed;
    const char* code;
  };
  const Case refused[] = {{"", "Q043"},  {"0", "Q068"},    {"99999", "Q068"}, {"abc", "Q068"},
                          {"7", "Q068"}, {"3abc", "Q068"}, {" 3", "Q068"},    {"-3", "Q068"}};
  for (const Case& c : refused) {
    log_.clear();
    SetDlgItemTextA(goTo, IDC_ENTRY_GO_TO_NUMBER, c.typed);
    SendMessageA(goTo, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(log_.codes(), std::vector<std::string>{c.code}) << c.typed;
    EXPECT_TRUE(IsWindow(goTo)) << c.typed;
  }
  // While the box is open another command is refused: it would change the
  // record under the one that runs.
  log_.clear();
  SendMessageA(form_, WM_COMMAND, CMD_ENTRY_PREVIOUS, 0);
  EXPECT_EQ(log_.beeps(), 1);
  EXPECT_EQ(counter(), "6/6");
  SetDlgItemTextA(goTo, IDC_ENTRY_GO_TO_NUMBER, "3");
  PostMessageA(goTo, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return counter() == "3/6"; })) << counter();
  EXPECT_EQ(text(0), "N3");
  EXPECT_EQ(text(1), "Titolo 3");

  // Paging: back to the first, a beep before it; on past the last to a new record.
  command(CMD_ENTRY_PREVIOUS);
  command(CMD_ENTRY_PREVIOUS);
  EXPECT_EQ(counter(), "1/6");
  EXPECT_EQ(text(0), "N1");
  log_.clear();
  command(CMD_ENTRY_PREVIOUS);
  EXPECT_EQ(log_.beeps(), 1);
  EXPECT_EQ(counter(), "1/6");
  for (int i = 0; i < 4; ++i) command(CMD_ENTRY_NEXT);
  EXPECT_EQ(counter(), "5/6");
  EXPECT_EQ(text(0), "N5");
  command(CMD_ENTRY_NEXT);
  EXPECT_EQ(counter(), "6/6");
  EXPECT_EQ(text(0), "");

  // A stored record rewritten after its question.
  command(CMD_ENTRY_PREVIOUS);
  setText(1, "Titolo nuovo");
  PostMessageA(form_, WM_COMMAND, CMD_ENTRY_SAVE, 0);
  HWND rewrite = box("Tolmeris");
  ASSERT_TRUE(rewrite);
  PostMessageA(rewrite, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(rewrite); }));
  SendMessageA(form_, WM_NULL, 0, 0);
  EXPECT_EQ(counter(), "5/6");
  fdati::Store* store = entryStore();
  std::vector<std::string> bodies;
  ASSERT_TRUE(store && store->readAll(&bodies));
  EXPECT_EQ(bodies.back(), std::string("N5~Titolo nuovo~~~\x02"));

  // Record 2 deleted: the former third shows as the second.
  PostMessageA(form_, WM_COMMAND, CMD_ENTRY_GO_TO, 0);
  goTo = box("Vai al record");
  ASSERT_TRUE(goTo);
  SetDlgItemTextA(goTo, IDC_ENTRY_GO_TO_NUMBER, "2");
  PostMessageA(goTo, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return counter() == "2/6"; }));
  PostMessageA(form_, WM_COMMAND, CMD_ENTRY_DELETE, 0);
  HWND question = box("Tolmeris");
  ASSERT_TRUE(question);
  PostMessageA(question, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return counter() == "2/5"; })) << counter();
  EXPECT_EQ(text(0), "N3");
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"N1", "N3", "N4", "N5"}));
}

// ---- Printing of entered records on the prefix's test printer ----

int printedPages() {
  return GetFileAttributesA(test::kTestPrintFile) == INVALID_FILE_ATTRIBUTES
             ? 0
             : test::printedPages(test::readFile(test::kTestPrintFile));
}

// A visible window of this process holding `control`, once it shows.
HWND windowWith(int control, double seconds = 10) {
  std::pair<int, HWND> search(control, nullptr);
  eventually(
      [&] {
        EnumWindows(
            [](HWND w, LPARAM p) CALLBACK -> BOOL {
              DWORD process = 0;
              GetWindowThreadProcessId(w, &process);
              auto* f = reinterpret_cast<std::pair<int, HWND>*>(p);
              if (process != GetCurrentProcessId() || !IsWindowVisible(w) || !GetDlgItem(w, f->first)) return TRUE;
              f->second = w;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.second != nullptr;
      },
      seconds);
  return search.second;
}

// The options dialog's choices of one run.
struct PrintChoice {
  int range;               // IDC_ENTRY_PRINT_ALL, _CURRENT or _FROM_TO
  const char *from, *to;   // for _FROM_TO
  const char* blankLines;  // nullptr: a page break after each record
};

class EntryPrintTest : public EntryCommandsTest {
 protected:
  // Asks for a print run through `command` and fills the options dialog.
  HWND options(UINT message, WPARAM wParam) {
    DeleteFileA(test::kTestPrintFile);
    PostMessageA(form_, message, wParam, 0);
    return windowWith(IDC_ENTRY_PRINT_BLANK_LINES);
  }
  void choose(HWND dialog, const PrintChoice& c) {
    SendMessageA(dialog, WM_COMMAND, c.range, 0);
    if (c.range == IDC_ENTRY_PRINT_FROM_TO) {
      SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_FROM, c.from);
      SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_TO, c.to);
    }
    if (c.blankLines) {
      SendMessageA(dialog, WM_COMMAND, IDC_ENTRY_PRINT_BLANK_LINES, 0);
      SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_LINE_COUNT, c.blankLines);
    }
  }
  // Presses OK and waits for the run's end: its dialogs gone, the form
  // answering again.
  void printAndWait(HWND dialog) {
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    ASSERT_TRUE(eventually([&] { return windowWith(IDC_ABORT_CANCEL, 0) == nullptr; }, 60));
    SendMessageA(form_, WM_NULL, 0, 0);
  }
};

TEST_F(EntryPrintTest, RangesPrintTheirRecordsAndTheFormComesBack) {
  for (int i = 1; i <= 3; ++i) saveRecord("N" + std::to_string(i), "Titolo " + std::to_string(i));
  ASSERT_EQ(counter(), "4/4");
  const struct {
    const char* what;
    PrintChoice choice;
    int pages;
  } rows[] = {
      {"all, a page each", {IDC_ENTRY_PRINT_ALL, "", "", nullptr}, 3},
      {"from 2 to 3, a page each", {IDC_ENTRY_PRINT_FROM_TO, "2", "3", nullptr}, 2},
      {"all, three blank lines between", {IDC_ENTRY_PRINT_ALL, "", "", "3"}, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    log_.clear();
    HWND dialog = options(WM_COMMAND, CMD_ENTRY_PRINT);
    ASSERT_TRUE(dialog);
    choose(dialog, r.choice);
    ASSERT_NO_FATAL_FAILURE(printAndWait(dialog));
    EXPECT_TRUE(eventually([&] { return printedPages() == r.pages; })) << printedPages();
    EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
    EXPECT_EQ(counter(), "4/4");
    EXPECT_EQ(text(0), "");
  }
}

// A run from a stored record the form shows, with a text typed in its
// editor: a run that moves the form away shows the stored record again at
// its end, even when its last record is that one (the typed text is gone,
// as it goes when the user pages away); a run of that record alone prints
// and keeps the typed text.
TEST_F(EntryPrintTest, TheFormComesBackToItsStoredRecord) {
  for (int i = 1; i <= 3; ++i) saveRecord("N" + std::to_string(i), "Titolo " + std::to_string(i));
  const struct {
    const char *from, *to;
    int pages;
    const char* number;  // field 0 of the form after the run
  } rows[] = {{"1", "2", 2, "N2"}, {"2", "3", 2, "N2"}, {"1", "3", 3, "N2"}, {"2", "2", 1, "Cambiato"}};
  command(CMD_ENTRY_PREVIOUS);
  command(CMD_ENTRY_PREVIOUS);
  const std::string shown = counter();
  ASSERT_EQ(text(0), "N2");
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.from) + "-" + r.to);
    HWND editor = nullptr;
    {
      Locked<EntrySession> e(library.entrySession);
      Locked<FieldSlot> s(e->slots);
      if (e->editor && slotOfEditor(e->editor, *e.get(), s.get()) == 1) editor = e->editor;
    }
    ASSERT_TRUE(editor) << "no editor on the first field";
    SetWindowTextA(editor, "Cambiato");
    log_.clear();
    HWND dialog = options(WM_COMMAND, CMD_ENTRY_PRINT);
    ASSERT_TRUE(dialog);
    choose(dialog, {IDC_ENTRY_PRINT_FROM_TO, r.from, r.to, nullptr});
    ASSERT_NO_FATAL_FAILURE(printAndWait(dialog));
    EXPECT_TRUE(eventually([&] { return printedPages() == r.pages; })) << printedPages();
    EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
    EXPECT_EQ(counter(), shown);
    EXPECT_EQ(text(0), r.number);
    EXPECT_EQ(text(1), "Titolo 2");
    Locked<EntrySession> e(library.entrySession);
    char typed[32] = {};
    if (e->editor) GetWindowTextA(e->editor, typed, sizeof typed);
    EXPECT_STREQ(typed, r.number) << "the editor";
  }
}

TEST_F(EntryPrintTest, TheOptionsDialogOpensWithItsDefaultsAndRefusesABadRange) {
  saveRecord("N1", "Titolo 1");
  saveRecord("N2", "Titolo 2");
  // Ctrl+T, typed in an editor, asks for it.
  HWND dialog = options(kControlCharacterMessage, 20);
  ASSERT_TRUE(dialog);
  for (int id : {IDC_ENTRY_PRINT_ALL, IDC_ENTRY_PRINT_PAGE_BREAK, IDC_ENTRY_PRINT_NUMBER, IDC_ENTRY_PRINT_NAMES})
    EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_CHECKED) << id;
  char text[16] = {};
  GetDlgItemTextA(dialog, IDC_ENTRY_PRINT_CHARS, text, sizeof text);
  EXPECT_STREQ(text, "70");
  GetDlgItemTextA(dialog, IDC_ENTRY_PRINT_BETWEEN, text, sizeof text);
  EXPECT_STREQ(text, "1");
  const struct {
    const char *from, *to;
  } refused[] = {{"5", "3"}, {"2", "1"}, {"0", "1"}, {"1", "3"}, {"", "2"}};
  for (const auto& r : refused) {
    log_.clear();
    choose(dialog, {IDC_ENTRY_PRINT_FROM_TO, r.from, r.to, nullptr});
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"Q044"}) << r.from << "-" << r.to;
    EXPECT_TRUE(IsWindow(dialog));
  }
  // Typing in the range boxes chooses the range.
  SendMessageA(dialog, WM_COMMAND, IDC_ENTRY_PRINT_ALL, 0);
  SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_FROM, "1");
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_ENTRY_PRINT_FROM_TO), BST_CHECKED);
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  SendMessageA(form_, WM_NULL, 0, 0);
  EXPECT_EQ(printedPages(), 0);
}

// A new record's typed values print under count + 1 after the question; the
// form keeps them. Cancel to the question prints nothing.
TEST_F(EntryPrintTest, ATypedNewRecordPrintsAfterTheQuestion) {
  saveRecord("N1", "Titolo 1");
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    s.get()[3].modified = 1;
  }
  setText(0, "N2");
  setText(1, "Non salvato");
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "2");
  DeleteFileA(test::kTestPrintFile);
  SendMessageA(form_, WM_COMMAND, CMD_ENTRY_PRINT, 0);
  // The command is posted to the form's thread: the question comes after it.
  ASSERT_TRUE(eventually([&] { return log_.boxes().size() == 1u; })) << ::testing::PrintToString(log_.lines());
  SendMessageA(form_, WM_NULL, 0, 0);
  EXPECT_EQ(windowWith(IDC_ENTRY_PRINT_BLANK_LINES, 1), nullptr);

  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "1");
  HWND dialog = options(WM_COMMAND, CMD_ENTRY_PRINT);
  ASSERT_TRUE(dialog);
  choose(dialog, {IDC_ENTRY_PRINT_CURRENT, "", "", nullptr});
  ASSERT_NO_FATAL_FAILURE(printAndWait(dialog));
  EXPECT_TRUE(eventually([&] { return printedPages() == 1; })) << printedPages();
  EXPECT_EQ(counter(), "2/2");
  EXPECT_EQ(text(1), "Non salvato");
}

// A record without any value ends the run: an empty new record prints no
// page (never a blank one) and says nothing.
TEST_F(EntryPrintTest, AnEmptyRecordPrintsNoPage) {
  HWND dialog = options(WM_COMMAND, CMD_ENTRY_PRINT);
  ASSERT_TRUE(dialog);
  choose(dialog, {IDC_ENTRY_PRINT_CURRENT, "", "", nullptr});
  log_.clear();
  ASSERT_NO_FATAL_FAILURE(printAndWait(dialog));
  EXPECT_EQ(printedPages(), 0);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(counter(), "1/1");
}

TEST_F(EntryPrintTest, NoDefaultPrinterSaysSo) {
  saveRecord("N1", "Titolo 1");
  char device[512] = {};
  GetProfileStringA("windows", "Device", "", device, sizeof device);
  ASSERT_TRUE(WriteProfileStringA("windows", "Device", nullptr));
  log_.clear();
  HWND dialog = options(WM_COMMAND, CMD_ENTRY_PRINT);
  if (dialog) {
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    eventually([&] { return !IsWindow(dialog); });
    eventually([&] { return !log_.codes().empty(); });
  }
  SendMessageA(form_, WM_NULL, 0, 0);
  WriteProfileStringA("windows", "Device", device);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"A101"});
  EXPECT_EQ(printedPages(), 0);
  EXPECT_EQ(counter(), "2/2");
}

// Cancel in the abort dialog stops the run: the job is cancelled (never a
// document of some records taken for printed), without a word, and the
// form goes back to its record.
TEST_F(EntryPrintTest, TheUsersStopCancelsTheJob) {
  for (int i = 1; i <= 60; ++i) saveRecord("N" + std::to_string(i), "Titolo " + std::to_string(i));
  ASSERT_EQ(counter(), "61/61");
  HWND dialog = options(WM_COMMAND, CMD_ENTRY_PRINT);
  ASSERT_TRUE(dialog);
  log_.clear();
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  HWND abort = windowWith(IDC_ABORT_CANCEL);
  ASSERT_TRUE(abort);
  PostMessageA(abort, WM_COMMAND, IDC_ABORT_CANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(abort); }, 60));
  SendMessageA(form_, WM_NULL, 0, 0);
  EXPECT_LT(printedPages(), 60);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(counter(), "61/61");
}

// Not a test: pictures of the print options "StampaProc" of each language's
// set, drawn by its own procedure, a range and blank lines chosen. Run
//   entry_dialog_test --gtest_also_run_disabled_tests --gtest_filter=*PrintOptionsPictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine; it
// saves <set>_StampaProc.png there.
TEST(EntryPictures, DISABLED_PrintOptionsPictures) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  ASSERT_TRUE(folder);
  for (const char* set : {"pelith", "sanvith", "morvith"}) {
    HMODULE resources = LoadLibraryA((std::string(set) + ".dll").c_str());
    ASSERT_TRUE(resources) << set;
    OpzioniStampa options;
    options.current = 4;
    options.count = 12;
    // The dialog lives on a thread of its own that keeps drawing it while this one takes its picture.
    std::atomic<HWND> shown{nullptr};
    std::atomic<bool> taken{false};
    std::thread owner([&] {
      HWND dialog = CreateDialogParamA(resources, "StampaProc", nullptr, StampaProc, reinterpret_cast<LPARAM>(&options));
      if (dialog) {
        SendMessageA(dialog, WM_COMMAND, IDC_ENTRY_PRINT_FROM_TO, 0);
        SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_FROM, "3");
        SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_TO, "9");
        SendMessageA(dialog, WM_COMMAND, IDC_ENTRY_PRINT_BLANK_LINES, 0);
        SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_LINE_COUNT, "3");
        ShowWindow(dialog, SW_SHOW);
      }
      shown = dialog ? dialog : HWND(-1);
      while (!taken) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
      }
      if (dialog) DestroyWindow(dialog);
    });
    eventually([&] { return shown.load() != nullptr; });
    HWND dialog = shown.load();
    EXPECT_NE(dialog, HWND(-1)) << set;
    Sleep(300);
    if (dialog && dialog != HWND(-1)) test::savePicture(dialog, std::string(folder) + "/" + set + "_StampaProc.png");
    taken = true;
    owner.join();
    FreeLibrary(resources);
  }
}

// Fields that break their rules are listed together and nothing is stored;
// a record without values is refused.
TEST_F(EntryCommandsTest, RulesBrokenAreListed) {
  setText(1, "Solo il titolo");
  PostMessageA(form_, WM_COMMAND, CMD_ENTRY_SAVE, 0);
  HWND errors = box("Tolmeris - Data-Entry Nuovi");
  ASSERT_TRUE(errors) << ::testing::PrintToString(log_.lines());
  char text[256] = {};
  GetDlgItemTextA(errors, IDC_ENTRY_ERROR_COUNT, text, sizeof text);
  EXPECT_STREQ(text, "Errori trovati: 1");
  HWND list = GetDlgItem(errors, IDC_ENTRY_ERROR_LIST);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Numero\t- un campo obbligatorio non pu\xF2 essere vuoto.");  // code page 1252
  PostMessageA(errors, WM_COMMAND, IDC_ENTRY_ERROR_OK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(errors); }));
  SendMessageA(form_, WM_NULL, 0, 0);
  EXPECT_EQ(counter(), "1/1");
  EXPECT_EQ(this->text(1), "Solo il titolo");
  EXPECT_TRUE(storedNumbers().empty());
}

// The rules check the value that a save would store: blanks alone typed
// into a required field leave it empty, and the record is refused.
TEST_F(EntryCommandsTest, RulesCheckTheCollectedValue) {
  HWND editor = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    if (e->editor && slotOfEditor(e->editor, *e.get(), s.get()) == 1) editor = e->editor;
  }
  ASSERT_TRUE(editor) << "the form opens on the first field";
  setText(1, "Titolo");
  SetWindowTextA(editor, "   ");
  PostMessageA(form_, WM_COMMAND, CMD_ENTRY_SAVE, 0);
  HWND errors = box("Tolmeris - Data-Entry Nuovi");
  ASSERT_TRUE(errors) << ::testing::PrintToString(log_.lines());
  HWND list = GetDlgItem(errors, IDC_ENTRY_ERROR_LIST);
  char text[256] = {};
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Numero\t- un campo obbligatorio non pu\xF2 essere vuoto.");
  PostMessageA(errors, WM_COMMAND, IDC_ENTRY_ERROR_OK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(errors); }));
  SendMessageA(form_, WM_NULL, 0, 0);
  EXPECT_TRUE(storedNumbers().empty());
}

// A definition in the middle of a change (its mark not "T") or with a
// control block past its end stores nothing, and says why.
TEST_F(EntryCommandsTest, ADefinitionNotWholeStoresNothing) {
  const std::string path = folder() + "\\fdef.def";
  const std::string whole = test::readFile(path);
  std::string unmarked = whole, pointing = whole;
  unmarked[0] = ' ';
  packLong(static_cast<int32_t>(whole.size()), pointing.data() + definition::kFirstEntry + 41);
  struct Case {
    const std::string* file;
    const char* code;
  };
  for (const Case& c : {Case{&unmarked, "E005"}, Case{&pointing, "F003"}}) {
    test::writeFile(path, *c.file);
    log_.clear();
    saveRecord("N1", "Titolo");
    EXPECT_EQ(log_.codes(), std::vector<std::string>{c.code}) << c.code;
    EXPECT_EQ(counter(), "1/1") << c.code;
    EXPECT_EQ(text(0), "N1") << c.code;  // the form keeps what was typed
  }
  test::writeFile(path, whole);
  EXPECT_TRUE(storedNumbers().empty());
}

// Ctrl+I hands the shown record to the frame; the end of the run deletes
// the handed-off entry, also when the form has moved to another record.
TEST_F(EntryCommandsTest, IndexingHandOffAndItsEnd) {
  for (int i = 1; i <= 3; ++i) saveRecord("N" + std::to_string(i), "Titolo");
  const std::string handOff = dir_.file("local") + "\\tolmdoc.tmp";

  // A new record: handed off, and the form cleared at the end.
  setText(0, "N9");
  setList(3, {"a", "b"});
  SendMessageA(form_, kControlCharacterMessage, 9, 0);  // Ctrl+I, posted on as the index command
  ASSERT_TRUE(eventually([&] { return entrySession().handedOffStart == -1; }));
  const std::string file = test::readFile(handOff);
  ASSERT_GE(file.size(), 1536u);
  EXPECT_EQ(file.substr(1536), std::string("N9~~~a|b~\x02"));
  SendMessageA(dialog_, kEntryIndexingEndedMessage, 0, 0);
  SendMessageA(form_, WM_NULL, 0, 0);
  ASSERT_TRUE(eventually([&] { return text(0).empty(); }));
  EXPECT_EQ(storedNumbers().size(), 3u);

  // Stored record 2 handed off; the form moves on to record 3 before the end.
  command(CMD_ENTRY_PREVIOUS);
  command(CMD_ENTRY_PREVIOUS);
  EXPECT_EQ(counter(), "2/4");
  command(CMD_ENTRY_INDEX);
  EXPECT_GT(entrySession().handedOffStart, 0);
  command(CMD_ENTRY_NEXT);
  EXPECT_EQ(text(0), "N3");
  SendMessageA(dialog_, kEntryIndexingEndedMessage, 0, 0);
  ASSERT_TRUE(eventually([&] { return counter() == "2/3"; })) << counter();
  EXPECT_EQ(text(0), "N3");  // still shown, renumbered
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"N1", "N3"}));
  EXPECT_EQ(entrySession().handedOffStart, 0);
}

// A program that stops after the run of a handed-off record and before its
// end took the record out of the store: the next opening of the store finds
// the record indexed (the run consumed tolmdoc.tmp) and takes it out, so it
// is never indexed twice; a hand-off whose run never committed (tolmdoc.tmp
// still there) leaves the record in the store.
TEST_F(EntryCommandsTest, AHandOffWhoseEndNeverCameIsSettledAtTheNextOpening) {
  for (int i = 1; i <= 3; ++i) saveRecord("N" + std::to_string(i), "Titolo");
  const std::string handOff = dir_.file("local") + "\\tolmdoc.tmp";
  const std::string mark = dir_.file("local") + "\\tolmdoc.rec";
  const auto exists = [](const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  const auto reopen = [&] {
    PostMessageA(dialog_, WM_COMMAND, IDCANCEL, 0);
    run_->result();
    run_ = std::make_unique<Run>(session_.handle());
    dialog_ = run_->dialog();
    ASSERT_TRUE(dialog_) << ::testing::PrintToString(log_.lines());
    form_ = library.entryWindow;
  };
  for (bool committed : {true, false}) {
    SCOPED_TRACE(committed ? "the run committed" : "the run never committed");
    const std::vector<std::string> before = storedNumbers();
    command(CMD_ENTRY_PREVIOUS);
    command(CMD_ENTRY_PREVIOUS);
    const std::string handed = text(0);
    command(CMD_ENTRY_INDEX);
    ASSERT_GT(entrySession().handedOffStart, 0);
    EXPECT_TRUE(exists(mark));
    if (committed) DeleteFileA(handOff.c_str());
    ASSERT_NO_FATAL_FAILURE(reopen());
    std::vector<std::string> expected = before;
    if (committed) std::erase(expected, handed);
    EXPECT_EQ(storedNumbers(), expected);
    EXPECT_FALSE(exists(mark));
  }
}

// Tab goes round the editable boxes; closing a new record that holds a
// value asks first, and Cancel keeps the form.
// The entry settings: a default text shown on every new record, and a
// field that keeps the previous record's value.
class EntrySettingsTest : public EntryCommandsTest {
 protected:
  void beforeRun() override {
    std::string file(kSettingsHeader, '\0');
    const char* codes[] = {"NUM", "TIT", "DAT", "VOC"};
    const int32_t texts = static_cast<int32_t>(kSettingsHeader + 4 * kSettingsEntry);
    for (const char* code : codes) {
      char entry[kSettingsEntry] = {};
      std::memcpy(entry, code, 3);
      const bool title = std::strcmp(code, "TIT") == 0;
      packLong(title ? texts : -1, entry + 3);
      packLong(title ? 8 : 0, entry + 7);
      packLong(-1, entry + 11);
      packWord(std::strcmp(code, "DAT") == 0 ? 1 : 0, entry + 19);
      file.append(entry, sizeof entry);
    }
    file.append("Proposta", 8);  // cut short of its NUL: the file ends there
    test::writeFile(folder() + "\\TolmData.ind", file);
  }
};

TEST_F(EntrySettingsTest, DefaultsAndPreviousValues) {
  EXPECT_EQ(text(1), "Proposta");
  setText(0, "N1");
  setText(2, "01012024");
  command(CMD_ENTRY_SAVE);
  EXPECT_EQ(counter(), "2/2");
  EXPECT_EQ(text(0), "");
  EXPECT_EQ(text(1), "Proposta");
  EXPECT_EQ(text(2), "01012024");  // kept from the record saved
  EXPECT_EQ(storedNumbers(), std::vector<std::string>{"N1"});
}

// A click on a caption shows its field's help text in the help box; a
// caption without one beeps and the click goes on to the form, as a click
// outside every caption does, silently.
class CaptionHelpTest : public EntryCommandsTest {
 protected:
  void beforeRun() override {
    const std::string file = *conTestoAiuto(newSettingsFile({"NUM", "TIT", "DAT", "VOC"}), 4, "TIT",
                                            "Il titolo dell'atto come pubblicato");
    test::writeFile(folder() + "\\TolmData.ind", file);
  }
  // The middle of the caption of field `field` (slot 2 field).
  LPARAM captionPoint(int field) {
    const FieldSlot caption = slots()[2 * field];
    EXPECT_EQ(caption.type, kCaptionSlot);
    return MAKELPARAM(caption.x + caption.width / 2, caption.y + caption.height / 2);
  }
};

TEST_F(CaptionHelpTest, ACaptionShowsItsFieldsHelp) {
  PostMessageA(form_, WM_LBUTTONDOWN, MK_LBUTTON, captionPoint(1));
  HWND help = box("Tolmeris");
  ASSERT_TRUE(help) << ::testing::PrintToString(log_.lines());
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(help, IDCANCEL)));  // the button only takes Enter and Escape
  PostMessageA(help, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(help); }));
  SendMessageA(form_, WM_NULL, 0, 0);
  EXPECT_EQ(entrySession().currentSlot, 1);  // the click did not move to another field

  // No help text: a beep, and the click moves to the field under it as usual
  // (the caption's box lies inside no field's box: the current field stays).
  log_.clear();
  SendMessageA(form_, WM_LBUTTONDOWN, MK_LBUTTON, captionPoint(0));
  EXPECT_EQ(log_.beeps(), 1);
  log_.clear();
  SendMessageA(form_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2000, 2000));
  EXPECT_EQ(log_.beeps(), 0);
  EXPECT_TRUE(log_.boxes().empty());
}

TEST_F(EntryCommandsTest, TabWrapsAndCloseAsks) {
  const EntrySession start = entrySession();
  EXPECT_EQ(start.currentSlot, 1);
  for (int i = 0; i < 4; ++i) SendMessageA(form_, kNextFieldMessage, 0, 0);
  EXPECT_EQ(entrySession().currentSlot, 1);

  PostMessageA(form_, WM_CLOSE, 0, 0);  // nothing typed: no question
  EXPECT_EQ(run_->result(), 1);
  EXPECT_TRUE(log_.boxes().empty());
}

TEST_F(EntryCommandsTest, CloseWithUnsavedInputAsks) {
  setText(1, "Non salvato");
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "2");
  SendMessageA(form_, WM_CLOSE, 0, 0);
  ASSERT_EQ(log_.boxes().size(), 1u) << ::testing::PrintToString(log_.lines());
  EXPECT_NE(log_.boxes()[0].find("Continuare"), std::string::npos) << log_.boxes()[0];
  EXPECT_TRUE(IsWindow(form_));
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "1");
  PostMessageA(form_, WM_CLOSE, 0, 0);
  EXPECT_EQ(run_->result(), 1);
}

}  // namespace
}  // namespace tolmeris::entry
