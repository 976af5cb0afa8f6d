// A form as the database definition lays it out: the form window's place,
// font and colour, and one box per caption and per field value, matched to
// the open database's field table. Data entry and the modification build
// their forms from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/form/field_traits.h"

namespace tolmeris::form {

// At most this many boxes make a form.
inline constexpr size_t kMaxBoxes = 512;

// A field of the open database's field table, as a form needs it.
struct Field {
  std::string name;
  std::string code;
  int type = 0;
  int length = 0;
  int number = 0;
  struct SubField {
    int type = 0;
    int length = 0;
  };
  std::vector<SubField> subFields{};  // of a structure field
};

// One box of the form.
struct Box {
  std::string name;  // the field's name (a caption shows it), trailing blanks cut
  int x = 0, y = 0, width = 0, height = 0;
  int controlId = 0;
  int type = 0;         // the field's type, kCaptionSlot for a caption
  int length = 0;       // a value box's field length and number (0 for a caption)
  int fieldNumber = 0;  //
  std::string prefix;   // automatic numbers (20): the prefix, digit count and next counter
  int digits = 0;
  int32_t counter = 0;
  bool operator==(const Box&) const = default;
};

struct Layout {
  // nullptr when read; else the refusal's message code and its insert (see
  // readLayout).
  const char* error = nullptr;
  std::string insert;
  int left = 0, top = 0, width = 0, height = 0;  // the form window; `height` of its client area
  std::array<uint8_t, definition::kPackedFontSize> font{};
  uint32_t colour = 0xFFFFFF;  // 0x00BBGGRR
  std::string databaseName;
  std::vector<Box> boxes;
};

// Reads the form layout of the definition file's bytes for the fields of
// `fields` (the open database's field table, automatic codes included, which
// have no boxes). A value box takes its field's type, length and number; an
// automatic number its prefix, digits and counter from the definition's table
// of automatic numbers (none when the table lacks its code).
//
// The refusals, in this order, with no boxes:
// - "F003" for a definition without a whole layout (an offset outside the
//   file, a layout cut short);
// - data entry: "F003" for a layout that is not the field table's (a number
//   of boxes other than two for each field with a box, or more than
//   kMaxBoxes): the form would not match the table;
// - the modification: "A092", its insert the box's name, for a box that
//   names no field with a box. Data entry leaves such a box out.
Layout readLayout(std::span<const uint8_t> definitionFile, const std::vector<Field>& fields, Road road);

// The lowest extent of a form: the bottom of the box (or slot) that reaches
// lowest, 0 without any.
template <typename Boxes>
int formBottom(const Boxes& boxes) {
  int bottom = 0;
  for (const auto& b : boxes) bottom = std::max(bottom, static_cast<int>(b.y + b.height));
  return bottom;
}

}  // namespace tolmeris::form
