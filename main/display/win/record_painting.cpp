// Painting a display list into a record window, and finding the row under a
// point, both with the same placement of rows.
#include <windows.h>
// This needs windows.h before it.
#include <shellapi.h>

#include <algorithm>

#include "record_display.h"

namespace tolmeris::display {

namespace {

constexpr COLORREF kDbLinkColour = RGB(0, 0, 255);
constexpr COLORREF kStructureColour = RGB(0, 128, 0);
constexpr COLORREF kLinkSpanColour = RGB(0, 128, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Space between a document's icon and its text. It counts both in the measured width and in the
// drawing, which must agree for clicks to land on the right node.
constexpr int kIconGap = 4;

bool hasIcon(const RigaVisualizzazione& n) {
  return n.kind == kKindDocument && !n.text.empty();
}

// One row measured: its nodes' widths, its width, largest ascent and height.
struct Row {
  // The row covers the nodes from first up to, not including, end; widths[k - first] belongs to
  // node k.
  size_t first = 0, end = 0;
  std::vector<int32_t> widths;
  int32_t total = 0, ascent = 0, height = 0;
};

Row measureRow(const ListaRighe& list, size_t first, GdiMeasurer& m) {
  Row r;
  r.first = first;
  // The loops over rows continue from this index, so rowEnd must give one beyond `first` or they
  // would not advance.
  r.end = rowEnd(list, first);
  const int32_t icon = GetSystemMetrics(SM_CXICON) + kIconGap;
  for (size_t i = first; i < r.end; ++i) {
    const RigaVisualizzazione& n = list[i];
    const FontMeasures f = m.measures(n.font);
    int32_t w = m.width(n.font, n.text);
    if (hasIcon(n)) {
      w += icon;
      // A row with an icon is at least 10 pixels higher than the icon: with a 32 pixel icon the
      // minimum is 42, even when its font needs 16.
      r.height = std::max(r.height, static_cast<int32_t>(GetSystemMetrics(SM_CYICON)) + 10);
    }
    r.widths.push_back(w);
    r.total += w;
    // The largest ascent becomes the baseline shared by the row, on which nodes in different fonts
    // are aligned.
    r.ascent = std::max(r.ascent, f.ascent);
    r.height = std::max(r.height, f.height);
  }
  return r;
}

COLORREF colourOf(const RigaVisualizzazione& n) {
  // For links to a database and for structures the kind overrides the colour stored in the node.
  if (n.kind == kKindDbLink || n.kind == kKindDbLinkSpan) return kDbLinkColour;
  if (n.kind == kKindStructure) return kStructureColour;
  return n.colour;
}

HICON iconFor(const std::string& file) {
  char program[MAX_PATH] = {};
  // FindExecutable reports success with a value above 32. A file without an associated program
  // gives null, and the caller then uses a stock icon.
  if (reinterpret_cast<INT_PTR>(FindExecutableA(file.c_str(), nullptr, program)) > 32) {
    HICON icon = ExtractIconA(GetModuleHandleA(nullptr), program, 0);
    // ExtractIcon can answer 1 for a file that holds no icons, so 1 is no handle either. A
    // returned icon must be destroyed by the caller.
    if (reinterpret_cast<INT_PTR>(icon) > 1) return icon;
  }
  return nullptr;
}

// Draws the characters of `span` of the node again over its text, in `font`
// (the node's, or the node's underlined for a link). Measuring the text
// before the span selects the node's font, so `font` is selected after it.
void drawSpan(HDC dc, const RigaVisualizzazione& n, const Span& span, const layout::PackedFont& font, int32_t x,
              int32_t y, GdiMeasurer& m) {
  if (span.start < 0 || span.length <= 0 || static_cast<size_t>(span.start) >= n.text.size()) return;
  // A span reaching past the text is cut: with 10 characters, a start of 8 and a length of 5, two
  // characters are drawn.
  const size_t length = std::min(static_cast<size_t>(span.length), n.text.size() - span.start);
  const int32_t before = m.width(n.font, std::string_view(n.text).substr(0, span.start));
  m.select(font);
  TextOutA(dc, x + before, y, n.text.data() + span.start, static_cast<int>(length));
}

}  // namespace

// Paints whole rows from node `top` and gives the index of the first node not painted, which is
// list.size() when the rest of the list fitted. Placement must stay in step with rowAt, or clicks
// would hit other nodes than those seen.
size_t disegnaTestoRecord(HDC dc, const ListaRighe& list, size_t top, const AreaTesto& area) {
  GdiMeasurer m(dc);
  // The bottom margin is measured in the layouts' default font.
  const FontMeasures base = m.measures(layout::defaultFont());
  // The limit applies to where a row starts, not where it ends. With a client bottom of 600, a
  // height of 16 and no external leading it is 600 - 16 - 36 = 548.
  const int32_t limit = area.client.bottom - (base.height + base.externalLeading) - 36;
  int32_t y = area.top + 20;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldText = GetTextColor(dc), oldBack = GetBkColor(dc);
  size_t i = top;
  while (i < list.size() && y <= limit) {
    const Row row = measureRow(list, i, m);
    int32_t x = rowX(list[i].alignment, area.originX, area.displayWidth, row.total);
    // The space before a row comes from its first node and is given in points, so it is scaled to
    // the device.
    y += m.pointsInPixels(list[i].spaceBefore);
    for (size_t k = row.first; k < row.end; ++k) {
      const RigaVisualizzazione& n = list[k];
      int32_t textX = x;
      if (hasIcon(n)) {
        HICON icon = iconFor(n.text);
        DrawIcon(dc, x, y, icon ? icon : LoadIcon(nullptr, IDI_APPLICATION));
        // Extracted icons belong to this code and are destroyed; the stock icon is shared by the
        // system and must not be.
        if (icon) DestroyIcon(icon);
        textX += GetSystemMetrics(SM_CXICON) + kIconGap;
      }
      const int32_t ascent = m.measures(n.font).ascent;
      // Puts the text on the common baseline: with a row ascent of 20 and a node ascent of 12 it
      // starts 8 pixels lower.
      const int32_t textY = y + row.ascent - ascent;
      m.select(n.font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, colourOf(n));
      TextOutA(dc, textX, textY, n.text.data(), static_cast<int>(n.text.size()));
      if (!n.links.empty()) {
        layout::PackedFont underlined = n.font;
        underlined.underline = 1;
        // Links are drawn over the plain text, so the background is opaque to cover the characters
        // beneath.
        SetBkMode(dc, OPAQUE);
        SetTextColor(dc, kLinkSpanColour);
        SetBkColor(dc, kWhite);
        for (const Span& s : n.links) drawSpan(dc, n, s, underlined, textX, textY, m);
        m.select(n.font);
      }
      // Search hits come after the links, so where the two overlap the highlight is what remains
      // visible.
      if (!n.hits.empty()) {
        SetBkMode(dc, OPAQUE);
        SetTextColor(dc, kWhite);
        SetBkColor(dc, GetSysColor(COLOR_ACTIVECAPTION));
        for (const Span& s : n.hits) drawSpan(dc, n, s, n.font, textX, textY, m);
      }
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, kWhite);
      x += row.widths[k - row.first];
    }
    y += row.height;
    i = row.end;
  }
  // The caller's context gets back the mode and colours it had on entry.
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  return i;
}

namespace {

// The row under y, painted from node `top`, with the x where it begins.
struct RowAt {
  Row row;
  int32_t left = 0;
};
std::optional<RowAt> rowAt(GdiMeasurer& m, const ListaRighe& list, size_t top, const AreaTesto& area, int32_t y) {
  // Starts at the same offset and adds the same spaces as the painting. A point in the space
  // before a row belongs to no row and gives nothing.
  int32_t at = area.top + 20;
  for (size_t i = top; i < list.size();) {
    Row row = measureRow(list, i, m);
    at += m.pointsInPixels(list[i].spaceBefore);
    if (y >= at && y < at + row.height) {
      const int32_t left = rowX(list[i].alignment, area.originX, area.displayWidth, row.total);
      return RowAt{std::move(row), left};
    }
    at += row.height;
    // Rows further down begin below the window, so the search can stop.
    if (at > area.client.bottom) break;
    i = row.end;
  }
  return std::nullopt;
}

}  // namespace

std::optional<size_t> nodoInPunto(HDC dc, const ListaRighe& list, size_t top, const AreaTesto& area, int32_t x,
                                  int32_t y) {
  GdiMeasurer m(dc);
  const auto found = rowAt(m, list, top, area, y);
  if (!found) return std::nullopt;
  int32_t left = found->left;
  for (size_t k = found->row.first; k < found->row.end; ++k) {
    const int32_t right = left + found->row.widths[k - found->row.first];
    // The left edge belongs to the node and the right edge to its neighbour. With nodes 50 and 30
    // wide starting at 10, x = 60 gives the second one.
    if (x >= left && x < right) return k;
    left = right;
  }
  return std::nullopt;
}

std::optional<size_t> nodoCliccabileInPunto(HDC dc, const ListaRighe& list, size_t top, const AreaTesto& area,
                                            int32_t x, int32_t y, std::span<const int32_t> kinds) {
  GdiMeasurer m(dc);
  const auto found = rowAt(m, list, top, area, y);
  if (!found) return std::nullopt;
  int32_t left = found->left;
  for (size_t k = found->row.first; k < found->row.end; ++k) {
    const int32_t width = found->row.widths[k - found->row.first];
    const bool clickable = std::find(kinds.begin(), kinds.end(), list[k].kind) != kinds.end();
    // Unlike nodoInPunto, this accepts a click up to kClickMargin past the node's right edge,
    // which helps with short texts. Where that margin overlaps the next clickable node, the
    // earlier one wins.
    if (clickable && x >= left && x <= left + width + kClickMargin) return k;
    left += width;
  }
  return std::nullopt;
}

std::optional<TrattoInPunto> trattoInPunto(HDC dc, const ListaRighe& list, size_t top, const AreaTesto& area,
                                           int32_t x, int32_t y) {
  GdiMeasurer m(dc);
  const auto found = rowAt(m, list, top, area, y);
  if (!found) return std::nullopt;
  int32_t left = found->left;
  for (size_t k = found->row.first; k < found->row.end; ++k) {
    const RigaVisualizzazione& n = list[k];
    for (size_t s = 0; s < n.links.size(); ++s) {
      const Span& span = n.links[s];
      // A start outside the text is skipped, as in drawSpan; substr would throw for a start beyond
      // the end.
      if (span.start < 0 || static_cast<size_t>(span.start) >= n.text.size()) continue;
      const std::string_view text(n.text);
      const int32_t from = left + m.width(n.font, text.substr(0, span.start));
      const int32_t to = from + m.width(n.font, text.substr(span.start, span.length));
      // Gives the node's index in the list together with the span's index in that node's links.
      if (x >= from && x < to) return TrattoInPunto{k, s};
    }
    // The offsets of spans are relative to their node, so `left` moves by the full node width,
    // whether or not the node has links.
    left += found->row.widths[k - found->row.first];
  }
  return std::nullopt;
}

}  // namespace tolmeris::display
