// The display list of a record: the nodes that the record window paints, that
// printing prints and that the record dialogs reuse, and the measures that
// every display list of the program goes through (row breaking for screen
// and paper, row heights, the x of a row by its alignment).
//
// A record is never shown from its stored text directly: it is composed
// through the current layout into this list (record_composition.h), one group
// number per display row, and every view works on the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/layout_file.h"

namespace tolmeris::display {

// A stretch of a node's text: a query-term hit or a linked stretch.
struct Span {
  int32_t start = 0;   // offset in the node's text
  int32_t length = 0;  // characters
  bool operator==(const Span&) const = default;
};

// Alignment of a row: the alignment of its first node.
enum Alignment : uint8_t { kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2 };

// One node of a display list. Nodes with the same group number form one row.
struct RigaVisualizzazione {
  std::string text;
  std::vector<Span> hits;      // query-term hits, in text order
  std::vector<Span> links;     // linked stretches, in text order
  layout::PackedFont font;     // height in points when positive (layout fonts)
  uint32_t colour = 0;         // 0x00BBGGRR
  std::string fieldCode;       // the field's code; empty for header, label and separator nodes
  std::string linkedDatabase;  // kinds 25 and 31: the linked database's name
  std::string linkKey;         // kinds 25 and 31: the key the line follows (at most 258 characters)
  int32_t kind = 0;            // the field's type for value nodes; 0 header, label, separator
  int32_t spaceBefore = 0;     // points above the row (the row's first node counts)
  uint8_t alignment = kAlignLeft;
  int32_t rowHeight = 0;  // filled by altezzaRighe
  int32_t group = 1;      // the row, from 1
  bool operator==(const RigaVisualizzazione&) const = default;
};

// A whole list, in display order. Nodes are addressed by index; the list is
// released as a whole (liberaRighe).
using ListaRighe = std::vector<RigaVisualizzazione>;

inline void liberaRighe(ListaRighe& list) {
  ListaRighe().swap(list);
}

// Kinds that painting and breaking treat apart.
inline constexpr int32_t kKindDocument = 24;  // a document or OLE field: drawn with an icon, never broken
inline constexpr int32_t kKindStructure = 21;
inline constexpr int32_t kKindDbLink = 25;
inline constexpr int32_t kKindDbLinkSpan = 31;
inline constexpr size_t kLinkKeyLimit = 258;

// Character measures of a font on one device.
struct FontMeasures {
  int32_t height = 0;  // character height (ascent + descent)
  int32_t ascent = 0;
  int32_t externalLeading = 0;
};

// Measures texts in a node's font on one device (a window, a printer at its
// scale, or a fixed-width fake in tests).
class Measurer {
 public:
  virtual ~Measurer() = default;
  virtual int32_t width(const layout::PackedFont& font, std::string_view text) = 0;
  virtual FontMeasures measures(const layout::PackedFont& font) = 0;
  // How many leading characters of `text` fit in `room` (their width at most
  // `room`). The default bisects over width().
  virtual size_t fit(const layout::PackedFont& font, std::string_view text, int32_t room);
};

// 1 for the 21 row-break characters: blank ! " ' ( ) , - . / : ; < = > ? [ ] \ { }
int separatoreRiga(char c);

// Breaks the rows from the row of node `node` to the end of the list so that
// no row is wider than `width`, and gives the index of the list's last node.
// Screen form: a row breaks after the last row-break character at or before
// the first character that does not fit, else two characters before it; a
// document node (kind 24) is left as it is. Print form (`measurer` at the
// printer's scale): a row breaks only at a blank (the blank run dropped), else
// one character before the first that does not fit. In both forms a node that
// does not fit at all on a row that already has text moves whole to the next
// row, and a row always keeps at least one character, so breaking ends.
size_t spezzaRigheLista(ListaRighe& list, size_t node, Measurer& measurer, int32_t width);
size_t spezzaRigheStampa(ListaRighe& list, size_t node, Measurer& measurer, int32_t width);

// Breaks the whole list in the screen form beside a box of `boxHeight` at
// the right: rows are broken to `narrowWidth` until the rows finished so far
// (each the largest character height plus the largest external leading of
// its nodes that have text) are taller than the box, then to `fullWidth`.
// Document nodes (kind 24) are never cut. Gives the number of rows broken to
// the narrower width, from the first.
size_t spezzaRigheAccanto(ListaRighe& list, Measurer& measurer, int32_t fullWidth, int32_t narrowWidth,
                          int32_t boxHeight);

// Row heights from node `first` on: each node of a row gets the row's largest
// character height; *total adds up the largest height and the largest
// external leading of every row. Gives the number of rows.
int32_t altezzaRighe(ListaRighe& list, size_t first, Measurer& measurer, int32_t* total);

// The index just past the row that begins at `first`.
size_t rowEnd(const ListaRighe& list, size_t first);
// The index of the first node of node `node`'s row.
size_t rowStart(const ListaRighe& list, size_t node);

// Where a row of `total` width begins: at `origin` when left-aligned, centred
// over the display width from `origin`, or ending 20 units before the right
// edge of the display width from `origin` (so a scrolled window moves every
// row alike). Painting and every hit test use this one rule.
int32_t rowX(uint8_t alignment, int32_t origin, int32_t displayWidth, int32_t total);

}  // namespace tolmeris::display
