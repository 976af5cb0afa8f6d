// The editors of the entry form on a live form in this process: for each
// field type the editor made on its box with and without a value, keys
// typed into it, the field left with Tab, and the slot's value and the
// editor's text compared; the drop lists, the date parts, the value files
// and the editors' refusals.
#include <richedit.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "entry_host.h"
#include "entry_test_fixture.h"
#include "file_browser_walk.h"
#include "tolmeris/entry/file_browser_panel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/unique_keys.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/win32_file_system.h"
#include "tolmeris/entry/value_collection.h"

namespace tolmeris::entry {
namespace {

std::vector<std::string> split(const std::string& joined) {
  std::vector<std::string> out;
  if (joined.empty()) return out;
  std::stringstream in(joined);
  std::string part;
  while (std::getline(in, part, '|')) out.push_back(part);
  if (joined.back() == '|') out.push_back("");
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "|" : "") + parts[i];
  return out;
}

// The fields whose editor has a drop list under it.
bool tallBox(int type) {
  const Collection c = collectionOf(type);
  return c == Collection::tableList || c == Collection::freeList || type == kTable || type == kTableSpan;
}

// Refuses the hidden list through which a field's values join its drop list.
HHOOK sortingHook = nullptr;
LRESULT CALLBACK refuseSortingList(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs->hMenu == reinterpret_cast<HMENU>(1600))
    return 1;
  return CallNextHookEx(sortingHook, code, wParam, lParam);
}

// Refuses the part boxes of the date editors.
HHOOK partHook = nullptr;
LRESULT CALLBACK refuseDateParts(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const char* cls = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs->lpszClass;
    if (HIWORD(reinterpret_cast<ULONG_PTR>(cls)) && lstrcmpiA(cls, "EditStructEntryClass") == 0) return 1;
  }
  return CallNextHookEx(partHook, code, wParam, lParam);
}

// The values of the long value files: "Valore 00000" and on.
std::string numbered(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "Valore %05d", i);
  return text;
}

// How many pixels across the middle of row `row` of `list` are black, and
// the row's width.
std::pair<int, int> blackAcross(HWND list, int row) {
  RECT r{};
  SendMessageA(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
  HDC dc = GetDC(list);
  int black = 0;
  for (int x = r.left; x < r.right; ++x) black += GetPixel(dc, x, (r.top + r.bottom) / 2 - 1) == RGB(0, 0, 0);
  ReleaseDC(list, dc);
  return {black, static_cast<int>(r.right - r.left)};
}

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Holds a key down in this thread's keyboard state while it lives.
class HeldKey {
 public:
  explicit HeldKey(int key) : key_(key) { set(0x80); }
  ~HeldKey() { set(0); }

 private:
  void set(BYTE state) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[key_] = state;
    SetKeyboardState(keys);
  }
  int key_;
};

