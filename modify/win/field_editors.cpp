// The editor of the current field, by type: a rich-edit box (one line or
// many), a box over a value list, or the three parts of a date; taking its
// text back into the slot with the checks of the field's type; the editor
// classes' procedures.
#include <windows.h>
// These need windows.h before them.
#include <richedit.h>

#include <algorithm>

#include "carvix.h"
#include "image_field.h"
#include "field_commit.h"
#include "form_display.h"
#include "tolmeris/entry/date_parts.h"
#include "tolmeris/entry/reserved_text.h"
#include "tolmeris/field_types.h"
#include "tolmeris/form/field_traits.h"
#include "tolmeris/paths.h"
#include "tolmeris/value_list.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::carvix {

namespace {

// Only withList may give the session a second window, m.valueList, beside m.editor. For date,
// m.editor is a frame and the text sits in its three child boxes.
enum class EditorKind { multiLine, oneLine, withList, date };

// The data of a value list's items: a separator (drawn as two lines), a
// value offered by the field's table, a value the field holds.
constexpr LPARAM kSeparatorItem = 0;
constexpr LPARAM kOfferedValue = 1;
// togliValoreTabella removes only items with this mark, so the separator and the values offered by
// the table stay in the list.
constexpr LPARAM kChosenValue = 2;

const form::FieldTraits& traitsOf(int type) {
  return form::traitsOf(type, form::Road::modification);
}

// The editor of a type, from the form layer's editor for the modification:
// the full texts, and the lists of a value that comes from a dialog, in
// many lines; the table and multi-value fields over a list; the dates in
// their three parts; every other field in one line.
EditorKind editorKind(int type) {
  const form::FieldTraits& traits = traitsOf(type);
  switch (traits.editor) {
    case form::Editor::manyLines:
      return EditorKind::multiLine;
    case form::Editor::table:
    case form::Editor::tableMulti:
    case form::Editor::freeMulti:
      return EditorKind::withList;
    case form::Editor::date:
      return EditorKind::date;
    case form::Editor::dialog:
      return traits.values == form::Values::text ? EditorKind::oneLine : EditorKind::multiLine;
    default:
      return EditorKind::oneLine;
  }
}

// The list box of a free list is its working copy, read back by editorTexts when the field is
// committed. A table list works the other way: each change goes into the slot at once and the box
// only mirrors it.
bool isFreeList(int type) {
  return traitsOf(type).collection == form::Collection::freeList;
}

bool isTableList(int type) {
  return traitsOf(type).collection == form::Collection::tableList;
}

// Types whose editor is read-only whatever the access: their value comes
// from a dialog, or is not edited here.
bool readOnlyType(int type) {
  return traitsOf(type).collection == form::Collection::none;
}

// The pointer is borrowed from library.modify and is null when there is no session, so callers
// test it first.
ModifySession* sessionOf() {
  return library.modify.get();
}

// A width or height of zero or less becomes 1. For a child window the menu argument carries the
// control id, which GetDlgItem and WM_COMMAND use later. The result is null when the window cannot
// be made.
HWND makeChild(HWND parent, const char* cls, DWORD style, int x, int y, int width, int height, int id) {
  HWND w = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, std::max(width, 1), std::max(height, 1),
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), library.module, nullptr);
  if (w && library.modify) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(library.modify->fieldFont), FALSE);
  return w;
}

// The table values of a table field: none when its list file is missing,
// "F002" when it is there but cannot be read.
std::vector<std::string> caricaValoriTabella(HWND window, const FieldSlot& slot) {
  const win::SessionSnapshot s = win::readSession(library.session);
  const std::string path = databaseFileName(s.databaseRoot, s.databaseCode, value_list::fileName(slot.fieldNumber));
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  win::WholeFileOptions options;
  // Other processes may go on reading and writing the list file while it is open here.
  options.mode = OF_READ | OF_SHARE_DENY_NONE;
  const win::WholeFile file = win::readWholeFile(window, path, library.session, options);
  if (!file) return {};
  return valoriTabella(file.bytes, slot.length);
}

std::vector<std::string> listItems(HWND list) {
  std::vector<std::string> out;
  // A null list counts as empty. A failed LB_GETCOUNT gives -1, and then the loop does not run
  // either.
  const LRESULT count = list ? SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
  for (LRESULT i = 0; i < count; ++i) out.push_back(win::listItemText(list, i));
  return out;
}

