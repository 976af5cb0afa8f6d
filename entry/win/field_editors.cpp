// The editor of the form's current field: the one set of live windows over
// its box, made by type when the field becomes current and destroyed when it
// is left (its value collected first); the drop lists of the table and
// multi-value fields, filled from the value file ft%d.tab and the field's
// values; Enter in a list field; the form's moves between fields.
#include <windows.h>
// These need windows.h before them.
#include <richedit.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tolmeris/entry/field_drawing.h"
#include "field_text.h"
#include "tolmeris/entry/reserved_text.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/form/field_traits.h"
#include "tolmeris/notelk.h"
#include "tolmeris/value_list.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/entry/value_checks.h"
#include "tolmeris/entry/value_collection.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

constexpr int kSortingListId = 1600;
// Item data of the table lists: the separator, a value-file row, a value of the field.
constexpr LPARAM kSeparatorRow = 0, kFileRow = 1, kChosenRow = 2;

constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_VSCROLL | WS_TABSTOP |
                             ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
constexpr DWORD kLineStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN;
constexpr DWORD kReadOnlyStyle = kLineStyle | ES_READONLY;
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// What the current field's editor is, by type: the form layer's traits for
// data entry (manyLines: 1, 3; table: 6, 27; tableMulti: 7, 28; freeMulti:
// 8, 17, 24, 25, 29, 31; date: 10, 30; image: 12; dialog: 13, 14, 18, 21,
// 23, whose value comes from a dialog; none: 16 and unknown types; line: the
// others).
using EditorKind = form::Editor;

const form::FieldTraits& traitsOf(int type) {
  return form::traitsOf(type, form::Road::entry);
}

EditorKind editorKind(int type) {
  return traitsOf(type).editor;
}

bool hasDropList(EditorKind kind) {
  return kind == EditorKind::table || kind == EditorKind::tableMulti || kind == EditorKind::freeMulti;
}

// The lists whose rows come from a value file, kept by the editor.
bool holdsTableRows(EditorKind kind) {
  return kind == EditorKind::table || kind == EditorKind::tableMulti;
}

