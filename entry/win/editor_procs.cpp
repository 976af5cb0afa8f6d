// The procedures of the editor classes: superclasses of the platform's rich
// edit, edit and list box that turn Tab, Enter, Esc, Delete and the arrow
// keys into requests to the window that owns the editor, and the date
// editors that host the day, month and year parts.
#include <windows.h>
// These need windows.h before them.
#include <richedit.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tolmeris/entry/date_editor.h"
#include "tolmeris/entry/field_drawing.h"
#include "field_text.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/window_guard.h"
#include "tolmeris/entry/value_collection.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

constexpr UINT kSubFieldEnter = 3001;

LRESULT passOn(WNDPROC base, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!base) return DefWindowProcA(window, message, wParam, lParam);
  return CallWindowProcA(base, window, message, wParam, lParam);
}

// Runs a procedure's handler under the kit's guard: no exception leaves a
// window procedure.
template <typename Handler>
LRESULT guarded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Handler&& handler) noexcept {
  return win::guardWindow(window, message, wParam, lParam, library.session, handler);
}

// The current slot's index and a copy of it; false when none is current.
bool currentSlot(int32_t* index, FieldSlot* slot) {
  Locked<EntrySession> e(library.entrySession);
  if (!e || e->currentSlot < 0 || e->currentSlot >= e->slotCount) return false;
  Locked<FieldSlot> slots(e->slots);
  if (!slots) return false;
  *index = e->currentSlot;
  *slot = slots.get()[e->currentSlot];
  return true;
}

int currentType() {
  int32_t index = kNoSlot;
  FieldSlot slot{};
  return currentSlot(&index, &slot) ? slot.type : 0;
}

// Types whose editor moves its drop list with Up and Down.
bool movesDropList(int type) {
  switch (type) {
    case kTable:
    case kTableSpan:
    case kTableMulti:
    case kTableMultiSpan:
    case kMulti:
    case kMultiSpan:
    case kDbLink:
    case kDbLinkSpan:
    case kOleObject:
      return true;
    default:
      return false;
  }
}

void moveDropList(HWND editor, bool down) {
  HWND list = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    if (e) list = e->dropList;
  }
  if (!list) return;
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  const int current = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(movedListSelection(current, count, down)), 0);
  SendMessageA(GetParent(editor), WM_COMMAND, MAKEWPARAM(kListaValori, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(editor));
}

// Whether the form holds a value that would make a record: a list of the
// list types, or a text with something besides blanks and line breaks (the
// not-indexed texts, image names and objects do not count).
bool formHoldsValue() {
  Locked<EntrySession> e(library.entrySession);
  Locked<FieldSlot> slots(e ? e->slots : nullptr);
  for (int32_t i = 0; slots && i < e->slotCount; ++i) {
    const FieldSlot& s = slots.get()[i];
    if (s.type == kCaptionSlot || !s.value) continue;
    switch (s.type) {
      case kFullTextNotIndexed:
      case kAlphanumericNotIndexed:
      case kImage:
      case kMultiNotIndexed:
      case kOleObject:
        continue;
      default:
        if (isListType(s.type) || s.type == kStructure || holdsValue(win::blockText(s.value))) return true;
    }
  }
  return false;
}

// Esc in the name box of an image field: leave the entry, after asking when
// the form holds values; Cancel takes the user back to the field.
void escapeFromImage(HWND editor) {
  HWND form = library.entryWindow;
  if (formHoldsValue()) {
    win::GlobalBlock text(errore("E026", "", library.session));
    if (!text) return;
    const std::string question = win::blockText(text.get());
    if (win::showMessageBox(editor, question.c_str(), win::kProductCaption, MB_OKCANCEL) == IDCANCEL) {
      int32_t index = kNoSlot;
      FieldSlot slot{};
      HWND image = form ? reinterpret_cast<HWND>(GetWindowLongPtrA(form, entry_window::kImageField)) : nullptr;
      if (form && !IsWindow(image) && currentSlot(&index, &slot)) {
        // The image window went with the question: a new one over the field's box.
        Locked<EntrySession> e(library.entrySession);
        Locked<FieldSlot> slots(e ? e->slots : nullptr);
        image = CreateWindowExA(WS_EX_WINDOWEDGE, "ImgEntryClass", "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, slot.x, slot.y, slot.width,
                                slot.height, form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(slot.controlId)),
                                library.instance, slots ? &slots.get()[index] : nullptr);
        SetWindowLongPtrA(form, entry_window::kImageField, reinterpret_cast<LONG_PTR>(image));
      }
      if (form) creaEditorCampoDlg(form, library.entrySession);
      return;
    }
  }
  if (form) PostMessageA(GetParent(form), WM_COMMAND, IDCANCEL, 0);
}

