// Text windows: a child of a session (in practice of a folder) that shows and
// edits one text. Only the active child of the active session edits its text
// in a live edit control; the others paint their text from the first line
// that was shown. A text window can be dragged with the right mouse button
// into another session.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "folder_file.h"
#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// Keeps a window's text in a global memory block that hangs on the window, and switches it between
// two states: stored text that onPaint draws, and a live EditExp control laid over the client
// area. openEdit enters the second state; chiudiEditTesto leaves it, copying typed text back,
// usually after the edit has lost the focus. The session holds the list of its text windows and
// its active child, and onDestroy clears the window from both before the next one is activated. A
// drag into another session builds a new window on a copy of the text, then closes the old one.
// registraEditExp must have run before the first edit is opened.
constexpr int kTextWindowSize = 200;
constexpr int kTextMargin = 8;
constexpr LONG kTextWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                                  WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// For windows made quietly by creaFinestraTesto: no system menu and no minimise or maximise boxes.
constexpr LONG kInactiveTextWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                                          WS_THICKFRAME;
// ES_AUTOHSCROLL keeps the edit from wrapping, so line and character positions depend on the text
// alone and not on the window's width. onPaint relies on this when it resumes at a stored
// character.
constexpr DWORD kEditStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;

WNDPROC editClassProcedure = nullptr;

// The one drag of a text window that may run.
struct Drag {
  bool on = false;
  HWND source = nullptr;  // the session the window is dragged from
} drag;

// Gives nullptr for a window of another kind, for a text window whose onCreate has not finished,
// and after onDestroy has zeroed the slot. Callers therefore test the result, or the lock taken on
// it.
HGLOBAL textData(HWND window) {
  if (!window || GetWindowLongPtrA(window, kChildKindSlot) != kTextWindowMark) return nullptr;
  return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(window, kChildDataSlot));
}

// The same slot has two meanings: in a text window it holds the kind mark that textData checks, in
// a container such as a session it holds the handle of the active child.
HWND activeChildOf(HWND container) {
  return container ? reinterpret_cast<HWND>(GetWindowLongPtrA(container, kChildKindSlot)) : nullptr;
}

HWND activeSessionWindow() {
  return reinterpret_cast<HWND>(GetWindowLongPtrA(program.frame, kFrameActiveSession));
}

