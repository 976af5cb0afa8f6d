/*
 * Takes a stored structure value from text to table, print grid and page rectangles. The text is
 * first split into row views, from which the table copies its cells, so it does not depend on the
 * value's lifetime afterwards. The grid is built by reading the table cell by cell, and paging
 * works on row counts and column widths alone.
 */
#include "structure_table.h"

#include <algorithm>

#include "value_formatters.h"

namespace tolmeris::display {

namespace {

// valori returns a reference, so a cell outside the table needs an empty list that outlives the
// call.
const std::vector<std::string> kNoValues;

}  // namespace

std::vector<std::string_view> spezzaTestoCampo(std::string_view value) {
  value = value.substr(0, value.find('~'));
  std::vector<std::string_view> rows;
  if (value.empty()) return rows;
  size_t from = 0;
  while (true) {
    const size_t cr = value.find('\r', from);
    rows.push_back(value.substr(from, cr == std::string_view::npos ? std::string_view::npos : cr - from));
    if (cr == std::string_view::npos) break;
    from = cr + 1;
    if (from < value.size() && value[from] == '\n') ++from;
    // A CR LF at the very end adds no empty row, but one in the middle does: "a\r\n\r\nb" gives
    // "a", "" and "b".
    if (from >= value.size()) break;
  }
  return rows;
}

TabellaStruttura::TabellaStruttura(std::vector<SottoCampoStruttura> columns) : columns_(std::move(columns)) {
  if (columns_.size() > kStructureColumns) columns_.resize(kStructureColumns);
}

const std::vector<std::string>& TabellaStruttura::valori(size_t row, size_t column) const {
  if (row >= rows_.size() || column >= columns_.size()) return kNoValues;
  return rows_[row][column];
}

std::string_view TabellaStruttura::testo(size_t row, size_t column) const {
  const auto& v = valori(row, column);
  return v.empty() ? std::string_view() : std::string_view(v.front());
}

void TabellaStruttura::carica(std::span<const std::string_view> rows) {
  rows_.clear();
  const size_t count = std::min(rows.size(), kStructureRows);
  // Every row gets a slot for each column up front, so a row with too few cells reads as empty
  // there and valori need only check against columns_.
  rows_.resize(count, std::vector<std::vector<std::string>>(columns_.size()));
  for (size_t r = 0; r < count; ++r) {
    const std::string_view row = rows[r];
    size_t from = 0;
    for (size_t c = 0; c < columns_.size() && from <= row.size(); ++c) {
      const size_t bar = row.find('|', from);
      const std::string_view cell =
          row.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
      // One past the row's end stops the loop after the last cell; a "|" at the very end leaves
      // from equal to the size, which is still a valid start for an empty cell.
      from = bar == std::string_view::npos ? row.size() + 1 : bar + 1;
      if (cell.empty()) continue;
      const auto length = static_cast<size_t>(std::max(columns_[c].length, 0));
      auto& values = rows_[r][c];
      if (!multiValore(columns_[c].type)) {
        values.emplace_back(cell.substr(0, length));
        continue;
      }
      size_t at = 0;
      while (at < cell.size()) {
        const size_t hash = cell.find('#', at);
        const std::string_view v =
            cell.substr(at, hash == std::string_view::npos ? std::string_view::npos : hash - at);
        // The length applies to each value, not to the whole cell, and empty pieces are skipped:
        // "a##b#" gives "a" and "b".
        if (!v.empty()) values.emplace_back(v.substr(0, length));
        if (hash == std::string_view::npos) break;
        at = hash + 1;
      }
    }
  }
}

TabellaStruttura caricaTabellaCampo(std::vector<SottoCampoStruttura> columns, std::string_view value) {
  TabellaStruttura table(std::move(columns));
  const auto rows = spezzaTestoCampo(value);
  table.carica(rows);
  return table;
}

std::string formattaCellaStampa(std::string_view value, int type) {
  if (type == 10 && !value.empty()) {
    std::string out(value.substr(0, 2));
    // Separators appear only when digits follow them: "30111995" gives "30/11/1995", "3011" gives
    // "30/11".
    if (value.size() > 2) out += "/" + std::string(value.substr(2, 2));
    if (value.size() > 4) out += "/" + std::string(value.substr(4));
    return out;
  }
  return formattaCella(value, type, true);
}

GrigliaStruttura grigliaStruttura(const TabellaStruttura& table) {
  GrigliaStruttura grid;
  grid.columns = table.colonne().size();
  for (size_t r = 0; r < table.righe(); ++r) {
    size_t height = 0;
    for (size_t c = 0; c < grid.columns; ++c) height = std::max(height, table.valori(r, c).size());
    if (height == 0) break;
    const size_t first = grid.rows.size();
    grid.rows.resize(first + height, std::vector<std::string>(grid.columns));
    for (size_t c = 0; c < grid.columns; ++c) {
      const auto& values = table.valori(r, c);
      const int type = table.colonne()[c].type;
      for (size_t v = 0; v < values.size(); ++v) grid.rows[first + v][c] = formattaCellaStampa(values[v], type);
    }
  }
  return grid;
}

std::vector<PaginaStruttura> pagineStruttura(size_t rows, std::span<const int32_t> widths, int32_t widthLimit,
                                             int32_t rowsPerPage) {
  std::vector<PaginaStruttura> pages;
  if (rows == 0 || widths.empty()) return pages;
  const size_t block = static_cast<size_t>(std::max(rowsPerPage - 1, 1));
  // With a limit of 1000, a column of 1500 counts as 900 and so ends exactly at the limit from x =
  // 100.
  auto width = [&](size_t c) { return widths[c] > widthLimit ? widthLimit - 100 : widths[c]; };
  for (size_t first = 0; first < rows; first += block) {
    const size_t count = std::min(block, rows - first);
    size_t c = 0;
    while (c < widths.size()) {
      int32_t x = kStructureLeft;
      size_t end = c;
      // The first column of a band is taken whether it fits or not, so the loop moves on. Widths
      // 300, 400 and 500 with limit 1000 reach 400, then 800, then 1300, giving bands of two
      // columns and one.
      while (end < widths.size() && (end == c || x + width(end) <= widthLimit)) {
        x += width(end);
        ++end;
      }
      pages.push_back({first, count, c, end - c});
      c = end;
    }
  }
  return pages;
}

}  // namespace tolmeris::display