// Full texts keep their line breaks as CR LF, however the control gives them.
std::string withLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Only a CR without its LF is completed: "a\rb" becomes "a\r\nb", a CR at the very end gets
    // its LF too, and "a\r\nb" stays as it is. Running a text through twice therefore changes
    // nothing more.
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

// A third of the font's height is added as room for the box's border and margins, in whole pixels:
// a height of 16 gives 16 + 5 = 21. The old font goes back into the DC before its release, so the
// session's font is not left selected there.
int textHeight(HWND window) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, library.modify->fieldFont);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return metrics.tmHeight + metrics.tmHeight / 3;
}

bool createEditor(HWND window, ModifySession& m, const FieldSlot& slot) {
  // A slot marked longText is read-only even when its access allows editing: the control holds
  // only the start of the text, so typing there would change a cut copy.
  const bool readOnly = slot.access == kViewOnly || slot.longText || readOnlyType(slot.type);
  const DWORD readOnlyStyle = readOnly ? ES_READONLY : 0;
  const int id = slot.controlId;
  switch (editorKind(slot.type)) {
    case EditorKind::multiLine: {
      const DWORD breaks = slot.type == kFullText || slot.type == kFullTextNotIndexed ? ES_WANTRETURN : 0;
      m.editor = makeChild(window, kEditModClass,
                           WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | breaks | readOnlyStyle, slot.x,
                           slot.y, slot.width, slot.height, id);
      if (!m.editor) return false;
      // A rich edit stops typed text at its own default limit, far below a full text's size,
      // unless it is told otherwise.
      SendMessageA(m.editor, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(kFullTextEditorLimit + kLongTextShown));
      break;
    }
    case EditorKind::oneLine: {
      m.editor = makeChild(window, kEditModClass, WS_BORDER | ES_AUTOHSCROLL | readOnlyStyle, slot.x, slot.y,
                           slot.width, slot.height, id);
      if (!m.editor) return false;
      // A length of 0 sets no limit here, and a read-only box needs none because nothing is typed
      // into it.
      if (slot.length > 0 && !readOnly) SendMessageA(m.editor, EM_EXLIMITTEXT, 0, slot.length);
      break;
    }
    case EditorKind::withList: {
      // The box takes one text line off the top of the slot and the list gets the rest, less one
      // pixel of gap. With a line of 21 and a slot 100 high, the list is 78 high, starts 22 below
      // the slot's top and ends at its bottom.
      const int editHeight = std::min(textHeight(window), slot.height);
      m.editor = makeChild(window, kEditModClass, WS_BORDER | ES_AUTOHSCROLL | readOnlyStyle, slot.x, slot.y,
                           slot.width, editHeight, id);
      if (!m.editor) return false;
      if (slot.length > 0 && !readOnly) SendMessageA(m.editor, EM_EXLIMITTEXT, 0, slot.length);
      const int listHeight = slot.height - editHeight - 1;
      // In a slot no higher than one text line plus the gap no list is made and m.valueList stays
      // null, so code that uses the list must allow for that.
      if (listHeight > 0) {
        const char* cls = isFreeList(slot.type) && !readOnly ? kListboxMultiClass
                          : isTableList(slot.type)           ? "ListboxTab"
                                                             : "listbox";
        // A table list depends on its order: chosen values, separator, offered values. LBS_SORT
        // would mix the three groups; fillEditor sorts the offered ones itself.
        const DWORD sorted = isTableList(slot.type) ? 0 : LBS_SORT;
        // LBS_HASSTRINGS makes the owner-drawn list keep its texts. Without it LB_FINDSTRINGEXACT
        // would compare item data instead of strings, and the duplicate checks would fail.
        m.valueList = makeChild(window, cls,
                                WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                                    LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | sorted,
                                slot.x + 1, slot.y + editHeight + 1, slot.width - 2, listHeight, kValueList);
        // The edit box exists already at this point; creaEditorCampoMod answers a false result
        // with destroyEditor, which takes it down again.
        if (!m.valueList) return false;
      }
      break;
    }
    case EditorKind::date: {
      // The frame makes its three parts.
      m.editor = makeChild(window, kDataFieldMClass, WS_BORDER, slot.x, slot.y, slot.width, slot.height, id);
      if (!m.editor) return false;
      // ES_READONLY means nothing to the frame, so each of the three parts is told by message.
      if (readOnly)
        for (int part = entry::kDayPart; part <= entry::kYearPart; ++part)
          SendDlgItemMessageA(m.editor, part, EM_SETREADONLY, TRUE, 0);
      break;
    }
  }
  return true;
}

