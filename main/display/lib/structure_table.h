// The table of a structure field: its stored value (rows at CR LF, cells at
// "|", the values of a multi-value cell each ended by "#") read into columns
// of sub-fields, at most 256 rows and each cell at most its sub-field's
// length; and the same table as a print grid (a multi-value cell spread over
// rows of its own) cut into pages of row blocks and column bands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::display {

inline constexpr size_t kStructureRows = 256;
inline constexpr size_t kStructureColumns = 256;

struct SottoCampoStruttura {
  std::string name;
  int type = 0;
  int length = 0;
};

// Sub-field types whose cells hold several values.
inline bool multiValore(int type) {
  return type == 8 || type == 29;
}

// The rows of a value, split at CR (an LF after it skipped), up to its "~".
// An empty value has no rows.
std::vector<std::string_view> spezzaTestoCampo(std::string_view value);

class TabellaStruttura {
 public:
  TabellaStruttura() = default;
  // Columns past kStructureColumns are not kept.
  explicit TabellaStruttura(std::vector<SottoCampoStruttura> columns);

  const std::vector<SottoCampoStruttura>& colonne() const { return columns_; }
  size_t righe() const { return rows_.size(); }
  // The values of a cell: none for an empty cell or one outside the table,
  // one for a single-value cell.
  const std::vector<std::string>& valori(size_t row, size_t column) const;
  // The first value, or "".
  std::string_view testo(size_t row, size_t column) const;

  // Reads the rows (at most kStructureRows; later ones are dropped): each
  // row's cells at "|", each cut to its sub-field's length, multi-value
  // cells split at "#". Cells beyond the columns are dropped.
  void carica(std::span<const std::string_view> rows);

 private:
  std::vector<SottoCampoStruttura> columns_;
  std::vector<std::vector<std::vector<std::string>>> rows_;  // [row][column] values
};

// The table of a stored value, in one step.
TabellaStruttura caricaTabellaCampo(std::vector<SottoCampoStruttura> columns, std::string_view value);

// A cell as printed: the structure window's form with currency grouped, and
// dates (type 10) as day/month/year.
std::string formattaCellaStampa(std::string_view value, int type);

// The table as printed: every value of a multi-value cell on a row of its
// own from its entry's first row, the other cells on the entry's first row;
// an entry as high as its most values; the grid ends before the first entry
// without any value. Texts are in their printed form.
struct GrigliaStruttura {
  size_t columns = 0;
  std::vector<std::vector<std::string>> rows;  // [row][column]
};
GrigliaStruttura grigliaStruttura(const TabellaStruttura& table);

// One printed page: a block of rows and a band of columns.
struct PaginaStruttura {
  size_t firstRow = 0, rowCount = 0;
  size_t firstColumn = 0, columnCount = 0;
  bool operator==(const PaginaStruttura&) const = default;
};

// The pages of a grid of `rows` rows whose columns are `widths` wide: blocks
// of rowsPerPage - 1 rows (the header takes a line; at least one row a
// block), and for each block the bands of columns that fit side by side from
// x = 100 up to `widthLimit` (a column wider than the limit counts as
// limit - 100). No rows, no pages.
std::vector<PaginaStruttura> pagineStruttura(size_t rows, std::span<const int32_t> widths, int32_t widthLimit,
                                             int32_t rowsPerPage);

// The x where each column of the band starting at `first` begins, from 100.
inline constexpr int32_t kStructureLeft = 100;

}  // namespace tolmeris::display
