// The workflow steps of a database, kept in the system folder by another
// program: fsteps.dat (for each database, its steps: the fields each step
// may edit and those it may only see) and fsteps.out (for each database and
// step, the layout of the form: its font, colour and the box of each field).
// Numbers are 16-bit little-endian words; names fixed-width, NUL-padded,
// compared case-sensitively up to the first NUL or the width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::workflow {

inline constexpr char kStepsFile[] = "fsteps.dat";
inline constexpr char kLayoutFile[] = "fsteps.out";
inline constexpr size_t kDatabaseWidth = 20;
inline constexpr size_t kNameWidth = 30;
inline constexpr size_t kFontBytes = 50;

enum class Found {
  found,
  missing,  // no record for the database (or, in it, for the step)
  damaged,  // a count passes the end of the file
};

struct StepAccess {
  Found found = Found::missing;
  std::vector<std::string> editable, readOnly;  // field names
};

// The fields of step `step` of database `database`. The first record of the
// database decides: a step its record lacks is missing.
StepAccess leggiPassoIter(std::span<const uint8_t> file, std::string_view database, std::string_view step);

struct LayoutBox {
  std::string name;
  uint16_t x = 0, y = 0, width = 0, height = 0;
};

struct StepLayout {
  Found found = Found::missing;
  std::array<uint16_t, 4> words{};  // the four form layout words, copied as they are
  std::array<uint8_t, kFontBytes> font{};  // the form's font, packed as the form's own layout keeps it
  uint32_t background = 0;          // RGB
  std::vector<LayoutBox> boxes;
};

// The layout of step `step` of database `database`: the first record whose
// two names match.
StepLayout leggiLayoutIter(std::span<const uint8_t> file, std::string_view database, std::string_view step);

// A box as the form orders it: its place and whether it takes part (access
// other than 0).
struct PlacedBox {
  int32_t x = 0, y = 0;
  bool shown = true;
};

// The order of the form's boxes once a step has placed them: the shown ones
// first, in rows (y within 5 of each other is one row) from left to right,
// then the others. The result lists the boxes' indices in their new order.
std::vector<size_t> ordinaCampi(const std::vector<PlacedBox>& boxes);

}  // namespace tolmeris::workflow
