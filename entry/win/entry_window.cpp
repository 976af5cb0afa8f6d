// The entry form's window "ChildEntryClass": its start (the store of
// entered records, the slots laid out from the definition), painting,
// scrolling and closing steps.
#include <windows.h>

#include <memory>
#include <vector>

#include "entry_host.h"
#include "tolmeris/entry/field_drawing.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/form/window_scroll.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "tolmeris/win/window_guard.h"
#include "tolmeris/entry/value_checks.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// Closes the form without telling the dialog.
constexpr WORD kCloseQuietly = 1302;

// What the open form holds beside its session block.
struct FormState {
  // Set by openStore and emptied when the form closes or its start fails. entryStore lends it out
  // as a plain pointer.
  std::unique_ptr<fdati::Store> store;
  // The form's background colour as a brush, handed to child controls that ask for their colours;
  // deleted in closingSteps.
  HBRUSH formBrush = nullptr;
};
// A single object at file scope, so only one entry form can be open at a time.
FormState form;

// Opens or creates the user's store of entered records for the open database
// (apriArchivioEntry).
bool openStore() {
  // Copied out of the session so that its lock is not held during the file work and messages
  // below.
  std::string localRoot;
  int32_t code = 0;
  {
    Locked<SessioneDB> s(library.session);
    if (!s) return false;
    localRoot = win::blockText(s->localRoot);
    code = s->databaseCode;
  }
  std::vector<definition::FieldEntry> fields = entryFieldTable();
  if (!creaDirLocale(library.session)) {
    messErrore("F002", localDatabaseFolder(localRoot, code).c_str(), library.session);
    return false;
  }
  // A hand-off that a stopped program left unfinished is settled first: a
  // record already indexed leaves its store before the form shows it.
  const std::string handOff = localRoot + "\\" + fdati::kHandOffName;
  if (!fdati::settleHandOff(win::win32FileSystem(), localRoot + "\\" + fdati::kHandOffMarkName, handOff,
                            win32EntryHost()))
    return false;
  form.store = std::make_unique<fdati::Store>(win::win32FileSystem(),
                                              fdati::storeFiles(localDatabaseFolder(localRoot, code), '\\'),
                                              std::move(fields), win32EntryHost());
  // Any result but 1 is a failure. The store is dropped so that entryStore returns null rather
  // than a store that did not open.
  if (form.store->apriArchivioEntry() != 1) {
    form.store.reset();
    return false;
  }
  // The form starts on a new record after the stored ones: with 7 stored, currentRecord is 8. The
  // start and directory positions are those of the last stored record.
  const fdati::Position& p = form.store->position();
  Locked<EntrySession> e(library.entrySession);
  if (!e) return false;
  e->recordCount = p.count;
  e->currentRecord = p.count + 1;
  e->recordStart = p.lastStart;
  e->directoryBlock = p.lastDirectory;
  return true;
}

// The proposed values of the automatic numbers (componiCodiceAutomatico).
void proposeAutonumbers() {
  Locked<EntrySession> e(library.entrySession);
  if (!e) return;
  Locked<FieldSlot> slots(e->slots);
  for (int32_t i = 0; slots && i < e->slotCount; ++i) {
    FieldSlot& slot = slots.get()[i];
    // A slot that already has a value keeps it. The new text belongs to the slot and is freed with
    // the session block.
    if (slot.type != kAutonumber || slot.value) continue;
    slot.value = win::newText(proposedAutonumber(slot.prefix, slot.digits, slot.counter));
  }
}