// A form of every field type in this thread, its list fields in boxes tall
// enough for their drop lists, the value files of the table fields written
// by the data layer.
class EditorTest : public EntryLibraryTest {
 protected:
  void openForm(int32_t language = kLanguageItalian) {
    ASSERT_NO_FATAL_FAILURE(open(language));
    // The message texts of the language, so that a question has its text.
    const char* messages = language == kLanguageGreek     ? "fmsggre.fus"
                           : language == kLanguageEnglish ? "fmsging.fus"
                                                          : "fmsgita.fus";
    test::writeFile(systemFileName(dir_.path(), messages), test::readFile(test::builtSystemFile(messages)));
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    definition::Definition d = test::fixtureDefinition(db_);
    uint16_t y = 10;
    for (size_t i = 0; i + 1 < d.layout->items.size(); i += 2) {
      definition::FormItem& caption = d.layout->items[i];
      definition::FormItem& box = d.layout->items[i + 1];
      box.width = 220;
      box.height = tallBox(box.kind) ? 110 : box.kind == kFullText ? 60 : 26;
      caption.top = box.top = y;
      y = static_cast<uint16_t>(y + box.height + 7);
    }
    test::writeFile(folder() + "\\fdef.def", definition::writeDefinition(d));
    for (const FieldEntry& f : db_.fields) {
      if (f.type == kTable || f.type == kTableMulti) writeValues(f.number, {"Roma", "Milano", "*Pisa"});
    }
    ASSERT_EQ(creaSessioneEntry(), 1);
    host_ = CreateWindowExA(0, "STATIC", "Tolmeris - Data-Entry", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 740, nullptr,
                            nullptr, nullptr, nullptr);
    form_ = CreateWindowExA(0, "ChildEntryClass", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 1000, 740, host_,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(form_) << ::testing::PrintToString(log_.lines());
    focusHost_ = host_;
    focusHook_ = SetWindowsHookExA(WH_CBT, noteFocus, nullptr, GetCurrentThreadId());
    SetForegroundWindow(host_);
    pump();
  }
  void TearDown() override {
    if (focusHook_) UnhookWindowsHookEx(focusHook_);
    focusHook_ = nullptr;
    focusHost_ = lastFocusSet_ = nullptr;
    if (host_) DestroyWindow(host_);
    pump();
    if (library.entrySession) liberaSessioneEntry(nullptr, library.entrySession);
    library.entrySession = nullptr;
    EntryLibraryTest::TearDown();
  }

  void writeValues(int fieldNumber, const std::vector<std::string>& values) {
    EntryDatabase db{win::win32FileSystem(), folder(), '\\', db_.fields, win32EntryHost(), "", 0};
    ASSERT_EQ(aggiungiTabella(db, fieldNumber, values), 1);
  }
  std::string valueFile(int type) {
    return folder() + "\\ft" + std::to_string(slots()[slotOf(type)].fieldNumber) + ".tab";
  }
  // `value` as a record of the value file of the field of `type`.
  std::string record(int type, std::string value) {
    value.resize(static_cast<size_t>(slots()[slotOf(type)].length), '\0');
    return value;
  }
  // A value file of the field of `type` that holds a row left out of lists
  // and 10,000 values in no order; its bytes.
  std::string writeLongValueFile(int type) {
    std::string bytes = record(type, "*Nascosto");
    for (int i = 0; i < 10000; ++i) bytes += record(type, numbered((i * 7919) % 10000));
    test::writeFile(valueFile(type), bytes);
    return bytes;
  }
  // Another user's change to that file (`bytes`) between two visits of the
  // field, not current: its first record rewritten in place (the file's
  // size unchanged), then a value added by the data layer. The file's rows
  // start at row `first` of the drop list.
  void seeOtherUsersChanges(int type, const std::string& bytes, size_t first) {
    const int32_t index = slotOf(type);
    const size_t length = static_cast<size_t>(slots()[index].length);
    test::writeFile(valueFile(type), record(type, "Zeta") + bytes.substr(length));
    edit(index);
    std::vector<std::string> rows = split(listed(entrySession().dropList));
    ASSERT_EQ(rows.size(), first + 10001);
    EXPECT_EQ(rows[first], numbered(0));
    EXPECT_EQ(rows.back(), "Zeta");
    leave();
    writeValues(slots()[index].fieldNumber, {"Aggiunto"});
    edit(index);
    rows = split(listed(entrySession().dropList));
    ASSERT_EQ(rows.size(), first + 10002);
    EXPECT_EQ(rows[first], "Aggiunto");
    EXPECT_EQ(rows.back(), "Zeta");
  }

  int32_t slotOf(int type) {
    const std::vector<FieldSlot> s = slots();
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i].type == type) return static_cast<int32_t>(i);
    ADD_FAILURE() << "no slot of type " << type;
    return 0;
  }
  // The slot's value: a text, or a list given as "a|b".
  void setValue(int32_t index, const char* stored) {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    FieldSlot& slot = s.get()[index];
    if (isListType(slot.type)) {
      liberaListaValori(slot.value);
      slot.value = nullptr;
      if (stored) appendValues(&slot.value, split(stored));
    } else {
      if (slot.value) GlobalFree(slot.value);
      slot.value = stored ? win::newText(stored) : nullptr;
    }
  }
  std::string valueOf(int32_t index) {
    const FieldSlot slot = slots()[index];
    return isListType(slot.type) ? joined(valueTexts(slot.value)) : win::blockText(slot.value);
  }
  void setSlot(int32_t index, int accessMode, int length = -1) {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    s.get()[index].accessMode = accessMode;
    if (length >= 0) s.get()[index].length = length;
  }
  // Makes slot `index` current and its editor, with the creation of the
  // user's moves; the editor.
  HWND edit(int32_t index) {
    {
      Locked<EntrySession> e(library.entrySession);
      e->currentSlot = index;
    }
    EXPECT_EQ(creaEditorCampoDlg(form_, library.entrySession), 1);
    pump();
    return entrySession().editor;
  }
  // The text of an editor as the user sees it; a date's parts joined by "/".
  static std::string shown(HWND editor) {
    if (!editor) return "(none)";
    char cls[32] = {};
    GetClassNameA(editor, cls, sizeof cls);
    if (std::string(cls) != "DataFieldClass") return win::controlText(editor);
    return win::controlText(editor, kDayPart) + "/" + win::controlText(editor, kMonthPart) + "/" +
           win::controlText(editor, kYearPart);
  }
  static std::string listed(HWND list) {
    std::vector<std::string> items;
    const LRESULT count = list ? SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) items.push_back(win::listItemText(list, i));
    return joined(items);
  }
  // Leaves the current field: its value collected, no field current.
  void leave() {
    {
      Locked<EntrySession> e(library.entrySession);
      e->currentSlot = kNoSlot;
    }
    ASSERT_EQ(creaEditorCampo(form_, library.entrySession), 1);
  }
  // Types keys into the window that has the focus, the caret at the end of
  // an edit box's text.
  // When other programs on the display take the focus meanwhile, the keys go
  // to the window of the editor that had it last (for a date, its day first).
  void type(HWND editor, const std::string& keys) {
    if (!lastTarget_ || (lastTarget_ != editor && !IsChild(editor, lastTarget_))) {
      lastTarget_ = GetDlgItem(editor, kDayPart) ? GetDlgItem(editor, kDayPart) : editor;
    }
    for (unsigned char c : keys) {
      HWND target = focused();
      if (!target || (target != editor && !IsChild(editor, target)))
        target = IsWindow(lastTarget_) ? lastTarget_ : editor;
      lastTarget_ = target;
      const LRESULT end = GetWindowTextLengthA(target);
      SendMessageA(target, EM_SETSEL, static_cast<WPARAM>(end), end);
      SendMessageA(target, WM_CHAR, c, 1);
      pump();
      if (HWND focus = focused(); focus && IsChild(editor, focus)) lastTarget_ = focus;
    }
  }

  // The window that holds the focus; while another program on the shared
  // display holds the activation, the one this program gave it to last.
  HWND focused() const {
    HWND focus = GetFocus();
    if (focus && focus != host_) return focus;
    return lastFocusSet_ && IsWindow(lastFocusSet_) ? lastFocusSet_ : focus;
  }

  HWND host_ = nullptr;
  HWND form_ = nullptr;
  HWND lastTarget_ = nullptr;

 private:
  // Notes every window given the focus in this thread but the host, which
  // takes it back when the activation returns.
  static LRESULT CALLBACK noteFocus(int code, WPARAM wParam, LPARAM lParam) {
    HWND to = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_SETFOCUS && to && to != focusHost_) lastFocusSet_ = to;
    // A value dialog that a field's editor opens is told and cancelled.
    if (code == HCBT_ACTIVATE && to && cancelValueDialogs_) {
      for (const auto& [control, name] : kValueDialogs) {
        if (!GetDlgItem(to, control)) continue;
        valueDialogsShown_.push_back(name);
        PostMessageA(to, WM_COMMAND, IDCANCEL, 0);
        break;
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  // The grid's own controls first: its row numbers' and first head's ids are
  // the list's and the range's.
  static constexpr std::pair<int, const char*> kValueDialogs[] = {
      {IDC_ENTRY_STRUCT_HINT, "STRUTTURAPROCENTRY"}, {IDC_ENTRY_STRUCT_TITLE, "StrutturaProcVis"},
      {IDC_THES_VALUES, "DizionarioProcEntry"},      {IDC_RIF_PLACE, "Rif_Norm"}, {IDC_NORM_PASSIVE_PROTOCOL, "LinkNormProc"}, {IDC_ENTRY_RANGE_LOWER, "RangeProc"},
      {IDC_VALUE_LIST, "ListProc"}};

 protected:
  static inline std::vector<std::string> valueDialogsShown_;
  static inline bool cancelValueDialogs_ = true;

 private:
  static inline HWND focusHost_ = nullptr;
  static inline HWND lastFocusSet_ = nullptr;
  HHOOK focusHook_ = nullptr;
};

TEST_F(EditorTest, EachTypeWithAndWithoutAValue) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  struct Case {
    int type;
    const char* stored;          // nullptr: no value; lists as "a|b"
    const char* start;           // the editor's text when made
    const char* keys;            // typed, then Tab
    const char* typed;           // the editor's text before Tab
    const char* kept;            // the slot's value after Tab
    const char* code;            // the message of a refusal ("": the field is left)
    const char* list = nullptr;  // the drop list's rows before Tab
    int beeps = 0;
  };
  const Case cases[] = {
      // Enter is no line break in a one-line field; control characters are not typed.
      {kAlphanumeric, nullptr, "", "Ro\rssi\x02", "Rossi", "Rossi", ""},
      {kAlphanumeric, "Bianchi", "Bianchi", "", "Bianchi", "Bianchi", ""},
      {kAlphanumeric, nullptr, "", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", ""},
      {kAlphanumeric, "Rossi", "Rossi", "~", "Rossi~", "Rossi", "E046"},
      {kAlphanumericSpan, "a", "a", "b", "ab", "ab", ""},
      {kTextFile, nullptr, "", "c:\\x.txt", "c:\\x.txt", "c:\\x.txt", ""},
      {kFullText, nullptr, "", "riga\runo", "riga\r\nuno", "riga\r\nuno", ""},
      {kFullText, "testo", "testo", "#|", "testo#|", "testo#|", ""},
      // Numbers show without their leading zeros; the integer refuses all but digits.
      {kInteger, "0042", "42", "-1.a", "421", "421", "", nullptr, 3},
      {kInteger, "000", "", "", "", "", ""},
      {kCurrency, "00000000000000001200", "1200", "", "1200", "00000000000000001200", ""},
      {kDecimal, "0000000000000012|500", "12,500", "", "12,500", "0000000000000012|500", ""},
      {kAutonumber, nullptr, "AB0007", "", "AB0007", "AB0007", ""},
      // Dates: Tab walks day, month, year, then leaves.
      {kDate, nullptr, "//", "5\t4\t1998", "5/4/1998", "05041998", ""},
      {kDate, "05041998", "05/04/1998", "\t\t", "05/04/1998", "05041998", ""},
      {kDateSecondForm, "00001998", "00/00/1998", "\t\t", "00/00/1998", "00001998", ""},
      {kDate, nullptr, "//", "31\t4\t1998", "31/4/1998", "", "E004"},
      // A table field: the sorted rows of its value file, those beginning with "*" left out.
      {kTable, nullptr, "", "Napoli", "Napoli", "Napoli", "", "Milano|Roma"},
      {kTable, "Roma", "Roma", "", "Roma", "Roma", "", "Milano|Roma"},
      // Table values: the field's values on top (the last of its list first), the separator, the rows.
      {kTableMulti, "A|B", "", "", "", "A|B", "", "B|A||Milano|Roma"},
      {kTableMulti, "A|B", "", "Napoli\r", "", "Napoli|A|B", "", "Napoli|B|A||Milano|Roma"},
      {kTableMulti, nullptr, "", "Roma\r", "", "Roma", "", "Roma||Milano|Roma"},
      {kTableMulti, "A", "", "A\r", "A", "A", "", "A||Milano|Roma"},
      // Free values: Enter adds a value that the list lacks in every letter case.
      {kMulti, "Primo|Secondo", "", "primo\r", "primo", "Primo|Secondo", "", "Primo|Secondo"},
      {kMulti, "Primo", "", "Terzo\r", "", "Primo|Terzo", "", "Primo|Terzo"},
      {kMultiNotIndexed, nullptr, "", "b\ra\r \r", " ", "a|b", "", "a|b"},
      {kMulti, nullptr, "", "x|y\r", "x|y", "", "E046", ""},
      // Values from dialogs: read-only editors.
      {kStructure, "Parte", "*", "abc", "*", "Parte", ""},
      // The range's dialog, cancelled, leaves the range shown.
      {kNumericRange, "0000000001|0000000009", "1/9", "5", "1/9", "0000000001|0000000009", ""},
      {kLawReference, nullptr, "", "x", "", "", ""},
      {kNormativeLink, nullptr, "", "x", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + (c.stored ? c.stored : "(none)") + "' + '" + c.keys + "'");
    const int32_t index = slotOf(c.type);
    setValue(index, c.stored);
    log_.clear();
    HWND editor = edit(index);
    ASSERT_TRUE(editor);
    EXPECT_EQ(shown(editor), c.start);
    type(editor, c.keys);
    EXPECT_EQ(shown(editor), c.typed);
    if (c.list) {
      EXPECT_EQ(listed(entrySession().dropList), c.list);
    }
    EXPECT_EQ(log_.beeps(), c.beeps) << ::testing::PrintToString(log_.lines());
    type(editor, "\t");
    EXPECT_EQ(valueOf(index), c.kept);
    // (The heading of the structure's grid, which Tab into the field opens,
    // is a message fetched, not shown.)
    std::vector<std::string> codes = log_.codes();
    std::erase(codes, std::string("E002"));
    EXPECT_EQ(codes.empty() ? std::string() : codes.front(), c.code);
    if (*c.code) {
      // Refused: the field stays current with its editor.
      EXPECT_EQ(entrySession().currentSlot, index);
      EXPECT_EQ(entrySession().editor, editor);
    } else {
      // Left: the next field is current, the old editor gone.
      EXPECT_EQ(entrySession().currentSlot, index + 2);
      EXPECT_FALSE(IsWindow(editor));
    }
    // A refused text is taken back before the next case.
    if (entrySession().editor == editor) {
      if (c.type == kDate) {
        for (int part = kDayPart; part <= kYearPart; ++part) SetDlgItemTextA(editor, part, "");
      } else {
        SetWindowTextA(editor, "");
      }
    }
    leave();
    setValue(index, nullptr);
  }
}

// A database whose texts are in the other code page than the program's
// (Greek in the Italian program, Italian in the Greek one): a value shows in
// the database's letters, and what is typed is kept in the database's bytes,
// in a one-value editor and through a free list's Enter alike.
TEST_F(EditorTest, ADatabaseOfTheOtherCodePageKeepsItsLetters) {
  const test::OtherCodePageTexts t = test::otherCodePageTexts();
  // The database's texts tell its code page.
  std::vector<std::string> values(db_.fields.size());
  values[0] = t.stored;
  db_.records = {{values}};
  ASSERT_NO_FATAL_FAILURE(openForm());
  // The form's first field is current: left, so that its empty editor does
  // not write over the value set below.
  leave();
  for (const int type : {kFullText, kAlphanumeric}) {
    SCOPED_TRACE(type);
    const int32_t index = slotOf(type);
    setValue(index, t.stored.c_str());
    HWND editor = edit(index);
    EXPECT_EQ(test::richEditCharacters(editor), t.shown);
    test::typeIntoRichEdit(editor, t.typed);
    leave();
    EXPECT_EQ(valueOf(index), t.typedBytes);
  }
  const int32_t multi = slotOf(kMulti);
  HWND editor = edit(multi);
  test::typeIntoRichEdit(editor, t.typed);
  SendMessageA(editor, WM_CHAR, '\r', 1);
  pump();
  EXPECT_EQ(listed(entrySession().dropList), t.typedBytes);
  leave();
  EXPECT_EQ(valueOf(multi), t.typedBytes);
}

TEST_F(EditorTest, StylesLimitsAndReadOnlyFields) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  struct Case {
    int type;
    int accessMode;
    const char* listClass;  // nullptr: no drop list
    bool readOnly;
  };
  const Case cases[] = {
      {kAlphanumeric, kEditable, nullptr, false},
      {kAlphanumeric, kReadOnly, nullptr, true},
      {kFullText, kEditable, nullptr, false},
      {kTable, kEditable, "ListBox", false},
      {kTableMulti, kEditable, "ListboxTab", false},
      {kMulti, kEditable, "ListboxMultiClass", false},
      {kMulti, kReadOnly, "ListBox", true},
      {kNumericRange, kEditable, nullptr, true},
      {kDate, kReadOnly, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " access " + std::to_string(c.accessMode));
    const int32_t index = slotOf(c.type);
    setSlot(index, c.accessMode);
    HWND editor = edit(index);
    ASSERT_TRUE(editor);
    HWND text = c.type == kDate ? GetDlgItem(editor, kDayPart) : editor;
    EXPECT_EQ((GetWindowLongA(text, GWL_STYLE) & ES_READONLY) != 0, c.readOnly);
    EXPECT_EQ(GetDlgCtrlID(editor), slots()[index].controlId);
    HWND list = entrySession().dropList;
    if (!c.listClass) {
      EXPECT_FALSE(list);
    } else {
      ASSERT_TRUE(list);
      char cls[32] = {};
      GetClassNameA(list, cls, sizeof cls);
      EXPECT_STREQ(cls, c.listClass);
      EXPECT_EQ(GetDlgCtrlID(list), 411);
      // The list lies under the shorter editor, inside the box.
      RECT e{}, l{};
      GetWindowRect(editor, &e);
      GetWindowRect(list, &l);
      EXPECT_EQ(l.top, e.bottom + 1);
      EXPECT_EQ(l.left, e.left + 1);
      EXPECT_EQ(l.right - l.left, slots()[index].width - 2);
    }
    setSlot(index, kEditable);
  }
  // Every typed field is limited to its length, a full text to a million characters, pasted or typed.
  std::string big;
  while (big.size() < 2 * 1000 * 1000) big += std::string(78, 'x') + "\r\n";
  for (int t : {kAlphanumeric, kFullText}) {
    HWND editor = edit(slotOf(t));
    SendMessageA(editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(big.c_str()));
    EXPECT_EQ(GetWindowTextLengthA(editor), t == kFullText ? 1000000 : 20) << t;
    // Left, the field keeps what the editor held.
    leave();
    EXPECT_EQ(valueOf(slotOf(t)).size(), t == kFullText ? 1000000u : 20u);
    setValue(slotOf(t), nullptr);
  }
  // A paste of a reserved character is refused on leaving, and the old value stays.
  for (const char* pasted : {"~", "\x02"}) {
    SCOPED_TRACE(static_cast<int>(pasted[0]));
    const int32_t index = slotOf(kFullText);
    leave();
    setValue(index, "vecchio");
    HWND editor = edit(index);
    SendMessageA(editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted));
    log_.clear();
    type(editor, "\t");
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"E046"});
    EXPECT_TRUE(valueOf(index) == "vecchio");
    SetWindowTextA(editor, "");
  }
}