// A click into an image window's name box makes the image field current:
// true when the click goes on to the box.
bool clickIntoNameBox() {
  HWND form = library.entryWindow;
  int32_t previous = kNoSlot, firstImage = kNoSlot;
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    if (!slots) return true;
    previous = e->currentSlot;
    for (int32_t i = 0; i < e->slotCount && firstImage == kNoSlot; ++i)
      if (slots.get()[i].type == kImage) firstImage = i;
    if (firstImage == kNoSlot) return true;
    e->currentSlot = firstImage;
  }
  prossimoCampo(library.entrySession, 0);
  if (previous == firstImage) return true;
  if (form && creaEditorCampoDlg(form, library.entrySession) >= 1) return true;
  Locked<EntrySession> e(library.entrySession);
  if (e) e->currentSlot = previous;
  return false;
}

// `text` cut to the room that the editor's limit leaves beside the text
// that the selection does not replace.
std::string withinLimit(HWND editor, const char* text) {
  CHARRANGE selection{};
  SendMessageA(editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  const LRESULT limit = SendMessageA(editor, EM_GETLIMITTEXT, 0, 0);
  const LRESULT kept = GetWindowTextLengthA(editor) - std::abs(selection.cpMax - selection.cpMin);
  const size_t room = static_cast<size_t>(std::max<LRESULT>(limit - kept, 0));
  std::string cut(text);
  if (cut.size() > room) cut.resize(room);
  return cut;
}

// The clipboard's text, pasted as a replacement of the selection.
void pastePlainText(HWND editor) {
  if (!OpenClipboard(editor)) return;
  std::string text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(data))) {
      text.assign(p, strnlen(p, GlobalSize(data)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  SendMessageA(editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT editEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case EM_REPLACESEL:
      // The platform's control takes a replacement whole, however long: it is
      // cut to the field's limit here.
      if (lParam) {
        const std::string cut = withinLimit(window, reinterpret_cast<const char*>(lParam));
        return passOn(library.baseRichEdit, window, message, wParam, reinterpret_cast<LPARAM>(cut.c_str()));
      }
      break;
    case WM_PASTE:
      pastePlainText(window);
      return 0;
    case WM_KEYDOWN:
      if ((wParam == VK_UP || wParam == VK_DOWN) && movesDropList(currentType())) {
        moveDropList(window, wParam == VK_DOWN);
      }
      break;
    case WM_CHAR: {
      if (GetKeyState(VK_CONTROL) < 0) {
        if (library.entryWindow) PostMessageA(library.entryWindow, kControlCharacterMessage, wParam, lParam);
        // A control character typed with Ctrl is a command of the form, not
        // text: passed on, Ctrl+I would put a tab and Ctrl+M a line break
        // into the value where the caret stands. A character that Ctrl with
        // Alt (AltGr) makes on some keyboards still goes into the text.
        if (wParam < ' ') return 0;
        break;
      }
      const int type = currentType();
      if (type == kInteger && integerEditorRefuses(static_cast<unsigned>(wParam))) {
        win::messageBeep();
        return 0;
      }
      if (wParam == '\t') {
        PostMessageA(GetParent(window), kNextFieldMessage, 0, 0);
        return 0;
      }
      if (wParam == '\r') {
        aggiungiValoreLista(window, library.entrySession);
        if (type == kFullText || type == kFullTextNotIndexed) break;
        return 0;
      }
      if (wParam == VK_ESCAPE && type == kImage) {
        escapeFromImage(window);
        return 0;
      }
      break;
    }
    case WM_LBUTTONDOWN:
      if (GetParent(window) == library.entryWindow && apriDialogoCampo(window)) return 0;
      if (GetParent(window) != library.entryWindow && !clickIntoNameBox()) return 0;
      break;
  }
  return passOn(library.baseRichEdit, window, message, wParam, lParam);
}

LRESULT listboxMulti(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_DELETE && SendMessageA(window, LB_GETCURSEL, 0, 0) != LB_ERR) {
    const LRESULT selected = SendMessageA(window, LB_GETCURSEL, 0, 0);
    int32_t index = kNoSlot;
    FieldSlot slot{};
    HWND editor = nullptr;
    if (currentSlot(&index, &slot) && library.entryWindow) editor = GetDlgItem(library.entryWindow, slot.controlId);
    if (editor) {
      std::string text = win::databaseText(editor, library.session);
      if (text.size() > 256) text.resize(256);
      Locked<EntrySession> e(library.entrySession);
      Locked<FieldSlot> slots(e ? e->slots : nullptr);
      if (slots) removeValue(&slots.get()[index].value, text);
    }
    SendMessageA(window, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    if (editor) SetWindowTextA(editor, "");
  }
  return passOn(library.baseListBox, window, message, wParam, lParam);
}

// A table field's drop list: its rows answered from the editor's store.
LRESULT valueList(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT answer = 0; answerValueListRow(window, message, wParam, lParam, &answer)) return answer;
  return passOn(library.baseListBox, window, message, wParam, lParam);
}

LRESULT listboxTab(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_DELETE) {
    SendMessageA(GetParent(window), WM_COMMAND, kListaValori, kDropListDelete);
  }
  return valueList(window, message, wParam, lParam);
}