// A font with neither height nor face name counts as not chosen and yields the stock font. The
// caller owns any other result, so each user compares with the stock font before deleting.
HFONT fontOf(const LOGFONTA& font) {
  return font.lfHeight || font.lfFaceName[0] ? CreateFontIndirectA(&font)
                                             : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void setFormattingRectangle(HWND edit, int width, int height) {
  // The lower bound keeps the rectangle from turning inside out in a tiny window: at a width of
  // 10, 10 - 16 gives -6, so the right edge becomes 9, one pixel past the left edge at 8.
  RECT r{kTextMargin, kTextMargin, std::max(width - 2 * kTextMargin, kTextMargin + 1),
         std::max(height - 2 * kTextMargin, kTextMargin + 1)};
  SendMessageA(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

// Makes the live edit over the client area with the window's font and text,
// scrolled to the line shown last: false after "Q041" (the window goes).
bool openEdit(HWND window) {
  HGLOBAL data = textData(window);
  if (!data) return false;
  LOGFONTA font{};
  HGLOBAL text = nullptr;
  int32_t firstLine = 0;
  {
    // The values are copied out and the lock dropped before any window call, because the failure
    // path below destroys the window and onDestroy frees this very block.
    Locked<DatiTesto> d(data);
    if (!d || d->edit) return true;
    font = d->font;
    text = d->text;
    firstLine = d->firstLine;
  }
  RECT client{};
  GetClientRect(window, &client);
  HWND edit = CreateWindowExA(0, "EditExp", "", kEditStyle, 0, 0, client.right, client.bottom, window, nullptr,
                              program.instance, nullptr);
  if (!edit) {
    messErrore("Q041", "", program.session);
    DestroyWindow(window);
    return false;
  }
  HFONT editFont = fontOf(font);
  // Zero asks for the control's largest limit; the default one would stop the user's typing in a
  // long text.
  SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(editFont), FALSE);
  SetWindowTextA(edit, win::blockText(text).c_str());
  // The flag must speak of the user's typing alone: chiudiEditTesto replaces the stored text only
  // when it is set.
  SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
  SendMessageA(edit, EM_LINESCROLL, 0, firstLine);
  setFormattingRectangle(edit, client.right, client.bottom);
  Locked<DatiTesto> d(data);
  if (d) {
    d->edit = edit;
    d->editFont = editFont;
  }
  return true;
}

void onPaint(HWND window) {
  PAINTSTRUCT paint{};
  // Needed even when the edit is live and nothing is drawn: without it the update region stays
  // invalid and WM_PAINT keeps coming.
  HDC dc = BeginPaint(window, &paint);
  HGLOBAL data = textData(window);
  std::string shown;
  LOGFONTA font{};
  COLORREF colour = 0;
  bool live = false;
  {
    Locked<DatiTesto> d(data);
    if (d) {
      live = d->edit != nullptr;
      font = d->font;
      colour = d->colour;
      const std::string text = win::blockText(d->text);
      // The start is clamped to both ends because substr throws past the end: with 10 characters
      // stored, a firstChar of 40 becomes 10 and nothing is drawn, and a negative one becomes 0.
      shown = text.substr(std::min<size_t>(static_cast<size_t>(std::max(d->firstChar, 0)), text.size()));
    }
  }
  if (data && !live) {
    RECT r{};
    GetClientRect(window, &r);
    r.left = r.top = kTextMargin;
    HFONT f = fontOf(font);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    // Without word break, lines run on as they do in the edit, and DT_NOPREFIX shows an ampersand
    // as itself instead of underlining the next letter.
    DrawTextA(dc, shown.c_str(), static_cast<int>(shown.size()), &r, DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS);
    // A font still selected into a device context must not be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    if (f != GetStockObject(DEFAULT_GUI_FONT)) DeleteObject(f);
  }
  EndPaint(window, &paint);
}

// Returning -1 makes CreateWindowExA fail. The text handle is taken over, not copied, and only
// once the block exists; on the earlier exits the window has no data, so onDestroy frees nothing
// and creaFinestraTesto frees the text.
LRESULT onCreate(HWND window, const CREATESTRUCTA* create) {
  const auto* parameters = static_cast<const ParametriFinestra*>(create ? create->lpCreateParams : nullptr);
  if (!parameters) return -1;
  char prefix[64] = {};
  LoadStringA(program.resources, IDS_COPY_PREFIX, prefix, sizeof prefix);
  // creaFinestraTesto registers the window only after creation, so the number is worked out from
  // the captions of the windows already listed.
  SetWindowTextA(window, (prefix + std::to_string(prossimoNumeroTesto(GetParent(window)))).c_str());
  HGLOBAL data = win::allocBlock(sizeof(DatiTesto));
  if (!data) {
    messErrore("G001", "", program.session);
    return -1;
  }
  {
    Locked<DatiTesto> d(data);
    Locked<SessioneDB> s(program.session);
    d->text = parameters->text;
    d->font = parameters->font;
    d->colour = s ? static_cast<COLORREF>(s->fontSetting) : 0;
  }
  SetWindowLongPtrA(window, kChildDataSlot, reinterpret_cast<LONG_PTR>(data));
  // The mark is set last, since textData trusts the data slot as soon as it sees the mark.
  SetWindowLongPtrA(window, kChildKindSlot, kTextWindowMark);
  abilitaMenuTesto();
  return 0;
}

void onDestroy(HWND window) {
  HGLOBAL data = textData(window);
  const HWND session = GetParent(window);
  // Must come before attivaDopoChiusura, which picks the first window of the list and could
  // otherwise pick this dying one.
  togliFinestraTesto(window);
  if (data) {
    HFONT editFont = nullptr;
    HGLOBAL text = nullptr;
    {
      Locked<DatiTesto> d(data);
      if (d) {
        editFont = d->editFont;
        text = d->text;
      }
    }
    SetWindowLongPtrA(window, kChildDataSlot, 0);
    if (text) GlobalFree(text);
    GlobalFree(data);
    // The edit, a child of this window, is gone before its font.
    if (editFont && editFont != GetStockObject(DEFAULT_GUI_FONT)) DeleteObject(editFont);
  }
  if (session && activeChildOf(session) == window) SetWindowLongPtrA(session, kChildKindSlot, 0);
  if (drag.on && GetCapture() == window) ReleaseCapture();
  attivaDopoChiusura(session);
}

// Also reached without a click, through the message that attivaDopoChiusura posts. The session is
// made active first, then this window within it, and only then is the edit opened.
LRESULT onMouseActivate(HWND window, WPARAM wParam, LPARAM lParam) {
  const HWND session = GetParent(window);
  if (session != activeSessionWindow()) {
    disattivaFiglio(session);
    attivaFiglio(session);
    SetWindowLongPtrA(program.frame, kFrameActiveSession, reinterpret_cast<LONG_PTR>(session));
  }
  if (activeChildOf(session) != window) {
    disattivaFiglio(window);
    attivaFiglio(window);
  }
  HWND edit = nullptr;
  {
    Locked<DatiTesto> d(textData(window));
    if (d) edit = d->edit;
  }
  if (edit) return MA_ACTIVATE;
  abilitaMenuTesto();
  // On failure openEdit may already have destroyed the window, so nothing may touch it after this.
  if (!openEdit(window)) return MA_NOACTIVATE;
  {
    Locked<DatiTesto> d(textData(window));
    if (d && d->edit) SetFocus(d->edit);
  }
  return DefWindowProcA(window, WM_MOUSEACTIVATE, wParam, lParam);
}

bool inSessionList(HWND window) {
  const std::vector<HWND> sessions = finestreSessioni();
  return std::find(sessions.begin(), sessions.end(), window) != sessions.end();
}

int32_t textCount(HWND session) {
  Locked<DatiSessione> d(datiFinestra(session));
  return d ? d->textWindowCount : 0;
}

// Drops the dragged window on the session under the mouse.
void endDrag(HWND window, LPARAM lParam) {
  // The mouse is captured, so the point may lie left of or above the client area. The cast to
  // short keeps the sign: 0xFFF6 is -10, not 65526.
  POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ClientToScreen(window, &at);
  const HWND source = drag.source;
  const HWND target = sessioneSottoPunto(at.x, at.y, source);
  if (!target || target == source || !inSessionList(target) ||
      textCount(target) >= static_cast<int32_t>(kMostFolderTexts)) {
    win::messageBeep();
    return;
  }
  // What is typed in the live edit goes with the text; the text is handed
  // over only once the new window stands.
  if (!chiudiEditTesto(window)) return;
  ParametriFinestra parameters{};
  parameters.kind = 2;
  {
    Locked<DatiTesto> d(textData(window));
    if (!d) return;
    parameters.font = d->font;
  }
  parameters.text = win::newText(testoFinestraTesto(window));
  if (!parameters.text) {
    messErrore("G001", "", program.session);
    return;
  }
  // The source keeps its text until the new window stands; it then closes.
  const HWND made = creaFinestraTesto(target, parameters, IsIconic(window) != FALSE);
  if (!made) return;
  {
    Locked<DatiTesto> d(textData(made));
    // The copy counts as changed in its new session, so finestraTestoModificata reports it even if
    // nobody types in it.
    if (d) d->modified = 1;
  }
  SetWindowLongPtrA(source, kChildKindSlot, 0);
  // Posted, not sent, because the WM_RBUTTONUP handler that called this still uses the window.
  PostMessageA(window, WM_CLOSE, 0, 0);
}

LRESULT textWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return onCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    case WM_DESTROY:
      onDestroy(window);
      break;
    case WM_SIZE: {
      HWND edit = nullptr;
      {
        Locked<DatiTesto> d(textData(window));
        if (d) edit = d->edit;
      }
      // Minimising reports a client size of zero; the edit keeps its old size instead of
      // collapsing.
      if (edit && wParam != SIZE_MINIMIZED) {
        MoveWindow(edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        setFormattingRectangle(edit, LOWORD(lParam), HIWORD(lParam));
      }
      break;
    }
    case WM_PAINT:
      onPaint(window);
      return 0;
    case WM_MOUSEACTIVATE:
      return onMouseActivate(window, wParam, lParam);
    // The edit asks its parent for its colours, so the text keeps the same colour live as in
    // onPaint. The brush is a stock object and needs no deleting.
    case WM_CTLCOLOREDIT: {
      Locked<DatiTesto> d(textData(window));
      SetTextColor(reinterpret_cast<HDC>(wParam), d ? d->colour : 0);
      SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_NCRBUTTONDOWN:
      if (!drag.on && (wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT) || wParam == HTBORDER)) {
        drag.on = true;
        drag.source = GetParent(window);
        SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
        // With the capture set, the release arrives here as WM_RBUTTONUP wherever the mouse is,
        // with client coordinates as endDrag expects.
        SetCapture(window);
        return 0;
      }
      break;
    case WM_RBUTTONUP:
      if (drag.on) {
        endDrag(window, lParam);
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        // Reset only after endDrag, which reads the source session from it.
        drag = {};
        if (GetCapture() == window) ReleaseCapture();
        return 0;
      }
      break;
    case kEndTextEditMessage:
      chiudiEditTesto(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK TextPopUpWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, program.session,
                          [&]() -> LRESULT { return textWindowMessage(window, message, wParam, lParam); });
}

LRESULT CALLBACK EditExpWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardSubclass(editClassProcedure, window, message, wParam, lParam, program.session, [&]() -> LRESULT {
    switch (message) {
      case WM_KILLFOCUS:
        // Posted because the answer, chiudiEditTesto, destroys the edit, which is still in the
        // middle of handling this message.
        PostMessageA(GetParent(window), kEndTextEditMessage, wParam, lParam);
        break;
      case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off: 0xF102
        // still matches SC_KEYMENU, 0xF100. Menu keys pressed in the edit thus reach the frame.
        if ((wParam & 0xFFF0) == SC_KEYMENU || (wParam & 0xFFF0) == SC_HOTKEY) {
          PostMessageA(program.frame, message, wParam, lParam);
          return 0;
        }
        break;
      default:
        break;
    }
    return CallWindowProcA(editClassProcedure, window, message, wParam, lParam);
  });
}

// Clones the system edit class under a new name with EditExpWndProc in front. The original
// procedure is saved before registration because each EditExp window forwards to it. A class that
// is already registered counts as success, so a repeated call does no harm.
bool registraEditExp(HINSTANCE instance) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, "edit", &wc)) return false;
  editClassProcedure = wc.lpfnWndProc;
  wc.lpfnWndProc = EditExpWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = "EditExp";
  if (RegisterClassA(&wc)) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Returns 0 only when the new text could not be stored and the window was destroyed; the caller