TEST_F(EditorTest, KeysThatTheFormHears) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  // Ctrl and a character: the form hears it, the integer editor does not beep.
  HWND editor = edit(slotOf(kInteger));
  {
    HeldKey control(VK_CONTROL);
    SendMessageA(editor, WM_CHAR, 3, 0x2E0001);
  }
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, form_, 3362, 3362, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(m.lParam, 0x2E0001);
  EXPECT_EQ(log_.beeps(), 0);

  // Shift+Tab: back to the previous field; from the day part of a date too.
  const int32_t date = slotOf(kDate);
  editor = edit(date);
  {
    HeldKey shift(VK_SHIFT);
    type(editor, "\t");
  }
  EXPECT_EQ(entrySession().currentSlot, date - 2);
  editor = edit(date + 2);
  {
    HeldKey shift(VK_SHIFT);
    type(editor, "\t");
  }
  EXPECT_EQ(entrySession().currentSlot, date);
  // The date made with Shift down starts in its year; Shift+Tab walks back to the day.
  editor = entrySession().editor;
  EXPECT_EQ(GetDlgCtrlID(focused()), kYearPart);
  {
    HeldKey shift(VK_SHIFT);
    type(editor, "\t");
    EXPECT_EQ(GetDlgCtrlID(focused()), kMonthPart);
    type(editor, "\t");
    EXPECT_EQ(GetDlgCtrlID(focused()), kDayPart);
  }
  // Esc in a date part asks the form to close.
  SendMessageA(GetDlgItem(editor, kDayPart), WM_CHAR, VK_ESCAPE, 0);
  ASSERT_TRUE(PeekMessageA(&m, form_, WM_CLOSE, WM_CLOSE, PM_REMOVE));

  // A click on a field's box makes it current.
  const FieldSlot table = slots()[slotOf(kTable)];
  SendMessageA(form_, WM_LBUTTONDOWN, 0, MAKELPARAM(table.x + 5, table.y + 5));
  EXPECT_EQ(entrySession().currentSlot, slotOf(kTable));
  EXPECT_EQ(GetDlgCtrlID(entrySession().editor), table.controlId);
  // A click on no field changes nothing.
  SendMessageA(form_, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(entrySession().currentSlot, slotOf(kTable));
}

TEST_F(EditorTest, DropListKeys) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  // Up and Down move the table's list and put the row in the editor, held at the ends.
  HWND editor = edit(slotOf(kTable));
  HWND list = entrySession().dropList;
  struct Move {
    WPARAM key;
    int selected;
    const char* text;
  };
  const Move moves[] = {{VK_DOWN, 0, "Milano"}, {VK_UP, 0, "Milano"}, {VK_DOWN, 1, "Roma"}, {VK_DOWN, 1, "Roma"}};
  for (const Move& m : moves) {
    SendMessageA(editor, WM_KEYDOWN, m.key, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), m.selected);
    EXPECT_EQ(win::controlText(editor), m.text);
  }
  // No selection and Up: the first row.
  leave();
  editor = edit(slotOf(kMulti));
  list = entrySession().dropList;
  for (const char* v : {"b", "a"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v));
  SendMessageA(editor, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(win::controlText(editor), "a");

  // Delete in a free values list: nothing without a row; with one, the row, the
  // equal value of the field and the editor's text go.
  const int32_t multi = slotOf(kMulti);
  leave();
  setValue(multi, "Primo|Secondo");
  editor = edit(multi);
  list = entrySession().dropList;
  SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(listed(list), "Primo|Secondo");
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  SendMessageA(form_, WM_COMMAND, MAKEWPARAM(411, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(win::controlText(editor), "Secondo");
  SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(listed(list), "Primo");
  EXPECT_EQ(valueOf(multi), "Primo");
  EXPECT_EQ(win::controlText(editor), "");

  // Delete in the table values list: only a value of the field goes.
  const int32_t tableMulti = slotOf(kTableMulti);
  leave();
  setValue(tableMulti, "A|B");
  editor = edit(tableMulti);
  list = entrySession().dropList;
  ASSERT_EQ(listed(list), "B|A||Milano|Roma");
  SendMessageA(list, LB_SETCURSEL, 3, 0);  // a row of the value file
  SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
  SendMessageA(list, LB_SETCURSEL, 2, 0);  // the separator
  SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(listed(list), "B|A||Milano|Roma");
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(listed(list), "B||Milano|Roma");
  EXPECT_EQ(valueOf(tableMulti), "B");
  // The rows are drawn by the form: the separator as two lines, the others as text.
  UpdateWindow(form_);
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
}

// A table values list of 10,000 rows, which the list does not hold itself:
// the rows read back in order, drawn, walked with the keys past the
// separator to the last, a chosen value deleted, values added with Enter, a
// row found by a typed letter; another user's change seen on the next visit.
TEST_F(EditorTest, ALongTableValuesList) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kTableMulti);
  const std::string bytes = writeLongValueFile(kTableMulti);
  setValue(index, "A|B");
  HWND editor = edit(index);
  HWND list = entrySession().dropList;
  ASSERT_TRUE(list);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 10003);
  std::vector<std::string> rows = split(listed(list));
  ASSERT_EQ(rows.size(), 10003u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), (std::vector<std::string>{"B", "A", ""}));
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(rows[3 + static_cast<size_t>(i)], numbered(i));
  // The item data of the chosen values, the separator and the file's rows.
  for (auto [row, data] : {std::pair{0, 2}, {2, 0}, {3, 1}, {10002, 1}, {10003, LB_ERR}})
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, row, 0), data) << row;
  EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 10003, 0), LB_ERR);

  // The separator is drawn as lines, a row of the file as its text.
  UpdateWindow(list);
  const auto separator = blackAcross(list, 2), fileRow = blackAcross(list, 3);
  EXPECT_EQ(separator.first, separator.second);
  EXPECT_LT(fileRow.first, fileRow.second / 2);

  // Up and Down from the editor: over the separator, held at the last row.
  struct Move {
    int from;
    WPARAM key;
    int selected;
    const char* text;
  };
  const Move moves[] = {{1, VK_DOWN, 2, ""},
                        {2, VK_DOWN, 3, "Valore 00000"},
                        {3, VK_UP, 2, ""},
                        {10001, VK_DOWN, 10002, "Valore 09999"},
                        {10002, VK_DOWN, 10002, "Valore 09999"}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.from);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(m.from), 0);
    SendMessageA(editor, WM_KEYDOWN, m.key, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), m.selected);
    EXPECT_EQ(win::controlText(editor), m.text);
  }
  UpdateWindow(list);  // the last rows drawn

  // A typed letter in the list: the next row starting with it, from the top after the last.
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  SendMessageA(list, WM_CHAR, 'v', 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(win::controlText(editor), "Valore 00000");
  SendMessageA(list, WM_CHAR, 'b', 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);

  // Delete: a row of the file stays, a chosen value goes from the list and the field.
  SendMessageA(list, LB_SETCURSEL, 5, 0);
  SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 10003);
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 10002);
  EXPECT_EQ(valueOf(index), "B");
  rows = split(listed(list));
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), (std::vector<std::string>{"B", "", numbered(0)}));

  // Enter: a new value and a row of the file go on top; a chosen value in
  // another letter case joins the field but not the list again.
  type(editor, "Nuovo\r");
  type(editor, "valore 00005\r");
  type(editor, "b\r");
  EXPECT_EQ(valueOf(index), "b|valore 00005|Nuovo|B");
  rows = split(listed(list));
  ASSERT_EQ(rows.size(), 10004u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
            (std::vector<std::string>{"valore 00005", "Nuovo", "B", ""}));
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), 2);
  leave();

  setValue(index, nullptr);
  seeOtherUsersChanges(kTableMulti, bytes, 1);
}

