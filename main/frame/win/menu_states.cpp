// The frame toolbar with its database combo box, its tooltips, and the
// enabled and greyed states of the menu and the toolbar.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/virtual_memory.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

constexpr int kToolbarId = 200;
constexpr int kComboId = 300;
// TB_GETITEMRECT takes this as a zero-based index. kFrameButtons has 30 entries, so 29 is the last
// one, the database information button. Entries added to or removed from the table move the last
// index, and this value has to follow.
constexpr int kComboAfterButton = 29;  // the combo box starts after this entry (0-based 28)

struct ToolbarEntry {
  int id;       // 0: separator
  int image;    // index in the strip "toolbarframe" of the language library
  int tooltip;  // string of the language library
};

// The order here is the order on the toolbar, separators included. Image numbers run from 0 to 20
// without gaps, one 16-pixel cell of the strip each, so a new picture in the middle of the strip
// shifts the numbers after it.
const ToolbarEntry kFrameButtons[] = {
    {0, 0, 0},
    {CMD_OPEN_DATABASE, 0, IDS_TIP_OPEN_DATABASE},
    {0, 0, 0},
    {CMD_STANDARD_QUERY, 1, IDS_TIP_QUERY},
    {CMD_SEARCH_PROFILE, 2, IDS_TIP_SEARCH_PROFILE},
    {CMD_RECORD_LIST, 3, IDS_TIP_RECORD_LIST},
    {CMD_SORT, 4, IDS_TIP_SORT_RECORDS},
    {CMD_LINK_TO, 5, IDS_TIP_SET_LINKS},
    {0, 0, 0},
    {CMD_PRINT_RECORDS, 6, IDS_TIP_PRINT},
    {0, 0, 0},
    {CMD_OPEN_FOLDER, 7, IDS_TIP_OPEN_FOLDER},
    {CMD_SAVE_FOLDER, 8, IDS_TIP_SAVE_FOLDER},
    {0, 0, 0},
    {CMD_CUT, 9, IDS_TIP_CUT},
    {CMD_COPY, 10, IDS_TIP_COPY},
    {CMD_PASTE, 11, IDS_TIP_PASTE},
    {CMD_COPY_SPECIAL, 12, IDS_TIP_COPY_SPECIAL},
    {0, 0, 0},
    {CMD_MODIFY_LAYOUT, 13, IDS_TIP_MODIFY_LAYOUT},
    {CMD_INPUT_FORM_DESIGN, 14, IDS_TIP_INPUT_FORM_DESIGN},
    {0, 0, 0},
    {CMD_DELETE_RECORD, 15, IDS_TIP_DELETE_RECORD},
    {CMD_MODIFY_RECORD, 16, IDS_TIP_MODIFY_RECORD},
    {0, 0, 0},
    {CMD_IMPORT, 17, IDS_TIP_IMPORT},
    {CMD_INSERT_NEW, 18, IDS_TIP_NEW_RECORD},
    {0, 0, 0},
    {CMD_EXAMINE_DATABASE, 19, IDS_TIP_EXAMINE_DATABASE},
    {CMD_DATABASE_INFORMATION, 20, IDS_TIP_DATABASE_INFORMATION},
};

