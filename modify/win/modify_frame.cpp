// ModificaProc and the frame dialog "ModificaWndProc": sized to the work
// area, it holds the toolbar and the record window; its zero-size button 2
// (Escape) ends it, Alt+F4 and the close box ask first about an edit.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <cstdio>

#include "carvix.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::carvix {

// A session can end half built, so each handle is tested: creaSessioneMod makes the field and
// caption fonts, while the form's font and brush come only when the record window loads its
// layout.
ModifySession::~ModifySession() {
  if (fieldFont) DeleteObject(fieldFont);
  if (formFont) DeleteObject(formFont);
  if (captionFont) DeleteObject(captionFont);
  if (formBrush) DeleteObject(formBrush);
}

// An empty insert2 selects the one-insert call, so a second text that happens to be empty is
// dropped rather than passed on.
void message(const char* code, const std::string& insert, const std::string& insert2) {
  if (insert2.empty()) {
    messErrore(code, insert.c_str(), library.session);
  } else {
    messErrore2(code, insert.c_str(), insert2.c_str(), library.session);
  }
}

// Gives an empty string when there is no resource module or no such string, so callers can use the
// result directly. A text longer than 255 characters is cut to fit the buffer.
std::string resourceString(UINT id) {
  char text[256] = {};
  if (!library.resources || LoadStringA(library.resources, id, text, sizeof text) <= 0) return {};
  return text;
}

