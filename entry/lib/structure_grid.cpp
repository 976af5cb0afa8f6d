/*
 * Holds the editing state of a structure field as a grid of cells, each a list of items, and
 * builds the path masks for choosing a file. StructureEdit splits the stored values into the grid
 * on construction, changes it through the store methods, and joins it again in values(). The store
 * methods normalise the input for the column's type and then pass it to keep(), which applies the
 * uniqueness rule and writes the cell. The mask functions replace the folder or the pattern of a
 * mask and give nothing when the result is too long.
 */
#include "tolmeris/entry/structure_grid.h"

#include <algorithm>

#include "tolmeris/entry/value_collection.h"
#include "tolmeris/field_types.h"

namespace tolmeris::entry {

namespace {

const std::vector<std::string> kNoItems;

// Splits at '#', dropping empty items and repeats but keeping the order of first appearance:
// "a##b#a" gives "a" and "b".
std::vector<std::string> multiItems(std::string_view typed) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= typed.size()) {
    const size_t mark = typed.find('#', start);
    const std::string_view item = typed.substr(start, mark == std::string_view::npos ? mark : mark - start);
    if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end()) items.emplace_back(item);
    if (mark == std::string_view::npos) break;
    start = mark + 1;
  }
  return items;
}

}  // namespace

// The number of columns that do not fit in the window, which is how far it can scroll sideways.
int horizontalRange(size_t subFields) {
  return subFields > static_cast<size_t>(kGridColumns) ? static_cast<int>(subFields) - kGridColumns : 0;
}

// Wraps at both ends: Tab on the last visible cell goes to the first, and back from the first goes
// to the last.
int cellAfterTab(int cell, bool back) {
  if (back) return cell <= 0 ? kGridCells - 1 : cell - 1;
  return cell >= kGridCells - 1 ? 0 : cell + 1;
}

// Visible cells are numbered row by row, so the remainder gives the column and the quotient the
// row, each shifted by its scroll offset.
CellPlace cellPlace(int cell, int columnOffset, int rowOffset) {
  return {static_cast<size_t>(columnOffset + cell % kGridColumns), static_cast<size_t>(rowOffset + cell / kGridColumns)};
}

namespace {

std::optional<std::string> bounded(std::string path) {
  // The extra 1 leaves room for a terminating NUL within kMaxPath.
  if (path.size() + 1 > kMaxPath) return std::nullopt;
  return path;
}

std::string_view patternOf(std::string_view mask) {
  return mask.substr(maskFolder(mask).size());
}

}  // namespace

// The folder keeps its final backslash, so a pattern or name can be appended directly; a mask
// without a backslash has an empty folder.
std::string_view maskFolder(std::string_view mask) {
  const size_t last = mask.rfind('\\');
  return last == std::string_view::npos ? std::string_view() : mask.substr(0, last + 1);
}

// Takes the pattern from the first parentheses of the kind line: "c:\a\*.*" with "Text (*.txt)"
// gives "c:\a\*.txt". Missing or empty parentheses give nothing.
std::optional<std::string> maskOfKind(std::string_view mask, std::string_view kindLine) {
  const size_t open = kindLine.find('(');
  const size_t close = open == std::string_view::npos ? open : kindLine.find(')', open);
  if (close == std::string_view::npos || close == open + 1) return std::nullopt;
  return bounded(std::string(maskFolder(mask)) + std::string(kindLine.substr(open + 1, close - open - 1)));
}

// Items are bracketed names: "[-d-]" switches to the root of drive d, "[..]" goes up, "[.]" stays,
// and others go down one folder. The pattern behind the folder is kept in each case.
std::optional<std::string> maskOfFolder(std::string_view mask, std::string_view item) {
  if (item.size() < 3 || item.front() != '[' || item.back() != ']') return std::nullopt;
  const std::string_view name = item.substr(1, item.size() - 2);
  std::string folder(maskFolder(mask));
  if (name.size() == 3 && name.front() == '-' && name.back() == '-') {
    folder = std::string(1, name[1]) + ":\\";
  } else if (name == "..") {
    // Up from "c:\a\b\": "c:\a\"; a drive's root stays.
    const size_t inner = folder.size() >= 2 ? folder.rfind('\\', folder.size() - 2) : std::string::npos;
    if (inner != std::string::npos) folder.resize(inner + 1);
  } else if (name != ".") {
    folder += std::string(name) + "\\";
  }
  return bounded(folder + std::string(patternOf(mask)));
}

