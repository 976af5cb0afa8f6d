// The file and drive browser beside the entry form and the form designer
// ("DirClass", its drag list "ListboxClass"): a file dragged out of the list
// and released over the form's image field is shown there; over a text-file
// field (".txt" only) or an object field its full path becomes the field's
// value.
#include <windows.h>

#include "file_browser.h"
#include "image_field.h"
#include "tolmeris/entry/file_browser_panel.h"
#include "tolmeris/entry/reserved_text.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/window_guard.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// One browser at a time: its state and the drag of its list.
BrowserPanel panel;
// A press moves the list to kPressed, and a move with the button down over a file item moves it to
// kDragging. Only a release in kDragging counts as a drop, so a plain click drops nothing.
enum DragState : int { kIdle = 0, kPressed = 1, kDragging = 2 };
int dragState = kIdle;

// Gives null when there is no entry session to lock.
HFONT valueFont() {
  Locked<EntrySession> e(library.entrySession);
  return e ? e->valueFont : nullptr;
}

// The cursor in the entry window's client coordinates.
POINT cursorInForm() {
  // Without an entry window the point stays in screen coordinates, so callers check
  // library.entryWindow first.
  POINT at{};
  GetCursorPos(&at);
  if (library.entryWindow) ScreenToClient(library.entryWindow, &at);
  return at;
}

// Both edges count as inside: left 10 with width 100 accepts x from 10 to 110.
bool inside(POINT at, int left, int top, int right, int bottom) {
  return at.x >= left && at.x <= right && at.y >= top && at.y <= bottom;
}

// The comparison ignores case. The length test must come first, as size() - 3 would wrap around
// for a shorter name and substr would throw.
bool endsInTxt(std::string_view name) {
  return name.size() >= 3 && lstrcmpiA(std::string(name.substr(name.size() - 3)).c_str(), "txt") == 0;
}

// The dropped file's full path under the mask: nothing (after a beep) when it
// would pass MAX_PATH, or (after "E046") when it holds a reserved character.
std::optional<std::string> droppedPath(const std::string& name) {
  const std::optional<std::string> path = percorsoNelBrowser(panel, name);
  if (!path) {
    MessageBeep(static_cast<UINT>(-1));
    return {};
  }
  if (!controllaCaratteriRiservati(library.session, *path)) return {};
  return path;
}

}  // namespace

// Returns 1, or -1 when the panel could not be created. The handle goes into the window slot that
// DirWndProc clears on WM_DESTROY.
int creaBrowserFile(HWND window, int enabled) {
  panel.session = library.session;
  HWND browser = creaPannelloBrowser(GetParent(window), IDC_ENTRY_TOOLBAR, "DirClass", library.instance, enabled != 0,
                                     library.session);
  if (!browser) return -1;
  SetWindowLongPtrA(window, entry_window::kBrowserPanel, reinterpret_cast<LONG_PTR>(browser));
  return 1;
}

// Returns 0 when the drop is not for the image field or its path is refused, otherwise the result
// of mostraImmagineLasciata.
int lasciaSuImmagine(HWND, const std::string& name) {
  HWND field = nullptr;
  {
    // The block ends the locks before droppedPath can report an error; only the window handle is
    // carried out of it.
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    if (!slots || !library.entryWindow) return 0;
    const FieldSlot* image = nullptr;
    // The search stops at the first image slot, so a further one would not be tested.
    for (int32_t i = 0; i < e->slotCount && !image; ++i)
      if (slots.get()[i].type == kImage) image = &slots.get()[i];
    if (!image || image->accessMode != kEditable) return 0;
    if (!inside(cursorInForm(), image->x, image->y, image->x + image->width, image->y + image->height)) return 0;
    field = reinterpret_cast<HWND>(GetWindowLongPtrA(library.entryWindow, entry_window::kImageField));
  }
  const std::optional<std::string> path = droppedPath(name);
  if (!path || !field) return 0;
  return mostraImmagineLasciata(field, *path);
}

