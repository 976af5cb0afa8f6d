// The frame toolbar with its database combo box, its tooltips, and the
// enabled and greyed states of the menu and the toolbar.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include "frame.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

constexpr int kToolbarId = 200;
constexpr int kComboId = 300;
constexpr int kComboAfterButton = 29;  // the combo box starts after this entry (0-based 28)

struct ToolbarEntry {
  int id;       // 0: separator
  int image;    // index among the common control's standard small images
  int tooltip;  // string of the language library
};

// The images come from the common controls' standard strip, so that no
// picture file has to ship with the program.
const ToolbarEntry kFrameButtons[] = {
    {0, 0, 0},
    {CMD_OPEN_DATABASE, STD_FILEOPEN, IDS_TIP_OPEN_DATABASE},
    {0, 0, 0},
    {CMD_STANDARD_QUERY, STD_FIND, IDS_TIP_QUERY},
    {CMD_SEARCH_PROFILE, STD_REPLACE, IDS_TIP_SEARCH_PROFILE},
    {CMD_RECORD_LIST, STD_PROPERTIES, IDS_TIP_RECORD_LIST},
    {CMD_SORT, STD_REDOW, IDS_TIP_SORT_RECORDS},
    {CMD_LINK_TO, STD_HELP, IDS_TIP_SET_LINKS},
    {0, 0, 0},
    {CMD_PRINT_RECORDS, STD_PRINT, IDS_TIP_PRINT},
    {0, 0, 0},
    {CMD_OPEN_FOLDER, STD_FILEOPEN, IDS_TIP_OPEN_FOLDER},
    {CMD_SAVE_FOLDER, STD_FILESAVE, IDS_TIP_SAVE_FOLDER},
    {0, 0, 0},
    {CMD_CUT, STD_CUT, IDS_TIP_CUT},
    {CMD_COPY, STD_COPY, IDS_TIP_COPY},
    {CMD_PASTE, STD_PASTE, IDS_TIP_PASTE},
    {CMD_COPY_SPECIAL, STD_PRINTPRE, IDS_TIP_COPY_SPECIAL},
    {0, 0, 0},
    {CMD_MODIFY_LAYOUT, STD_PROPERTIES, IDS_TIP_MODIFY_LAYOUT},
    {CMD_INPUT_FORM_DESIGN, STD_FILENEW, IDS_TIP_INPUT_FORM_DESIGN},
    {0, 0, 0},
    {CMD_DELETE_RECORD, STD_DELETE, IDS_TIP_DELETE_RECORD},
    {CMD_MODIFY_RECORD, STD_UNDO, IDS_TIP_MODIFY_RECORD},
    {0, 0, 0},
    {CMD_IMPORT, STD_REDOW, IDS_TIP_IMPORT},
    {CMD_INSERT_NEW, STD_FILENEW, IDS_TIP_NEW_RECORD},
    {0, 0, 0},
    {CMD_EXAMINE_DATABASE, STD_FIND, IDS_TIP_EXAMINE_DATABASE},
    {CMD_DATABASE_INFORMATION, STD_HELP, IDS_TIP_DATABASE_INFORMATION},
};

// The combo box lives on the toolbar: its notices go on to the frame.
LRESULT CALLBACK toolbarForward(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_COMMAND && LOWORD(wParam) == kComboId && program.frame) {
    return SendMessageA(program.frame, WM_COMMAND, wParam, lParam);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

Rights askRights() {
  Rights rights{};
  for (int n = 1; n <= 7; ++n) rights[n] = testAutorizzazioneComando(n, FALSE) > 0;
  return rights;
}

}  // namespace

