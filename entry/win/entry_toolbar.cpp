// The entry toolbar: its buttons, the record label and counter beside them,
// and the tooltips of the entry and form-design buttons.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <cstdio>

#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// Builds the toolbar of the entry dialog and keeps its counter and tips up to date.
// creaToolbarEntry needs the session block in place, because the label and counter beside the
// buttons use its value font. mostraContatore later finds the counter through library.dialog and
// the control ids. TBSTYLE_TOOLTIPS makes the toolbar ask for tips by notification;
// testoSuggerimentoEntry answers by looking the command up in kTips and loading its string from
// the resource library.
constexpr DWORD kToolbarStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS;

struct Tip {
  WPARAM command;
  UINT string;
};
// A command missing from this table shows no tip, so a new button needs a row here as well.
constexpr Tip kTips[] = {
    {CMD_ENTRY_PREVIOUS, IDS_TIP_ENTRY_PREVIOUS},
    {CMD_ENTRY_NEXT, IDS_TIP_ENTRY_NEXT},
    {CMD_ENTRY_GO_TO, IDS_TIP_ENTRY_GO_TO},
    {CMD_ENTRY_SAVE, IDS_TIP_ENTRY_SAVE},
    {CMD_ENTRY_INDEX, IDS_TIP_ENTRY_INDEX},
    {CMD_ENTRY_DELETE, IDS_TIP_ENTRY_DELETE},
    {CMD_SELECT_SCANNER, IDS_TIP_ENTRY_SELECT_SCANNER},
    {CMD_SCAN, IDS_TIP_ENTRY_SCAN},
    {CMD_ENTRY_PRINT, IDS_TIP_ENTRY_PRINT},
    {289, IDS_TIP_DESIGN_COLOUR},
    {290, IDS_TIP_DESIGN_FONT},
    {291, IDS_TIP_DESIGN_GRID},
    {CELL_ALIGN_LEFT, IDS_TIP_DESIGN_ALIGN_LEFT},
    {CELL_ALIGN_RIGHT, IDS_TIP_DESIGN_ALIGN_RIGHT},
    {CELL_ALIGN_TOP, IDS_TIP_DESIGN_ALIGN_TOP},
    {CELL_ALIGN_BOTTOM, IDS_TIP_DESIGN_ALIGN_BOTTOM},
};

// A single image field is enough to keep the two scanner buttons enabled.
bool databaseHasImageField() {
  HGLOBAL table = nullptr;
  {
    Locked<SessioneDB> s(library.session);
    if (s) table = s->fieldTable;
  }
  win::FieldTableView fields(table);
  for (const TabellaCampi& f : fields)
    if (f.type == kImage) return true;
  return false;
}

// Null without a session block; WM_SETFONT with null then gives the control the system font.
HFONT valueFont() {
  Locked<EntrySession> e(library.entrySession);
  return e ? e->valueFont : nullptr;
}

}  // namespace

// `state` applies to all buttons but the index one, which takes `indexState`. Returns null, after
// a message, when the toolbar cannot be made.
HWND creaToolbarEntry(HWND dialog, BYTE state, BYTE indexState) {
  auto button = [](int image, int command, BYTE s) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = s;
    b.fsStyle = BTNS_BUTTON;
    return b;
  };
  TBBUTTON separator{};
  separator.fsStyle = BTNS_SEP;
  const TBBUTTON buttons[] = {
      separator,
      button(0, CMD_ENTRY_PREVIOUS, state),
      button(1, CMD_ENTRY_NEXT, state),
      button(2, CMD_ENTRY_GO_TO, state),
      separator,
      button(3, CMD_ENTRY_SAVE, state),
      button(4, CMD_ENTRY_INDEX, indexState),
      button(5, CMD_ENTRY_DELETE, state),
      separator,
      button(6, CMD_SELECT_SCANNER, state),
      button(7, CMD_SCAN, state),
      button(8, CMD_ENTRY_PRINT, state),
  };
  InitCommonControls();
  // The 9 is the number of images in the bitmap, used by buttons 0 to 8; the array has 12 entries
  // because it includes three separators.
  HWND toolbar = CreateToolbarEx(dialog, kToolbarStyle, IDC_ENTRY_TOOLBAR, 9, library.instance, IDB_ENTRY_TOOLBAR,
                                 buttons, static_cast<int>(std::size(buttons)), 16, 16, 16, 16, sizeof(TBBUTTON));
  if (!toolbar) {
    messErrore("Q088", "", library.session);
    return nullptr;
  }
  if (!databaseHasImageField()) {
    SendMessageA(toolbar, TB_ENABLEBUTTON, CMD_SELECT_SCANNER, FALSE);
    SendMessageA(toolbar, TB_ENABLEBUTTON, CMD_SCAN, FALSE);
  }
  RECT last{};
  // This message takes a position, not a command: 12 - 1 = 11 is the print button, and the label
  // and counter are placed to its right.
  SendMessageA(toolbar, TB_GETITEMRECT, std::size(buttons) - 1, reinterpret_cast<LPARAM>(&last));
  // With the last button from 250 to 273, width is 23: the label starts at 283 and is 69 wide, the
  // counter starts at 362 and is 92 wide.
  const int width = last.right - last.left, height = last.bottom - last.top;
  char word[64] = {};
  if (HINSTANCE resources = resourceLibrary()) LoadStringA(resources, IDS_RECORD_WORD, word, sizeof word);
  HWND label = CreateWindowExA(0, "static", word, WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE, last.right + 10,
                               last.top, 3 * width, height, toolbar, reinterpret_cast<HMENU>(IDC_ENTRY_RECORD_LABEL),
                               library.instance, nullptr);
  HWND counter = CreateWindowExA(WS_EX_STATICEDGE, "static", "1/1", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE,
                                 last.right + 10 + 3 * width + 10, last.top, 4 * width, height, toolbar,
                                 reinterpret_cast<HMENU>(IDC_ENTRY_COUNTER), library.instance, nullptr);
  // A label or counter that could not be made is skipped; the toolbar is still returned.
  for (HWND w : {label, counter})
    if (w) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(valueFont()), FALSE);
  return toolbar;
}

int mostraContatore(HGLOBAL entrySession) {
  int32_t current = 1, count = 0;
  {
    Locked<EntrySession> e(entrySession);
    if (!e) return 0;
    current = e->currentRecord;
    count = e->recordCount;
  }
  char text[32];
  // The total includes the new record not yet stored: with 7 stored, the third shows "3/8" and a
  // new one "8/8".
  std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(current), static_cast<int>(count + 1));
  SetDlgItemTextA(GetDlgItem(library.dialog, IDC_ENTRY_TOOLBAR), IDC_ENTRY_COUNTER, text);
  return 1;
}

void testoSuggerimentoEntry(HWND, NMHDR* request, WPARAM id) {
  auto* tip = reinterpret_cast<NMTTDISPINFOA*>(request);
  for (const Tip& t : kTips) {
    if (t.command != id) continue;
    // Static because the tooltip reads the text after this function has returned. Each request
    // overwrites the one before.
    static char text[101];
    text[0] = '\0';
    if (HINSTANCE resources = resourceLibrary()) LoadStringA(resources, t.string, text, sizeof text);
    tip->lpszText = text;
    // A null instance marks lpszText as a pointer to text rather than a string resource.
    tip->hinst = nullptr;
    return;
  }
}

}  // namespace tolmeris::entry