// Runs inside WM_CREATE, and a false from any step cancels the window. The order matters: the
// slots must be laid out before a current box is chosen, and that choice must be made before its
// editor is created.
bool start(HWND window) {
  // Set at once, since CreateWindowExA has not yet returned to the dialog and the store's
  // questions already use this window as their owner.
  library.entryWindow = window;
  // Loaded once and kept in `library`, so a form opened later finds it there.
  if (!library.cellMenu) {
    if (HINSTANCE resources = resourceLibrary()) library.cellMenu = LoadMenuA(resources, "MENUCASELLE");
  }
  if (!openStore()) return false;
  if (!caricaLayoutEntry(window, library.entrySession)) return false;
  if (caricaIter(window, library.entrySession) < 1) return false;
  if (!apriTolmData(window)) return false;
  if (!leggiParamImmagini(window)) return false;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return false;
    // The search for an editable box begins at the first slot.
    e->currentSlot = 0;
  }
  // The first editable box becomes current; a form without one has none.
  if (prossimoCampo(library.entrySession, 0) < 0) {
    Locked<EntrySession> e(library.entrySession);
    e->currentSlot = kNoSlot;
  }
  placeEntryWindow(window);
  {
    Locked<EntrySession> e(library.entrySession);
    form.formBrush = CreateSolidBrush(e ? e->background : RGB(255, 255, 255));
  }
  // Fills the automatic numbers of the whole form; building an editor would fill only the box it
  // is made for.
  proposeAutonumbers();
  // Also gives 1 when no box is current, so a form without an editable box still opens.
  if (creaEditorCampo(window, library.entrySession) < 1) return false;
  ShowWindow(window, SW_SHOW);
  SendMessageA(window, WM_NCACTIVATE, 1, 0);
  return creaBrowserFile(window, 1) >= 1;
}

// Runs on WM_DESTROY. The dialog may have freed the session block by then, so nothing here reads
// it.
void closingSteps(HWND window) {
  if (form.formBrush) DeleteObject(form.formBrush);
  form.formBrush = nullptr;
  form.store.reset();
  if (HWND panel = reinterpret_cast<HWND>(GetWindowLongPtrA(window, entry_window::kBrowserPanel))) {
    DestroyWindow(panel);
  }
  // The background belongs to the window class and would otherwise carry over to the next window
  // made from it.
  SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
  HMENU menu = nullptr;
  {
    Locked<SessioneDB> s(library.session);
    if (s) menu = s->mainMenu;
  }
  if (menu) {
    auto set = [](HMENU m, std::initializer_list<UINT> ids, UINT state) {
      for (UINT id : ids) EnableMenuItem(m, id, MF_BYCOMMAND | state);
    };
    // Submenus are found by position and may be missing, hence the tests; their items are set by
    // command.
    HMENU first = GetSubMenu(menu, 0), second = GetSubMenu(menu, 1), third = GetSubMenu(menu, 2);
    if (first) {
      set(first, {280, 213, 211}, MF_ENABLED);
      set(first, {284, 1228, 1227, 282, 283, 1220, 1221, 230, 231}, MF_GRAYED);
    }
    if (second) set(second, {287}, MF_GRAYED);
    if (third) set(third, {293, 295, 294, 296}, MF_GRAYED);
  }
  PostMessageA(GetParent(window), WM_COMMAND, 277, 0);
  // From here on the dialog's tests of library.entryWindow stop it from passing commands to a
  // destroyed window.
  library.entryWindow = nullptr;
}

// BeginPaint and EndPaint must stay paired, as they mark the area as painted; otherwise WM_PAINT
// would keep coming. The boxes are drawn first and the list buttons after them.
void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  disegnaCampiEntry(window, library.entrySession, dc);
  // The list buttons of the normative-link fields.
  Locked<EntrySession> e(library.entrySession);
  Locked<FieldSlot> slots(e ? e->slots : nullptr);
  HBITMAP empty = LoadBitmapA(library.instance, "LIST"), full = LoadBitmapA(library.instance, "LISTRED");
  for (int32_t i = 0; slots && i < e->slotCount; ++i) {
    const FieldSlot& s = slots.get()[i];
    if (s.type != kNormativeLink || s.accessMode == kHidden) continue;
    // A box at x 100, y 50, width 200 and offset 16 has its button at 322, 54. openListButton
    // works out the clickable area from the same values, so the two must change together.
    disegnaBitmap(dc, s.value ? full : empty, s.x + s.width + s.boxOffset + 6, s.y + 4);
  }
  if (empty) DeleteObject(empty);
  if (full) DeleteObject(full);
  EndPaint(window, &ps);
}