// Expects the empty controls that createEditor has just made, since it adds items without clearing
// the list first. The recreate flag matters only to the two plain text kinds.
void fillEditor(HWND window, ModifySession& m, const FieldSlot& slot, bool recreate) {
  const SlotValue& value = currentValue(slot);
  switch (editorKind(slot.type)) {
    case EditorKind::multiLine:
    case EditorKind::oneLine:
      win::setDatabaseText(m.editor, library.session, editorText(slot, recreate));
      break;
    case EditorKind::withList:
      if (traitsOf(slot.type).editor == form::Editor::table) {
        win::setDatabaseText(m.editor, library.session, editorText(slot));
        for (const std::string& v : caricaValoriTabella(window, slot)) win::addListItem(m.valueList, v, kOfferedValue);
      } else if (isTableList(slot.type)) {
        // The chosen values come first, so an item's index in the list is its index in
        // value.items. With two chosen values they stand at 0 and 1 and the separator at 2;
        // aggiungiValoreMultiEditor relies on this when it inserts.
        for (const std::string& v : value.items) win::addListItem(m.valueList, v, kChosenValue);
        if (m.valueList) {
          std::vector<std::string> table = caricaValoriTabella(window, slot);
          std::sort(table.begin(), table.end());
          win::addListItem(m.valueList, "", kSeparatorItem);
          for (const std::string& v : table) win::addListItem(m.valueList, v, kOfferedValue);
        }
      } else if (m.valueList) {
        // The search ignores case, so a value that differs from a listed one only in its capitals
        // is not added again.
        for (const std::string& v : value.items)
          if (SendMessageA(m.valueList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(v.c_str())) == LB_ERR) {
            win::addListItem(m.valueList, v, kChosenValue);
          }
      }
      break;
    case EditorKind::date: {
      // A value that is not a text gives the parts of an empty string rather than being read as a
      // date.
      const entry::DateParts d = entry::dateParts(value.kind == SlotValue::Kind::text ? value.text : std::string());
      SetDlgItemTextA(m.editor, kDayPart, d.day.c_str());
      SetDlgItemTextA(m.editor, kMonthPart, d.month.c_str());
      SetDlgItemTextA(m.editor, kYearPart, d.year.c_str());
      break;
    }
  }
}

HWND focusTarget(const ModifySession& m, const FieldSlot& slot) {
  // Shift held down is taken as moving backwards, as with Shift+Tab, so a date is then entered at
  // its year instead of its day.
  if (editorKind(slot.type) != EditorKind::date) return m.editor;
  return GetDlgItem(m.editor, GetKeyState(VK_SHIFT) < 0 ? kYearPart : kDayPart);
}

// The slot of the open editor.
FieldSlot* editorSlot() {
  // This is the slot the controls belong to, which differs from m->current while the user is
  // moving to another field. The index is -1 when no editor is open. The pointer goes into
  // m->slots and holds only while that vector is not resized.
  ModifySession* m = sessionOf();
  if (!m || m->editorSlot < 0 || static_cast<size_t>(m->editorSlot) >= m->slots.size()) return nullptr;
  return &m->slots[static_cast<size_t>(m->editorSlot)];
}

void showRefusal(const CommitOutcome& r) {
  // The outcome is repacked so that data entry's own display can show it. Its focus is not carried
  // over; registraEditorCampo deals with that.
  entry::Collected refusal;
  refusal.code = r.code;
  refusal.insert = r.insert;
  refusal.insert2 = r.insert2;
  refusal.newLine = r.newLine;
  entry::showRefusal(library.session, refusal);
}

