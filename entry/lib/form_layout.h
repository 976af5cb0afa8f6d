// The entry form as the definition file lays it out: the form window's
// place, font and colour, and one box per caption and per field value,
// matched to the open database's field table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/definition_file.h"

namespace tolmeris::entry {

// At most this many boxes make a form.
inline constexpr size_t kMaxBoxes = 512;

// A field of the open database's field table, as the form needs it.
struct TableField {
  std::string name;
  std::string code;
  int type = 0;
  int length = 0;
  int number = 0;
};

// One box of the form.
struct BoxLayout {
  std::string name;  // the field's name (a caption shows it)
  int x = 0, y = 0, width = 0, height = 0;
  int controlId = 0;
  int type = 0;  // the field's type, 100 for a caption
  int length = 0;
  int fieldNumber = 0;
  std::string prefix;  // automatic numbers (20): the prefix, digit count and next counter
  int digits = 0;
  int32_t counter = 0;
  bool operator==(const BoxLayout&) const = default;
};

struct FormRead {
  // nullptr when read; "F003" for a definition without a whole layout (an
  // offset past the end, a layout cut short, more than kMaxBoxes boxes).
  const char* error = nullptr;
  int left = 0, top = 0, width = 0, clientHeight = 0;
  std::array<uint8_t, definition::kPackedFontSize> font{};
  uint32_t colour = 0xFFFFFF;  // 0x00BBGGRR
  std::vector<BoxLayout> boxes;
  std::string databaseName;
};

// Reads the form of the definition file's bytes for the fields of `table`
// (the fields of type 16 have no boxes). Boxes that name no field of the
// table are left out; an automatic number whose code the definition's
// table of automatic numbers lacks gets no prefix, digits or counter.
FormRead readForm(std::span<const uint8_t> definitionFile, const std::vector<TableField>& table);

// The lowest extent of the form: the bottom of the box that reaches lowest
// (0 without boxes).
int formBottom(const std::vector<BoxLayout>& boxes);

}  // namespace tolmeris::entry