HMENU idOf(int id) {
  return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

void outOfMemory() {
  messErrore("G001", "", library.session);
}

// A copy of slot `index` and the session's value font; false when there is
// no such slot.
bool readSlot(HGLOBAL entrySession, int index, FieldSlot* slot, HFONT* font = nullptr) {
  Locked<EntrySession> e(entrySession);
  if (!e || index < 0 || index >= e->slotCount) return false;
  Locked<FieldSlot> slots(e->slots);
  if (!slots) return false;
  *slot = slots.get()[index];
  if (font) *font = e->valueFont;
  return true;
}

// The value of the editor's field as it stands in the slot's block.
std::string slotText(const FieldSlot& slot) {
  return slot.value ? win::blockText(slot.value) : std::string();
}

// The text height of the form's own device context.
int formTextHeight(HWND form) {
  HDC dc = GetDC(form);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  ReleaseDC(form, dc);
  return metrics.tmHeight;
}

// Leaves the current editor: its value collected, its windows destroyed
// (the image field's name box lives on with its image window). False when
// the value is refused: the editor stays.
bool closeEditor(HGLOBAL entrySession) {
  HWND editor = nullptr, list = nullptr;
  {
    Locked<EntrySession> e(entrySession);
    if (!e) return false;
    editor = e->editor;
    list = e->dropList;
  }
  bool keep = false;
  if (editor) {
    if (leggiValoreCampo(editor, entrySession) <= 0) return false;
    Locked<EntrySession> e(entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    const int32_t index = slots ? slotOfEditor(editor, *e.get(), slots.get()) : kNoSlot;
    keep = index != kNoSlot && slots.get()[index].type == kImage;
  }
  {
    Locked<EntrySession> e(entrySession);
    if (e) e->editor = e->dropList = nullptr;
  }
  if (editor && !keep) DestroyWindow(editor);
  if (list) DestroyWindow(list);
  return true;
}

void setText(HWND editor, const std::string& text) {
  win::setDatabaseText(editor, library.session, text);
  SendMessageA(editor, EM_SETMODIFY, FALSE, 0);
}

// The three parts of a date editor filled from the stored DDMMYYYY.
void fillDate(HWND editor, const std::string& value) {
  const DateParts parts = dateParts(value);
  const std::string* texts[] = {&parts.day, &parts.month, &parts.year};
  for (int i = 0; i < 3; ++i) {
    if (HWND part = GetDlgItem(editor, kDayPart + i)) setText(part, *texts[i]);
  }
}

// The proposed number of an automatic-number slot that has none yet.
void proposeNumber(HGLOBAL entrySession, int index) {
  Locked<EntrySession> e(entrySession);
  Locked<FieldSlot> slots(e ? e->slots : nullptr);
  if (!slots) return;
  FieldSlot& slot = slots.get()[index];
  if (!slot.value) slot.value = win::newText(proposedAutonumber(slot.prefix, slot.digits, slot.counter));
}

struct Built {
  HWND editor = nullptr;
  HWND list = nullptr;
};

// The list under a list field's editor of height `editHeight`; none when no
// room is left under it.
HWND makeDropList(HWND form, const FieldSlot& slot, EditorKind kind, int editHeight) {
  const int height = slot.height - editHeight - 1;
  if (height <= 0) return nullptr;
  const char* cls = "listbox";
  DWORD style = kListStyle;
  if (holdsTableRows(kind)) {
    // The rows live in the editor's store (ValueListRows), sorted there; the
    // list only counts them. Made hidden and shown once filled: its
    // thousands of rows set while it is on screen would draw its scroll bar
    // on the way.
    style = (style | LBS_OWNERDRAWFIXED | LBS_NODATA) & ~WS_VISIBLE;
    if (kind == EditorKind::tableMulti) cls = "listboxTab";
  }
  if (kind == EditorKind::freeMulti) {
    // Drawn by the form in the value font, as the other lists: the list's
    // own drawing would show the values in the program's code page, not the
    // database's.
    style |= LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    if (slot.accessMode != kReadOnly) cls = "ListboxMultiClass";
  }
  HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, cls, "", style, slot.x + 1, slot.y + editHeight + 1, slot.width - 2,
                              height, form, idOf(kListaValori), library.instance, nullptr);
  // The single-value list keeps its class; its rows are answered as the table-multi list's.
  if (list && kind == EditorKind::table)
    SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&valueListProcedure));
  return list;
}

HWND makeEditor(HWND form, const FieldSlot& slot, const char* cls, DWORD style, int height) {
  return CreateWindowExA(WS_EX_CLIENTEDGE, cls, "", style, slot.x, slot.y, slot.width, height, form,
                         idOf(slot.controlId), library.instance, nullptr);
}

