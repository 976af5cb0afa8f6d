#include "tolmeris/entry/structure_grid.h"

#include <algorithm>

#include "tolmeris/field_types.h"

namespace tolmeris::entry {

namespace {

const std::vector<std::string> kNoItems;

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

int horizontalRange(size_t subFields) {
  return subFields > static_cast<size_t>(kGridColumns) ? static_cast<int>(subFields) - kGridColumns : 0;
}

int cellAfterTab(int cell, bool back) {
  if (back) return cell <= 0 ? kGridCells - 1 : cell - 1;
  return cell >= kGridCells - 1 ? 0 : cell + 1;
}

CellPlace cellPlace(int cell, int columnOffset, int rowOffset) {
  return {static_cast<size_t>(columnOffset + cell % kGridColumns), static_cast<size_t>(rowOffset + cell / kGridColumns)};
}

StructureEdit::StructureEdit(std::vector<GridColumn> columns, const std::vector<std::string>& values)
    : columns_(std::move(columns)) {
  for (const GridColumn& c : columns_) fields_.push_back(c.field);
  grid_ = scomponiValoriStruttura(fields_, values);
}

const std::vector<std::string>& StructureEdit::cell(size_t column, size_t row) const {
  if (column >= grid_.cells.size() || row >= kStructureRows) return kNoItems;
  return grid_.cells[column][row];
}

std::string StructureEdit::shown(size_t column, size_t row, CellView view) const {
  const std::vector<std::string>& items = cell(column, row);
  if (items.empty()) return {};
  const SubField& f = fields_[column];
  if (f.type == kDate && items[0].size() == 8)
    return items[0].substr(0, 2) + "/" + items[0].substr(2, 2) + "/" + items[0].substr(4);
  if (isMultiSubField(f.type)) {
    std::string joined;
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
  return keep(column, row, c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text});
}

std::vector<std::string> StructureEdit::values() const {
  return componiValoriStruttura(fields_, grid_);
}

}  // namespace tolmeris::entry