// Scrolling changes the slots themselves: their y is always the present position in the window, so
// painting and click tests need no scroll offset.
void scroll(HWND window, WPARAM request) {
  Locked<EntrySession> e(library.entrySession);
  if (!e) return;
  int position = e->scrollPosition;
  const int difference = tolmeris::form::scrollFormWindow(window, request, &position);
  if (difference == 0) return;
  e->scrollPosition = position;
  Locked<FieldSlot> slots(e->slots);
  HDWP moves = BeginDeferWindowPos(2);
  for (int32_t i = 0; slots && i < e->slotCount; ++i) {
    FieldSlot& s = slots.get()[i];
    // A difference of -20 takes a box from y 100 to y 80. Captions move too.
    s.y += difference;
    HWND box = nullptr;
    // The image window is a real child, so it must be moved along with its slot.
    if (s.type == kImage) box = reinterpret_cast<HWND>(GetWindowLongPtrA(window, entry_window::kImageField));
    if (box && moves)
      moves = DeferWindowPos(moves, box, nullptr, s.x + s.boxOffset + 5, s.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  // DeferWindowPos returns null on failure, and then there is no batch left to end.
  if (moves) EndDeferWindowPos(moves);
  // Must follow the loop, because it reads the new slot position. It skips an image field, whose
  // window has moved already.
  ricollocaEditore();
  InvalidateRect(window, nullptr, TRUE);
}

LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT r = 0; gestisciEditoriForm(window, message, wParam, lParam, &r)) return r;
  // The editors and the entry commands see each message first; the cases below get only what both
  // have declined.
  if (LRESULT result = 0; entryCommand(window, message, wParam, &result)) return result;
  switch (message) {
    case WM_CREATE:
      if (!start(window)) {
        // Undoes what `start` set before it failed. Returning -1 makes CreateWindowExA return
        // null, and the dialog then ends.
        library.entryWindow = nullptr;
        form.store.reset();
        return -1;
      }
      return 0;
    case WM_DESTROY:
      closingSteps(window);
      break;
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_VSCROLL:
      scroll(window, wParam);
      return 0;
    case WM_SETFOCUS: {
      Locked<EntrySession> e(library.entrySession);
      // The form passes the focus on to the current editor, so that typing goes to the field.
      if (e && e->editor) {
        SetFocus(e->editor);
        BringWindowToTop(e->editor);
      }
      break;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      Locked<EntrySession> e(library.entrySession);
      if (!e || !form.formBrush) break;
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, e->background);
      // The brush is reset and its origin moved to the form's client corner, so that a dithered
      // colour lines up with the form behind the control.
      UnrealizeObject(form.formBrush);
      POINT origin{0, 0};
      ClientToScreen(window, &origin);
      SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
      return reinterpret_cast<LRESULT>(form.formBrush);
    }
    case WM_MEASUREITEM:
      // Row height of the owner-drawn lists. A fixed-height list asks once, while it is being
      // created.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
      return TRUE;
    case WM_CLOSE:
      // The form ends with its dialog, unless the user keeps unsaved input.
      if (!closeWithQuestion(window)) return 0;
      // The form does not destroy itself here: the dialog frees the session and takes the form
      // down with it.
      PostMessageA(GetParent(window), WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(window));
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        // Passed straight to the dialog; unlike WM_CLOSE, no question is asked at this point.
        PostMessageA(GetParent(window), WM_COMMAND, wParam, lParam);
        return 0;
      }
      if (LOWORD(wParam) == kCloseQuietly) {
        if (closeWithQuestion(window)) DestroyWindow(window);
        return 0;
      }
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Null before the store has opened and after the form closes. The form keeps ownership, so callers
// must not delete the pointer or hold it past closing.
fdati::Store* entryStore() {
  return form.store.get();
}

}  // namespace tolmeris::entry

LRESULT CALLBACK ChildEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace tolmeris;
  return win::guardWindow(window, message, wParam, lParam, entry::library.session,
                          [&] { return entry::handle(window, message, wParam, lParam); });
}