// Enter in a multi-value editor: the typed value joins the list.
void aggiungiValoreMultiEditor() {
  ModifySession* m = sessionOf();
  FieldSlot* slot = editorSlot();
  if (!m || !slot || slot->access != kEditable) return;
  const std::string typed = win::databaseText(m->editor, library.session);
  if (isFreeList(slot->type)) {
    // The new value is checked against what the list box shows now, not against the slot, because
    // values added or deleted since the last commit exist only in the box.
    const CommitOutcome r = aggiungiValoreMulti(*slot, typed, listItems(m->valueList));
    if (!r.accepted()) {
      showRefusal(r);
      return;
    }
    // Only the list box changes here; the slot receives the whole list when the field is
    // committed.
    if (r.stores && m->valueList && !r.value.items.empty()) {
      const std::string& added = r.value.items.back();
      if (SendMessageA(m->valueList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(added.c_str())) == LB_ERR) {
        win::addListItem(m->valueList, added, kChosenValue);
      }
    }
  } else {
    const SlotValue& now = currentValue(*slot);
    const CommitOutcome r = aggiungiValoreMulti(*slot, typed, now.items);
    if (!r.accepted()) {
      showRefusal(r);
      return;
    }
    // An unchanged count means the value brought nothing new, so neither slot nor list is touched.
    // The comparison has to come before applyCommit, which changes the slot's value.
    if (r.stores && r.value.items.size() != now.items.size()) {
      applyCommit(*slot, r);
      // The new value goes in just after the other chosen ones, in front of the separator. With
      // two chosen before, r.value holds three, the index is 2, and the separator moves from 2 to
      // 3.
      const LRESULT at = SendMessageA(m->valueList, LB_INSERTSTRING, r.value.items.size() - 1,
                                      reinterpret_cast<LPARAM>(r.value.items.back().c_str()));
      // A failed insertion gives a negative result and leaves no item to mark.
      if (at >= 0) SendMessageA(m->valueList, LB_SETITEMDATA, static_cast<WPARAM>(at), kChosenValue);
    }
  }
  // The box is emptied after any accepted value. A refusal has returned earlier, so the refused
  // text stays there to be corrected.
  SetWindowTextA(m->editor, "");
}

bool isListBacked(int type) {
  return editorKind(type) == EditorKind::withList;
}

// Ctrl+R saves the record as the toolbar's button does, with the key of
// data entry's save. True when `character` was that key.
constexpr WPARAM kSaveKey = 'R' - '@';

}  // namespace

// Ctrl+R arrives in WM_CHAR as 'R' - '@', that is 82 - 64 = 18. The command is posted, not sent,
// so the save starts after the editor's procedure has finished with the key. Without a record
// window the result is false and the key goes on to the control.
bool saveKey(WPARAM character) {
  if (character != kSaveKey || !library.recordWindow) return false;
  PostMessageA(library.recordWindow, WM_COMMAND, kSaveCommand, 0);
  return true;
}

namespace {

// What the open editor of `slot` holds, as its commit takes it.
EditorTexts editorTexts(const ModifySession& m, const FieldSlot& slot) {
  EditorTexts in;
  if (editorKind(slot.type) == EditorKind::date) {
    in.day = win::controlText(m.editor, kDayPart);
    in.month = win::controlText(m.editor, kMonthPart);
    in.year = win::controlText(m.editor, kYearPart);
  } else {
    // For a free list both the box and the list are handed over, so a value typed but not yet
    // entered with Enter reaches the commit as well.
    in.text = win::databaseText(m.editor, library.session);
    if (editorKind(slot.type) == EditorKind::multiLine) in.text = withLineBreaks(in.text);
    if (isFreeList(slot.type)) in.lines = listItems(m.valueList);
  }
  return in;
}

}  // namespace

// Nothing is stored here: text not yet taken back by registraEditorCampo is lost with the window.
// Clearing both handles and the index makes editorSlot() return null, and a second call does
// nothing.
void destroyEditor() {
  ModifySession* m = sessionOf();
  if (!m) return;
  if (m->valueList) DestroyWindow(m->valueList);
  if (m->editor) DestroyWindow(m->editor);
  m->valueList = m->editor = nullptr;
  m->editorSlot = -1;
}

