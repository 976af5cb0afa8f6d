// Printers: the list of installed printers, a device context for a named or
// the default printer, the abort procedure and dialog, and the common frame
// of a print job.
#include <windows.h>

#include <string>
#include <vector>

#include "record_display.h"
#include "tolmeris/notelk.h"
#include "tolmeris/printer_profile.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/printing.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::display {

namespace {

// Lists installed printers in a combo box, opens printer contexts and runs a print job as one
// object. LavoroStampa's constructor acquires the context, starts the document and shows the abort
// dialog; callers check ok(), then bracket drawing with iniziaPagina and finePagina. The outcome
// is settled in the destructor, which reads the abort state and failed_ to choose between AbortDoc
// and EndDoc. Measures such as mmX and pagina need a live context, so they belong after that
// check.
HINSTANCE resourcesOf(HGLOBAL session) {
  return win::readSession(session).resources;
}

// The title of the frame's active session window: what is printed.
std::string activeWindowTitle(HWND frame) {
  // The active window's handle is read from the frame's extra window bytes at offset 0. IsWindow
  // rejects a handle whose window is gone, and the title then stays empty.
  HWND active = frame ? reinterpret_cast<HWND>(GetWindowLongPtrA(frame, 0)) : nullptr;
  char title[51] = {};
  if (active && IsWindow(active)) GetWindowTextA(active, title, sizeof title);
  return title;
}

}  // namespace

LONG elencoStampanti(HGLOBAL session, HWND dialog, int comboId) {
  const std::vector<std::string> printers = win::profileKeys("PrinterPorts");
  if (printers.empty()) {
    messErrore("Q058", "", session);
    return 0;
  }
  HWND combo = GetDlgItem(dialog, comboId);
  for (const std::string& p : printers) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.c_str()));
  const auto standard = stampantePredefinita(win::profileValue("windows", "Device"));
  // Without a default printer the result is 0 with no message, although the combo box is already
  // filled.
  if (!standard) return 0;
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[256] = {};
    // CB_GETLBTEXT takes no buffer size, so the length is checked first: 255 characters fit with
    // the terminator, 256 are skipped.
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
  return name && *name ? win::namedPrinterDC(name, mode) : win::defaultPrinterDC(mode);
}

bool stampaAnnullata() {
  return win::printAborted();
}

LavoroStampa::LavoroStampa(HGLOBAL session, HWND frame, const char* printer, const char* documentName, int orientation,
                           const char* title)
    : session_(session), frame_(frame) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  if (orientation == DMORIENT_PORTRAIT || orientation == DMORIENT_LANDSCAPE) {
    mode.dmFields = DM_ORIENTATION;
    mode.dmOrientation = static_cast<short>(orientation);
  }
  // With any other orientation value no DEVMODE is passed, so none is imposed on the printer.
  dc_ = creaDCStampante(printer, mode.dmFields ? &mode : nullptr);
  if (!dc_) {
    SetCursor(previous);
    messErrore("A101", "", session);
    return;
  }
  win::watchPrintJob(dc_);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = documentName;
  if (StartDocA(dc_, &info) < 1) {
    SetCursor(previous);
    messErrore("A102", "", session);
    DeleteDC(dc_);
    // The null context makes ok() false and keeps the destructor from deleting it again.
    dc_ = nullptr;
    return;
  }
  started_ = true;
  win::AbortDialogText text;
  text.titleControl = IDC_ABORT_TITLE;
  text.title = title ? title : activeWindowTitle(frame);
  text.cancelControl = IDC_ABORT_CANCEL;
  if (!win::showAbortDialog(resourcesOf(session), "AbortDlg", frame, text)) {
    SetCursor(previous);
    messErrore("A103", "", session);
    // The document is already open here, so it is aborted before its context goes.
    AbortDoc(dc_);
    started_ = false;
    DeleteDC(dc_);
    dc_ = nullptr;
    return;
  }
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

