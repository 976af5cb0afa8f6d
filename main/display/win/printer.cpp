// Printers: the list of installed printers, a device context for a named or
// the default printer, the abort procedure and dialog, and the common frame
// of a print job.
#include <windows.h>

#include <string>
#include <vector>

#include "tolmeris/printer_profile.h"
#include "record_display.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::display {

namespace {

// One print job at a time on the program's thread: its abort dialog (none
// while no job runs) and whether the user asked to stop it.
HWND abortDialog = nullptr;
bool userAbort = false;

// The keys of a profile section, read through a buffer that grows until the
// list fits.
std::vector<std::string> sectionKeys(const char* section) {
  std::string buffer(10000, '\0');
  while (true) {
    const DWORD got = GetProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got < buffer.size() - 2 || buffer.size() > (1u << 24)) {
      buffer.resize(got + 1);
      return nomiDaLista(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// A profile value, read through a buffer that grows from `size` until the
// value fits (a network printer's device and port can be long).
std::string profileValue(const char* section, const char* key, DWORD size) {
  std::string value(size, '\0');
  while (true) {
    const DWORD got = GetProfileStringA(section, key, "", value.data(), static_cast<DWORD>(value.size()));
    if (got + 1 < value.size() || value.size() > (1u << 24)) {
      value.resize(got);
      return value;
    }
    value.resize(value.size() * 2);
  }
}

HINSTANCE resourcesOf(HGLOBAL session) {
  win::Locked<SessioneDB> s(session);
  return s ? s.get()->resourceLibrary : nullptr;
}

}  // namespace

LONG elencoStampanti(HGLOBAL session, HWND dialog, int comboId) {
  const std::vector<std::string> printers = sectionKeys("PrinterPorts");
  if (printers.empty()) {
    messErrore("Q058", "", session);
    return 0;
  }
  HWND combo = GetDlgItem(dialog, comboId);
  for (const std::string& p : printers) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.c_str()));
  const auto standard = stampantePredefinita(profileValue("windows", "Device", 80));
  if (!standard) return 0;
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[256] = {};
    if (SendMessageA(combo, CB_GETLBTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof text)) continue;
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    if (standard->device == text) {
      SendMessageA(combo, CB_SETCURSEL, i, 0);
      break;
    }
  }
  return 1;
}

HDC creaDCStampante(const char* name, const DEVMODEA* mode) {
  if (name && *name) {
    const std::string value = profileValue("PrinterPorts", name, 512);
    if (value.empty()) return nullptr;
    const PortaStampante p = portaDaProfilo(value);
    return CreateDCA(p.driver.c_str(), name, p.port.c_str(), mode);
  }
  const auto standard = stampantePredefinita(profileValue("windows", "Device", 80));
  if (!standard) return nullptr;
  return CreateDCA(standard->driver.c_str(), standard->device.c_str(), standard->port.c_str(), mode);
}