void setFont(HWND window, HFONT font) {
  if (window) SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Builds the editor of slot `index`; `dialogs` for the creation that the
// user's moves between fields ask for.
int buildEditor(HWND form, HGLOBAL entrySession, int index, bool dialogs) {
  FieldSlot slot{};
  HFONT font = nullptr;
  if (!readSlot(entrySession, index, &slot, &font)) return 1;
  const EditorKind kind = editorKind(slot.type);
  if (kind == EditorKind::none) return 1;
  if (slot.type == kAutonumber) {
    proposeNumber(entrySession, index);
    readSlot(entrySession, index, &slot);
  }
  const bool readOnly = slot.accessMode == kReadOnly;
  Built built;
  if (kind == EditorKind::image) {
    HWND box = GetDlgItem(form, slot.controlId);
    built.editor = box ? reinterpret_cast<HWND>(GetWindowLongPtrA(box, 0)) : nullptr;
    {
      Locked<EntrySession> e(entrySession);
      if (e) e->editor = built.editor;
    }
    // A step that gives the field to be read leaves its name box untyped.
    if (built.editor && readOnly) SendMessageA(built.editor, EM_SETREADONLY, TRUE, 0);
    if (built.editor) SetFocus(built.editor);
    return 1;
  }
  if (kind == EditorKind::date) {
    built.editor = CreateWindowExA(WS_EX_CLIENTEDGE, "DataFieldClass", "",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP, slot.x, slot.y,
                                   slot.width, slot.height, form, idOf(slot.controlId), library.instance, nullptr);
  } else if (hasDropList(kind)) {
    const int h = formTextHeight(form);
    const int editHeight = dialogs ? h + h / 3 : h + (2 * h) / 3;
    built.editor = makeEditor(form, slot, "EditEntryClass", readOnly ? kReadOnlyStyle : kLineStyle, editHeight);
    if (built.editor) built.list = makeDropList(form, slot, kind, editHeight);
  } else {
    const DWORD style = kind == EditorKind::manyLines ? kTextStyle
                        : kind == EditorKind::dialog  ? kReadOnlyStyle
                                                      : kLineStyle;
    built.editor = makeEditor(form, slot, "EditEntryClass", style, slot.height);
  }
  if (!built.editor) {
    messErrore("Q088", "", library.session);
    return 0;
  }
  {
    Locked<EntrySession> e(entrySession);
    if (e) {
      e->editor = built.editor;
      e->dropList = built.list;
    }
  }
  if (readOnly) {
    if (kind == EditorKind::date) {
      for (int id = kDayPart; id <= kYearPart; ++id) SendDlgItemMessageA(built.editor, id, EM_SETREADONLY, TRUE, 0);
    } else {
      SendMessageA(built.editor, EM_SETREADONLY, TRUE, 0);
    }
  }
  setFont(built.editor, font);
  setFont(built.list, font);
  // A box whose value comes from a dialog takes what the dialog writes only
  // while the user moves between the fields.
  if (const form::FieldTraits& traits = traitsOf(slot.type);
      traits.limit != form::Limit::none && (kind != EditorKind::dialog || dialogs)) {
    SendMessageA(built.editor, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(form::editorLimit(traits, slot.length)));
  }
  switch (kind) {
    case EditorKind::manyLines:
    case EditorKind::line:
      setText(built.editor, editorText(slot.type, slotText(slot)));
      SetFocus(built.editor);
      if (dialogs && kind == EditorKind::manyLines) SendMessageA(built.editor, WM_KEYDOWN, VK_MENU, 0);
      if (dialogs && kind == EditorKind::line && slot.type != kCurrency && slot.type != kInteger &&
          slot.type != kAutonumber && slot.type != kDecimal) {
        PostMessageA(built.editor, WM_SYSKEYDOWN, VK_MENU, 0);
      }
      break;
    case EditorKind::table:
    case EditorKind::tableMulti:
      if (kind == EditorKind::table) {
        riempiListaTabella(index, form);
      } else {
        riempiListaTabellaMulti(index, form);
      }
      if (built.list) ShowWindow(built.list, SW_SHOWNA);
      SetFocus(built.editor);
      if (kind == EditorKind::table) setText(built.editor, slotText(slot));
      break;
    case EditorKind::freeMulti:
      SetFocus(built.editor);
      for (const std::string& value : valueTexts(slot.value)) {
        if (built.list && valoreAssenteLista(value.c_str(), built.list))
          SendMessageA(built.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value.c_str()));
      }
      break;
    case EditorKind::date:
      if (slot.value) fillDate(built.editor, slotText(slot));
      SetFocus(GetDlgItem(built.editor, dialogs && GetKeyState(VK_SHIFT) < 0 ? kYearPart : kDayPart));
      break;
    case EditorKind::dialog:
      if (slot.type == kStructure && slot.value) setText(built.editor, "*");
      if (dialogs && hasValueDialog(slot.type) && (!readOnly || slot.type == kStructure)) {
        SetFocus(built.editor);
        apriValoreCampo(form, index);
        dopoDialogoValore(built.editor);
        break;
      }
      if (slot.type == kLawReference || slot.type == kDictionary || slot.type == kNormativeLink) {
        invalidaBottoneLista(slot);
      }
      SetFocus(built.editor);
      break;
    default:
      break;
  }
  return 1;
}