LavoroStampa::~LavoroStampa() {
  if (dc_) {
    if (started_) {
      // An aborted job, or one whose page the printer refused, is taken
      // back; a finished one is closed.
      if (win::printAborted() || failed_) {
        AbortDoc(dc_);
      } else {
        // A page the caller left open is ended first, so that its drawing belongs to the finished
        // document.
        if (pageOpen_) EndPage(dc_);
        EndDoc(dc_);
      }
    }
    DeleteDC(dc_);
  }
  win::closeAbortDialog();
}

bool LavoroStampa::iniziaPagina() {
  if (!ok() || win::printAborted()) return false;
  pageOpen_ = StartPage(dc_) > 0;
  if (!pageOpen_) {
    failed_ = true;
    messErrore("A102", "", session_);
  }
  return pageOpen_;
}

bool LavoroStampa::finePagina() {
  if (!pageOpen_) return false;
  // Cleared before EndPage, so a failure cannot make the destructor end the same page twice.
  pageOpen_ = false;
  if (EndPage(dc_) <= 0) {
    // A user's abort can also make EndPage fail; that case gets no error message.
    if (!win::printAborted()) paginaFallita();
    return false;
  }
  return !win::printAborted();
}

void LavoroStampa::paginaFallita() {
  // The failed_ test keeps a second failure from repeating the message.
  if (!ok() || failed_) return;
  failed_ = true;
  pageOpen_ = false;
  messErrore("A102", "", session_);
}

void LavoroStampa::annulla() {
  if (!ok()) return;
  failed_ = true;
  pageOpen_ = false;
}

LOGFONTA LavoroStampa::fontNumeri() const {
  int32_t language = 0;
  {
    win::Locked<SessioneDB> s(session_);
    if (s) language = s.get()->language;
  }
  LOGFONTA f{};
  // 17 screen pixels scaled to the printer: at 96 and 600 dpi, -17 x 600 / 96 gives -106. The
  // negative sign asks for character height, not cell height.
  f.lfHeight = MulDiv(-17, GetDeviceCaps(dc_, LOGPIXELSY), screenDpi());
  f.lfWeight = 400;
  f.lfCharSet = language == kLanguageGreek ? GREEK_CHARSET : ANSI_CHARSET;
  f.lfOutPrecision = OUT_TT_PRECIS;
  f.lfClipPrecision = CLIP_STROKE_PRECIS;
  f.lfQuality = DRAFT_QUALITY;
  f.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
  lstrcpynA(f.lfFaceName, "Times New Roman", LF_FACESIZE);
  return f;
}

int32_t LavoroStampa::mmX(int32_t mm) const {
  // MM_LOMETRIC counts tenths of a millimetre, so 25 mm becomes 250. The previous map mode is
  // restored because drawing relies on it.
  POINT p{mm * 10, 0};
  const int old = SetMapMode(dc_, MM_LOMETRIC);
  LPtoDP(dc_, &p, 1);
  SetMapMode(dc_, old);
  return p.x;
}

int32_t LavoroStampa::mmY(int32_t mm) const {
  // In MM_LOMETRIC y grows upwards, so a distance down the page is negative; conversion gives a
  // positive device y.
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
  const LOGFONTA f = fontNumeri();
  HFONT font = CreateFontIndirectA(&f);
  HGDIOBJ old = SelectObject(dc_, font);
  const std::string text = std::to_string(number);
  SIZE size{};
  GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  const Pagina p = pagina();
  // Device y starts at the printable area, hence the offsetY subtraction. 150 tenths of a
  // millimetre over 254 per inch is 354 units at 600 dpi; height 7000, offset 100 and text height
  // 70 give y = 6476.
  const int32_t y = p.height - p.offsetY - MulDiv(150, GetDeviceCaps(dc_, LOGPIXELSY), 254) - size.cy;
  TextOutA(dc_, textLeft + (textWidth - size.cx) / 2, y, text.c_str(), static_cast<int>(text.size()));
  // The font must leave the context before DeleteObject, which fails on a selected font.
  SelectObject(dc_, old);
  DeleteObject(font);
}

}  // namespace tolmeris::display