// A single-value table list of 10,000 rows, which the list does not hold
// itself: the rows in order without the hidden one, the selected row drawn,
// Up and Down held at the ends, a row found by a typed letter, the chosen
// row collected and shown again; another user's change seen on the next visit.
TEST_F(EditorTest, ALongTableValueList) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kTable);
  const std::string bytes = writeLongValueFile(kTable);
  setValue(index, "Mio");
  HWND editor = edit(index);
  HWND list = entrySession().dropList;
  ASSERT_TRUE(list);
  EXPECT_EQ(win::controlText(editor), "Mio");
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 10000);
  std::vector<std::string> rows = split(listed(list));
  ASSERT_EQ(rows.size(), 10000u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(rows[static_cast<size_t>(i)], numbered(i));
  for (auto [row, data] : {std::pair{0, 1}, {9999, 1}, {10000, LB_ERR}})
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, row, 0), data) << row;
  EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 10000, 0), LB_ERR);

  // Up and Down from the editor: from no selection to the first row, held at both ends.
  struct Move {
    int from;
    WPARAM key;
    int selected;
  };
  const Move moves[] = {{-1, VK_DOWN, 0}, {0, VK_UP, 0}, {0, VK_DOWN, 1}, {9998, VK_DOWN, 9999}, {9999, VK_DOWN, 9999}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.from);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(m.from), 0);
    SendMessageA(editor, WM_KEYDOWN, m.key, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), m.selected);
    EXPECT_EQ(win::controlText(editor), numbered(m.selected));
  }

  // A typed letter in the list: the next row starting with it, from the top after the last.
  SendMessageA(list, WM_CHAR, 'V', 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(win::controlText(editor), numbered(0));
  SendMessageA(list, WM_CHAR, 'v', 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
  SendMessageA(list, WM_CHAR, 'x', 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);

  // The selected row is drawn inverted, the others as text.
  SendMessageA(list, LB_SETTOPINDEX, 0, 0);
  UpdateWindow(list);
  const auto selected = blackAcross(list, 1), other = blackAcross(list, 2);
  EXPECT_GT(selected.first, selected.second / 2);
  EXPECT_LT(other.first, other.second / 2);

  // The chosen row is the field's value when it is left, and the editor's text on the next visit.
  SendMessageA(list, LB_SETCURSEL, 9998, 0);
  SendMessageA(editor, WM_KEYDOWN, VK_DOWN, 0);
  leave();
  EXPECT_EQ(valueOf(index), numbered(9999));
  EXPECT_EQ(win::controlText(edit(index)), numbered(9999));
  leave();

  seeOtherUsersChanges(kTable, bytes, 0);
}

TEST_F(EditorTest, ValueFilesThatAreNotWhole) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t table = slotOf(kTable);
  auto record = [](std::string value, size_t length) {
    value.resize(length, '\0');
    return value;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int length;  // the field's length as the slot holds it
    std::string list;
  };
  const Case cases[] = {
      {"an empty file", "", 20, ""},
      {"a partial last record", record("Roma", 20) + "Mila", 20, "Roma"},
      {"records longer than any field", record(std::string(290, 'b'), 300) + record("a", 300), 300,
       "a|" + std::string(290, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(valueFile(kTable), c.bytes);
    setSlot(table, kEditable, c.length);
    log_.clear();
    edit(table);
    EXPECT_EQ(listed(entrySession().dropList), c.list);
    EXPECT_TRUE(log_.codes().empty());
  }
  setSlot(table, kEditable, 20);
  // A file another user holds: the wait, then giving up leaves the list empty and says nothing.
  writeValues(slots()[table].fieldNumber, {"Roma"});
  {
    test::HeldFile held(valueFile(kTable), true, 60000);
    test::DialogWatcher watcher(true);
    log_.clear();
    edit(table);
    EXPECT_TRUE(watcher.seen());
  }
  EXPECT_EQ(listed(entrySession().dropList), "");
  EXPECT_TRUE(log_.codes().empty());

  // No hidden list for the field's values: "Q088", and the editor still takes typing.
  sortingHook = SetWindowsHookExA(WH_CBT, refuseSortingList, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(sortingHook);
  log_.clear();
  HWND editor = edit(slotOf(kTableMulti));
  EXPECT_EQ(listed(entrySession().dropList), "");
  type(editor, "Pisa");
  EXPECT_EQ(win::controlText(editor), "Pisa");
  SetWindowTextA(editor, "");
  UnhookWindowsHookEx(sortingHook);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"Q088"});
}

TEST_F(EditorTest, EditorsThatCannotBeWhole) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  // A date whose parts cannot be made: "Q088", no editor, and the form with
  // the values typed so far stays.
  const int32_t alphanumeric = slotOf(kAlphanumeric), date = slotOf(kDate);
  HWND editor = edit(alphanumeric);
  type(editor, "Rossi");
  partHook = SetWindowsHookExA(WH_CBT, refuseDateParts, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(partHook);
  log_.clear();
  {
    Locked<EntrySession> e(library.entrySession);
    e->currentSlot = date;
  }
  EXPECT_EQ(creaEditorCampoDlg(form_, library.entrySession), 0);
  UnhookWindowsHookEx(partHook);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"Q088"});
  EXPECT_TRUE(IsWindow(form_));
  EXPECT_FALSE(entrySession().editor);
  EXPECT_EQ(valueOf(alphanumeric), "Rossi");
  EXPECT_TRUE(edit(date));

  // A list field whose box leaves no room for its list keeps its values
  // when it is left, the typed one in front.
  const int32_t multi = slotOf(kMulti);
  leave();
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e->slots);
    slots.get()[multi].height = 20;
  }
  setValue(multi, "A|B");
  editor = edit(multi);
  EXPECT_FALSE(entrySession().dropList);
  type(editor, "C\t");
  EXPECT_EQ(valueOf(multi), "C|A|B");
}

