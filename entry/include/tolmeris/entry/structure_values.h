// The values of a structure field (type 21): a small table of up to 256
// sub-fields (columns) and 256 repetitions (rows). The field holds one value
// per repetition that is not empty, in repetition order: the sub-fields'
// texts in table order, each followed by "|", the last "|" dropped; a
// multi-valued sub-field gives each of its items followed by "#".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::entry {

inline constexpr size_t kStructureRows = 256;
inline constexpr size_t kStructureColumns = 256;

struct SubField {
  int type = 4;
  int length = 0;
};

// Whether a sub-field of `type` holds several items (8, 29).
bool isMultiSubField(int type);

// The grid of a structure field: cells[sub-field][repetition], each the
// cell's items (none: empty; one for a single-valued sub-field).
struct StructureGrid {
  using Cell = std::vector<std::string>;
  std::vector<std::vector<Cell>> cells;
  explicit StructureGrid(size_t subFields = 0)
      : cells(std::min(subFields, kStructureColumns), std::vector<Cell>(kStructureRows)) {}
};

// The field's values from the grid (componiValoriStruttura): the empty
// repetitions leave no value, so the others are numbered anew from 0 when
// they are split again.
std::vector<std::string> componiValoriStruttura(const std::vector<SubField>& subFields, const StructureGrid& grid);

// The grid of the field's values (scomponiValoriStruttura): the i-th value
// fills repetition i. A part longer than its sub-field is cut to its length,
// parts past the last sub-field and values past the 256th are left out; a
// multi-valued part gives one item for each "#" (a tail after the last "#"
// is no item).
StructureGrid scomponiValoriStruttura(const std::vector<SubField>& subFields, const std::vector<std::string>& values);

// A cell's typed text as stored (normalizzaSottoCampo): currency (15) and
// integers (19) digits only ("E013"), zero-padded on the left to the length;
// decimals (22) digits and one "," ("E003"), the integer part at most
// length - 4 digits ("E039"), at most three decimals ("E038"), stored as the
// integer part zero-padded to length - 4, ",", three decimals; the other
// types as typed. `code` is nullptr when accepted.
struct CellText {
  const char* code = nullptr;
  std::string text;
};
CellText normalizzaSottoCampo(std::string_view typed, const SubField& subField);

// A cell's stored text as shown (formattaSottoCampo): currency without its
// leading zeros ("0" for zero), grouped in threes by "." in the grid; integers
// without leading zeros (zero shows nothing); decimals without leading zeros
// and "," for the stored "|" or ","; the rest as stored.
enum class CellView { editor = 0, grid = 1 };
std::string formattaSottoCampo(const SubField& subField, std::string_view stored, CellView view);

// A date cell's three boxes: all empty clear the cell (an empty text); a
// non-digit or an impossible date "E004", a year of fewer than four digits
// "E037"; else DDMMYYYY.
CellText cellaData(std::string_view day, std::string_view month, std::string_view year);

}  // namespace tolmeris::entry