int creaEditore(HWND form, HGLOBAL entrySession, bool dialogs) {
  HKL layout = GetKeyboardLayout(0);
  if (!closeEditor(entrySession)) return 0;
  int32_t current = kNoSlot;
  {
    Locked<EntrySession> e(entrySession);
    if (!e) return 0;
    current = e->currentSlot;
  }
  if (dialogs ? current == kNoSlot : current < 0) return 1;
  const int result = buildEditor(form, entrySession, current, dialogs);
  if (result == 1) ActivateKeyboardLayout(layout, KLF_REORDER);
  return result;
}

using Rows = std::shared_ptr<const std::vector<std::string>>;
using SortKeys = std::unordered_map<std::string, std::string>;

// The value files read, sorted, by their path: a field entered again finds
// its rows here while its file holds the same bytes (compared whole: a file
// rewritten by another user within the clock's tick, at the same size, is
// not taken for the one read before). The sort keys of the rows met in a
// file so far are kept as well, so that a file that changed, mostly by a
// value added, has keys made only for its new rows.
struct ValueFile {
  int length = 0;
  std::string bytes;
  Rows rows;
  SortKeys keys;
};
std::unordered_map<std::string, ValueFile> valueFiles;
// More files than a form has table fields: all are let go.
constexpr size_t kKeptValueFiles = 16;

// The sort key of `row` in the order of a sorted list box: the user's
// locale, letter case ignored.
std::string sortKey(const std::string& row) {
  constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
  // One call for a key that fits the room, which is nearly every one.
  char room[1024];
  int size = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, row.c_str(), -1, room, sizeof room);
  if (size > 0) return std::string(room, static_cast<size_t>(size));
  std::string key;
  if ((size = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, row.c_str(), -1, nullptr, 0)) > 0) {
    key.resize(static_cast<size_t>(size));
    LCMapStringA(LOCALE_USER_DEFAULT, kFlags, row.c_str(), -1, key.data(), size);
  }
  return key;
}

// The value-file rows in the order of a sorted list box, by one sort key
// per row (taken from `keys`, made and added there for a row not in it)
// rather than by a comparison at each step of each insertion; equal rows
// keep their order.
std::vector<std::string> sortedRows(std::vector<std::string> rows, SortKeys* keys) {
  std::vector<std::pair<const std::string*, size_t>> order(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    auto [at, added] = keys->try_emplace(rows[i]);
    if (added) at->second = sortKey(rows[i]);
    order[i] = {&at->second, i};
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  std::vector<std::string> sorted;
  sorted.reserve(rows.size());
  for (const auto& o : order) sorted.push_back(std::move(rows[o.second]));
  return sorted;
}

// The sorted rows of the value file of the slot's field; none when it is
// missing, cannot be read, or the user gave up waiting for it.
Rows valueFileRows(HWND form, const FieldSlot& slot) {
  static const Rows none = std::make_shared<const std::vector<std::string>>();
  win::GlobalBlock name(componiNomeFile(value_list::fileName(slot.fieldNumber).c_str(), library.session));
  const std::string path = win::blockText(name.get());
  if (path.empty()) return none;
  const HFILE f = OpenFileWait(form, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  if (f == HFILE_ERROR || f == kWaitCancelled) return none;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f));
  std::string bytes;
  const bool whole = win::readOpenFile(handle, &bytes, static_cast<size_t>(value_list::kMaxBytes));
  CloseHandle(handle);
  if (!whole) return none;
  if (valueFiles.size() >= kKeptValueFiles && !valueFiles.count(path)) valueFiles.clear();
  ValueFile& known = valueFiles[path];
  if (known.length != slot.length) known = ValueFile{slot.length, {}, nullptr, {}};
  if (known.rows && known.bytes == bytes) return known.rows;
  std::vector<std::string> rows = tableFileRows(bytes, slot.length);
  // The keys of many rows no longer in the file go.
  if (known.keys.size() > 2 * rows.size() + 1000) known.keys.clear();
  known.bytes.clear();
  known.rows = nullptr;
  known.rows = std::make_shared<const std::vector<std::string>>(sortedRows(std::move(rows), &known.keys));
  known.bytes = std::move(bytes);
  return known.rows;
}

