#include "display_list.h"

#include <algorithm>

namespace tolmeris::display {

size_t Measurer::fit(const layout::PackedFont& font, std::string_view text, int32_t room) {
  size_t low = 0, high = text.size();
  while (low < high) {
    const size_t mid = low + (high - low + 1) / 2;
    if (width(font, text.substr(0, mid)) <= room)
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

int separatoreRiga(char c) {
  static constexpr std::string_view kBreaks = " !\"'(),-./:;<=>?[]\\{}";
  return kBreaks.find(c) != std::string_view::npos ? 1 : 0;
}

size_t rowStart(const ListaRighe& list, size_t node) {
  while (node > 0 && list[node - 1].group == list[node].group) --node;
  return node;
}

size_t rowEnd(const ListaRighe& list, size_t first) {
  size_t end = first;
  while (end < list.size() && list[end].group == list[first].group) ++end;
  return end;
}

int32_t rowX(uint8_t alignment, int32_t origin, int32_t displayWidth, int32_t total) {
  switch (alignment) {
    case kAlignRight:
      return origin + displayWidth - total - 20;
    case kAlignCentre:
      return (displayWidth - total) / 2 + origin;
    default:
      return origin;
  }
}

namespace {

enum class Form { screen, print };

void raiseGroupsFrom(ListaRighe& list, size_t from) {
  for (size_t j = from; j < list.size(); ++j) ++list[j].group;
}

// Where node text `text` is cut when its first `fits` characters fit: the
// length kept on the row and where the next row's text starts (npos when the
// node cannot be cut and must move whole).
struct Cut {
  size_t keep;
  size_t restFrom;
};

Cut screenCut(std::string_view text, size_t fits) {
  // The break character stays at the end of the row; a cut always leaves
  // something for the next row.
  for (size_t p = std::min(fits, text.size() - 2) + 1; p-- > 0;) {
    if (separatoreRiga(text[p])) return {p + 1, p + 1};
  }
  const size_t keep = fits > 2 ? fits - 2 : 0;
  return {keep, keep};
}

Cut printCut(std::string_view text, size_t fits) {
  for (size_t b = std::min(fits, text.size() - 1) + 1; b-- > 0;) {
    if (text[b] == ' ') {
      // The whole blank run goes: the row ends before it, the next begins after it.
      size_t keep = b, rest = b;
      while (keep > 0 && text[keep - 1] == ' ') --keep;
      while (rest < text.size() && text[rest] == ' ') ++rest;
      return {keep, rest};
    }
  }
  const size_t keep = fits > 1 ? fits - 1 : 0;
  return {keep, keep};
}

// How many leading characters of `text` fit in `room`, measured on at most
// as many characters as can fit (a character is at least one unit wide), so
// that cutting a long text into rows stays linear in its length.
size_t fitting(Measurer& m, const layout::PackedFont& font, std::string_view text, int32_t room) {
  const size_t probe = std::min(text.size(), static_cast<size_t>(std::max(room, 0)) + 2);
  size_t fits = m.fit(font, text.substr(0, probe), room);
  if (fits >= probe && probe < text.size()) fits = probe - 1;
  return std::min(fits, text.size());
}

// The pieces of node text `text` when its first row has `room` left and
// `rowFirst` says whether the node begins its row: each piece but the first
// begins a row of its own. Empty when the node must move whole to the next row.
std::vector<std::string> pieces(std::string_view text, const layout::PackedFont& font, Measurer& m, int32_t room,
                                int32_t width, bool rowFirst, Form form, bool firstOnly = false) {
  std::vector<std::string> out;
  while (true) {
    if (firstOnly && !out.empty()) {
      out.emplace_back(text);  // the rest, broken again on its own row
      return out;
    }
    const size_t fits = fitting(m, font, text, room);
    if (fits >= text.size() || (text.size() == 1 && rowFirst)) {
      out.emplace_back(text);  // the rest fits, or one character wider than the row stays
      return out;
    }
    Cut cut = form == Form::screen ? screenCut(text, fits) : printCut(text, fits);
    if (cut.keep == 0) {
      if (!rowFirst) return out;  // nothing fits after the row's text
      cut = {1, 1};
      if (form == Form::print) {
        while (cut.restFrom < text.size() && text[cut.restFrom] == ' ') ++cut.restFrom;
      }
    }
    out.emplace_back(text.substr(0, cut.keep));
    text = text.substr(std::min(cut.restFrom, text.size()));
    if (text.empty()) return out;
    rowFirst = true;
    room = width;
  }
}

// Rows broken to a narrower width beside a box until the rows finished so
// far are taller than the box, then to the full width.
struct Restringimento {
  int32_t fullWidth = 0;
  int32_t boxHeight = 0;
  int32_t height = 0;  // of the rows finished so far
  size_t rows = 0;     // broken to the narrower width
  bool active = true;
};

// The row's largest character height plus its largest external leading,
// over the nodes that have text.
int32_t printedRowHeight(const ListaRighe& list, size_t first, size_t end, Measurer& m) {
  int32_t height = 0, leading = 0;
  for (size_t i = first; i < end; ++i) {
    if (list[i].text.empty()) continue;
    const FontMeasures f = m.measures(list[i].font);
    height = std::max(height, f.height);
    leading = std::max(leading, f.externalLeading);
  }
  return height + leading;
}

size_t breakRows(ListaRighe& list, size_t node, Measurer& m, int32_t width, Form form,
                 Restringimento* narrow = nullptr) {
  if (list.empty()) return 0;
  size_t first = rowStart(list, node);
  int32_t rowWidth = 0;
  // A finished row counts towards the box; once past it, the full width.
  auto finished = [&](size_t end) {
    if (!narrow || !narrow->active) return;
    ++narrow->rows;
    narrow->height += printedRowHeight(list, first, end, m);
    if (narrow->height > narrow->boxHeight) {
      narrow->active = false;
      width = narrow->fullWidth;
    }
  };
  for (size_t i = first; i < list.size(); ++i) {
    if (list[i].group != list[first].group) {
      finished(i);
      first = i;
      rowWidth = 0;
    }
    // A document node is never cut on screen: it keeps its row as it is.
    if (form == Form::screen && list[i].kind == kKindDocument) continue;
    if (list[i].text.empty()) continue;
    const int32_t w = m.width(list[i].font, list[i].text);
    if (rowWidth + w <= width) {
      rowWidth += w;
      continue;
    }
    // Beside a box the width can change after any row: the rest of the node
    // goes to the next row whole and is broken there.
    const bool narrowing = narrow && narrow->active;
    std::vector<std::string> parts =
        pieces(list[i].text, list[i].font, m, width - rowWidth, width, i == first, form, narrowing);
    if (parts.empty()) {
      // The node starts the next row and is measured again there.
      raiseGroupsFrom(list, i);
      finished(i);
      first = i;
      rowWidth = 0;
      --i;
      continue;
    }
    // The node keeps the first piece; each further piece is a new node on a
    // row of its own, and the rows after them move down as many rows.
    const RigaVisualizzazione& n = list[i];
    std::vector<RigaVisualizzazione> added;
    for (size_t k = 1; k < parts.size(); ++k) {
      RigaVisualizzazione next;
      next.text = std::move(parts[k]);
      next.font = n.font;
      next.colour = n.colour;
      next.fieldCode = n.fieldCode;
      next.kind = n.kind;
      next.alignment = n.alignment;
      if (form == Form::screen) {
        next.linkedDatabase = n.linkedDatabase;
        next.linkKey = n.linkKey;
      }
      next.group = n.group + static_cast<int32_t>(k);
      added.push_back(std::move(next));
    }
    list[i].text = std::move(parts[0]);
    const size_t more = added.size();
    list.insert(list.begin() + static_cast<ptrdiff_t>(i) + 1, std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
    for (size_t j = i + 1 + more; j < list.size(); ++j) list[j].group += static_cast<int32_t>(more);
    if (narrowing) continue;  // the rest's row starts at the next node
    i += more;
    first = i;
    rowWidth = m.width(list[i].font, list[i].text);
  }
  finished(list.size());
  return list.size() - 1;
}

}  // namespace

size_t spezzaRigheLista(ListaRighe& list, size_t node, Measurer& m, int32_t width) {
  if (node < list.size() && list[node].kind == kKindDocument) return node;
  return breakRows(list, node, m, width, Form::screen);
}

size_t spezzaRigheStampa(ListaRighe& list, size_t node, Measurer& m, int32_t width) {
  return breakRows(list, node, m, width, Form::print);
}

size_t spezzaRigheAccanto(ListaRighe& list, Measurer& m, int32_t fullWidth, int32_t narrowWidth, int32_t boxHeight) {
  Restringimento narrow{fullWidth, boxHeight};
  breakRows(list, 0, m, std::max(narrowWidth, 1), Form::screen, &narrow);
  return narrow.rows;
}

int32_t altezzaRighe(ListaRighe& list, size_t first, Measurer& m, int32_t* total) {
  int32_t rows = 0;
  int32_t sum = 0;
  for (size_t start = first; start < list.size();) {
    const size_t end = rowEnd(list, start);
    int32_t height = 0, leading = 0;
    for (size_t i = start; i < end; ++i) {
      const FontMeasures f = m.measures(list[i].font);
      height = std::max(height, f.height);
      leading = std::max(leading, f.externalLeading);
    }
    for (size_t i = start; i < end; ++i) list[i].rowHeight = height;
    sum += height + leading;
    ++rows;
    start = end;
  }
  if (total) *total = sum;
  return rows;
}

}  // namespace tolmeris::display
