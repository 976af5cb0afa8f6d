// The database of the unique-keys fuzz target, shared with the writer of its
// seeds: one field of each kind of key the checks form, and an fdef.def
// whose autonumber table gives field PRO the prefix "AB", 5 digits, next 7.
//
// An input: byte 0 the field (an index into uniqueKeysFuzzFields()), byte 1
// the value's length, bytes 2-3 the index's length, byte 4 the form's
// current record; then the value, the index (find<n>.ind of the field) and
// the store (fdati.dat).
#pragma once

#include <string>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"

namespace tolmeris::test {

inline constexpr size_t kUniqueKeysFuzzHead = 5;

inline std::vector<definition::FieldEntry> uniqueKeysFuzzFields() {
  const auto field = [](uint16_t number, const char* code, uint16_t type, uint16_t length) {
    definition::FieldEntry f;
    f.number = number, f.name = code, f.code = code, f.type = type, f.length = length;
    f.checks.noDuplicates = true;
    return f;
  };
  return {field(1, "TIT", kAlphanumeric, 12), field(2, "DAT", kDate, 10),   field(3, "NUM", kInteger, 6),
          field(4, "PRO", kAutonumber, 7),    field(5, "TIP", kTable, 12),  field(6, "IMP", kDecimal, 8),
          field(7, "MAT", kMulti, 10),        field(8, "VAL", kCurrency, 9)};
}

inline std::string uniqueKeysFuzzDefinition() {
  const auto header = definition::makeHeader("Leggi", 1, 1, 2024, 0, 0, 0, {{"PRO", "AB", 5, 7}});
  return std::string(header.begin(), header.end()) + std::string(512, '\0');
}

}  // namespace tolmeris::test