// The rows of a table field's drop list, which keeps none of its own
// (LBS_NODATA) so that a value file of thousands of rows costs no message
// per row: for the table-multi types the field's values (the last of the
// list on top) and the separator, then the value file's sorted rows, shared
// with the value-file cache.
class ValueListRows {
 public:
  struct Row {
    std::string_view text;
    LPARAM data = kSeparatorRow;
  };
  // `separated`: a separator row between the field's values and the file's.
  void reset(HWND list, std::vector<std::string> chosen, Rows file, bool separated) {
    list_ = list;
    chosen_ = std::move(chosen);
    file_ = std::move(file);
    separated_ = separated && file_;
  }
  void clear() { reset(nullptr, {}, nullptr, false); }
  bool of(HWND list) const { return list && list == list_; }
  // Without the value file's rows (`file` null) no separator either.
  size_t count() const { return chosen_.size() + (file_ ? separated_ + file_->size() : 0); }
  Row at(size_t i) const {
    if (i < chosen_.size()) return {chosen_[i], kChosenRow};
    if (i >= count() || (separated_ && i == chosen_.size())) return {};
    return {(*file_)[i - chosen_.size() - separated_], kFileRow};
  }
  // Whether a value of the field equals `text`, letter case ignored.
  bool chosen(const std::string& text) const {
    return std::any_of(chosen_.begin(), chosen_.end(), [&](const std::string& c) {
      return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, c.c_str(), -1, text.c_str(), -1) == CSTR_EQUAL;
    });
  }
  void addChosen(const std::string& text) { chosen_.insert(chosen_.begin(), text); }
  void removeChosen(size_t i) { chosen_.erase(chosen_.begin() + static_cast<std::ptrdiff_t>(i)); }

 private:
  HWND list_ = nullptr;
  std::vector<std::string> chosen_;
  Rows file_;
  bool separated_ = false;
};
ValueListRows valueListRows;

// The rows of `list` set in one count.
void showRows(HWND list, std::vector<std::string> chosen, Rows file, bool separated) {
  valueListRows.reset(list, std::move(chosen), std::move(file), separated);
  SendMessageA(list, LB_SETCOUNT, valueListRows.count(), 0);
}

// Row `i` of `list`: from the store for the table lists, else the list's own.
std::string rowText(HWND list, LRESULT i) {
  if (valueListRows.of(list)) return std::string(valueListRows.at(static_cast<size_t>(i)).text);
  return win::listItemText(list, i);
}

LPARAM rowData(HWND list, LRESULT i) {
  if (valueListRows.of(list)) return valueListRows.at(static_cast<size_t>(i)).data;
  return SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
}

// The hidden list through which the field's values are kept once each;
// "Q088" when it cannot be made.
HWND makeSortingList(HWND form) {
  HWND list = CreateWindowExA(0, "Listbox", "", WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT, 0, 0, 0, 0,
                              form, idOf(kSortingListId), library.instance, nullptr);
  if (!list) messErrore("Q088", "", library.session);
  return list;
}

HWND currentDropList() {
  Locked<EntrySession> e(library.entrySession);
  return e ? e->dropList : nullptr;
}

