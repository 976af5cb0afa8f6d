// The entry form as the definition file lays it out: the form layer's model
// read for data entry, which refuses a layout of another field set ("F003")
// and leaves out a box that names no field of the table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tolmeris/form/form_model.h"

namespace tolmeris::entry {

using form::kMaxBoxes;
// A field of the open database's field table, as the form needs it.
using TableField = form::Field;
// One box of the form.
using BoxLayout = form::Box;
using FormRead = form::Layout;
using form::formBottom;

// The entry form of the definition file's bytes for the fields of `table`
// (the fields of type 16 have no boxes).
inline FormRead readForm(std::span<const uint8_t> definitionFile, const std::vector<TableField>& table) {
  return form::readLayout(definitionFile, table, form::Road::entry);
}

}  // namespace tolmeris::entry