TEST_F(EditorTest, EscInAnImageNameBox) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t image = slotOf(kImage);
  HWND picture = reinterpret_cast<HWND>(GetWindowLongPtrA(form_, entry_window::kImageField));
  ASSERT_TRUE(picture);
  HWND nameBox = CreateWindowExA(0, "EditEntryClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, picture, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(picture, 0, reinterpret_cast<LONG_PTR>(nameBox));
  // A click into the name box makes the image field current; its editor is the box.
  setValue(slotOf(kAutonumber), nullptr);
  edit(slotOf(kAlphanumeric));
  SendMessageA(nameBox, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageA(nameBox, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(entrySession().currentSlot, image);
  EXPECT_EQ(entrySession().editor, nameBox);
  MSG m{};
  struct Case {
    const char* value;   // of an alphanumeric field
    const char* answer;  // to "E026"
    bool closes;
  };
  const Case cases[] = {{nullptr, "", true}, {"Rossi", "2", false}, {"Rossi", "1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value ? c.value : "(empty form)") + " " + c.answer);
    setValue(slotOf(kAlphanumeric), c.value);
    test::MessageLog log(c.answer);
    SendMessageA(nameBox, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(log.codes(), c.value ? std::vector<std::string>{"E026"} : std::vector<std::string>{});
    EXPECT_EQ(PeekMessageA(&m, host_, WM_COMMAND, WM_COMMAND, PM_REMOVE) != 0, c.closes);
    EXPECT_EQ(entrySession().editor, nameBox);
    EXPECT_TRUE(IsWindow(nameBox));
  }
}

// Shows a small form with the editor of one field, for screenshots: the
// table field with its drop list (slot 1), the date (3), the free values (5),
// a read-only field (7), the table values (9). TOLMERIS_LANGUAGE 0, 1, 2,
// TOLMERIS_SHOW_SLOT, and the seconds in TOLMERIS_SHOW_SECONDS.
TEST_F(EditorTest, DISABLED_ShowForScreenshots) {
  const char* language = std::getenv("TOLMERIS_LANGUAGE");
  const char* seconds = std::getenv("TOLMERIS_SHOW_SECONDS");
  db_.fields = {test::field(1, "Comune", "COM", kTable, 30), test::field(2, "Data atto", "DAT", kDate, 8),
                test::field(3, "Parole chiave", "PAR", kMulti, 30),
                test::field(4, "Protocollo", "PRO", kAlphanumeric, 20),
                test::field(5, "Materie", "MAT", kTableMulti, 30)};
  db_.autonumbers.clear();
  ASSERT_NO_FATAL_FAILURE(openForm(language ? std::atoi(language) : kLanguageItalian));
  writeValues(1, {"Bologna", "Ancona", "Zagarolo", "Roma", "Milano", "Torino"});
  writeValues(5, {"Urbanistica", "Sport", "Trasporti"});
  // Slots: 1 the table, 3 the date, 5 the free values, 7 a read-only field, 9 the table values.
  leave();
  setValue(1, "Milano");
  setValue(3, "05041998");
  setValue(5, "energia|ambiente|acqua");
  setValue(7, "PG/2024/0001");
  setValue(9, "Trasporti");
  setSlot(7, kReadOnly);
  const char* shownSlot = std::getenv("TOLMERIS_SHOW_SLOT");
  const int32_t slot = shownSlot ? std::atoi(shownSlot) : 1;
  HWND editor = edit(slot);
  if (slot == 1 || slot == 9) SendMessageA(editor, WM_KEYDOWN, VK_DOWN, 0);
  InvalidateRect(form_, nullptr, TRUE);
  const DWORD until = GetTickCount() + 1000 * (seconds ? std::atoi(seconds) : 2);
  while (GetTickCount() < until) {
    pump();
    Sleep(20);
  }
}

}  // namespace
}  // namespace tolmeris::entry

namespace tolmeris::entry {
namespace {

// The value dialogs, each driven on the form's slots as the user does.
class ValueDialogTest : public EditorTest {
 protected:
  HWND openDialog(const char* name, DLGPROC procedure, LPARAM parameter) {
    HWND dialog = CreateDialogParamA(resourceLibrary(), name, host_, procedure, parameter);
    pump();
    return dialog;
  }
  static void press(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  static void put(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }
  static void chooseType(HWND dialog, int type) {
    SendDlgItemMessageA(dialog, IDC_RIF_TYPE, LB_SETCURSEL, static_cast<WPARAM>(type - 1), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_RIF_TYPE, LBN_SELCHANGE), 0);
  }
  static std::vector<std::string> lines(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    std::vector<std::string> out;
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) out.push_back(win::listItemText(list, i));
    return out;
  }
  int32_t modified(int32_t index) { return slots()[index].modified; }
  void clearModified(int32_t index) {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    s.get()[index].modified = 0;
  }
};

// Entering a field whose value comes from a dialog opens the dialog, unless
// the field is read-only.
TEST_F(ValueDialogTest, TheEditorOpensTheFieldsDialog) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  struct Case {
    int type;
    int accessMode;
    const char* dialog;  // nullptr: none opens
  };
  const Case cases[] = {
      {kLawReference, kEditable, "Rif_Norm"},   {kNormativeLink, kEditable, "LinkNormProc"},
      {kNumericRange, kEditable, "RangeProc"},  {kLawReference, kReadOnly, nullptr},
      {kNumericRange, kReadOnly, nullptr},      {kAlphanumeric, kEditable, nullptr},
      {kStructure, kEditable, "STRUTTURAPROCENTRY"}, {kStructure, kReadOnly, "StrutturaProcVis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " access " + std::to_string(c.accessMode));
    const int32_t index = slotOf(c.type);
    setSlot(index, c.accessMode);
    valueDialogsShown_.clear();
    HWND editor = edit(index);
    EXPECT_EQ(valueDialogsShown_, c.dialog ? std::vector<std::string>{c.dialog} : std::vector<std::string>{});
    // The form has several boxes: the field stays current with its editor.
    EXPECT_EQ(entrySession().currentSlot, index);
    EXPECT_TRUE(IsWindow(editor));
    leave();
    setSlot(index, kEditable);
  }
}

// The list button beside a normative-link field lists its values.
TEST_F(ValueDialogTest, TheListButtonOfALinkFieldListsItsValues) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kNormativeLink);
  const FieldSlot slot = slots()[index];
  valueDialogsShown_.clear();
  const int right = slot.x + slot.width + slot.boxOffset;
  SendMessageA(form_, WM_LBUTTONDOWN, 0, MAKELPARAM(right + 12, slot.y + 10));
  pump();
  EXPECT_EQ(valueDialogsShown_, std::vector<std::string>{"ListProc"});
  EXPECT_EQ(entrySession().currentSlot, index);
  // Beside the button nothing opens.
  valueDialogsShown_.clear();
  SendMessageA(form_, WM_LBUTTONDOWN, 0, MAKELPARAM(right + 40, slot.y + 10));
  pump();
  EXPECT_TRUE(valueDialogsShown_.empty());
}

TEST_F(ValueDialogTest, LawReferencesAreComposedListedOnceAndStoredInCitationOrder) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kLawReference);
  setValue(index, "8009800000000000025000000");
  HWND dialog = openDialog("Rif_Norm", RifNormProc, index);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(lines(dialog, IDC_RIF_VALUES), std::vector<std::string>{"Circ. 25/98"});

  // Missing parts are named in order, the dialog keeping what was typed.
  log_.clear();
  put(dialog, IDC_RIF_NUMBER, "25");
  press(dialog, IDC_RIF_STORE);
  put(dialog, IDC_RIF_YEAR, "98");
  press(dialog, IDC_RIF_STORE);
  put(dialog, IDC_RIF_MONTH, "13");
  press(dialog, IDC_RIF_STORE);
  // (The place label's text is a message fetched, not shown.)
  const std::vector<std::string> refused = log_.codes();
  ASSERT_GE(refused.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(refused.begin(), refused.begin() + 3),
            (std::vector<std::string>{"E036", "E031", "E040"}));
  EXPECT_EQ(win::controlText(dialog, IDC_RIF_NUMBER), "25");

  // A law of 12 March 1998, registered twice, is listed once.
  for (int time = 0; time < 2; ++time) {
    put(dialog, IDC_RIF_DAY, "12");
    put(dialog, IDC_RIF_MONTH, "3");
    put(dialog, IDC_RIF_YEAR, "98");
    put(dialog, IDC_RIF_NUMBER, "25");
    put(dialog, IDC_RIF_ARTICLE, "3");
    put(dialog, IDC_RIF_SUB_ARTICLE, "2");
    press(dialog, IDC_RIF_STORE);
  }
  // A regional law needs its region; the list offers the table's regions.
  chooseType(dialog, 2);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_RIF_PLACE)));
  EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_RIF_PLACE, CB_GETCOUNT, 0, 0), 19);
  SendDlgItemMessageA(dialog, IDC_RIF_PLACE, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>("LA-Lazio"));
  put(dialog, IDC_RIF_DAY, "1");
  put(dialog, IDC_RIF_MONTH, "1");
  put(dialog, IDC_RIF_YEAR, "90");
  put(dialog, IDC_RIF_NUMBER, "7");
  press(dialog, IDC_RIF_STORE);
  EXPECT_EQ(lines(dialog, IDC_RIF_VALUES),
            (std::vector<std::string>{"Circ. 25/98", "l. 12 marzo 1998 n. 25, art. 3 (2)",
                                      "l. reg. Lazio 1 gennaio 1990 n. 7"}));
  // Only the three refusals above were shown.
  const std::vector<std::string> told = log_.lines();
  EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const std::string& l) { return l.rfind("box", 0) == 0; }), 3)
      << ::testing::PrintToString(told);

  // Cancel leaves the field as it was, even after a removal.
  SendDlgItemMessageA(dialog, IDC_RIF_VALUES, LB_SETCURSEL, 0, 0);
  press(dialog, IDC_RIF_REMOVE);
  press(dialog, IDCANCEL);
  DestroyWindow(dialog);
  EXPECT_EQ(valueOf(index), "8009800000000000025000000");
  EXPECT_EQ(modified(index), 0);

  // OK stores the references in the order of their citations.
  dialog = openDialog("Rif_Norm", RifNormProc, index);
  put(dialog, IDC_RIF_DAY, "12");
  put(dialog, IDC_RIF_MONTH, "3");
  put(dialog, IDC_RIF_YEAR, "98");
  put(dialog, IDC_RIF_NUMBER, "25");
  press(dialog, IDC_RIF_STORE);
  press(dialog, IDOK);
  DestroyWindow(dialog);
  EXPECT_EQ(valueOf(index), "8009800000000000025000000|1009803120025000000000000");
  EXPECT_EQ(modified(index), 1);
}