HFONT dateFont() {
  Locked<EntrySession> e(library.entrySession);
  return e ? e->valueFont : nullptr;
}

// The three parts of a date editor; false when one cannot be made.
bool makeDateParts(HWND window) {
  return entry::makeDateParts(window, "EditStructEntryClass", dateFont(), RECT{2, 0, 2, 0});
}

void paintDateSlashes(HWND window) {
  entry::paintDateSlashes(window, dateFont());
}

// Tab in a date part (`part`, the part that sent it; 0: the part that has
// the focus): the next part, or out of the date editor (`leave`).
template <typename Leave>
void dateTab(HWND window, WPARAM part, Leave&& leave) {
  if (!tabDatePart(window, static_cast<int>(part), GetKeyState(VK_SHIFT) < 0)) leave();
}

LRESULT dataField(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // A date without its parts is no editor: the form keeps its other fields.
      return makeDateParts(window) ? 0 : -1;
    case WM_PAINT:
      paintDateSlashes(window);
      return 0;
    case WM_PRINTCLIENT:
      drawDateSlashes(reinterpret_cast<HDC>(wParam), dateFont());
      return 0;
    case WM_SETFOCUS:
      // The focus given to the date goes on to its day.
      if (HWND day = GetDlgItem(window, kDayPart)) SetFocus(day);
      return 0;
    case WM_DESTROY: {
      Locked<EntrySession> e(library.entrySession);
      if (e && e->editor == window) e->editor = nullptr;
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL && library.entryWindow) PostMessageA(library.entryWindow, WM_COMMAND, IDCANCEL, 0);
      break;
    case kNextFieldMessage:
      dateTab(window, wParam, [] {
        if (library.entryWindow) PostMessageA(library.entryWindow, kNextFieldMessage, 0, 0);
      });
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT dataE(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      if (!makeDateParts(window)) {
        messErrore("Q088", "", library.session);
        PostMessageA(GetParent(window), WM_COMMAND, IDCANCEL, 0);
      }
      return 0;
    case WM_PAINT:
      paintDateSlashes(window);
      return 0;
    case WM_PRINTCLIENT:
      drawDateSlashes(reinterpret_cast<HDC>(wParam), dateFont());
      return 0;
    case WM_DESTROY:
      return 0;
    case kNextFieldMessage:
      dateTab(window, wParam, [window] { PostMessageA(GetParent(window), WM_NEXTDLGCTL, 0, 0); });
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT editStructEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR && wParam == '\t') {
    // The part names itself: the date editor walks on from it even when the
    // focus has left the form meanwhile.
    PostMessageA(GetParent(window), kNextFieldMessage, static_cast<WPARAM>(GetDlgCtrlID(window)), 0);
    return 0;
  }
  if (message == WM_CHAR && wParam == VK_ESCAPE) {
    if (library.entryWindow) PostMessageA(library.entryWindow, WM_CLOSE, 0, 0);
    return 0;
  }
  return passOn(library.baseEdit, window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK valueListProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&] { return valueList(w, m, wp, lp); });
}

}  // namespace tolmeris::entry

using namespace tolmeris::entry;

LRESULT CALLBACK EditEntryWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&] { return editEntry(w, m, wp, lp); });
}

LRESULT CALLBACK ListboxMultiWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&] { return listboxMulti(w, m, wp, lp); });
}

LRESULT CALLBACK ListboxTabWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&] { return listboxTab(w, m, wp, lp); });
}

LRESULT CALLBACK DataFieldWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&] { return dataField(w, m, wp, lp); });
}

LRESULT CALLBACK DataEWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&] { return dataE(w, m, wp, lp); });
}

LRESULT CALLBACK EditStructEntryWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&] { return editStructEntry(w, m, wp, lp); });
}

LRESULT CALLBACK EditMultiStructWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&]() -> LRESULT {
    if (m == WM_CHAR && wp == '\r') {
      PostMessageA(GetParent(w), kSubFieldEnter, 0, 0);
      return 0;
    }
    return passOn(library.baseEdit, w, m, wp, lp);
  });
}

LRESULT CALLBACK MyEditWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&]() -> LRESULT {
    if (m == WM_KEYDOWN && wp == VK_RETURN) {
      SendMessageA(GetParent(w), WM_KEYDOWN, VK_RETURN, 0);
      return 0;
    }
    return passOn(library.baseEdit, w, m, wp, lp);
  });
}

LRESULT CALLBACK EditNumEntryWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return guarded(w, m, wp, lp, [&]() -> LRESULT {
    if (m == WM_CHAR && wp != '\b' && (wp < '0' || wp > '9')) return 0;
    return passOn(library.baseEdit, w, m, wp, lp);
  });
}