bool recordHoldsEdit() {
  ModifySession* m = sessionOf();
  if (!m) return false;
  // The open editor is committed into a copy, so the question can be asked at any moment without
  // changing the session, showing a refusal or moving the focus.
  std::vector<FieldSlot> slots = m->slots;
  if (FieldSlot* slot = editorSlot(); slot && m->editor) {
    // The slot's distance from the start of the session's vector picks the same field in the copy.
    FieldSlot& open = slots[static_cast<size_t>(slot - m->slots.data())];
    const CommitOutcome r = registraValoreCampo(open, editorTexts(*m, *slot));
    // A text that its field refuses was typed by the user all the same.
    if (!r.accepted()) return true;
    applyCommit(open, r);
  }
  return recordModificato(slots);
}

// A result of 1 means the field may be left, also when no editor is open; 0 means its text was
// refused and the user must stay on it.
int registraEditorCampo() {
  ModifySession* m = sessionOf();
  FieldSlot* slot = editorSlot();
  // The image field's name box is its own window's: the field stores it.
  if (m && slot && slot->type == kImage && imageFieldWindow()) return confermaImmagineMod();
  if (!m || !slot || !m->editor) return 1;
  const CommitOutcome r = registraValoreCampo(*slot, editorTexts(*m, *slot));
  if (!r.accepted()) {
    showRefusal(r);
    // The editor stays open with the refused text, and the focus goes to the part of the date at
    // fault when the outcome names the day or the year.
    HWND focus = m->editor;
    if (r.focus == CommitOutcome::Focus::day) focus = GetDlgItem(m->editor, kDayPart);
    if (r.focus == CommitOutcome::Focus::year) focus = GetDlgItem(m->editor, kYearPart);
    SetFocus(focus);
    return 0;
  }
  applyCommit(*slot, r);
  return 1;
}

// The caller sets m->current to the new field first, while editorSlot still names the old one. The
// old editor is then committed, destroyed and replaced. On 0 the caller has to put m->current back
// itself, as chiudiTestoLungoMod does.
int creaEditorCampoMod(HWND window, bool openDialogs) {
  ModifySession* m = sessionOf();
  if (!m) return 0;
  // This must come before destroyEditor, because the typed text exists only in the controls. After
  // a refusal the old editor is still open and untouched.
  if (!registraEditorCampo()) return 0;
  destroyEditor();
  InvalidateRect(window, nullptr, TRUE);
  // With no current field there is nothing to open, which counts as success.
  if (m->current < 0 || static_cast<size_t>(m->current) >= m->slots.size()) return 1;
  const FieldSlot& slot = m->slots[static_cast<size_t>(m->current)];
  // The image field's editor is the name box of its window, which lives on.
  if (slot.type == kImage) {
    if (HWND field = imageFieldWindow()) {
      // Here m->editor stays null, which is why registraEditorCampo tests for an image field
      // before it looks at the editor.
      m->editorSlot = m->current;
      SetFocus(field);
      return 1;
    }
  }
  if (!createEditor(window, *m, slot)) {
    destroyEditor();
    message("Q088");
    return 0;
  }
  // From here editorSlot() gives the new field, which EditModWndProc needs in order to know the
  // type when keys and clicks arrive.
  m->editorSlot = m->current;
  fillEditor(window, *m, slot, !openDialogs);
  // Posted, so the owner handles the notice only after the editor is filled and has the focus.
  if (slot.longText) PostMessageA(library.owner, kLongTextNotice, 0, 0);
  SetFocus(focusTarget(*m, slot));
  if (openDialogs) apriDialogoCampoMod(window);
  return 1;
}

void rebuildEditor(HWND window) {
  ModifySession* m = sessionOf();
  // With the editor on another field, creaEditorCampoMod would open the current one instead of
  // renewing this one. Once destroyEditor has run, the commit inside creaEditorCampoMod finds no
  // slot and returns 1, so the old control's text cannot overwrite a value just stored in the
  // slot.
  if (!m || m->editorSlot < 0 || m->editorSlot != m->current) return;
  destroyEditor();  // its text is in the slot already: nothing to take back
  creaEditorCampoMod(window, false);
}

void riprendiTestoEditorMod(HWND window) {
  ModifySession* m = sessionOf();
  FieldSlot* slot = editorSlot();
  if (!m || !slot || !m->editor || slot->access != kEditable) return;
  // The text goes straight into the slot, without registraEditorCampo and its refusal message.
  if (!riprendiTestoSlot(*slot, withLineBreaks(win::databaseText(m->editor, library.session)))) return;
  // A text now too long for the editor: the editor shows its start, read-only.
  if (slot->longText) rebuildEditor(window);
}