namespace {

// The tooltip texts, kept while the tooltip shows them.
char tooltip[101];

// Frees the ModifySession once the record window, which paints with its
// font and brush, is gone.
void freeSession() {
  if (HWND window = library.recordWindow) {
    // Cleared before DestroyWindow because onDestroy runs inside that call and posts IDCANCEL to
    // the frame only while this still names the window. The frame is already on its way out here
    // and must not be told to close again.
    library.recordWindow = nullptr;
    // The background brush belongs to the window class, which outlives the window. A stock brush
    // takes its place before the session's destructor deletes the form's own.
    SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
    DestroyWindow(window);
  }
  library.modify.reset();
}

// Turns the button's command into a string id; an id outside the four leaves lpszText as it came.
// The control receives only a pointer, so the text must sit in the static buffer after this
// returns, cut to 100 characters.
void testoSuggerimentoMod(NMTTDISPINFOA* info) {
  UINT id = 0;
  switch (info->hdr.idFrom) {
    case kSaveCommand:
      id = library.duplicating ? IDS_TIP_DUPLICATE_RECORD : 93;
      break;
    case kAcquireSelect:
      id = 128;
      break;
    case kAcquireRun:
      id = 83;
      break;
    case kPrintCommand:
      id = 129;
      break;
    default:
      return;
  }
  std::snprintf(tooltip, sizeof tooltip, "%s", resourceString(id).c_str());
  info->lpszText = tooltip;
}

// The open database's fields as the form needs them.
std::vector<FormField> formFields(HGLOBAL fieldTable) {
  std::vector<FormField> out;
  win::FieldTableView table(fieldTable);
  for (const TabellaCampi& e : table) {
    FormField f;
    f.name = win::entryText(e.name);
    f.code = win::entryText(e.code);
    f.type = e.type;
    f.length = e.length;
    f.number = e.number;
    if (e.type == kStructure) {
      win::SubFieldTableView subFields(e.subFields);
      // Only a structure field is given sub-fields. A view that could not be opened ends the loop
      // at once and leaves the list empty.
      for (size_t i = 0; subFields && i < subFields.named(); ++i)
        f.subFields.push_back({subFields[i].type, subFields[i].length});
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Must run before the toolbar and the record window are made: creaToolbar reads hasImageField and
// captionFont from the session, and the record window loads its form into it.
bool creaSessioneMod() {
  library.modify = std::make_unique<ModifySession>();
  const win::SessionSnapshot s = win::readSession(library.session);
  ModifySession& m = *library.modify;
  m.fields = formFields(s.fieldTable);
  for (const FormField& f : m.fields)
    if (f.type == kImage) m.hasImageField = true;
  {
    // The inner braces hold the lock just long enough to copy the record number, and release it
    // before the session is used again to make the field font.
    win::Locked<SessioneDB> block(library.session);
    if (block) m.record = block->recordInHand;
  }
  // 161 is Windows' GREEK_CHARSET and 0 its ANSI_CHARSET.
  const BYTE charset = s.language == kLanguageGreek ? 161 : 0;
  // The fields' values are the database's texts: drawn in its character set;
  // the captions are the program's.
  const LOGFONTA field{-11, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 1, 2, 1, 34, "MS Sans Serif"};
  m.fieldFont = win::createDatabaseFont(library.session, field);
  m.captionFont = CreateFontA(-11, 0, 0, 0, 700, 0, 0, 0, charset, 1, 2, 1, 34, "MS Sans Serif");
  return true;
}

// Works in a fixed order, session, toolbar, record window, since each step uses what the one
// before it made. A failing step releases the session and ends the dialog.
INT_PTR initFrame(HWND dialog, bool duplicate) {
  library.frame = dialog;
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  // The work area is in screen coordinates and need not start at zero, so the size is a
  // difference: top 40 and bottom 1080 give a height of 1040.
  SetWindowPos(dialog, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_NOZORDER);
  if (!creaSessioneMod()) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (!(duplicate ? creaToolbarDuplica(dialog) : creaToolbarMod(dialog))) {
    freeSession();
    EndDialog(dialog, 0);
    return TRUE;
  }
  RECT client{}, bar{};
  GetClientRect(dialog, &client);
  GetWindowRect(GetDlgItem(dialog, kToolbarId), &bar);
  // GetWindowRect answers in screen coordinates, so only the bar's height is taken from it. A bar
  // from 31 to 59 gives 28, and a client height of 700 then leaves 672 for the record window.
  const int top = bar.bottom - bar.top;
  // onCreate runs within this call and loads the whole form, so a null result also covers a form
  // that could not be loaded. The last argument is the duplicate flag, carried as a null or
  // non-null create parameter.
  library.recordWindow =
      CreateWindowExA(WS_EX_CLIENTEDGE, kChildModClass, "",
                      WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VISIBLE | WS_VSCROLL, 0, top,
                      client.right, client.bottom - top, dialog, nullptr, library.module,
                      reinterpret_cast<LPVOID>(static_cast<INT_PTR>(duplicate ? 1 : 0)));
  if (!library.recordWindow) {
    freeSession();
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (library.modify && library.modify->editor) SetFocus(library.modify->editor);
  // FALSE tells the dialog manager that the focus is already placed; TRUE would let it move the
  // focus to its own default control.
  return FALSE;
}

// The window ends without saving (Escape, No to the question on closing).
INT_PTR leaveFrame(HWND dialog) {
  freeSession();
  // The value 1 only has to differ from -1, which runFrame reads as a failed dialog. The outcome
  // of a save travels in library.lastSave.
  EndDialog(dialog, 1);
  return TRUE;
}

// Alt+F4 or the close box. A record that holds an edit asks first whether
// to save it: Yes saves as the toolbar's button does (the save closes the
// window, or keeps it open on a refused value), No leaves without saving,
// Cancel stays. The window's own description leaves without saving here, as
// Escape still does; an edit dropped without a word on the close box lost
// users their work, so the question is asked.
INT_PTR closeFrame(HWND dialog) {
  if (!library.recordWindow || !recordHoldsEdit()) return leaveFrame(dialog);
  win::GlobalBlock text(errore("E065", "", library.session));
  const std::string question = text ? win::blockText(text.get()) : std::string();
  switch (win::showMessageBox(dialog, question.c_str(), win::kProductCaption, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      // Posted, so the save starts after this handler has returned; it may destroy the record
      // window, which in turn posts to the frame. The command must fit the mode, because the
      // record window ignores kSaveCommand for a duplicate and kSaveDuplicateCommand otherwise.
      PostMessageA(library.recordWindow, WM_COMMAND, library.duplicating ? kSaveDuplicateCommand : kSaveCommand, 0);
      return TRUE;
    case IDNO:
      return leaveFrame(dialog);
    default:
      // Any answer but Yes and No keeps the record open, with the focus back in the current
      // field's editor.
      if (library.modify && library.modify->editor) SetFocus(library.modify->editor);
      return TRUE;
  }
}

}  // namespace

bool creaToolbarMod(HWND frame) {
  return creaToolbar(frame, false);
}

// Serves both windows. The label and the number box are children of the bar and are placed from
// the last button's rectangle, so the buttons must be added and the bar sized first. On false a
// message has been shown, and the frame's end destroys whatever was made.
bool creaToolbar(HWND frame, bool duplicate) {
  INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&init);
  HWND bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0,
                             frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), library.module, nullptr);
  if (!bar) {
    message("Q088");
    return false;
  }
  // The structure size has to be sent before bitmaps or buttons are added, and the picture size
  // before the bitmap.
  SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
  TBADDBITMAP pictures{library.module, duplicate ? kDuplicateToolbarBitmap : kToolbarBitmap};
  SendMessageA(bar, TB_ADDBITMAP, 4, reinterpret_cast<LPARAM>(&pictures));
  // State 0 shows the two acquire buttons disabled when no field is an image, or when there is no
  // session.
  const BYTE imageState = library.modify && library.modify->hasImageField ? TBSTATE_ENABLED : 0;
  // In a button the first member is the index of its picture, 0 to 3, among the four added above.
  TBBUTTON buttons[] = {
      {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},         {0, kAcquireSelect, imageState, BTNS_BUTTON, {}, 0, 0},
      {1, kAcquireRun, imageState, BTNS_BUTTON, {}, 0, 0}, {2, kPrintCommand, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
      {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},         {3, kSaveCommand, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
  };
  SendMessageA(bar, TB_ADDBUTTONSA, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
  SendMessageA(bar, TB_AUTOSIZE, 0, 0);
  RECT last{};
  // The last entry is the save button. If it spans 127 to 150, buttonWidth is 23, the label starts
  // at 173 and is 69 wide, and the number box starts at 246, 69 wide or 184 for a duplicate.
  SendMessageA(bar, TB_GETITEMRECT, std::size(buttons) - 1, reinterpret_cast<LPARAM>(&last));
  const int buttonWidth = last.right - last.left;
  const int x = last.right + buttonWidth;
  HWND label = CreateWindowExA(0, "STATIC", resourceString(kRecordWordString).c_str(), WS_CHILD | WS_VISIBLE | SS_RIGHT,
                               x, last.top + 3, 3 * buttonWidth, last.bottom - last.top - 4, bar,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRecordLabel)), library.module, nullptr);
  const int numberWidth = (duplicate ? 8 : 3) * buttonWidth;
  // The text "1/n" stands only until loadForm calls showRecordNumber, which finds this control
  // through the bar.
  HWND number = CreateWindowExA(WS_EX_STATICEDGE, "STATIC", "1/n", WS_CHILD | WS_VISIBLE | SS_CENTER,
                                x + 3 * buttonWidth + 4, last.top + 2, numberWidth, last.bottom - last.top - 4, bar,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRecordNumber)), library.module, nullptr);
  if (!label || !number) {
    message("Q088");
    return false;
  }
  if (library.modify) {
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(library.modify->captionFont), FALSE);
    SendMessageA(number, WM_SETFONT, reinterpret_cast<WPARAM>(library.modify->captionFont), FALSE);
  }
  return true;
}

