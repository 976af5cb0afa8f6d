// The table of a structure field printed on the default printer: a bold
// header row of sub-field names, then one printed row per value, in ruled
// cells, split over pages by blocks of rows and bands of columns.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "record_display.h"
#include "structure_table.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::display {

namespace {

// Prints a structure table by measuring first and drawing after. stampaStruttura opens the job,
// takes row height and column widths from the printer's own font metrics, lets pagineStruttura
// divide rows and columns into pages, and draws each page cell by cell. The helpers measure with
// whatever font is selected, so the right one must be in the context before textWidth, fitted or
// cell is called.
constexpr int kTop = 80;

// The height is 17 screen pixels scaled to the printer: at 96 and 600 dots per inch, -17 becomes
// -106. The negative sign asks for a character height rather than a cell height, and max keeps the
// divisor from being 0.
HFONT printFont(HGLOBAL session, HDC printer, HWND window, int weight) {
  HDC screen = GetDC(window);
  const int sy = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(window, screen);
  const int py = GetDeviceCaps(printer, LOGPIXELSY);
  BYTE charset = ANSI_CHARSET;
  {
    win::Locked<SessioneDB> s(session);
    if (s && s->language == kLanguageGreek) charset = GREEK_CHARSET;
  }
  return CreateFontA(MulDiv(-17, py, std::max(sy, 1)), 0, 0, 0, weight, FALSE, FALSE, FALSE, charset,
                     OUT_STRING_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY, 0x22, "MS Sans Serif");
}

int textWidth(HDC dc, const std::string& text) {
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The cell's text cut one character at a time from its end until it fits.
std::string fitted(HDC dc, std::string text, int width) {
  while (!text.empty() && textWidth(dc, text) > width) text.pop_back();
  return text;
}

void cell(HDC dc, const std::string& text, int left, int top, int width, int height) {
  RECT r{left, top, left + width, top + height};
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  r.left += 2;
  // The 4 units taken off leave 2 free on either side, matching the shift of r.left.
  const std::string shown = fitted(dc, text, width - 4);
  DrawTextA(dc, shown.c_str(), static_cast<int>(shown.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

// Returns 1 when all pages were printed, and 0 for an empty table, a job that did not start or a
// page that failed.
LONG stampaStruttura(HWND window, HGLOBAL session, const std::string& fieldName, const TabellaStruttura& table) {
  const GrigliaStruttura grid = grigliaStruttura(table);
  if (grid.rows.empty() || grid.columns == 0) return 0;
  LavoroStampa job(session, window, "", fieldName.c_str());
  if (!job.ok()) return 0;
  HDC dc = job.dc();
  HFONT normal = printFont(session, dc, window, 400);
  HFONT bold = printFont(session, dc, window, 700);
  HGDIOBJ original = SelectObject(dc, normal);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int rowHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
  const int rowsPerPage = GetDeviceCaps(dc, VERTRES) / rowHeight - 6;
  const int limit = GetDeviceCaps(dc, HORZRES) - 200;
  std::vector<int32_t> widths;
  const auto& columns = table.colonne();
  for (size_t c = 0; c < grid.columns; ++c) {
    // The estimate is the mean of average and maximum character width times the field's length: 20
    // and 60 give 40, so 10 characters take 400. A length below 1 counts as 1.
    const int byLength = (tm.tmAveCharWidth + tm.tmMaxCharWidth) / 2 * std::max(columns[c].length, 1);
    SelectObject(dc, bold);
    // Measured in bold, as the header is drawn; the 4 added here are the 4 that `cell` takes off.
    const int byName = textWidth(dc, columns[c].name) + 4;
    SelectObject(dc, normal);
    int w = std::max(byName, byLength);
    // A column wider than a page band is reduced to fit one: with a limit of 2200, a width of 2500
    // becomes 2100. Its texts are then cut by fitted.
    if (w > limit) w = limit - 100;
    widths.push_back(w);
  }
  SetBkMode(dc, TRANSPARENT);
  LONG printed = 1;
  for (const PaginaStruttura& page : pagineStruttura(grid.rows.size(), widths, limit, rowsPerPage)) {
    if (!job.iniziaPagina()) {
      printed = 0;
      break;
    }
    SelectObject(dc, bold);
    int x = kStructureLeft;
    for (size_t c = page.firstColumn; c < page.firstColumn + page.columnCount; ++c) {
      cell(dc, columns[c].name, x, kTop, widths[c], rowHeight);
      x += widths[c];
    }
    SelectObject(dc, normal);
    for (size_t r = 0; r < page.rowCount; ++r) {
      // Row 0 lies one row height below the header: with rows of 40 it starts at 120, the next at
      // 160.
      const int top = static_cast<int>(r + 1) * rowHeight + kTop;
      x = kStructureLeft;
      for (size_t c = page.firstColumn; c < page.firstColumn + page.columnCount; ++c) {
        cell(dc, grid.rows[page.firstRow + r][c], x, top, widths[c], rowHeight);
        x += widths[c];
      }
    }
    if (!job.finePagina()) {
      printed = 0;
      break;
    }
  }
  // The first font goes back before the deletions, as a font still selected in a context must not
  // be deleted. Failed pages leave the loop by break and so pass here too.
  SelectObject(dc, original);
  DeleteObject(normal);
  DeleteObject(bold);
  return printed;
}

}  // namespace tolmeris::display