BOOL creaToolbarFrame(HWND frame, HFONT font) {
  HGLOBAL session = program.session;
  program.toolbar =
      CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0,
                      0, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), program.instance, nullptr);
  if (!program.toolbar) {
    messErrore("Q088", "", session);
    return FALSE;
  }
  SetWindowSubclass(program.toolbar, toolbarForward, 1, 0);
  SendMessageA(program.toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(program.toolbar, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
  SendMessageA(program.toolbar, TB_LOADIMAGES, IDB_STD_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL));
  TBBUTTON buttons[std::size(kFrameButtons)] = {};
  for (size_t i = 0; i < std::size(kFrameButtons); ++i) {
    const ToolbarEntry& e = kFrameButtons[i];
    buttons[i].iBitmap = e.id ? e.image : 8;
    buttons[i].idCommand = e.id;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = e.id ? BTNS_BUTTON : BTNS_SEP;
  }
  SendMessageA(program.toolbar, TB_ADDBUTTONSA, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
  for (const ToolbarEntry& e : kFrameButtons) {
    if (!e.id) continue;
    bool on = false;
    for (int keep : kToolbarEnabledAtStart) on = on || keep == e.id;
    SendMessageA(program.toolbar, TB_ENABLEBUTTON, e.id, MAKELONG(on ? TRUE : FALSE, 0));
  }
  SendMessageA(program.toolbar, TB_AUTOSIZE, 0, 0);
  RECT button{};
  SendMessageA(program.toolbar, TB_GETITEMRECT, kComboAfterButton, reinterpret_cast<LPARAM>(&button));
  RECT bar{};
  GetClientRect(program.toolbar, &bar);
  const int width = databaseComboWidth(button.right - button.left, button.right, bar.right);
  program.combo = CreateWindowExA(WS_EX_CLIENTEDGE, "COMBOBOX", "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, button.right + 10,
                                  1, width, 250, program.toolbar,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)), program.instance, nullptr);
  if (!program.combo) {
    messErrore("Q088", "", session);
    return FALSE;
  }
  if (font) SendMessageA(program.combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return TRUE;
}

void sizeToolbar(HWND frame) {
  if (!program.toolbar) return;
  InvalidateRect(frame, nullptr, TRUE);
  RECT client{};
  GetClientRect(frame, &client);
  RECT bar{};
  GetWindowRect(program.toolbar, &bar);
  MoveWindow(program.toolbar, 0, 0, client.right, bar.bottom - bar.top, TRUE);
  if (!program.combo) return;
  RECT button{};
  SendMessageA(program.toolbar, TB_GETITEMRECT, kComboAfterButton, reinterpret_cast<LPARAM>(&button));
  GetClientRect(program.toolbar, &bar);
  const int width = databaseComboWidth(button.right - button.left, button.right, bar.right);
  MoveWindow(program.combo, button.right + 10, 1, width, 250, TRUE);
}

void testoSuggerimentoFrame(HWND, NMHDR* notification, UINT id) {
  auto* tip = reinterpret_cast<NMTTDISPINFOA*>(notification);
  for (const ToolbarEntry& e : kFrameButtons) {
    if (e.id == 0 || static_cast<UINT>(e.id) != id) continue;
    LoadStringA(program.resources, e.tooltip, tip->szText, sizeof(tip->szText));
    return;
  }
}

void applyStates(const std::vector<StateChange>& changes) {
  HMENU menu = program.menu;
  for (const StateChange& c : changes) {
    switch (c.target) {
      case StateTarget::MenuItem:
        if (menu) EnableMenuItem(menu, c.id, MF_BYCOMMAND | (c.on ? MF_ENABLED : MF_GRAYED));
        break;
      case StateTarget::SubMenu:
        if (menu) EnableMenuItem(GetSubMenu(menu, c.parent), c.id, MF_BYPOSITION | (c.on ? MF_ENABLED : MF_GRAYED));
        break;
      case StateTarget::Check:
        if (menu) CheckMenuItem(menu, c.id, MF_BYCOMMAND | (c.on ? MF_CHECKED : MF_UNCHECKED));
        break;
      case StateTarget::Toolbar:
        if (program.toolbar) SendMessageA(program.toolbar, TB_ENABLEBUTTON, c.id, MAKELONG(c.on ? TRUE : FALSE, 0));
        break;
    }
  }
  if (program.frame && menu) DrawMenuBar(program.frame);
}

LONG aggiornaMenu(HWND) {
  bool current = false;
  {
    Locked<SessioneDB> s(program.session);
    if (s) current = s->databaseCode != 0;
  }
  const Rights rights = askRights();
  applyStates(rightsPass(current, rights, false));
  return rights[1] ? 1 : 0;
}

void menuSenzaDatabase() {
  applyStates(noDatabaseState());
}

}  // namespace tolmeris::frame
