#include "tolmeris/form/form_model.h"

#include "tolmeris/field_types.h"

namespace tolmeris::form {

namespace {

std::string cutBlanks(std::string text) {
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

bool hasBox(const Field& f) {
  return f.type != kAutomaticCode;
}

// The field of the table named `name` that has a box on a form.
const Field* fieldWithBox(const std::vector<Field>& fields, const std::string& name) {
  for (const Field& f : fields)
    if (f.name == name && hasBox(f)) return &f;
  return nullptr;
}

// What each form refuses of a layout that does not match its field table.
struct Refusals {
  bool otherFieldSet;  // "F003" for boxes of another field set
  bool unknownBox;     // "A092" for a box naming no field with a box; else the box is left out
};

constexpr Refusals refusalsOf(Road road) {
  return road == Road::entry ? Refusals{true, false} : Refusals{false, true};
}

Layout refused(const char* code, std::string insert = {}) {
  Layout r;
  r.error = code;
  r.insert = std::move(insert);
  return r;
}

}  // namespace

Layout readLayout(std::span<const uint8_t> file, const std::vector<Field>& fields, Road road) {
  const definition::ReadResult read = definition::readDefinition(file, true);
  if (!read.definition || !read.definition->layout) return refused("F003");
  const definition::Definition& d = *read.definition;
  const definition::FormLayout& layout = *d.layout;
  const Refusals refusals = refusalsOf(road);
  if (refusals.otherFieldSet) {
    // The definition's own field count set how many boxes were read.
    const size_t expected = 2 * static_cast<size_t>(std::count_if(fields.begin(), fields.end(), hasBox));
    if (layout.items.size() > kMaxBoxes || layout.items.size() != expected) return refused("F003");
  }

  Layout r;
  r.left = layout.left;
  r.top = layout.top;
  r.width = layout.width;
  r.height = layout.height;
  r.font = layout.font;
  r.colour = static_cast<uint32_t>(layout.background);
  r.databaseName = d.databaseName();
  const std::vector<definition::AutonumberEntry> autonumbers = d.autonumbers();
  r.boxes.reserve(layout.items.size());
  for (const definition::FormItem& item : layout.items) {
    Box box;
    box.name = cutBlanks(item.name);
    const Field* field = fieldWithBox(fields, box.name);
    if (!field) {
      if (refusals.unknownBox) return refused("A092", box.name);
      continue;
    }
    box.x = item.left;
    box.y = item.top;
    box.width = item.width;
    box.height = item.height;
    box.controlId = item.id;
    if (item.kind == kCaptionSlot) {
      box.type = kCaptionSlot;
    } else {
      box.type = field->type;
      box.length = field->length;
      box.fieldNumber = field->number;
    }
    if (box.type == kAutonumber) {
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

}  // namespace tolmeris::form