// Returns library.lastSave, 0 when nothing was saved, or -1 for an invalid session or a dialog
// that could not be made. The dialog and its windows take their context from library, so its
// fields are set before the modal call.
LONG runFrame(HWND owner, HGLOBAL session, bool duplicate) {
  return tolmeris::win::guardExport(-1, session, [&]() -> LONG {
    // The record's form goes with the call, however the call ends.
    struct ReleaseForm {
      ~ReleaseForm() { library.modify.reset(); }
    } releaseForm;
    library.owner = owner;
    library.session = session;
    library.ownerInstance =
        owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : GetModuleHandleA(nullptr);
    const tolmeris::win::SessionSnapshot s = tolmeris::win::readSession(session);
    if (!s.valid) return -1;
    library.resources = s.resources;
    library.language = s.language;
    library.lastSave = 0;
    library.duplicating = duplicate;
    library.greyBrush = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
    const INT_PTR shown =
        DialogBoxParamA(s.resources, "ModificaWndProc", owner, duplicate ? DuplicaWndProc : ModificaWndProc, 0);
    library.duplicating = false;
    if (library.greyBrush) DeleteObject(library.greyBrush);
    library.greyBrush = nullptr;
    library.frame = library.recordWindow = nullptr;
    // Only a dialog that could not be created is reported here. A failure inside initFrame ends
    // the dialog with 0 and so returns the lastSave of 0.
    if (shown == -1) {
      message("Q088");
      return -1;
    }
    return library.lastSave;
  });
}

INT_PTR frameProcedure(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, bool duplicate) {
  return tolmeris::win::guardDialog(dialog, library.session, [&]() -> INT_PTR {
    switch (msg) {
      case WM_INITDIALOG:
        return initFrame(dialog, duplicate);
      case WM_CLOSE:
        return closeFrame(dialog);
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          // Besides Escape, this arrives from onDestroy when the record window has closed by
          // itself, for instance after a save.
          case IDCANCEL:
            return leaveFrame(dialog);
          case kSaveCommand:
            // The duplication window's button saves the record as a new one.
            if (library.recordWindow)
              PostMessageA(library.recordWindow, WM_COMMAND, duplicate ? kSaveDuplicateCommand : kSaveCommand,
                           duplicate ? lParam : 0);
            return TRUE;
          case kPrintCommand:
            if (library.recordWindow) PostMessageA(library.recordWindow, WM_COMMAND, kPrintCommand, 0);
            return TRUE;
          case kAcquireSelect:
          case kAcquireRun:
            // Acquiring is left to the owner window, which receives the same command with the
            // record window's handle in lParam.
            PostMessageA(library.owner, WM_COMMAND, LOWORD(wParam), reinterpret_cast<LPARAM>(library.recordWindow));
            return TRUE;
          default:
            return TRUE;
        }
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code != TTN_NEEDTEXTA) return FALSE;
        testoSuggerimentoMod(reinterpret_cast<NMTTDISPINFOA*>(lParam));
        return TRUE;
      }
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::carvix

using namespace tolmeris::carvix;

extern "C" LONG WINAPI ModificaProc(HWND owner, HGLOBAL session) {
  return runFrame(owner, session, false);
}

extern "C" INT_PTR WINAPI ModificaWndProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return frameProcedure(dialog, msg, wParam, lParam, false);
}
