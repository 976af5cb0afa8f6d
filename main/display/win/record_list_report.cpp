// The record list printed as a report: "StampaReportProc" asks for the
// printer, the grid and the page numbers; the columns print in their screen
// proportions (narrow ones left out, the whole refused when wider than the
// page), the rows in the list's order and font, each as high as its tallest
// cell, under a bold header on every page.
#include <windows.h>
// This needs windows.h before it.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record_display.h"
#include "report_layout.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::display {

using win::Locked;

namespace {

// Carries the answers from StampaReportProc to stampaReportLista in a global memory block, whose
// handle is the dialog's result. Both flags are 0 or 1.
struct OpzioniReport {
  char printer[256];
  int32_t pageNumbers;
  int32_t grid;
};

HINSTANCE resourcesOf(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return s ? s->resourceLibrary : nullptr;
}

int textHeight(HDC dc, const std::string& text, int left, int right) {
  // DT_CALCRECT draws nothing and extends the bottom to fit the wrapped lines. The font selected
  // in dc decides the result, so the printing font must be selected first. The width is kept at 1
  // or more for columns narrower than their padding.
  RECT r{left, 0, std::max(left + 1, right), 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  return r.bottom - r.top;
}

// Holds references, so the rows and widths must outlive it; both belong to stampaReportLista's
// call. A width of 0 marks a column left out, and loops skip it without moving x.
struct Page {
  HDC dc;
  const RigheReport& rows;
  const std::vector<int32_t>& widths;
  int32_t x0, leading;
  bool grid;
};

// The header row at y: the record column's title (when printed) and the
// field names, bold; gives the y below it.
int stampaIntestazioneReport(const Page& p, HFONT font, int y) {
  LOGFONTA bold{};
  GetObjectA(font, sizeof bold, &bold);
  bold.lfWeight = 700;
  // The bold font copies the report's own, changing just the weight. If it cannot be made, the
  // header prints in the normal font.
  HFONT heavy = CreateFontIndirectA(&bold);
  HGDIOBJ previous = SelectObject(p.dc, heavy ? heavy : font);
  int height = 0;
  int x = p.x0;
  for (size_t c = 0; c < p.widths.size(); ++c) {
    if (p.widths[c] == 0) continue;
    // A first pass finds the tallest title, because all cells of the header share one height; the
    // second pass draws them.
    height = std::max(height, textHeight(p.dc, p.rows.headers[c], x + kReportPadding, x + p.widths[c] - kReportPadding));
    x += p.widths[c];
  }
  x = p.x0;
  for (size_t c = 0; c < p.widths.size(); ++c) {
    const int w = p.widths[c];
    if (w == 0) continue;
    if (p.grid) Rectangle(p.dc, x, y, x + w, y + p.leading + height + kReportHeaderExtra);
    RECT r{x + kReportPadding, y + kReportPadding, x + w - kReportPadding, y + kReportPadding + height};
    DrawTextA(p.dc, p.rows.headers[c].c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    x += w;
  }
  // A font must not be deleted while it is selected in a context, so the previous one goes back
  // first.
  SelectObject(p.dc, previous);
  if (heavy) DeleteObject(heavy);
  return y + p.leading + height + kReportHeaderExtra;
}

void pageNumber(HDC dc, long number, int pageWidth, int x0, int y) {
  char text[32];
  std::snprintf(text, sizeof text, "- %ld -", number);
  SIZE size{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  // Centres the text in the width left after the offset: with pageWidth 4800, x0 100 and a text
  // 100 wide, x is (4800 - 100 - 100) / 2 = 2300.
  TextOutA(dc, (pageWidth - x0 - size.cx) / 2, y, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

// Ends with the handle of an OpzioniReport block that the caller must free, with 0 when cancelled
// or out of memory, or with -1 when there is no printer to list.
INT_PTR CALLBACK StampaReportProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HGLOBAL session = win::dialogParam<void>(dialog, message, lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      if (elencoStampanti(session, dialog, IDC_REPORT_PRINTER) == 0) EndDialog(dialog, -1);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
      case IDOK: {
        HGLOBAL block = win::allocBlock(sizeof(OpzioniReport));
        if (!block) {
          messErrore("G001", "", session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        {
          Locked<OpzioniReport> o(block);
          o->pageNumbers = IsDlgButtonChecked(dialog, IDC_REPORT_PAGE_NUMBERS) == BST_CHECKED ? 1 : 0;
          o->grid = IsDlgButtonChecked(dialog, IDC_REPORT_GRID) == BST_CHECKED ? 1 : 0;
          GetDlgItemTextA(dialog, IDC_REPORT_PRINTER, o->printer, sizeof o->printer);
        }
        EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
        return TRUE;
      }
      case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

namespace {

// Descriptor c takes list column c's printed width, as far as the block goes.
void storePrintedWidths(HGLOBAL columns, const std::vector<int32_t>& widths) {
  if (!columns) return;
  Locked<ColonnaLista> c(columns);
  if (!c) return;
  const size_t entries = GlobalSize(columns) / sizeof(ColonnaLista);
  // Entry 0 holds the count, limited here by what the block can really contain.
  const size_t count = std::min(entries, static_cast<size_t>(std::max(c.get()[0].count, 0)));
  for (size_t i = 0; i < count && i < widths.size(); ++i) c.get()[i].printedWidth = widths[i];
}

}  // namespace

// Gives 1 when the pages went out, and 0 when the user cancelled, the widths did not fit or the
// printer failed. All measuring that can refuse the report comes before the print job is opened.
LONG stampaReportLista(HWND dialog, HWND list, HGLOBAL session, const LOGFONTA& listFont, const RigheReport& rows,
                       HGLOBAL columns) {
  const INT_PTR answer =
      DialogBoxParamA(resourcesOf(session), "StampaReportProc", dialog, StampaReportProc, reinterpret_cast<LPARAM>(session));
  // These two answers are not handles: the dialog was cancelled, had no printer or could not be
  // shown.
  if (answer == 0 || answer == -1) return 0;
  win::GlobalBlock block(reinterpret_cast<HGLOBAL>(answer));
  OpzioniReport options{};
  {
    Locked<OpzioniReport> o(block.get());
    if (!o) return 0;
    options = *o.get();
  }
  HDC screen = GetDC(list);
  const int sy = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(list, screen);
  LOGFONTA font = listFont;
  // A positive height is taken as points and turned into screen pixels: 8 points at 96 dpi give
  // MulDiv(8, 96, 72) = 11, stored as -11, where the minus sign asks for character height. A
  // negative height is already in pixels.
  if (font.lfHeight > 0) font.lfHeight = -MulDiv(font.lfHeight, sy, 72);

  // The widths first, on a context of the chosen printer: too wide, nothing starts.
  std::vector<int32_t> screenWidths;
  for (size_t c = 0; c < rows.headers.size(); ++c)
    screenWidths.push_back(static_cast<int32_t>(SendMessageA(list, LVM_GETCOLUMNWIDTH, c, 0)));
  int py = 0, pageWidth = 0, pageHeight = 0, x0 = 0, y0 = 0;
  {
    // This context serves for measuring alone and is deleted before the job opens, so a refused
    // report leaves no empty job behind.
    HDC probe = creaDCStampante(options.printer);
    if (!probe) {
      messErrore("A101", "", session);
      return 0;
    }
    py = GetDeviceCaps(probe, LOGPIXELSY);
    x0 = GetDeviceCaps(probe, PHYSICALOFFSETX);
    y0 = GetDeviceCaps(probe, PHYSICALOFFSETY);
    // The left offset is taken off the physical width: 5100 with an offset of 100 leaves 5000 for
    // the columns.
    pageWidth = GetDeviceCaps(probe, PHYSICALWIDTH) - x0;
    pageHeight = GetDeviceCaps(probe, PHYSICALHEIGHT) - y0;
    DeleteDC(probe);
  }
  const auto widths = larghezzeReport(screenWidths, py, sy, pageWidth);
  if (!widths) {
    win::showMessageBox(dialog, resourceString(session, IDS_LIST_TOO_WIDE).c_str(), win::kProductCaption,
                        MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }

  // Stored once the widths are accepted, so a report that is too wide leaves the descriptors
  // unchanged. Cancelling later does not undo it.
  storePrintedWidths(columns, *widths);

  LavoroStampa job(session, dialog, options.printer, "Report Tolmeris");
  if (!job.ok()) return 0;
  HDC dc = job.dc();
  // The height goes from screen to printer pixels: -11 at 96 dpi becomes -69 at 600 dpi. The lower
  // bound of 1 keeps the divisor from being zero.
  font.lfHeight = MulDiv(font.lfHeight, py, std::max(sy, 1));
  HFONT printed = CreateFontIndirectA(&font);
  // The font must be selected before the metrics and row heights are taken, since both are
  // measured with whatever the context holds.
  HGDIOBJ original = SelectObject(dc, printed);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int leading = tm.tmExternalLeading;
  // Two text lines are kept free at the foot, and the page number is drawn at this reduced height.
  // With a text height of 60 and a leading of 4, a page of 6400 shrinks to 6272.
  if (options.pageNumbers) pageHeight -= 2 * (tm.tmHeight + tm.tmExternalLeading);
  SetBkMode(dc, TRANSPARENT);

  // Each row as high as its tallest cell.
  std::vector<int32_t> heights(rows.count);
  for (size_t r = 0; r < rows.count; ++r) {
    int x = x0, h = 0;
    for (size_t c = 0; c < widths->size(); ++c) {
      const int w = (*widths)[c];
      if (w == 0) continue;
      // The width is reduced by the same padding as in the drawing below, so that the text wraps
      // at the same places and fits the height found here.
      h = std::max(h, textHeight(dc, rows.text(r, c), x + kReportPadding, x + w - kReportPadding));
      x += w;
    }
    heights[r] = h;
  }
  const Page page{dc, rows, *widths, x0, leading, options.grid != 0};
  long number = 0;
  LONG result = 1;
  size_t r = 0;
  // The header's height is the same on every page: the first page gives it.
  int headerBottom = 0;
  std::vector<size_t> firsts{0};
  bool laidOut = false;
  // A list without rows still gets one page, with its header.
  while (r < rows.count || (rows.count == 0 && number == 0)) {
    if (stampaAnnullata() || !job.iniziaPagina()) {
      result = 0;
      break;
    }
    ++number;
    headerBottom = stampaIntestazioneReport(page, printed, y0);
    if (!laidOut) {
      // The split into pages needs the header's lower edge, which is known only after the first
      // header has been drawn.
      firsts = pagineReport(heights, headerBottom, leading, pageHeight);
      laidOut = true;
    }
    // firsts holds the first row of each page, and `number` has already been raised, so it indexes
    // the following page. With firsts {0, 40, 80}, page 1 ends at row 40; page 3 has no successor
    // and runs to rows.count.
    const size_t end = static_cast<size_t>(number) < firsts.size() ? firsts[static_cast<size_t>(number)] : rows.count;
    int y = headerBottom;
    for (; r < end && r < rows.count; ++r) {
      // Leaves the row loop but still closes the open page properly. As r has not reached the end,
      // the outer loop comes round and checks for the cancellation itself.
      if (stampaAnnullata()) break;
      int x = x0;
      const int bottom = y + leading + heights[r] + kReportPadding;
      for (size_t c = 0; c < widths->size(); ++c) {
        const int w = (*widths)[c];
        if (w == 0) continue;
        RECT cell{x, y, x + w, bottom};
        // With the grid, the rectangle is outlined by the context's pen and filled by its brush;
        // without it the cell is just painted white. Either must come before the text, which it
        // would cover.
        if (options.grid)
          Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
        else
          FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const std::string text = rows.text(r, c);
        RECT inside{x + kReportPadding, y + kReportPadding, x + w - kReportPadding, bottom};
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inside, DT_WORDBREAK | DT_NOPREFIX);
        x += w;
      }
      y = bottom;
    }
    if (options.pageNumbers) pageNumber(dc, number, pageWidth, x0, pageHeight);
    if (!job.finePagina()) {
      result = 0;
      break;
    }
    if (rows.count == 0) break;
  }
  // The context gets its original font back so that the report's font can be deleted.
  SelectObject(dc, original);
  DeleteObject(printed);
  return result;
}

}  // namespace tolmeris::display