TEST_F(ValueDialogTest, NormativeLinksCarryTheRecordsCircular) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kNormativeLink);
  HWND dialog = openDialog("LinkNormProc", LinkNormProc, index);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_NORM_REPEALS), BST_CHECKED);
  // OK asks for the record's circular first.
  log_.clear();
  press(dialog, IDOK);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E029"});
  // Confirmed without links: the placeholder with the record's circular.
  put(dialog, IDC_NORM_DAY, "1");
  put(dialog, IDC_NORM_MONTH, "1");
  put(dialog, IDC_NORM_YEAR, "1999");
  put(dialog, IDC_NORM_PROTOCOL, "9876543");
  press(dialog, IDOK);
  DestroyWindow(dialog);
  const std::string active = "8009901010009876543000000";
  EXPECT_EQ(valueOf(index), std::string(26, ' ') + active + "   ");
  EXPECT_EQ(modified(index), 1);

  // Two links: a repeal, then (a three-digit year refused) a citation typed
  // and confirmed by OK; the placeholder goes.
  clearModified(index);
  dialog = openDialog("LinkNormProc", LinkNormProc, index);
  EXPECT_EQ(win::controlText(dialog, IDC_NORM_PROTOCOL), "9876543");
  EXPECT_EQ(win::controlText(dialog, IDC_NORM_YEAR), "99");
  put(dialog, IDC_NORM_PASSIVE_DAY, "5");
  put(dialog, IDC_NORM_PASSIVE_MONTH, "3");
  put(dialog, IDC_NORM_PASSIVE_YEAR, "1998");
  put(dialog, IDC_NORM_PASSIVE_PROTOCOL, "123");
  press(dialog, IDC_NORM_INSERT);
  EXPECT_EQ(win::controlText(dialog, IDC_NORM_PASSIVE_PROTOCOL), "");
  log_.clear();
  press(dialog, IDC_NORM_CITES);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_NORM_REPEALS), BST_UNCHECKED);
  put(dialog, IDC_NORM_PASSIVE_DAY, "7");
  put(dialog, IDC_NORM_PASSIVE_MONTH, "8");
  put(dialog, IDC_NORM_PASSIVE_YEAR, "997");
  put(dialog, IDC_NORM_PASSIVE_PROTOCOL, "44");
  press(dialog, IDOK);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E037"});
  put(dialog, IDC_NORM_PASSIVE_YEAR, "97");
  press(dialog, IDOK);
  DestroyWindow(dialog);
  const std::string repeal = "8009803050000000123000000 " + active + " 1 ";
  const std::string cites = "8009708070000000044000000 " + active + " 0 ";
  EXPECT_EQ(valueOf(index), cites + "|" + repeal);
  EXPECT_EQ(modified(index), 1);

  // The list of links: the repeal removed.
  HGLOBAL head = nullptr;
  ASSERT_TRUE(appendValues(&head, {cites, repeal}));
  HWND list = openDialog("ListaLinkProc", ListaLinkProc, reinterpret_cast<LPARAM>(head));
  EXPECT_EQ(lines(list, IDC_VALUE_LIST), (std::vector<std::string>{"abroga Circ. 5 marzo 1998 n. 123",
                                                                   "cita Circ. 7 agosto 1997 n. 44"}));
  SendDlgItemMessageA(list, IDC_VALUE_LIST, LB_SETCURSEL, 0, 0);
  press(list, IDC_VALUE_LIST_REMOVE);
  press(list, IDOK);
  DestroyWindow(list);
  EXPECT_EQ(valueTexts(head), std::vector<std::string>{cites});
  liberaListaValori(head);
}

// The value list of a law-reference field: lines removed, the rest stored
// in the reverse order of the lines.
TEST_F(ValueDialogTest, TheValueListRemovesValues) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kLawReference);
  setValue(index, "1009803120025000000000000|8009800000000000025000000|1009001010007000000000000");
  HWND dialog = openDialog("ListProc", DlgListProcSpec, index);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(lines(dialog, IDC_VALUE_LIST), (std::vector<std::string>{"Circ. 25/98", "l. 1 gennaio 1990 n. 7",
                                                                     "l. 12 marzo 1998 n. 25"}));
  EXPECT_NE(win::controlText(dialog, IDC_VALUE_LIST_HEADING).find(slots()[index].name), std::string::npos);
  SendDlgItemMessageA(dialog, IDC_VALUE_LIST, LB_SETCURSEL, 1, 0);
  press(dialog, IDC_VALUE_LIST_REMOVE);
  press(dialog, IDOK);
  DestroyWindow(dialog);
  EXPECT_EQ(valueOf(index), "1009803120025000000000000|8009800000000000025000000");

  // A stored reference of an unknown region is named and not listed.
  log_.clear();
  setValue(index, "2ZZ9803120025000000000000");
  dialog = openDialog("ListProc", DlgListProcSpec, index);
  ASSERT_FALSE(log_.codes().empty());
  EXPECT_EQ(log_.codes().back(), "E045");
  if (dialog) DestroyWindow(dialog);
  EXPECT_EQ(valueOf(index), "2ZZ9803120025000000000000");
}

TEST_F(ValueDialogTest, RangesAreCheckedAndStored) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kNumericRange);
  struct Case {
    const char *lower, *upper;
    const char* code;  // "" accepted
    const char* stored;
  };
  const Case cases[] = {
      {"5", "", "", "0000000005|2147483647"},       {"10", "5", "E055", "0000000005|2147483647"},
      {"1", "2147483647", "E055", "0000000005|2147483647"}, {"0", "2147483646", "", "0000000000|2147483646"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + "/" + c.upper);
    log_.clear();
    HWND dialog = openDialog("RangeProc", RangeProc, index);
    ASSERT_TRUE(dialog);
    put(dialog, IDC_ENTRY_RANGE_LOWER, c.lower);
    put(dialog, IDC_ENTRY_RANGE_UPPER, c.upper);
    press(dialog, IDOK);
    EXPECT_EQ(log_.codes().empty() ? std::string() : log_.codes().front(), c.code);
    DestroyWindow(dialog);
    EXPECT_EQ(valueOf(index), c.stored);
  }
}

}  // namespace
}  // namespace tolmeris::entry

namespace tolmeris::entry {
namespace {

void CALLBACK cancelActiveDialog(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (HWND active = GetActiveWindow()) PostMessageA(active, WM_COMMAND, IDCANCEL, 0);
}

// Shows one value dialog with values for screenshots: TOLMERIS_SHOW_DIALOG
// 0 "Rif_Norm", 1 "LinkNormProc", 2 "ListaLinkProc", 3 "ListProc", 4
// "RangeProc"; TOLMERIS_LANGUAGE as the harness names it; the seconds in
// TOLMERIS_SHOW_SECONDS.
TEST_F(ValueDialogTest, DISABLED_ShowForScreenshots) {
  const char* shown = std::getenv("TOLMERIS_SHOW_DIALOG");
  const char* seconds = std::getenv("TOLMERIS_SHOW_SECONDS");
  const int which = shown ? std::atoi(shown) : 0;
  ASSERT_NO_FATAL_FAILURE(openForm(languageNamed(std::getenv("TOLMERIS_LANGUAGE"))));
  const std::string active = "8009901010009876543000000";
  const std::string links = "8009803050000000123000000 " + active + " 1 |8009708070000000044000000 " + active + " 0 ";
  setValue(slotOf(kLawReference), "1009803120025000000003002|2LA9001010007000000000000|8009800000000000025000000");
  setValue(slotOf(kNormativeLink), links.c_str());
  setValue(slotOf(kNumericRange), "0000000005|0000000120");
  HGLOBAL head = nullptr;
  appendValues(&head, split(links));
  struct Shown {
    const char* name;
    DLGPROC procedure;
    LPARAM parameter;
  };
  const Shown dialogs[] = {{"Rif_Norm", RifNormProc, slotOf(kLawReference)},
                           {"LinkNormProc", LinkNormProc, slotOf(kNormativeLink)},
                           {"ListaLinkProc", ListaLinkProc, reinterpret_cast<LPARAM>(head)},
                           {"ListProc", DlgListProcSpec, slotOf(kLawReference)},
                           {"RangeProc", RangeProc, slotOf(kNumericRange)}};
  const Shown& d = dialogs[std::clamp(which, 0, 4)];
  // The dialog shows modally until the timer cancels it.
  SetTimer(nullptr, 0, 1000u * static_cast<UINT>(seconds ? std::atoi(seconds) : 3),
           cancelActiveDialog);
  cancelValueDialogs_ = false;
  DialogBoxParamA(resourceLibrary(), d.name, host_, d.procedure, d.parameter);
  cancelValueDialogs_ = true;
  liberaListaValori(head);
}

}  // namespace
}  // namespace tolmeris::entry