// The slot that is current, copied; false when there is none.
bool currentSlot(FieldSlot* slot, int32_t* index = nullptr) {
  int32_t current = kNoSlot;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return false;
    current = e->currentSlot;
  }
  if (index) *index = current;
  return readSlot(library.entrySession, current, slot);
}

// Enter in a free multi-value editor: the typed value joins the list box.
int addFreeValue(HWND editor, HWND list) {
  const std::string text = win::databaseText(editor, library.session);
  if (text.empty()) return 1;
  if (!controllaTestoRiservato(library.session, editor, kMulti)) return 0;
  if (!holdsValue(text) || !list || !valoreAssenteLista(text.c_str(), list)) return 1;
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SetWindowTextA(editor, "");
  return 1;
}

// Enter in a table-multi editor: the typed value joins the field's values
// and the top of the list.
int addTableValue(HWND editor, HWND list, int32_t index) {
  const std::string text = win::databaseText(editor, library.session);
  if (text.empty()) return 1;
  if (!controllaTestoRiservato(library.session, editor, kTableMulti)) return 0;
  Locked<EntrySession> e(library.entrySession);
  Locked<FieldSlot> slots(e ? e->slots : nullptr);
  if (!slots) return 0;
  FieldSlot& slot = slots.get()[index];
  if (!holdsValue(text) || listHolds(slot.value, text)) return 1;
  if (valueListRows.of(list) && !valueListRows.chosen(text)) {
    valueListRows.addChosen(text);
    SendMessageA(list, LB_INSERTSTRING, 0, 0);
  }
  SetWindowTextA(editor, "");
  if (!pushFrontValue(&slot.value, text, static_cast<size_t>(std::max(slot.length, 0)) + 1)) {
    outOfMemory();
    return 0;
  }
  return 1;
}

// Delete in the drop list (togliValoreLista): a chosen value of the field
// leaves the list and the field.
void removeChosenValue(HWND form) {
  FieldSlot slot{};
  int32_t index = kNoSlot;
  HWND list = currentDropList();
  if (!list || !currentSlot(&slot, &index)) return;
  if (slot.accessMode != kEditable && editorKind(slot.type) != EditorKind::tableMulti) return;
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR || rowData(list, selected) != kChosenRow) return;
  const std::string text = rowText(list, selected);
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    if (!slots) return;
    removeValue(&slots.get()[index].value, text);
  }
  if (valueListRows.of(list)) valueListRows.removeChosen(static_cast<size_t>(selected));
  SendMessageA(list, LB_DELETESTRING, selected, 0);
  if (HWND editor = GetDlgItem(form, slot.controlId)) {
    SetWindowTextA(editor, "");
    SetFocus(editor);
  }
}

// A row chosen in the drop list becomes the editor's text.
void takeChosenRow(HWND form, WORD notification) {
  FieldSlot slot{};
  HWND list = currentDropList();
  if (!list || !currentSlot(&slot) || slot.accessMode != kEditable) return;
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return;
  HWND editor = GetDlgItem(form, slot.controlId);
  if (!editor) return;
  win::setDatabaseText(editor, library.session, rowText(list, selected));
  SendMessageA(editor, EM_SETMODIFY, TRUE, 0);
  if (notification == LBN_DBLCLK) SetFocus(editor);
}

// Moves to the next field (Shift held: the previous one) and makes its editor.
void moveToNextField(HWND form) {
  const bool back = GetKeyState(VK_SHIFT) < 0;
  int32_t remembered = kNoSlot;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e || e->currentSlot < 0 || e->slotCount <= 0) return;
    remembered = e->currentSlot;
    e->currentSlot = back ? (remembered + e->slotCount - 1) % e->slotCount : (remembered + 1) % e->slotCount;
  }
  if (prossimoCampo(library.entrySession, back ? 1 : 0) < 0 || creaEditorCampoDlg(form, library.entrySession) < 1) {
    Locked<EntrySession> e(library.entrySession);
    if (e) e->currentSlot = remembered;
  }
}