// Returns 1 when the field holds the path, 0 when the drop does not apply, and -1 when memory runs
// out. The slot is found and copied under one lock, then written under a second, so that no lock
// is held while droppedPath reports.
int lasciaSuCampo(HWND, const std::string& name) {
  if (!library.entryWindow) return 0;
  const POINT at = cursorInForm();
  int32_t index = kNoSlot;
  FieldSlot slot{};
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    for (int32_t i = 0; slots && i < e->slotCount; ++i) {
      const FieldSlot& s = slots.get()[i];
      // The box starts boxOffset to the right of the slot: x 20, offset 80 and width 100 accept x
      // from 100 to 200. Captions are passed over, and the first slot hit wins.
      const int left = s.x + s.boxOffset;
      if (s.type != kCaptionSlot && inside(at, left, s.y, left + s.width, s.y + s.height)) {
        index = i;
        slot = s;
        break;
      }
    }
  }
  if (index == kNoSlot || slot.accessMode != kEditable) return 0;
  if (slot.type != kTextFile && slot.type != kOleObject) return 0;
  if (slot.type == kTextFile && !endsInTxt(name)) return 0;
  const std::optional<std::string> path = droppedPath(name);
  if (!path) return 0;
  HWND editor = nullptr, dropList = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    if (!slots) return 0;
    FieldSlot& s = slots.get()[index];
    const bool current = e->currentSlot == index;
    if (s.type == kTextFile) {
      // The new text is allocated before the old one is freed, so a failure leaves the field's
      // value as it was.
      HGLOBAL text = win::newText(*path);
      if (!text) {
        messErrore("G001", "", library.session);
        return -1;
      }
      if (s.value) GlobalFree(s.value);
      s.value = text;
      if (current) editor = e->editor;
    } else {
      // An object field gathers paths instead of replacing its value. A path already in the list
      // counts as success and is not added twice.
      if (listHolds(s.value, *path)) return 1;
      if (!appendValues(&s.value, {*path})) {
        messErrore("G001", "", library.session);
        return -1;
      }
      if (current) dropList = e->dropList;
    }
    if (!current) editor = nullptr;
  }
  // The controls are updated after the locks are released, since these calls run other window
  // procedures. They are set only if the field is the current one.
  if (editor) win::setDatabaseText(editor, library.session, *path);
  if (dropList) SendMessageA(dropList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path->c_str()));
  // The repainted area runs from the slot's x to 5 pixels past the box: x 20, offset 80 and width
  // 100 give a right edge of 205.
  RECT box{slot.x, slot.y, slot.x + slot.width + slot.boxOffset + 5, slot.y + slot.height};
  InvalidateRect(library.entryWindow, &box, TRUE);
  HWND focus = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    if (e) focus = e->editor;
  }
  if (focus) SetFocus(focus);
  return 1;
}

LRESULT CALLBACK DirWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE:
        // The ids are set before the controls are created from the panel. Returning -1 makes the
        // window's creation fail.
        panel.ids = kEntryBrowserIds;
        if (!creaControlliBrowser(panel, window, library.instance, "ListboxClass", valueFont())) return -1;
        dragState = kIdle;
        return 0;
      case WM_DESTROY:
        liberaBrowser(panel);
        // The slot is cleared only if it still holds this window, so another browser's handle is
        // left alone.
        if (library.entryWindow &&
            reinterpret_cast<HWND>(GetWindowLongPtrA(library.entryWindow, entry_window::kBrowserPanel)) == window)
          SetWindowLongPtrA(library.entryWindow, entry_window::kBrowserPanel, 0);
        return 0;
      case kBrowserDropMessage:
        // Both targets are tried at the current cursor position. A slot of type kImage is turned
        // away by lasciaSuCampo.
        if (const std::optional<std::string> name = fileSelezionato(panel)) {
          lasciaSuImmagine(window, *name);
          lasciaSuCampo(window, *name);
        }
        return 0;
      default:
        break;
    }
    if (LRESULT result = 0; messaggioBrowser(panel, window, message, wParam, lParam, &result)) return result;
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

LRESULT CALLBACK ListboxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE:
        dragState = kIdle;
        break;
      case WM_LBUTTONDOWN:
        // The press still goes on to the base list box, which selects the item that the next mouse
        // move asks for.
        dragState = kPressed;
        break;
      case WM_MOUSEMOVE: {
        // wParam must be exactly MK_LBUTTON, so a move with Ctrl or Shift held does not start a
        // drag.
        if (dragState == kIdle || wParam != MK_LBUTTON) break;
        const LRESULT item = SendMessageA(window, LB_GETCURSEL, 0, 0);
        if (item == LB_ERR || SendMessageA(window, LB_GETITEMDATA, static_cast<WPARAM>(item), 0) != kBrowserFile)
          break;
        SetCursor(LoadCursorA(library.instance, "arrowf"));
        dragState = kDragging;
        // The base list box does not see this move, so the selection stays on the dragged file.
        return 0;
      }
      case WM_LBUTTONUP: {
        const bool dropped = dragState == kDragging;
        // The state is reset before any other procedure runs. The base list box then finishes its
        // own button handling before the parent is told of the drop.
        dragState = kIdle;
        const LRESULT r = CallWindowProcA(library.baseListBox, window, message, wParam, lParam);
        if (dropped) SendMessageA(GetParent(window), kBrowserDropMessage, 0, lParam);
        return r;
      }
      default:
        break;
    }
    return library.baseListBox ? CallWindowProcA(library.baseListBox, window, message, wParam, lParam)
                               : DefWindowProcA(window, message, wParam, lParam);
  });
}

}  // namespace tolmeris::entry
