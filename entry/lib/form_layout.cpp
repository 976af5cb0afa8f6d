/*
 * Rebuilds the entry form from a definition file's bytes and matches it to the open field table.
 * readForm refuses with "F003" a file without a layout or with a box count the table does not
 * explain, then copies the surface's settings and walks the boxes in file order. Each box takes
 * its place from the layout, but its length, number and autonumber parts come from the table and
 * the definition.
 */
#include "form_layout.h"

#include <algorithm>

#include "tolmeris/field_types.h"

namespace tolmeris::entry {

namespace {

// Text of blanks alone gives npos, so everything is erased.
std::string cutBlanks(std::string text) {
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// The pointer leads into `table` and lasts no longer than it; on duplicate names the first field
// wins.
const TableField* findField(const std::vector<TableField>& table, const std::string& name) {
  for (const TableField& f : table)
    if (f.name == name) return &f;
  return nullptr;
}

FormRead refused() {
  FormRead r;
  r.error = "F003";
  return r;
}

}  // namespace

FormRead readForm(std::span<const uint8_t> file, const std::vector<TableField>& table) {
  const definition::ReadResult read = definition::readDefinition(file, true);
  if (!read.definition || !read.definition->layout) return refused();
  const definition::Definition& d = *read.definition;
  const definition::FormLayout& layout = *d.layout;
  // The definition's own field count sets how many boxes were read; a table
  // of another field set is refused, the form would not match it.
  const size_t expected = static_cast<size_t>(
      2 * std::count_if(table.begin(), table.end(), [](const TableField& f) { return f.type != kAutomaticCode; }));
  // Two boxes are due for each field not of type kAutomaticCode: five fields with one such give 8.
  if (layout.items.size() > kMaxBoxes || layout.items.size() != expected) return refused();

  FormRead r;
  r.left = layout.left;
  r.top = layout.top;
  r.width = layout.width;
  r.clientHeight = layout.height;
  r.font = layout.font;
  r.colour = static_cast<uint32_t>(layout.background);
  r.databaseName = d.databaseName();
  const std::vector<definition::AutonumberEntry> autonumbers = d.autonumbers();
  for (const definition::FormItem& item : layout.items) {
    BoxLayout box;
    box.name = cutBlanks(item.name);
    const TableField* field = findField(table, box.name);
    // The box was counted above, so a name without a field drops that box and does not refuse the
    // form.
    if (!field) continue;
    box.x = item.left;
    box.y = item.top;
    box.width = item.width;
    box.height = item.height;
    box.controlId = item.id;
    box.type = item.kind;
    if (box.type != kCaptionSlot) {
      box.length = field->length;
      box.fieldNumber = field->number;
    }
    if (box.type == kAutonumber) {
      // The first entry with the field's code fills the box; with none it keeps its defaults.
      for (const definition::AutonumberEntry& e : autonumbers) {
        if (e.code != field->code) continue;
        box.prefix = e.prefix;
        box.digits = e.digits;
        box.counter = e.number;
        break;
      }
    }
    r.boxes.push_back(std::move(box));
  }
  return r;
}

// The lowest edge, 0 without boxes: y 40 with height 18 gives 58.
int formBottom(const std::vector<BoxLayout>& boxes) {
  int bottom = 0;
  for (const BoxLayout& b : boxes) bottom = std::max(bottom, b.y + b.height);
  return bottom;
}

}  // namespace tolmeris::entry