// A click on the list button of a normative-link field: the field becomes
// current with a plain editor and its values show in "ListProc".
void openListButton(HWND form, int x, int y) {
  int32_t found = kNoSlot, remembered = kNoSlot;
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    if (!slots) return;
    for (int32_t i = 0; i < e->slotCount && found == kNoSlot; ++i) {
      const FieldSlot& s = slots.get()[i];
      const int right = s.x + s.width + s.boxOffset;
      if (s.type == kNormativeLink && s.accessMode != kHidden && x > right + 5 && x < right + 23 && y > s.y + 4 &&
          y < s.y + 20)
        found = i;
    }
    if (found == kNoSlot) return;
    remembered = e->currentSlot;
    e->currentSlot = found;
  }
  if (prossimoCampo(library.entrySession, 0) < 0 || creaEditorCampo(form, library.entrySession) < 1) {
    Locked<EntrySession> e(library.entrySession);
    if (e) e->currentSlot = remembered;
    return;
  }
  DialogBoxParamA(resourceLibrary(), "ListProc", form, DlgListProcSpec, static_cast<LPARAM>(found));
  FieldSlot slot{};
  if (readSlot(library.entrySession, found, &slot)) invalidaBottoneLista(slot);
}

// A click on a field's box makes it current.
void clickOnField(HWND form, LPARAM point) {
  BringWindowToTop(form);
  if (mostraAiutoCampo(form, static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point)))) return;
  int32_t remembered = kNoSlot;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    remembered = e->currentSlot;
  }
  const int x = static_cast<short>(LOWORD(point)), y = static_cast<short>(HIWORD(point));
  if (slotSottoPunto(form, x, y, library.entrySession) &&
      (prossimoCampo(library.entrySession, 0) < 0 || creaEditorCampoDlg(form, library.entrySession) < 1)) {
    Locked<EntrySession> e(library.entrySession);
    if (e) e->currentSlot = remembered;
  }
  openListButton(form, x, y);
}

}  // namespace

int creaEditorCampo(HWND form, HGLOBAL entrySession) {
  return creaEditore(form, entrySession, false);
}

int creaEditorCampoDlg(HWND form, HGLOBAL entrySession) {
  return creaEditore(form, entrySession, true);
}

void riempiListaTabella(int slotIndex, HWND form) {
  FieldSlot slot{};
  HWND drop = currentDropList();
  if (!drop || !readSlot(library.entrySession, slotIndex, &slot)) return;
  showRows(drop, {}, valueFileRows(form, slot), false);
}

int riempiListaTabellaMulti(int slotIndex, HWND form) {
  FieldSlot slot{};
  HWND drop = currentDropList();
  if (!drop || !readSlot(library.entrySession, slotIndex, &slot)) return 0;
  // The field's values, the last of the list on top, each once in any letter case.
  HWND sorting = makeSortingList(form);
  if (!sorting) {
    // The list stays empty; values added with Enter still show in it.
    showRows(drop, {}, nullptr, true);
    return 0;
  }
  for (const std::string& value : valueTexts(slot.value)) {
    if (valoreAssenteLista(value.c_str(), sorting))
      SendMessageA(sorting, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(value.c_str()));
  }
  std::vector<std::string> chosen;
  const LRESULT count = SendMessageA(sorting, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) chosen.push_back(win::listItemText(sorting, i));
  DestroyWindow(sorting);
  showRows(drop, std::move(chosen), valueFileRows(form, slot), true);
  return 1;
}

