// The file browser down the left side of the modification window
// ("DirClass", its list a "ListboxMClass" whose drag ends in kListDrop): a
// picture dropped on the image field becomes its current image, a ".txt"
// file dropped on a text-file field becomes that field's file, a document
// dropped on an object field is added to its list.
#include <windows.h>

#include <algorithm>

#include "carvix.h"
#include "image_field.h"
#include "tolmeris/entry/file_browser_panel.h"
#include "tolmeris/entry/reserved_text.h"
#include "tolmeris/field_types.h"
#include "tolmeris/tokenizer.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::carvix {

namespace {

using entry::BrowserPanel;

// One browser at a time.
BrowserPanel panel;

// The record window's window word that keeps its browser.
constexpr int kBrowserWord = 0;

ModifySession* sessionOf() { return library.modify.get(); }

// The cursor in the record window's client coordinates.
POINT cursorInRecord() {
  POINT at{};
  GetCursorPos(&at);
  if (library.recordWindow) ScreenToClient(library.recordWindow, &at);
  return at;
}

bool inBox(const FieldSlot& s, POINT at) {
  return at.x >= s.x && at.x <= s.x + s.width && at.y >= s.y && at.y <= s.y + s.height;
}

// The full name of the dropped file: nothing after a beep when it would pass
// MAX_PATH, or after "E046" when it holds a reserved character.
std::optional<std::string> droppedPath(const std::string& name) {
  const std::optional<std::string> path = entry::percorsoNelBrowser(panel, name);
  if (!path) {
    MessageBeep(static_cast<UINT>(-1));
    return {};
  }
  if (!entry::controllaCaratteriRiservati(library.session, *path)) return {};
  return path;
}

void repaintSlot(const FieldSlot& s) {
  RECT box{s.x, s.y, s.x + s.width + 6, s.y + s.height + 1};
  InvalidateRect(library.recordWindow, &box, TRUE);
}

}  // namespace

int creaBrowserFile(HWND window) {
  HWND parent = GetParent(window);
  panel.session = library.session;
  RECT place{};
  HWND browser =
      entry::creaPannelloBrowser(parent, kToolbarId, "DirClass", library.module, true, library.session, &place);
  if (!browser) return -1;
  RECT client{};
  GetClientRect(parent, &client);
  SetWindowLongPtrA(window, kBrowserWord, reinterpret_cast<LONG_PTR>(browser));
  // The record moves right of the browser, as data entry's form stands
  // beside it: over the record the panel would hide the fields laid out at
  // its left, under it the panel could not be seen.
  SetWindowPos(window, nullptr, place.right, place.top, client.right - place.right, client.bottom - place.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return 1;
}

int lasciaImmagine(HWND, const std::string& name) {
  ModifySession* m = sessionOf();
  if (!m || !library.recordWindow) return 0;
  const POINT at = cursorInRecord();
  const auto image = std::find_if(m->slots.begin(), m->slots.end(), [&](const FieldSlot& s) {
    return s.type == kImage && s.access == kEditable && inBox(s, at);
  });
  if (image == m->slots.end()) return 0;
  const size_t index = static_cast<size_t>(image - m->slots.begin());
  HWND field = FindWindowExA(library.recordWindow, nullptr, "ImgModClass", nullptr);
  if (!field) return 0;
  const std::optional<std::string> path = droppedPath(name);
  if (!path) return 0;
  const int shown = lasciaImmagineSuCampo(field, *path);
  if (shown > 0 && index < m->slots.size()) m->slots[index].modified = true;
  return shown;
}

int lasciaFileCampo(HWND, const std::string& name) {
  ModifySession* m = sessionOf();
  if (!m || !library.recordWindow) return 0;
  const POINT at = cursorInRecord();
  const auto hit = std::find_if(m->slots.begin(), m->slots.end(), [&](const FieldSlot& s) {
    return s.type != kCaptionSlot && s.access != kNoAccess && inBox(s, at);
  });
  if (hit == m->slots.end() || hit->access != kEditable) return 0;
  const size_t index = static_cast<size_t>(hit - m->slots.begin());
  const int type = hit->type;
  // A text file's name must end in "txt" as written, in lower case.
  if (type == kTextFile && (name.size() < 3 || name.compare(name.size() - 3, 3, "txt") != 0)) return 0;
  if (type != kTextFile && type != kOleObject) return 0;
  const std::optional<std::string> path = droppedPath(name);
  if (!path) return 0;
  FieldSlot& slot = m->slots[index];
  if (type == kTextFile) {
    slot.edited = SlotValue::ofText(*path);
    slot.droppedFile = true;
    slot.fileText.clear();
  } else {
    const SlotValue& now = currentValue(slot);
    std::vector<std::string> items = now.kind == SlotValue::Kind::list ? now.items : std::vector<std::string>{};
    if (now.kind == SlotValue::Kind::text && !now.text.empty()) items.push_back(now.text);
    if (std::find(items.begin(), items.end(), *path) != items.end()) return 1;
    items.push_back(*path);
    slot.edited = SlotValue::ofList(std::move(items));
  }
  slot.modified = true;
  if (m->current == static_cast<int>(index)) rebuildEditor(library.recordWindow);
  repaintSlot(slot);
  return 1;
}

bool leggiTestiLasciati(HWND owner) {
  ModifySession* m = sessionOf();
  if (!m) return true;
  for (FieldSlot& slot : m->slots) {
    if (slot.type != kTextFile || !slot.droppedFile) continue;
    const SlotValue& now = currentValue(slot);
    if (now.kind != SlotValue::Kind::text) continue;
    const win::WholeFile file = win::readWholeFile(owner, now.text, library.session);
    if (!file) return false;
    slot.fileText = file.bytes;
    words::normaliseFileText(slot.fileText);
  }
  return true;
}

LRESULT CALLBACK DirWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (msg) {
      case WM_CREATE: {
        panel.ids = entry::kModifyBrowserIds;
        const HFONT font = library.modify ? library.modify->fieldFont : nullptr;
        return entry::creaControlliBrowser(panel, window, library.module, "ListboxMClass", font) ? 0 : -1;
      }
      case WM_DESTROY:
        entry::liberaBrowser(panel);
        if (library.recordWindow &&
            reinterpret_cast<HWND>(GetWindowLongPtrA(library.recordWindow, kBrowserWord)) == window)
          SetWindowLongPtrA(library.recordWindow, kBrowserWord, 0);
        return 0;
      case kListDrop:
        // Only a file of the list is dropped; a folder or a drive is not.
        if (const std::optional<std::string> name = entry::fileSelezionato(panel)) {
          if (lasciaImmagine(window, *name) == 0) lasciaFileCampo(window, *name);
        }
        return 0;
      default:
        break;
    }
    if (LRESULT result = 0; entry::messaggioBrowser(panel, window, msg, wParam, lParam, &result)) return result;
    return DefWindowProcA(window, msg, wParam, lParam);
  });
}

}  // namespace tolmeris::carvix