// must then leave the window alone. Having no edit to close is a success.
LONG chiudiEditTesto(HWND window) {
  HGLOBAL data = textData(window);
  if (!data) return 1;
  HWND edit = nullptr;
  HFONT editFont = nullptr;
  {
    Locked<DatiTesto> d(data);
    if (!d) return 1;
    edit = d->edit;
    editFont = d->editFont;
  }
  if (!edit) return 1;
  const LRESULT first = SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  const LRESULT firstChar = SendMessageA(edit, EM_LINEINDEX, first, 0);
  const bool changed = SendMessageA(edit, EM_GETMODIFY, 0, 0) != 0;
  std::string typed;
  if (changed) {
    // Room for the terminator is added, then cut: for 5 characters the buffer is 6 long, and the
    // call returns 5, the final size.
    typed.resize(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1);
    typed.resize(static_cast<size_t>(GetWindowTextA(edit, typed.data(), static_cast<int>(typed.size()))));
  }
  {
    Locked<DatiTesto> d(data);
    // Cleared before the edit is destroyed, so that a closing message posted as it loses the focus
    // finds no edit and does nothing.
    d->edit = nullptr;
    d->editFont = nullptr;
    d->firstLine = static_cast<int32_t>(first);
    d->firstChar = static_cast<int32_t>(std::max<LRESULT>(firstChar, 0));
  }
  DestroyWindow(edit);
  if (editFont && editFont != GetStockObject(DEFAULT_GUI_FONT)) DeleteObject(editFont);
  if (changed) {
    HGLOBAL text = win::newText(typed);
    if (!text) {
      messErrore("G001", "", program.session);
      // onDestroy frees the old text and the block, as neither has been replaced yet.
      DestroyWindow(window);
      return 0;
    }
    Locked<DatiTesto> d(data);
    if (d->text) GlobalFree(d->text);
    d->text = text;
    d->modified = 1;
  }
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

// While an edit is live its content wins, since the stored text is brought up to date only when
// the edit closes. A window without data gives an empty string.
std::string testoFinestraTesto(HWND window) {
  HGLOBAL data = textData(window);
  HWND edit = nullptr;
  {
    Locked<DatiTesto> d(data);
    if (!d) return {};
    edit = d->edit;
    if (!edit) return win::blockText(d->text);
  }
  std::string typed(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
  typed.resize(static_cast<size_t>(GetWindowTextA(edit, typed.data(), static_cast<int>(typed.size()))));
  return typed;
}

// Two flags are joined: the stored one outlives the edit and covers earlier edits, the control's
// own covers typing not yet stored.
bool finestraTestoModificata(HWND window) {
  HWND edit = nullptr;
  {
    Locked<DatiTesto> d(textData(window));
    if (!d) return false;
    if (d->modified) return true;
    edit = d->edit;
  }
  return edit && SendMessageA(edit, EM_GETMODIFY, 0, 0) != 0;
}

// Hands out a copy of the list, so a caller may open or close windows while walking it.
std::vector<HWND> finestreTesto(HWND session) {
  std::vector<HWND> windows;
  Locked<DatiSessione> d(datiFinestra(session));
  if (!d || !d->textWindows || d->textWindowCount <= 0) return windows;
  Locked<HWND> array(d->textWindows);
  if (!array) return windows;
  windows.assign(array.get(), array.get() + d->textWindowCount);
  return windows;
}

// Closes the gap and keeps the order: from A, B, C, removing B leaves A, C, a count of 2 and a
// block of 3 handles. A window not in the list leaves the count as it was.
void togliFinestraTesto(HWND window) {
  Locked<DatiSessione> d(datiFinestra(GetParent(window)));
  if (!d || !d->textWindows || d->textWindowCount <= 0) return;
  int32_t count = d->textWindowCount;
  {
    Locked<HWND> array(d->textWindows);
    if (!array) return;
    HWND* first = array.get();
    HWND* end = std::remove(first, first + count, window);
    count = static_cast<int32_t>(end - first);
  }
  d->textWindowCount = count;
  if (count == 0) {
    GlobalFree(d->textWindows);
    d->textWindows = nullptr;
    return;
  }
  // If shrinking fails, the old block is still valid and merely larger than needed, so it stays in
  // use.
  if (HGLOBAL shrunk = GlobalReAlloc(d->textWindows, (count + 1) * sizeof(HWND), GMEM_MOVEABLE)) {
    d->textWindows = shrunk;
  }
}

HWND sessioneSottoPunto(int x, int y, HWND excluded) {
  // The session the user sees at the point: the highest in the stacking
  // order whose client area holds it (sessions overlap as they cascade).
  const std::vector<HWND> sessions = finestreSessioni();
  for (HWND w = GetWindow(program.frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w) || std::find(sessions.begin(), sessions.end(), w) == sessions.end()) continue;
    RECT r{};
    GetClientRect(w, &r);
    MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    // The search stops at the topmost session even when it is the excluded one, so a drop on the
    // source never falls through to a session hidden beneath it.
    return w == excluded ? nullptr : w;
  }
  return nullptr;
}

void attivaDopoChiusura(HWND session) {
  if (!session || !IsWindow(session)) return;
  const std::vector<HWND> texts = finestreTesto(session);
  const HWND next = texts.empty() ? session : texts.front();
  // Takes the same path as a click, and is posted so that it runs after the closing window's own
  // handling is over.
  PostMessageA(next, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(program.frame), 0);
}

int prossimoNumeroTesto(HWND session) {
  std::vector<std::string> captions;
  for (HWND w : finestreTesto(session)) {
    char caption[200] = {};
    GetWindowTextA(w, caption, sizeof caption);
    captions.emplace_back(caption);
  }
  return nextTextNumber(captions);
}

// Takes over parameters.text whatever the outcome: it is freed here if creation fails, and by
// onDestroy if the window falls later. A quiet window is registered but neither activated nor
// given an edit.
HWND creaFinestraTesto(HWND session, const ParametriFinestra& parameters, bool minimised, bool quiet) {
  HWND window = CreateWindowExA(0, "TextPopUpClass", "", quiet ? kInactiveTextWindowStyle : kTextWindowStyle, 0, 0,
                                kTextWindowSize, kTextWindowSize, session, nullptr, program.instance,
                                const_cast<ParametriFinestra*>(&parameters));
  if (!window) {
    if (parameters.text) GlobalFree(parameters.text);
    return nullptr;
  }
  registraFinestraSessione(2, window);
  if (minimised) ShowWindow(window, SW_SHOWMINNOACTIVE);
  if (quiet) return window;
  disattivaFiglio(window);
  attivaFiglio(window);
  // A minimised window, or one in a session that is not active, gets its edit later through
  // onMouseActivate. When openEdit fails the window is already gone, hence nullptr.
  if (session == activeSessionWindow() && !minimised && !openEdit(window)) return nullptr;
  return window;
}

}  // namespace tolmeris::frame
