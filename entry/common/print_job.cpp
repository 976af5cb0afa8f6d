/*
 * Prints lines of text on the default printer, with a dialog to cancel the job. The constructor
 * sets started_ only after the document, the dialog and the font measures are ready; until then
 * draw, keepGoing and finish refuse. Lines are drawn in page order, then finish(true) closes the
 * job; the destructor aborts one left open.
 */
#include "tolmeris/entry/print_job.h"

#include <algorithm>
#include <cstdio>

#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/printing.h"

namespace tolmeris::entry {

HDC GetDCStampante() {
  return win::defaultPrinterDC();
}

namespace {

// The screen font's height scaled to the printer's dots per inch.
HFONT printerFont(HDC printer, LOGFONTA font) {
  if (!font.lfFaceName[0]) std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Arial");
  if (font.lfHeight == 0) font.lfHeight = -13;
  HDC screen = GetDC(nullptr);
  const int screenDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // The default height of -13 at 96 dpi becomes -81 on a 600 dpi printer. The sign is kept, as a
  // negative height measures the characters and not the cell.
  font.lfHeight = MulDiv(font.lfHeight, GetDeviceCaps(printer, LOGPIXELSY), screenDpi > 0 ? screenDpi : 96);
  font.lfWidth = 0;
  return CreateFontIndirectA(&font);
}

}  // namespace

PrintJob::PrintJob(HWND owner, HINSTANCE resources, HGLOBAL session, const std::string& title, LOGFONTA font)
    : owner_(owner), session_(session) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  dc_ = GetDCStampante();
  if (!dc_) {
    SetCursor(previous);
    messErrore("A101", "", session_);
    return;
  }
  win::watchPrintJob(dc_);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = "PrntFile text";
  if (StartDocA(dc_, &info) <= 0) {
    SetCursor(previous);
    messErrore("A102", "", session_);
    return;
  }
  const win::AbortDialogText text{IDC_ABORT_TITLE, title, IDC_ABORT_CANCEL};
  if (!win::showAbortDialog(resources, "AbortDlg", owner_, text)) {
    AbortDoc(dc_);
    ended_ = true;
    SetCursor(previous);
    messErrore("A103", "", session_);
    return;
  }
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  font_ = printerFont(dc_, font);
  if (font_) previousFont_ = SelectObject(dc_, font_);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc_, &metrics);
  lineHeight_ = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  // Six lines are held back: 6600 dots at 100 a line give 66 - 6 = 60.
  linesPerPage_ = std::max(1, GetDeviceCaps(dc_, VERTRES) / lineHeight_ - 6);
  started_ = true;
}

PrintJob::~PrintJob() {
  if (started_ && !ended_) finish(false);
  if (previousFont_) SelectObject(dc_, previousFont_);
  if (font_) DeleteObject(font_);
  if (dc_) DeleteDC(dc_);
}

int PrintJob::textWidth(const std::string& text) const {
  SIZE size{};
  GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

void PrintJob::status(const std::string& text) {
  win::abortDialogStatus(IDC_ABORT_TITLE, text.c_str());
}

bool PrintJob::aborted() const {
  return win::printAborted();
}

bool PrintJob::keepGoing() {
  return started_ && !ended_ && win::AbortProc(dc_, 0) != FALSE;
}

bool PrintJob::draw(const PosizioneRiga& at, int x, const std::string& text) {
  if (!started_ || ended_ || refused_ || aborted()) return false;
  // page_ counts the pages started, so the first is 1. A jump from page 1 to 3 leaves page 2
  // blank, and an earlier page number draws on the current page.
  while (page_ < at.page) {
    if ((page_ > 0 && EndPage(dc_) <= 0) || StartPage(dc_) <= 0) {
      // Separates a printer failure from a cancelled job: finish shows A102 for the failure alone.
      refused_ = !aborted();
      return false;
    }
    ++page_;
  }
  TextOutA(dc_, kMargin + x, kMargin + at.line * lineHeight_, text.c_str(), static_cast<int>(text.size()));
  return true;
}

bool PrintJob::finish(bool complete) {
  if (!started_ || ended_) return false;
  // Set first, so a second call or the destructor cannot end the job twice.
  ended_ = true;
  bool printed = complete && !refused_ && !aborted() && page_ > 0;
  if (printed && (EndPage(dc_) <= 0 || EndDoc(dc_) <= 0)) {
    refused_ = !aborted();
    printed = false;
  }
  if (!printed) AbortDoc(dc_);
  win::closeAbortDialog();
  if (refused_) messErrore("A102", "", session_);
  return printed;
}

}  // namespace tolmeris::entry