void aggiungiTestoMod(HWND window, const char* text) {
  ModifySession* m = sessionOf();
  FieldSlot* slot = editorSlot();
  // A text file's field is shown, not edited.
  if (!m || !slot || !text || slot->type == kTextFile || slot->access != kEditable) return;
  // What is typed must be in the slot before the new text is added to it, since rebuildEditor
  // throws the controls away and fills new ones from the slot.
  if (!registraEditorCampo()) return;
  if (aggiungiTestoSlot(*slot, text)) rebuildEditor(window);
}

void chiudiTestoLungoMod(HWND window) {
  ModifySession* m = sessionOf();
  if (!m || m->current < 0 || static_cast<size_t>(m->current) >= m->slots.size()) return;
  if (!m->slots[static_cast<size_t>(m->current)].longText) return;
  const int previous = m->current;
  m->current = campoAccessibileMod(m->slots, previous, 0);
  // When the next editor does not open, the index returns to the field being left.
  if (!creaEditorCampoMod(window, true)) m->current = previous;
  // The mark stays on a text its editor still cannot hold whole.
  FieldSlot& left = m->slots[static_cast<size_t>(previous)];
  left.longText = tooLongForEditor(left);
}

void moveEditor(int dy, int limit) {
  ModifySession* m = sessionOf();
  FieldSlot* slot = editorSlot();
  if (!m || !slot) return;
  HWND windows[] = {m->editor, m->valueList};
  // Box and list are moved in one batch, so they do not come apart on the screen. An image field
  // has neither window here, and nothing is moved.
  HDWP batch = BeginDeferWindowPos(2);
  for (HWND w : windows) {
    // A failed DeferWindowPos returns null and the batch is gone: it must be neither added to nor
    // ended.
    if (!w || !batch) continue;
    RECT r{};
    GetWindowRect(w, &r);
    // GetWindowRect gives screen coordinates, while a child is placed in those of its parent.
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    // The slot's bottom decides for both windows: with y 300, height 40 and limit 330 they are
    // hidden, since 340 is past 330, and they show again once the bottom is within the limit.
    const bool below = slot->y + slot->height > limit;
    batch = DeferWindowPos(batch, w, nullptr, r.left, r.top + dy, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | (below ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
  }
  if (batch) EndDeferWindowPos(batch);
}

LRESULT CALLBACK ListboxTabWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    if (msg == WM_KEYDOWN && wParam == VK_DELETE) {
      // The list does not remove the item itself, because the slot's value has to change with it;
      // the parent gets a kTableDelete notification instead.
      SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), kTableDelete),
                   reinterpret_cast<LPARAM>(window));
    }
    return library.listboxProc ? CallWindowProcA(library.listboxProc, window, msg, wParam, lParam)
                               : DefWindowProcA(window, msg, wParam, lParam);
  });
}

void togliValoreTabella() {
  ModifySession* m = sessionOf();
  FieldSlot* slot = editorSlot();
  // Acts only while the open editor belongs to the current field.
  if (!m || !slot || !m->valueList || m->editorSlot != m->current) return;
  const LRESULT item = SendMessageA(m->valueList, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR || SendMessageA(m->valueList, LB_GETITEMDATA, static_cast<WPARAM>(item), 0) != kChosenValue)
    return;
  // The qualified name reaches the function that works out the slot's new value; unqualified, the
  // name would find this function.
  const CommitOutcome r = modify::togliValoreTabella(*slot, win::listItemText(m->valueList, item));
  // The slot is changed first and the list after it, so when nothing is to be stored the item
  // stays visible and both still agree.
  if (!r.stores) return;
  applyCommit(*slot, r);
  SendMessageA(m->valueList, LB_DELETESTRING, static_cast<WPARAM>(item), 0);
  if (m->editor) {
    SetWindowTextA(m->editor, "");
    SetFocus(m->editor);
  }
}

LRESULT CALLBACK ListboxMultiWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    // Delete takes the selected value out of the list.
    if (msg == WM_KEYDOWN && wParam == VK_DELETE) {
      // Only the list box loses the value; the slot follows at the next commit, when editorTexts
      // reads the remaining items.
      const LRESULT item = SendMessageA(window, LB_GETCURSEL, 0, 0);
      if (item != LB_ERR) SendMessageA(window, LB_DELETESTRING, static_cast<WPARAM>(item), 0);
      return 0;
    }
    return library.listboxProc ? CallWindowProcA(library.listboxProc, window, msg, wParam, lParam)
                               : DefWindowProcA(window, msg, wParam, lParam);
  });
}

}  // namespace tolmeris::carvix

