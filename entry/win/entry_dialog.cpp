// dataEntry and the entry dialog "DataEntryProc": the dialog over the
// screen's work area with the entry toolbar and the form window, and the
// EntrySession block that every part of data entry reads.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <cstring>

#include "gardel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/entry/value_collection.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// Runs the entry dialog from start to end around the state shared in `library`. dataEntry stores
// the frame and session there, takes the resource library from the session and opens the dialog,
// whose messages reach `handle`. On WM_INITDIALOG, startDialog makes the session block first,
// because the toolbar takes its font from it and the form window fills it while being created.
// From then on `handle` passes toolbar commands to the form or the frame. IDCANCEL frees the block
// and ends the dialog with 1, while a failed start ends it with 0.
constexpr DWORD kEntryWindowStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER;

// The user's right to index the open database (operation 3); a missing
// permissions library or export counts as none, without a message.
LONG indexingRight() {
  win::LoadedLibrary gardel("gardel.dll", [] {});
  if (!gardel) return 0;
  auto test = gardel.get<PFN_testAutorizzazioni>("testAutorizzazioni");
  return test ? test(3, library.session, library.frame) : 0;
}

// Used once the session block exists. The shared handle is cleared after the release, so a later
// IDCANCEL cannot free the same block again.
void fail(HWND dialog) {
  if (library.entrySession) liberaSessioneEntry(dialog, library.entrySession);
  library.entrySession = nullptr;
  EndDialog(dialog, 0);
}

void startDialog(HWND dialog) {
  library.dialog = dialog;
  RECT work{};
  // The work area need not start at 0: with a 40-pixel bar on the left of a 1920-pixel screen,
  // left is 40 and the width is 1920 - 40 = 1880.
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(dialog, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top, SWP_NOZORDER);
  const bool mayIndex = indexingRight() > 0;
  // creaSessioneEntry sets this handle only when it succeeds, so after a failure there is nothing
  // to free and EndDialog is enough.
  library.entrySession = nullptr;
  if (!creaSessioneEntry()) {
    EndDialog(dialog, 0);
    return;
  }
  // Without the indexing right the index button gets TBSTATE_INDETERMINATE in place of
  // TBSTATE_ENABLED, so it shows grey and takes no clicks.
  if (!creaToolbarEntry(dialog, TBSTATE_ENABLED,
                        mayIndex ? static_cast<BYTE>(TBSTATE_ENABLED) : static_cast<BYTE>(TBSTATE_INDETERMINATE))) {
    fail(dialog);
    return;
  }
  // WM_CREATE is handled inside this call: the form's `start` already reads library.entrySession
  // and sets library.entryWindow. When `start` fails, the call returns null and the dialog closes.
  library.entryWindow =
      CreateWindowExA(WS_EX_CLIENTEDGE, "ChildEntryClass", "", kEntryWindowStyle, work.left, work.top,
                      work.right - work.left, work.bottom - work.top, dialog, nullptr, library.instance, nullptr);
  if (!library.entryWindow) fail(dialog);
}

INT_PTR handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      startDialog(dialog);
      return FALSE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // The tip text goes back inside the notification structure, so the FALSE returned here does
      // not matter.
      if (header && header->code == TTN_NEEDTEXTA) testoSuggerimentoEntry(dialog, header, header->idFrom);
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDCANCEL:
          // The block goes before the form window, which is destroyed only with the dialog. The
          // form's closing steps must therefore not rely on the session block.
          if (library.entrySession) liberaSessioneEntry(dialog, library.entrySession);
          library.entrySession = nullptr;
          EndDialog(dialog, 1);
          return TRUE;
        case CMD_SELECT_SCANNER:
        case CMD_SCAN:
          // The frame handles scanning; lParam tells it which form window asked.
          PostMessageA(library.frame, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(library.entryWindow));
          return FALSE;
        case CMD_ENTRY_PRINT:
          // Sent, not posted: the form has finished with the message before this returns.
          if (library.entryWindow) SendMessageA(library.entryWindow, 3354, 0, 0);
          return FALSE;
        case CMD_ENTRY_PREVIOUS:
        case CMD_ENTRY_NEXT:
        case CMD_ENTRY_SAVE:
        case CMD_ENTRY_INDEX:
        case CMD_ENTRY_DELETE:
        case CMD_ENTRY_GO_TO:
          if (library.entryWindow) PostMessageA(library.entryWindow, WM_COMMAND, wParam, lParam);
          return FALSE;
      }
      return FALSE;
    case 3357:
      if (library.entryWindow) PostMessageA(library.entryWindow, 3357, 0, 0);
      return FALSE;
  }
  return FALSE;
}

}  // namespace