BOOL CALLBACK AbortProc(HDC, int) {
  if (!abortDialog) return TRUE;
  MSG msg;
  while (!userAbort && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageA(abortDialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return userAbort ? FALSE : TRUE;
}

INT_PTR CALLBACK AbortDlg(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // The title of the frame's active session window names what is printed.
      HWND frame = GetWindow(dialog, GW_OWNER);
      HWND active = frame ? reinterpret_cast<HWND>(GetWindowLongPtrA(frame, 0)) : nullptr;
      char title[51] = {};
      if (active && IsWindow(active)) GetWindowTextA(active, title, sizeof title);
      SetDlgItemTextA(dialog, IDC_ABORT_TITLE, title);
      SetFocus(GetDlgItem(dialog, IDC_ABORT_CANCEL));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      userAbort = true;
      return TRUE;
    default:
      return FALSE;
  }
}

bool stampaAnnullata() {
  return userAbort;
}

LavoroStampa::LavoroStampa(HGLOBAL session, HWND frame, const char* printer, const char* documentName, int orientation)
    : session_(session), frame_(frame) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  abortDialog = nullptr;
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  if (orientation == DMORIENT_PORTRAIT || orientation == DMORIENT_LANDSCAPE) {
    mode.dmFields = DM_ORIENTATION;
    mode.dmOrientation = static_cast<short>(orientation);
  }
  dc_ = creaDCStampante(printer, mode.dmFields ? &mode : nullptr);
  if (!dc_) {
    SetCursor(previous);
    messErrore("A101", "", session);
    return;
  }
  SetAbortProc(dc_, AbortProc);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = documentName;
  if (StartDocA(dc_, &info) < 1) {
    SetCursor(previous);
    messErrore("A102", "", session);
    DeleteDC(dc_);
    dc_ = nullptr;
    return;
  }
  started_ = true;
  userAbort = false;
  abortDialog = CreateDialogParamA(resourcesOf(session), "AbortDlg", frame, AbortDlg, 0);
  if (!abortDialog) {
    SetCursor(previous);
    messErrore("A103", "", session);
    AbortDoc(dc_);
    started_ = false;
    DeleteDC(dc_);
    dc_ = nullptr;
    return;
  }
  ShowWindow(abortDialog, SW_SHOW);
  if (frame) EnableWindow(frame, FALSE);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

LavoroStampa::~LavoroStampa() {
  if (dc_) {
    if (started_) {
      // An aborted job is taken back; a finished one is closed.
      if (userAbort) {
        AbortDoc(dc_);
      } else {
        if (pageOpen_) EndPage(dc_);
        EndDoc(dc_);
      }
    }
    DeleteDC(dc_);
  }
  if (abortDialog) {
    if (frame_) EnableWindow(frame_, TRUE);
    DestroyWindow(abortDialog);
    abortDialog = nullptr;
  }
}

bool LavoroStampa::iniziaPagina() {
  if (!ok() || userAbort) return false;
  pageOpen_ = StartPage(dc_) > 0;
  if (!pageOpen_) messErrore("A102", "", session_);
  return pageOpen_;
}

bool LavoroStampa::finePagina() {
  if (!pageOpen_) return false;
  pageOpen_ = false;
  return EndPage(dc_) > 0 && !userAbort;
}

int32_t LavoroStampa::mmX(int32_t mm) const {
  POINT p{mm * 10, 0};
  const int old = SetMapMode(dc_, MM_LOMETRIC);
  LPtoDP(dc_, &p, 1);
  SetMapMode(dc_, old);
  return p.x;
}

int32_t LavoroStampa::mmY(int32_t mm) const {
  POINT p{0, -mm * 10};
  const int old = SetMapMode(dc_, MM_LOMETRIC);
  LPtoDP(dc_, &p, 1);
  SetMapMode(dc_, old);
  return p.y;
}

LavoroStampa::Pagina LavoroStampa::pagina() const {
  return {GetDeviceCaps(dc_, PHYSICALWIDTH), GetDeviceCaps(dc_, PHYSICALHEIGHT), GetDeviceCaps(dc_, PHYSICALOFFSETX),
          GetDeviceCaps(dc_, PHYSICALOFFSETY)};
}

void LavoroStampa::numeroPagina(int32_t number, int32_t textLeft, int32_t textWidth) {
  int32_t language = 0;
  {
    win::Locked<SessioneDB> s(session_);
    if (s) language = s.get()->language;
  }
  LOGFONTA f{};
  f.lfHeight = MulDiv(-17, GetDeviceCaps(dc_, LOGPIXELSY), screenDpi());
  f.lfWeight = 400;
  f.lfCharSet = language == kLanguageGreek ? GREEK_CHARSET : ANSI_CHARSET;
  f.lfOutPrecision = OUT_TT_PRECIS;
  f.lfClipPrecision = CLIP_STROKE_PRECIS;
  f.lfQuality = DRAFT_QUALITY;
  f.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
  lstrcpynA(f.lfFaceName, "Times New Roman", LF_FACESIZE);
  HFONT font = CreateFontIndirectA(&f);
  HGDIOBJ old = SelectObject(dc_, font);
  const std::string text = std::to_string(number);
  SIZE size{};
  GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  const Pagina p = pagina();
  const int32_t y = p.height - p.offsetY - MulDiv(150, GetDeviceCaps(dc_, LOGPIXELSY), 254) - size.cy;
  TextOutA(dc_, textLeft + (textWidth - size.cx) / 2, y, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc_, old);
  DeleteObject(font);
}

}  // namespace tolmeris::display