using namespace tolmeris;
using namespace tolmeris::carvix;

// Keys are treated by the type of the field being edited. While the window is still being created
// m->editor does not hold it yet, so slot is null, type is 0 and creation messages go to the base
// procedure.
extern "C" LRESULT WINAPI EditModWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto base = [&] {
    return library.richEditProc ? CallWindowProcA(library.richEditProc, window, msg, wParam, lParam)
                                : DefWindowProcA(window, msg, wParam, lParam);
  };
  return tolmeris::win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    ModifySession* m = library.modify.get();
    const FieldSlot* slot = m && m->editor == window ? editorSlot() : nullptr;
    const int type = slot ? slot->type : 0;
    switch (msg) {
      case WM_GETDLGCODE:
        // Without these flags a dialog-style message loop would keep Tab, Enter and Escape for
        // itself, and the WM_CHAR cases below would not see them.
        return base() | DLGC_WANTALLKEYS | DLGC_WANTTAB;
      case WM_KEYDOWN:
        if ((wParam == VK_UP || wParam == VK_DOWN) && slot && isListBacked(type) && m->valueList) {
          const LRESULT count = SendMessageA(m->valueList, LB_GETCOUNT, 0, 0);
          LRESULT item = SendMessageA(m->valueList, LB_GETCURSEL, 0, 0);
          // With no selection the first item is taken; otherwise the move stops at the ends, so
          // Down on item 4 of 5 stays at 4. An empty list has no selection, so the clamp never
          // meets an upper bound of -1.
          item = item == LB_ERR ? 0 : std::clamp<LRESULT>(item + (wParam == VK_UP ? -1 : 1), 0, count - 1);
          if (count > 0) {
            SendMessageA(m->valueList, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
            // LB_SETCURSEL does not notify the parent, so the selection change is reported by hand
            // as if the user had clicked the item.
            SendMessageA(library.recordWindow, WM_COMMAND, MAKEWPARAM(kValueList, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(m->valueList));
          }
        }
        break;
      case WM_CHAR:
        if (saveKey(wParam)) return 0;
        if (wParam == VK_TAB) {
          // Posted because changing field destroys this very window, which must not happen while
          // its procedure is running. The 1 asks for the previous field.
          PostMessageA(library.recordWindow, kNextField, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
          return 0;
        }
        if (wParam == VK_ESCAPE) {
          PostMessageA(library.recordWindow, WM_COMMAND, kCloseCommand, 0);
          return 0;
        }
        if (wParam == VK_RETURN) {
          if (isFreeList(type) || isTableList(type)) {
            aggiungiValoreMultiEditor();
            return 0;
          }
          // In the other types Enter is swallowed; only the full texts and the text file pass it
          // to the control.
          if (type != kFullText && type != kTextFile && type != kFullTextNotIndexed) return 0;
          break;
        }
        // Codes below the space pass, so Backspace (8) and Ctrl+C (3) still work; from the space
        // upwards only '0' to '9' do, and a minus sign gets the beep.
        if (type == kInteger && (wParam > '9' || (wParam >= ' ' && wParam < '0'))) {
          tolmeris::win::messageBeep();
          return 0;
        }
        break;
      case WM_LBUTTONDOWN:
        // A click that opened the field's dialog ends here, and the control does not also place
        // its caret.
        if (slot && apriDialogoCampoMod(library.recordWindow)) return 0;
        break;
      default:
        break;
    }
    return base();
  });
}

extern "C" LRESULT WINAPI EditNumWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto base = [&] {
    return library.editProc ? CallWindowProcA(library.editProc, window, msg, wParam, lParam)
                            : DefWindowProcA(window, msg, wParam, lParam);
  };
  return tolmeris::win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    if (msg != WM_CHAR) return base();
    // Stricter than the integer case above: apart from Backspace, control characters are dropped
    // too, and without a beep.
    if ((wParam < '0' || wParam > '9') && wParam != VK_BACK) return 0;
    return base();
  });
}