bool answerValueListRow(HWND list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_NCDESTROY && valueListRows.of(list)) valueListRows.clear();
  if (!valueListRows.of(list)) return false;
  const size_t count = valueListRows.count();
  switch (message) {
    case LB_GETTEXTLEN:
      *result = wParam < count ? static_cast<LRESULT>(valueListRows.at(wParam).text.size()) : LB_ERR;
      return true;
    case LB_GETTEXT: {
      if (wParam >= count || !lParam) {
        *result = LB_ERR;
        return true;
      }
      const std::string_view text = valueListRows.at(wParam).text;
      char* into = reinterpret_cast<char*>(lParam);
      std::copy(text.begin(), text.end(), into);
      into[text.size()] = '\0';
      *result = static_cast<LRESULT>(text.size());
      return true;
    }
    case LB_GETITEMDATA:
      *result = wParam < count ? valueListRows.at(wParam).data : LB_ERR;
      return true;
    case WM_CHAR: {
      // A character typed into the list: the next row after the focused one
      // that starts with it, letter case ignored, from the top again after
      // the last, as a list of strings does.
      if (count == 0 || wParam < ' ') return false;
      const char typed[2] = {static_cast<char>(wParam), '\0'};
      const LRESULT focus = SendMessageA(list, LB_GETCARETINDEX, 0, 0);
      const size_t from = focus >= 0 ? static_cast<size_t>(focus) : count - 1;
      for (size_t step = 1; step <= count; ++step) {
        const size_t i = (from + step) % count;
        const std::string_view text = valueListRows.at(i).text;
        if (text.empty() ||
            CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.data(), 1, typed, 1) != CSTR_EQUAL)
          continue;
        SendMessageA(list, LB_SETCURSEL, i, 0);
        SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        break;
      }
      *result = 0;
      return true;
    }
    default:
      return false;
  }
}

int valoreAssenteLista(const char* text, HWND list) {
  return SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)) == LB_ERR;
}

int aggiungiValoreLista(HWND editor, HGLOBAL) {
  FieldSlot slot{};
  int32_t index = kNoSlot;
  if (!currentSlot(&slot, &index)) return 1;
  switch (editorKind(slot.type)) {
    case EditorKind::freeMulti:
      return addFreeValue(editor, currentDropList());
    case EditorKind::tableMulti:
      return addTableValue(editor, currentDropList(), index);
    default:
      return 1;
  }
}

bool gestisciEditoriForm(HWND form, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case kNextFieldMessage:
      moveToNextField(form);
      return true;
    case WM_LBUTTONDOWN:
      clickOnField(form, lParam);
      return true;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (wParam != kListaValori || !item) return false;
      if (valueListRows.of(item->hwndItem)) {
        const ValueListRows::Row row = valueListRows.at(item->itemID);
        disegnaElementoLista(*item, row.data == kSeparatorRow, row.text);
      } else {
        disegnaElementoLista(*item);
      }
      *result = TRUE;
      return true;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) != kListaValori) return false;
      if (lParam == kDropListDelete) {
        removeChosenValue(form);
      } else if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) {
        takeChosenRow(form, HIWORD(wParam));
      }
      return true;
    default:
      return false;
  }
}

void ricreaEditoreCorrente(HWND form) {
  HWND editor = nullptr, list = nullptr;
  bool keep = false;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    editor = e->editor;
    list = e->dropList;
    if (editor) {
      Locked<FieldSlot> slots(e->slots);
      const int32_t index = slots ? slotOfEditor(editor, *e.get(), slots.get()) : kNoSlot;
      keep = index != kNoSlot && slots.get()[index].type == kImage;
    }
    e->editor = e->dropList = nullptr;
  }
  if (editor && !keep) DestroyWindow(editor);
  if (list) DestroyWindow(list);
  creaEditorCampo(form, library.entrySession);
}

void ricollocaEditore() {
  FieldSlot slot{};
  HWND editor = nullptr, list = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    editor = e->editor;
    list = e->dropList;
  }
  if (!editor || !currentSlot(&slot) || slot.type == kImage) return;
  RECT placed{};
  GetWindowRect(editor, &placed);
  SetWindowPos(editor, nullptr, slot.x, slot.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (list) {
    SetWindowPos(list, nullptr, slot.x + 1, slot.y + (placed.bottom - placed.top) + 1, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace tolmeris::entry