std::optional<std::string> fileInMaskFolder(std::string_view mask, std::string_view name) {
  if (name.empty()) return std::nullopt;
  return bounded(std::string(maskFolder(mask)) + std::string(name));
}

StructureEdit::StructureEdit(std::vector<GridColumn> columns, const std::vector<std::string>& values)
    : columns_(std::move(columns)) {
  // fields_ has to be filled before the values are split, and it shares its column index with
  // columns_ and grid_.
  for (const GridColumn& c : columns_) fields_.push_back(c.field);
  grid_ = scomponiValoriStruttura(fields_, values);
}

const std::vector<std::string>& StructureEdit::cell(size_t column, size_t row) const {
  // A position outside the grid reads as an empty cell, through a reference to the shared empty
  // list.
  if (column >= grid_.cells.size() || row >= kStructureRows) return kNoItems;
  return grid_.cells[column][row];
}

std::string StructureEdit::shown(size_t column, size_t row, CellView view) const {
  const std::vector<std::string>& items = cell(column, row);
  if (items.empty()) return {};
  const SubField& f = fields_[column];
  // Eight stored characters are shown in groups, so "31122024" becomes "31/12/2024"; a date of
  // another length falls through to the general formatting.
  if (f.type == kDate && items[0].size() == 8)
    return items[0].substr(0, 2) + "/" + items[0].substr(2, 2) + "/" + items[0].substr(4);
  if (isMultiSubField(f.type)) {
    std::string joined;
    // Joined with the same mark that multiItems splits at, so the shown text can be typed back.
    for (const std::string& item : items) joined += (joined.empty() ? "" : "#") + item;
    return joined;
  }
  return formattaSottoCampo(f, items[0], view);
}

StructureEdit::Refusal StructureEdit::keep(size_t column, size_t row, std::vector<std::string> items) {
  Refusal r;
  if (column >= grid_.cells.size() || row >= kStructureRows) return r;
  if (columns_[column].unique) {
    for (size_t other = 0; other < kStructureRows; ++other) {
      if (other == row) continue;
      for (const std::string& item : items) {
        const std::vector<std::string>& there = grid_.cells[column][other];
        if (std::find(there.begin(), there.end(), item) == there.end()) continue;
        // A repeated item in a unique column empties the edited cell instead of leaving its
        // earlier content, and the refusal names that item. Refusals raised before keep() leave
        // the cell as it was.
        grid_.cells[column][row].clear();
        return {"Q046", item};
      }
    }
  }
  grid_.cells[column][row] = std::move(items);
  return r;
}

StructureEdit::Refusal StructureEdit::store(size_t column, size_t row, std::string_view typed) {
  if (!hasColumn(column)) return {};
  const SubField& f = fields_[column];
  if (isMultiSubField(f.type)) {
    std::vector<std::string> items;
    for (std::string& item : multiItems(typed)) items.push_back(item.substr(0, static_cast<size_t>(std::max(f.length, 0))));
    return keep(column, row, std::move(items));
  }
  // Empty input clears the cell without going through normalisation.
  if (typed.empty()) return keep(column, row, {});
  const CellText c = normalizzaSottoCampo(typed, f);
  if (c.code) return {c.code, {}};
  return keep(column, row, {c.text});
}

StructureEdit::Refusal StructureEdit::storeDate(size_t column, size_t row, std::string_view day,
                                               std::string_view month, std::string_view year) {
  if (!hasColumn(column)) return {};
  const CellText c = cellaData(day, month, year);
  if (c.code) return {c.code, {}};
  // An empty date becomes a cell with no items, not one with an empty item, because shown() and
  // the other readers take an empty list as an empty cell.
  return keep(column, row, c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text});
}

StructureEdit::Refusal StructureEdit::storeFileName(size_t column, size_t row, std::string_view path) {
  if (!hasColumn(column)) return {};
  if (fields_[column].type == kDate) return {"E004", {}};
  // The reserved check sees the whole path, before it is shortened to the field's length.
  const Collected reserved = checkReserved(path, 0);
  if (!reserved.accepted()) return {reserved.code, reserved.insert};
  const int length = fields_[column].length;
  // A length of 0 or less leaves the path uncut; store() then treats it like typed text.
  return store(column, row, path.substr(0, length > 0 ? static_cast<size_t>(length) : path.size()));
}

std::vector<std::string> StructureEdit::values() const {
  return componiValoriStruttura(fields_, grid_);
}

}  // namespace tolmeris::entry