namespace tolmeris::entry {
namespace {

void CALLBACK confirmActiveDialog(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (HWND active = GetActiveWindow()) PostMessageA(active, WM_COMMAND, IDOK, 0);
}

// A range dialog whose slot has gone ends at once with 0; pressed OK (by the
// timer, when it stayed) it would store into no slot.
TEST_F(ValueDialogTest, ARangeDialogWithoutItsSlotEndsWithZero) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const UINT_PTR timer = SetTimer(nullptr, 0, 2000, confirmActiveDialog);
  cancelValueDialogs_ = false;
  EXPECT_EQ(DialogBoxParamA(resourceLibrary(), "RangeProc", host_, RangeProc, 9999), 0);
  cancelValueDialogs_ = true;
  KillTimer(nullptr, timer);
}

// The form with a dictionary field over its thesaurus (Diritto with l'atto
// and Civile, Economia) and a structure of five sub-fields: a unique
// article, a paragraph number, a date, several items, an amount.
class ThesaurusGridTest : public ValueDialogTest {
 protected:
  void SetUp() override {
    ValueDialogTest::SetUp();
    db_.fields.push_back(test::field(static_cast<uint16_t>(db_.fields.size() + 1), "Materie", "MAT", kDictionary, 100));
    for (FieldEntry& f : db_.fields) {
      if (f.type != kStructure) continue;
      FieldEntry article = test::field(0, "Articolo", "ART", kAlphanumeric, 10);
      article.checks.noDuplicates = true;
      f.subFields = {article, test::field(0, "Comma", "COM", kInteger, 5), test::field(0, "Data", "DTA", kDate, 8),
                     test::field(0, "Voci", "VOC", kMulti, 20), test::field(0, "Importo", "IMP", kCurrency, 10)};
    }
    writeThesaurus();
  }
  void writeThesaurus(const std::string& listed = "Materie") {
    const std::vector<thesaurus::Term> terms = {
        {"Diritto", -1, 1, 1}, {"l'atto", 0, 2, 1}, {"Civile", 0, 2, 2}, {"Economia", -1, 1, 2}};
    std::string folder = systemFileName(dir_.path(), "");
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    CreateDirectoryA(folder.c_str(), nullptr);
    test::writeFile(systemFileName(dir_.path(), thesaurus::kListFile), thesaurus::listRecord(listed, 1, "dict_004.ths"));
    test::writeFile(systemFileName(dir_.path(), "dict_004.ths"), thesaurus::writeThesaurus(terms, "T"));
  }
  // The item of the tree whose text is `text`, anywhere under the root.
  static HTREEITEM item(HWND tree, const std::string& text, HTREEITEM from = nullptr) {
    for (HTREEITEM i = from ? from : reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); i;
         i = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i)))) {
      char buffer[257] = {};
      TVITEMA t{};
      t.mask = TVIF_TEXT;
      t.hItem = i;
      t.pszText = buffer;
      t.cchTextMax = sizeof buffer;
      SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&t));
      if (text == buffer) return i;
      const auto child =
          reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(i)));
      if (HTREEITEM found = child ? item(tree, text, child) : nullptr) return found;
    }
    return nullptr;
  }
  static void select(HWND dialog, const std::string& term) {
    HWND tree = GetDlgItem(dialog, IDC_THES_TREE);
    HTREEITEM i = item(tree, term);
    ASSERT_TRUE(i) << term;
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(i));
  }
  // A click in the middle of grid cell `cell` (counted row by row).
  static void click(HWND grid, int cell) {
    RECT head{};
    GetWindowRect(GetDlgItem(grid, IDC_ENTRY_STRUCT_HEAD_FIRST), &head);
    MapWindowPoints(nullptr, grid, reinterpret_cast<POINT*>(&head), 2);
    const int w = head.right - head.left, h = head.bottom - head.top;
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(head.left + (cell % 4) * w + w / 2,
                                                              head.bottom + (cell / 4) * h + h / 2));
    pump();
  }
  static HWND cellEditor(HWND grid) { return GetDlgItem(grid, 300); }
  std::vector<std::string> values(int32_t index) { return valueTexts(slots()[index].value); }
  // The slot's values, each whole (a structure's rows hold "|").
  void setValues(int32_t index, const std::vector<std::string>& texts) {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    liberaListaValori(s.get()[index].value);
    s.get()[index].value = nullptr;
    ASSERT_TRUE(appendValues(&s.get()[index].value, texts));
  }
  // The thesaurus's tree let go (as when other fields' trees needed the
  // room), so that the dialog reads its files again.
  void dropTree() {
    win::Locked<SessioneDB> s(session_.handle());
    win::Locked<TabellaCampi> entries(s->fieldTable);
    for (size_t i = 0; i < db_.fields.size(); ++i) {
      if (db_.fields[i].type != kDictionary) continue;
      win::Locked<Dizionario> d(entries.get()[i].dictionary);
      ASSERT_TRUE(d && d->root);
      freeAlberoQ(d->root);
      d->root = nullptr;
    }
  }
  // The dictionary field's dialog opened: it ends with 0 at once (OK by the
  // timer, had it stayed, would end it with 1), after `code` (nullptr: any
  // message), and the field keeps its value.
  void expectNoDialog(const char* code) {
    const int32_t index = slotOf(kDictionary);
    setValue(index, "Economia");
    log_.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 3000, confirmActiveDialog);
    cancelValueDialogs_ = false;
    EXPECT_EQ(DialogBoxParamA(resourceLibrary(), "DizionarioProcEntry", host_, DizionarioProc, index), 0);
    cancelValueDialogs_ = true;
    KillTimer(nullptr, timer);
    ASSERT_FALSE(log_.codes().empty());
    if (code) {
      EXPECT_EQ(log_.codes().front(), code);
    }
    EXPECT_EQ(valueOf(index), "Economia");
  }
};

TEST_F(ThesaurusGridTest, ADictionaryFieldTakesPathsFromItsThesaurus) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kDictionary);
  // Entered from its editor, the field opens its dialog.
  valueDialogsShown_.clear();
  edit(index);
  EXPECT_EQ(valueDialogsShown_, std::vector<std::string>{"DizionarioProcEntry"});
  leave();

  setValues(index, {"Diritto|l'atto"});
  HWND dialog = openDialog("DizionarioProcEntry", DizionarioProc, index);
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(win::controlText(dialog, IDC_THES_NAME), "Materie");
  EXPECT_EQ(lines(dialog, IDC_THES_VALUES), std::vector<std::string>{"1-'Diritto'; 2-'l''atto'"});
  ASSERT_NO_FATAL_FAILURE(select(dialog, "Civile"));
  EXPECT_EQ(win::controlText(dialog, IDC_THES_PATH), "1-'Diritto'; 2-'Civile'");
  // A path inserted twice is listed once.
  ASSERT_NO_FATAL_FAILURE(select(dialog, "Economia"));
  press(dialog, IDC_THES_INSERT);
  press(dialog, IDC_THES_INSERT);
  EXPECT_EQ(lines(dialog, IDC_THES_VALUES),
            (std::vector<std::string>{"1-'Diritto'; 2-'l''atto'", "1-'Economia'"}));
  // Cancel leaves the field as it was.
  press(dialog, IDCANCEL);
  DestroyWindow(dialog);
  EXPECT_EQ(values(index), std::vector<std::string>{"Diritto|l'atto"});
  EXPECT_EQ(modified(index), 0);

  // OK stores the listed paths, a quote in a term as it was.
  dialog = openDialog("DizionarioProcEntry", DizionarioProc, index);
  ASSERT_NO_FATAL_FAILURE(select(dialog, "Economia"));
  press(dialog, IDC_THES_INSERT);
  press(dialog, IDOK);
  DestroyWindow(dialog);
  EXPECT_EQ(values(index), (std::vector<std::string>{"Diritto|l'atto", "Economia"}));
  EXPECT_EQ(modified(index), 1);

  // Every line removed: the field is emptied, and changed.
  clearModified(index);
  dialog = openDialog("DizionarioProcEntry", DizionarioProc, index);
  for (int i = 0; i < 2; ++i) {
    SendDlgItemMessageA(dialog, IDC_THES_VALUES, LB_SETCURSEL, 0, 0);
    press(dialog, IDC_THES_REMOVE);
  }
  press(dialog, IDOK);
  DestroyWindow(dialog);
  EXPECT_TRUE(values(index).empty());
  EXPECT_EQ(modified(index), 1);
}

// A thesaurus whose file was cut short since the database opened: the
// dialog does not stay and the field keeps its value.
TEST_F(ThesaurusGridTest, AThesaurusCutShortOpensNoDialog) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  ASSERT_NO_FATAL_FAILURE(dropTree());
  const std::string file = systemFileName(dir_.path(), "dict_004.ths");
  test::writeFile(file, test::readFile(file).substr(0, 70));
  ASSERT_NO_FATAL_FAILURE(expectNoDialog("F003"));
}