// The combo box lives on the toolbar: its notices go on to the frame. Only
// window calls, which throw nothing (the frame's procedure guards itself):
// nothing to guard.
LRESULT CALLBACK toolbarForward(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_COMMAND && LOWORD(wParam) == kComboId && program.frame) {
    return SendMessageA(program.frame, WM_COMMAND, wParam, lParam);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// Cuts a bitmap of the language library into 16 by 16 images; the returned list belongs to the
// caller, and a missing bitmap or a failed list gives null. The image count comes from the width:
// 336 pixels make 21 images.
HIMAGELIST toolbarStrip(const char* name) {
  HBITMAP strip = static_cast<HBITMAP>(LoadImageA(program.resources, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!strip) return nullptr;
  BITMAP info{};
  GetObjectA(strip, sizeof(info), &info);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, info.bmWidth / 16, 0);
  // The strip's light grey is the buttons' face.
  if (images) ImageList_AddMasked(images, strip, RGB(192, 192, 192));
  // ImageList_AddMasked copies the pixels into the list, so the bitmap is no longer needed,
  // whether or not the list was made.
  DeleteObject(strip);
  return images;
}

// Can be called repeatedly: it does nothing until both the toolbar and the language library exist,
// and nothing again once the images are set. A call that came too early, or failed to load the
// strip, can therefore be repeated later.
void setFrameToolbarImages() {
  if (!program.toolbar || program.toolbarImages || !program.resources) return;
  program.toolbarImages = toolbarStrip("toolbarframe");
  if (program.toolbarImages) {
    SendMessageA(program.toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(program.toolbarImages));
    InvalidateRect(program.toolbar, nullptr, TRUE);
  }
}

BOOL creaToolbarFrame(HWND frame, HFONT font) {
  HGLOBAL session = program.session;
  program.toolbar =
      CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0,
                      0, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), program.instance, nullptr);
  if (!program.toolbar) {
    messErrore("Q088", "", session);
    return FALSE;
  }
  // The subclass goes on before the combo box exists, so the combo's notices pass through
  // toolbarForward from the first one.
  SetWindowSubclass(program.toolbar, toolbarForward, 1, 0);
  // A toolbar made with CreateWindowEx must learn the structure size before it gets any button,
  // and the bitmap size also has to be set before the buttons are added.
  SendMessageA(program.toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(program.toolbar, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
  setFrameToolbarImages();
  TBBUTTON buttons[std::size(kFrameButtons)] = {};
  for (size_t i = 0; i < std::size(kFrameButtons); ++i) {
    const ToolbarEntry& e = kFrameButtons[i];
    // For a separator the toolbar reads iBitmap as a width in pixels, not as an image index, so
    // the gaps are 8 pixels wide.
    buttons[i].iBitmap = e.id ? e.image : 8;
    buttons[i].idCommand = e.id;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = e.id ? BTNS_BUTTON : BTNS_SEP;
  }
  SendMessageA(program.toolbar, TB_ADDBUTTONSA, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
  for (const ToolbarEntry& e : kFrameButtons) {
    if (!e.id) continue;
    bool on = false;
    // Buttons outside kToolbarEnabledAtStart start greyed; later changes come through applyStates.
    for (int keep : kToolbarEnabledAtStart) on = on || keep == e.id;
    SendMessageA(program.toolbar, TB_ENABLEBUTTON, e.id, MAKELONG(on ? TRUE : FALSE, 0));
  }
  SendMessageA(program.toolbar, TB_AUTOSIZE, 0, 0);
  RECT button{};
  SendMessageA(program.toolbar, TB_GETITEMRECT, kComboAfterButton, reinterpret_cast<LPARAM>(&button));
  RECT bar{};
  GetClientRect(program.toolbar, &bar);
  // Measured only after TB_AUTOSIZE, when the bar and its buttons have their final places. The
  // combo box is a child of the toolbar, so these are toolbar coordinates, with a gap of 10 pixels
  // after the last button.
  const int width = databaseComboWidth(button.right - button.left, button.right, bar.right);
  // The height of 250 includes the dropped-down list, not just the closed box. CBS_SORT keeps the
  // names in order, so an added name may land at any index.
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
  // GetWindowRect answers in screen coordinates, but only the difference of bottom and top is
  // used, so the bar keeps its height and takes the frame's full client width. The move comes
  // before the combo is measured, because bar.right must be the new width.
  MoveWindow(program.toolbar, 0, 0, client.right, bar.bottom - bar.top, TRUE);
  if (!program.combo) return;
  RECT button{};
  SendMessageA(program.toolbar, TB_GETITEMRECT, kComboAfterButton, reinterpret_cast<LPARAM>(&button));
  GetClientRect(program.toolbar, &bar);
  const int width = databaseComboWidth(button.right - button.left, button.right, bar.right);
  MoveWindow(program.combo, button.right + 10, 1, width, 250, TRUE);
}

// Fills the text buffer inside the notification itself; LoadStringA cuts a longer string to fit.
// An id that is not in the table leaves the notification as it came.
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
  // Each item is set once, to the value its last change gives (a state's
  // rows switch some items twice), and the menu bar is drawn again only when
  // an item changed: under Wine each drawing measures the frame's metrics
  // afresh, and a refresh of every record window applies the same states
  // once a window.
  bool changed = false;
  // EnableMenuItem returns the item's previous state, or -1 when there is no such item, which must
  // not count as a change. Greying an item that was enabled compares 0 with MF_GRAYED and asks for
  // a redraw; enabling it again while enabled compares 0 with 0 and does not.
  const auto enable = [&](HMENU in, UINT id, UINT by, bool on) {
    const UINT wanted = on ? MF_ENABLED : MF_GRAYED;
    const UINT before = EnableMenuItem(in, id, by | wanted);
    if (before != static_cast<UINT>(-1) && (before & (MF_GRAYED | MF_DISABLED)) != wanted) changed = true;
  };
  for (const StateChange& c : finalChanges(changes)) {
    switch (c.target) {
      case StateTarget::MenuItem:
        if (menu) enable(menu, c.id, MF_BYCOMMAND, c.on);
        break;
      case StateTarget::SubMenu:
        // Here the id is a zero-based position inside the submenu found at position c.parent, not
        // a command id, so moving menu entries changes which one is switched.
        if (menu) enable(GetSubMenu(menu, c.parent), c.id, MF_BYPOSITION, c.on);
        break;
      case StateTarget::Check:
        if (menu) {
          const DWORD before = CheckMenuItem(menu, c.id, MF_BYCOMMAND | (c.on ? MF_CHECKED : MF_UNCHECKED));
          if (before != static_cast<DWORD>(-1) && ((before & MF_CHECKED) != 0) != c.on) changed = true;
        }
        break;
      case StateTarget::Toolbar:
        // Toolbar buttons repaint themselves, so these changes leave the changed flag alone; it
        // concerns the menu bar only.
        if (program.toolbar) SendMessageA(program.toolbar, TB_ENABLEBUTTON, c.id, MAKELONG(c.on ? TRUE : FALSE, 0));
        break;
      case StateTarget::RecordToolbar: {
        // The record toolbar belongs to the active child window and is looked up at each change;
        // with no active child, or a child without that bar, the change is dropped.
        const HWND child = sessioneAttiva(nullptr);
        const HWND bar = child ? GetDlgItem(child, kRecordToolbarId) : nullptr;
        if (bar) SendMessageA(bar, TB_ENABLEBUTTON, c.id, MAKELONG(c.on ? TRUE : FALSE, 0));
        break;
      }
    }
  }
  if (program.frame && menu && changed) DrawMenuBar(program.frame);
}

LONG aggiornaMenu(HWND) {
  bool current = false;
  {
    Locked<SessioneDB> s(program.session);
    if (s) current = s->databaseCode != 0;
  }
  const Rights rights = dirittiComandi();
  applyStates(rightsPass(current, rights, program.recordNumberShown));
  return rights[1] ? 1 : 0;
}

void menuSenzaDatabase() {
  applyStates(noDatabaseState());
}

namespace {

bool currentDatabaseSet() {
  Locked<SessioneDB> s(program.session);
  return s && s->databaseCode != 0;
}

}  // namespace

// A window counts as inside a session when its parent is some window other than the frame. A null
// window gives a link of -1 and counts as outside.
void abilitaMenuFinestra(HWND window) {
  const bool inSession = window && GetParent(window) && GetParent(window) != program.frame;
  const LONG_PTR link = window ? GetWindowLongPtrA(window, kRecordLinkSlot) : -1;
  applyStates(recordWindowState(currentDatabaseSet(), dirittiComandi(), program.recordNumberShown, link, inSession));
}

void abilitaMenuTesto() {
  applyStates(textWindowState());
}

void menuSessioneSenzaRisultato() {
  applyStates(sessionWithoutResultState(currentDatabaseSet(), dirittiComandi(), program.recordNumberShown));
}

void disabilitaMenuFinestra(HWND) {
  applyStates(noActiveChildState());
}

// Makes the database of a session window the current one and selects its name in the combo box.
// Returns 1 when the database is current, 0 when a block cannot be locked, its information cannot
// be read or the catalogue has no name for it.
LONG attivaDatabaseSessione(HGLOBAL sessionData) {
  int32_t database = 0;
  {
    Locked<DatiSessione> d(sessionData);
    if (!d) return 0;
    database = d->database;
  }
  bool same = false;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return 0;
    // An equal code is not enough: with an empty name the information is still read and the name
    // filled in. The new code is stored before leggiInfo, which is handed only the session and so
    // has to find the code there.
    same = s->databaseCode == database && s->databaseName[0] != '\0';
    s->databaseCode = database;
  }
  if (same) return 1;
  if (leggiInfo(nullptr, program.session) <= 0) return 0;
  char name[64] = {};
  LRESULT found = CB_ERR;
  if (program.combo) {
    const LRESULT count = SendMessageA(program.combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && found == CB_ERR; ++i) {
      if (SendMessageA(program.combo, CB_GETITEMDATA, i, 0) == database) found = i;
    }
  }
  // The length excludes the closing zero, so a name of up to 63 characters fits the 64-byte
  // buffer. A longer one is not copied and the catalogue is asked instead.
  if (found != CB_ERR && SendMessageA(program.combo, CB_GETLBTEXTLEN, found, 0) < static_cast<LRESULT>(sizeof(name))) {
    SendMessageA(program.combo, CB_GETLBTEXT, found, reinterpret_cast<LPARAM>(name));
  } else {
    // Not in the toolbar's list: the catalogue names it, and the list gets it.
    LONG kind = 0;
    if (!GetNameBD(name, database, program.session, &kind)) return 0;
    if (program.combo) {
      // The index returned is where the sorted list placed the name; the database code is stored
      // there as item data, which the search above compares.
      found = SendMessageA(program.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      if (found >= 0) SendMessageA(program.combo, CB_SETITEMDATA, found, database);
    }
  }
  {
    Locked<SessioneDB> s(program.session);
    // The count of 21 includes the closing zero, so at most 20 characters of the name are kept.
    if (s) lstrcpynA(s->databaseName, name, 21);
  }
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the frame does not take this for a choice by the user.
  if (program.combo && found >= 0) SendMessageA(program.combo, CB_SETCURSEL, found, 0);
  return 1;
}

// Returns the active session's result window only when it belongs to the current database.
// otherDatabase becomes true in just one case: the window passed the other checks, but its
// database is not the current one. A null result with the flag false means there is no usable
// result window.
HWND finestraRisultatoCorrente(HWND frame, bool* otherDatabase) {
  if (otherDatabase) *otherDatabase = false;
  const HWND session = reinterpret_cast<HWND>(GetWindowLongPtrA(frame, kFrameActiveSession));
  HWND result = nullptr;
  int32_t database = 0;
  {
    Locked<DatiSessione> d(datiFinestra(session));
    if (!d) return nullptr;
    result = d->resultWindow;
    database = d->database;
  }
  if (!result || GetWindowLongPtrA(result, kChildKindSlot) == kFolderSession) return nullptr;
  // The same slot is read in two ways: on a result window it is compared with a kind, on the
  // session window with the handle of the result window it shows.
  if (GetWindowLongPtrA(session, kChildKindSlot) != reinterpret_cast<LONG_PTR>(result)) return nullptr;
  Locked<SessioneDB> s(program.session);
  if (s && s->databaseCode == database) return result;
  if (s && otherDatabase) *otherDatabase = true;
  return nullptr;
}

// Fits a record window's result bitmap to the present record count. Returns 1 to go on, 0 after a
// message when the database is inaccessible or empty, and -1 when memory runs out;
// aggiornaTuttiRecord stops at anything below 1.
LONG verificaFinestraRisultato(HWND frame, HWND window, HGLOBAL, LONG change, LONG nextRecord) {
  // nextRecord is the number the next new record will get, so 1 means that there are no records
  // yet.
  if (change < 0 || nextRecord <= 1) {
    char text[201] = {};
    LoadStringA(program.resources, change < 0 ? IDS_RESULT_DATA_INACCESSIBLE : IDS_RESULT_DATABASE_EMPTY, text,
                sizeof(text));
    win::showMessageBox(frame, text, win::kProductCaption, MB_OK);
    // Destroying the parent takes the record window with it, so the caller must not use the handle
    // after a 0.
    if (window && IsWindow(window)) DestroyWindow(GetParent(window));
    return 0;
  }
  if (!window) return 1;
  HGLOBAL block = datiFinestra(window);
  LONG record = 0;
  const BYTE* bitmap = nullptr;
  {
    Locked<DatiFinestraRecord> d(block);
    if (!d) return 1;
    const size_t size = results::bitmapSize(nextRecord);
    if (size != d->resultSize || !d->result) {
      // The new bitmap is allocated before the old one is released, so a failure leaves the window
      // with its old result and size.
      uint8_t* grown = win::allocCommitted(size);
      if (!grown) {
        messErrore("G001", "", program.session);
        return -1;
      }
      // A database that shrank keeps only the bytes of its records.
      if (d->result) std::copy_n(d->result, std::min(size, d->resultSize), grown);
      win::releaseCommitted(d->result);
      d->result = grown;
      d->resultSize = size;
    }
    // Bits are numbered from 1, like the records. Those past the last record are cleared, or they
    // would count as hits: with 2 bytes and nextRecord 12, records 12 to 16 are switched off.
    for (int32_t r = nextRecord; r <= static_cast<int32_t>(size * 8); ++r) {
      results::include({d->result, d->resultSize}, r, false);
    }
    // With a nonzero change the bitmap is fitted but the record is not shown again here.
    if (change != 0) return 1;
    record = takeDocMem(nullptr, d->position, d->result, d->order, program.session);
    bitmap = d->result;
  }
  // Runs after the lock has ended; bitmap points to separately allocated memory, not into the
  // locked block.
  if (record > 0) aggiornaFinestraRecord(window, record, bitmap);
  return 1;
}

LONG contaBitRecord(const BYTE* bitmap, size_t size) {
  if (!bitmap) return 0;
  int32_t next = 0;
  {
    Locked<SessioneDB> s(program.session);
    if (s) next = s->nextRecord;
  }
  // Bounded by both the caller's size and the current record count, so a bitmap made for fewer
  // records is not read past its end. With nextRecord 101, the last record passed on is 100.
  const size_t bytes = std::min(size, results::bitmapSize(next));
  return static_cast<LONG>(results::countRecords({bitmap, bytes}, next - 1));
}

}  // namespace tolmeris::frame