// Null when the session cannot be locked; dataEntry then opens no dialog, and the string loaders
// leave their text empty.
HINSTANCE resourceLibrary() {
  Locked<SessioneDB> s(library.session);
  return s ? s->resourceLibrary : nullptr;
}

int creaSessioneEntry() {
  int32_t language = 0;
  HGLOBAL table = nullptr;
  {
    Locked<SessioneDB> s(library.session);
    if (!s) return 0;
    language = s->language;
    table = s->fieldTable;
  }
  // Any other language leaves the count as it was.
  if (language == kLanguageItalian) library.fieldTypeCount = 19;
  if (language == kLanguageEnglish || language == kLanguageGreek) library.fieldTypeCount = 18;
  HGLOBAL block = win::allocBlock(sizeof(EntrySession));
  if (!block) {
    messErrore("G001", "", library.session);
    return 0;
  }
  int32_t slots = 0;
  {
    win::FieldTableView fields(table);
    // Two slots per field, since slots hold captions as well as boxes. Twelve fields, one of them
    // an automatic code, give 22.
    for (const TabellaCampi& f : fields)
      if (f.type != kAutomaticCode) slots += 2;
  }
  Locked<EntrySession> e(block);
  if (!e) {
    GlobalFree(block);
    messErrore("G001", "", library.session);
    return 0;
  }
  // Needed because the zero-filled block would otherwise name slot 0 as current.
  e->slotCount = slots;
  e->currentSlot = kNoSlot;
  // The values are the database's texts: drawn in its character set.
  const LOGFONTA value{-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS,
                       DRAFT_QUALITY, 0x22, "MS Sans Serif"};
  // The block owns this font; liberaSessioneEntry deletes it.
  e->valueFont = win::createDatabaseFont(library.session, value);
  library.entrySession = block;
  return 1;
}

// Frees what the block owns and then the block itself; null is accepted. The caller must clear
// library.entrySession, as this function does not.
void liberaSessioneEntry(HWND, HGLOBAL block) {
  if (!block) return;
  liberaParamImmagini(block);
  {
    Locked<EntrySession> e(block);
    if (e) {
      if (e->slots) {
        Locked<FieldSlot> slots(e->slots);
        // An image field's editor is left alone because it belongs to the image window. The range
        // test also covers kNoSlot.
        if (slots && e->currentSlot >= 0 && e->currentSlot < e->slotCount &&
            slots.get()[e->currentSlot].type != kImage && e->editor) {
          DestroyWindow(e->editor);
        }
        e->editor = nullptr;
        for (int32_t i = 0; slots && i < e->slotCount; ++i) {
          FieldSlot& slot = slots.get()[i];
          if (slot.type == kCaptionSlot) continue;
          if (slot.defaultText) GlobalFree(slot.defaultText);
          slot.defaultText = nullptr;
          // A list type's value is a chain of nodes, so freeing only the first handle would lose
          // the others.
          if (isListType(slot.type)) {
            liberaListaValori(slot.value);
          } else if (slot.value) {
            GlobalFree(slot.value);
          }
          slot.value = nullptr;
        }
      }
      if (e->slots) GlobalFree(e->slots);
      e->slots = nullptr;
      if (e->formFont) DeleteObject(e->formFont);
      if (e->valueFont) DeleteObject(e->valueFont);
      if (e->backgroundBrush) DeleteObject(e->backgroundBrush);
      e->formFont = e->valueFont = nullptr;
      e->backgroundBrush = nullptr;
    }
  }
  // Done after the scope above has ended, so that the block is no longer locked when it is freed.
  GlobalFree(block);
}

}  // namespace tolmeris::entry

using namespace tolmeris;

// Returns 1 after a normal close, 0 when the resources are missing or the start failed, and -1
// when Windows cannot create the dialog.
LONG WINAPI dataEntry(HWND frame, HGLOBAL session) {
  using entry::library;
  return win::guardExport(-1, session, [&]() -> LONG {
    library.frame = frame;
    library.session = session;
    library.frameInstance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(frame, GWLP_HINSTANCE));
    HINSTANCE resources = entry::resourceLibrary();
    if (!resources) return 0;
    const INT_PTR result = DialogBoxParamA(resources, "DataEntryProc", frame, DataEntryProc, 0);
    library.dialog = nullptr;
    return static_cast<LONG>(result);
  });
}

INT_PTR CALLBACK DataEntryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, entry::library.session,
                          [&] { return entry::handle(dialog, message, wParam, lParam); });
}