TEST_F(ThesaurusGridTest, AStructureIsFilledRowByRowInItsGrid) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kStructure);
  setValues(index, {"12|00003|05032024|a#b#|0000001234"});
  HWND grid = openDialog("STRUTTURAPROCENTRY", StrutturaProcE, index);
  ASSERT_TRUE(grid) << ::testing::PrintToString(log_.lines());
  EXPECT_NE(win::controlText(grid, IDC_ENTRY_STRUCT_TITLE).find(slots()[index].name), std::string::npos);
  EXPECT_EQ(win::controlText(grid, IDC_ENTRY_STRUCT_HEAD_FIRST), "Articolo");
  int low = 0, high = -1;
  GetScrollRange(GetDlgItem(grid, IDC_ENTRY_STRUCT_HSCROLL), SB_CTL, &low, &high);
  EXPECT_EQ(high, 1);  // five sub-fields, four on view
  // The first cell is open as the grid opens.
  ASSERT_TRUE(cellEditor(grid));
  EXPECT_EQ(win::controlText(cellEditor(grid)), "12");

  // A cell refused keeps the user in it; accepted, it is stored in its form.
  SetWindowTextA(cellEditor(grid), "x");
  click(grid, 1);
  EXPECT_EQ(win::controlText(cellEditor(grid)), "3");
  log_.clear();
  SetWindowTextA(cellEditor(grid), "4a");
  click(grid, 5);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E013"});
  SetWindowTextA(cellEditor(grid), "42");
  // The date's three boxes; a two-digit year refused.
  click(grid, 2);
  HWND date = cellEditor(grid);
  ASSERT_TRUE(date && GetDlgItem(date, 303));
  EXPECT_EQ(win::controlText(date, 301) + "/" + win::controlText(date, 302) + "/" + win::controlText(date, 303),
            "05/03/2024");
  log_.clear();
  SetDlgItemTextA(date, 303, "24");
  click(grid, 4);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E037"});
  SetDlgItemTextA(date, 303, "2025");
  // The second row: a unique article already in the first row is refused.
  click(grid, 4);
  log_.clear();
  SetWindowTextA(cellEditor(grid), "x");
  click(grid, 5);
  ASSERT_FALSE(log_.codes().empty());
  EXPECT_EQ(log_.codes().front(), "Q046");
  SetWindowTextA(cellEditor(grid), "y");
  click(grid, 12);  // the fourth row: the third stays empty
  press(grid, IDOK);
  DestroyWindow(grid);
  EXPECT_EQ(values(index), (std::vector<std::string>{"x|00042|05032025|a#b#|0000001234", "y||||"}));
  EXPECT_EQ(modified(index), 1);

  // Cancel leaves the field's values.
  clearModified(index);
  grid = openDialog("STRUTTURAPROCENTRY", StrutturaProcE, index);
  SetWindowTextA(cellEditor(grid), "z");
  click(grid, 1);
  press(grid, IDCANCEL);
  DestroyWindow(grid);
  EXPECT_EQ(values(index), (std::vector<std::string>{"x|00042|05032025|a#b#|0000001234", "y||||"}));
  EXPECT_EQ(modified(index), 0);

  // The view shows the rows, opens no cell and changes nothing.
  grid = openDialog("StrutturaProcVis", StrutturaVisProc, index);
  ASSERT_TRUE(grid);
  EXPECT_EQ(win::controlText(grid, IDC_ENTRY_STRUCT_HEAD_FIRST), "Articolo");
  click(grid, 0);
  EXPECT_FALSE(cellEditor(grid));
  press(grid, IDOK);
  DestroyWindow(grid);
  EXPECT_EQ(modified(index), 0);
}

// A structure of an article and a document: data entry's grid lists a
// folder's documents below its cells, and a document dragged out of the
// list onto a document cell becomes its value.
class DocumentGridTest : public ThesaurusGridTest {
 protected:
  void SetUp() override {
    ThesaurusGridTest::SetUp();
    for (FieldEntry& f : db_.fields) {
      if (f.type == kStructure)
        f.subFields = {test::field(0, "Articolo", "ART", kAlphanumeric, 10),
                       test::field(0, "Documento", "DOC", kOleObject, 200)};
    }
    folder_ = dir_.file("documenti");
    CreateDirectoryA(folder_.c_str(), nullptr);
    CreateDirectoryA((folder_ + "\\Sotto").c_str(), nullptr);
    for (const char* file : {"atto.doc", "nota.txt"}) test::writeFile(folder_ + "\\" + file, "x");
  }
  // The list's own drag of file `name` from one of its items, released over
  // the middle of grid cell `cell`.
  static void drag(HWND grid, const std::string& name, int cell) {
    HWND list = GetDlgItem(grid, IDC_ENTRY_STRUCT_FILES);
    RECT head{};
    GetWindowRect(GetDlgItem(grid, IDC_ENTRY_STRUCT_HEAD_FIRST), &head);
    MapWindowPoints(nullptr, grid, reinterpret_cast<POINT*>(&head), 2);
    const int w = head.right - head.left, h = head.bottom - head.top;
    POINT at{head.left + (cell % 4) * w + w / 2, head.bottom + (cell / 4) * h + h / 2};
    MapWindowPoints(grid, list, &at, 1);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    ASSERT_TRUE(test::browser::select(grid, IDC_ENTRY_STRUCT_FILES, name, kBrowserFile)) << name;
    SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 4));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    pump();
  }
  std::string folder_;
};

TEST_F(DocumentGridTest, ADocumentDraggedFromTheListOntoADocumentCellBecomesItsValue) {
  namespace br = test::browser;
  ASSERT_NO_FATAL_FAILURE(openForm());
  const int32_t index = slotOf(kStructure);
  setValues(index, {"12|"});
  HWND grid = openDialog("STRUTTURAPROCENTRY", StrutturaProcE, index);
  ASSERT_TRUE(grid) << ::testing::PrintToString(log_.lines());
  log_.clear();  // the heading's text
  // The list in the frame's place; the kinds sorted, the second chosen.
  HWND list = GetDlgItem(grid, IDC_ENTRY_STRUCT_FILES);
  ASSERT_TRUE(list);
  char cls[32] = {};
  GetClassNameA(list, cls, sizeof cls);
  EXPECT_STREQ(cls, "ListboxClass");
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & LBS_MULTICOLUMN);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(grid, IDC_ENTRY_STRUCT_FILE_MASK)));
  EXPECT_EQ(br::mask(grid), "c:\\*.DOC");
  HWND kinds = GetDlgItem(grid, IDC_ENTRY_STRUCT_FILE_KINDS);
  EXPECT_EQ(SendMessageA(kinds, CB_GETCOUNT, 0, 0), 7);
  char kind[64] = {};
  SendMessageA(kinds, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageA(kinds, CB_GETCURSEL, 0, 0)),
               reinterpret_cast<LPARAM>(kind));
  EXPECT_STREQ(kind, "Documento Word (*.DOC)");

  // Walked by double click to the folder: its folders and its documents of
  // the chosen kind; another kind lists its own.
  ASSERT_TRUE(br::walkTo(grid, IDC_ENTRY_STRUCT_FILES, folder_)) << br::mask(grid);
  EXPECT_EQ(br::namesOf(grid, IDC_ENTRY_STRUCT_FILES, kBrowserFile), std::vector<std::string>{"atto.doc"});
  const std::vector<std::string> folders = br::namesOf(grid, IDC_ENTRY_STRUCT_FILES, kBrowserFolder);
  EXPECT_NE(std::find(folders.begin(), folders.end(), "Sotto"), folders.end());
  const LRESULT text = SendMessageA(kinds, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>("Testo ASCII (*.TXT)"));
  SendMessageA(kinds, CB_SETCURSEL, static_cast<WPARAM>(text), 0);
  SendMessageA(grid, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_STRUCT_FILE_KINDS, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(kinds));
  EXPECT_EQ(br::namesOf(grid, IDC_ENTRY_STRUCT_FILES, kBrowserFile), std::vector<std::string>{"nota.txt"});
  EXPECT_EQ(br::mask(grid), folder_ + "\\*.TXT");

  // Dropped on the article's cell nothing changes; on the document's cell
  // the file's full name is its value.
  ASSERT_NO_FATAL_FAILURE(drag(grid, "nota.txt", 4));
  ASSERT_NO_FATAL_FAILURE(drag(grid, "nota.txt", 1));
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  press(grid, IDOK);
  DestroyWindow(grid);
  EXPECT_EQ(values(index), (std::vector<std::string>{"12|" + folder_ + "\\nota.txt"}));
}

// Shows the thesaurus (0) or the structure grid (1, 2 its view) with values
// for screenshots: TOLMERIS_SHOW_DIALOG, TOLMERIS_LANGUAGE as the harness
// names it, TOLMERIS_SHOW_SECONDS.
TEST_F(ThesaurusGridTest, DISABLED_ShowForScreenshots) {
  const char* shown = std::getenv("TOLMERIS_SHOW_DIALOG");
  const char* seconds = std::getenv("TOLMERIS_SHOW_SECONDS");
  const int which = std::clamp(shown ? std::atoi(shown) : 0, 0, 2);
  ASSERT_NO_FATAL_FAILURE(openForm(languageNamed(std::getenv("TOLMERIS_LANGUAGE"))));
  setValues(slotOf(kDictionary), {"Diritto|l'atto", "Economia"});
  setValues(slotOf(kStructure), {"12|00003|05032024|a#b#|0000001234", "13|00001|01012025||0001500000"});
  struct Shown {
    const char* name;
    DLGPROC procedure;
    int type;
  };
  const Shown dialogs[] = {{"DizionarioProcEntry", DizionarioProc, kDictionary},
                           {"STRUTTURAPROCENTRY", StrutturaProcE, kStructure},
                           {"StrutturaProcVis", StrutturaVisProc, kStructure}};
  const Shown& d = dialogs[which];
  SetTimer(nullptr, 0, 1000u * static_cast<UINT>(seconds ? std::atoi(seconds) : 3), cancelActiveDialog);
  cancelValueDialogs_ = false;
  DialogBoxParamA(resourceLibrary(), d.name, host_, d.procedure, slotOf(d.type));
  cancelValueDialogs_ = true;
}

}  // namespace
}  // namespace tolmeris::entry
