// A structure field edited in its grid (data entry and the record window): 4 columns of
// sub-fields by 7 rows of repetitions on view, scrolled over the
// sub-fields and over repetitions 0 to 255; each cell stored as its
// sub-field keeps it, unique sub-fields checked over every other row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/entry/structure_values.h"

namespace tolmeris::entry {

inline constexpr int kGridColumns = 4;
inline constexpr int kGridRows = 7;
inline constexpr int kGridCells = kGridColumns * kGridRows;
// The first repetition on view goes from 0 to this.
inline constexpr int kLastFirstRow = 249;

struct GridColumn {
  std::string name;
  SubField field;
  bool unique = false;
};

// The horizontal scroll range: 0 to (sub-fields - 4), 0 with 4 or fewer.
int horizontalRange(size_t subFields);

// The cell after `cell` (Shift: before it), wrapping between 0 and 27.
int cellAfterTab(int cell, bool back);

// The sub-field and the repetition of grid cell `cell` (row by row) under
// the scroll offsets.
struct CellPlace {
  size_t column = 0, row = 0;
};
CellPlace cellPlace(int cell, int columnOffset, int rowOffset);

// ---- The file area: a file's name dropped on a cell ----

// The longest path the file area builds, its closing NUL included; a
// longer one is refused and the mask stays as it was.
inline constexpr size_t kMaxPath = 260;
// The mask the file area opens with.
inline constexpr char kFirstMask[] = "c:\\*.DOC";
// The kinds of document of the file area's box, in their order.
inline constexpr const char* kDocumentKinds[] = {
    "Documento Word (*.DOC)", "Testo ASCII (*.TXT)", "Rich Text Format (*.RTF)", "Windows Write (*.WRI)",
    "Word Perfect (*.DOC)",   "WordStar (*.DOC)",    "All (*.*)"};

// The mask's folder: up to and including its last "\" (empty without one).
std::string_view maskFolder(std::string_view mask);
// A new kind chosen: the pattern between the parentheses of its line in
// place of the mask's file part.
std::optional<std::string> maskOfKind(std::string_view mask, std::string_view kindLine);
// A double click on an item of the folder list ("[name]", "[..]",
// "[-d-]"): the mask of that folder with the mask's pattern. Nothing for
// an item that is no folder.
std::optional<std::string> maskOfFolder(std::string_view mask, std::string_view item);
// `nomeFileInCella`: the dropped file's full name, the mask's folder
// joined with `name`.
std::optional<std::string> fileInMaskFolder(std::string_view mask, std::string_view name);

class StructureEdit {
 public:
  StructureEdit(std::vector<GridColumn> columns, const std::vector<std::string>& values);

  const std::vector<GridColumn>& columns() const { return columns_; }
  bool hasColumn(size_t column) const { return column < columns_.size(); }
  // A cell's items (none when empty); an empty list past the sub-fields.
  const std::vector<std::string>& cell(size_t column, size_t row) const;
  // A cell as the grid (or its editor) shows it: dates as day/month/year,
  // numbers in their shown form, the items of a multi-valued cell joined
  // by "#".
  std::string shown(size_t column, size_t row, CellView view) const;

  struct Refusal {
    const char* code = nullptr;  // nullptr: stored
    std::string insert;
  };
  // `salvaCellaStruttura`: the typed text (for a date, day, month and year;
  // for a multi-valued sub-field, its items separated by "#") stored in its
  // sub-field's form, or its refusal ("E013", "E003", "E039", "E038",
  // "E004", "E037"), the cell then unchanged. A value that a unique
  // sub-field already holds in another row is refused with "Q046" and the
  // value, and the cell emptied.
  Refusal store(size_t column, size_t row, std::string_view typed);
  Refusal storeDate(size_t column, size_t row, std::string_view day, std::string_view month, std::string_view year);
  // A file's full name dropped on a cell: refused with "E046" and the
  // character when it holds one that the record reserves, else stored as
  // typed text, cut to the sub-field's length; a date sub-field takes no
  // name ("E004").
  Refusal storeFileName(size_t column, size_t row, std::string_view path);

  // The field's values (`componiValoriStruttura`).
  std::vector<std::string> values() const;

 private:
  Refusal keep(size_t column, size_t row, std::vector<std::string> items);
  std::vector<GridColumn> columns_;
  std::vector<SubField> fields_;
  StructureGrid grid_;
};

}  // namespace tolmeris::entry
