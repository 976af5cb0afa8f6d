// A small database for the form designer's tests: a definition of four
// fields (one an automatic code, which has no boxes; one a normative link),
// its entry form's layout, and bytes that follow the layout (the long at
// 525 points at them), in a folder of a file system held in memory.
#pragma once

#include <string>
#include <vector>

#include "form_designer.h"
#include "memory_file_system.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"

namespace tolmeris::test {

inline constexpr char kDesignFolder[] = "db/";
inline constexpr char kDesignDefinition[] = "db/fdef.def";
inline const std::string kAfterTheLayout = "bytes another program keeps after the layout";

inline definition::Definition designDefinition(size_t extraFields = 0) {
  definition::Definition d;
  d.header = definition::makeHeader("Prova", 1, 2, 2024, 10, 11, 12, {});
  d.options = definition::makeOptions();
  auto field = [](uint16_t number, const std::string& name, const std::string& code, uint16_t type,
                  uint16_t length) {
    definition::FieldEntry f;
    f.number = number, f.name = name, f.code = code, f.type = type, f.length = length;
    return f;
  };
  d.fields = {field(1, "Titolo", "TIT", 4, 60), field(2, "Codice", "COD", kAutomaticCode, 10),
              field(3, "Legge", "LEG", kNormativeLink, 40), field(4, "Data", "DAT", 8, 10)};
  for (size_t i = 0; i < extraFields; ++i)
    d.fields.push_back(field(static_cast<uint16_t>(5 + i), "Campo" + std::to_string(i), "C" + std::to_string(i % 100),
                             4, 20));
  definition::FormLayout layout;
  layout.left = 40, layout.top = 30, layout.width = 600, layout.height = 400;
  layout.font[0] = 0xF4;  // a height of -12
  layout.background = 0x00C0C0C0;
  uint16_t id = 101, top = 20;
  for (const auto& f : d.fields) {
    if (f.type == kAutomaticCode) continue;
    layout.items.push_back({f.name, 10, top, 90, 20, id++, kCaptionSlot});
    layout.items.push_back({f.name, 110, top, 200, 20, id++, f.type});
    top = static_cast<uint16_t>(top + 30);
  }
  d.layout = layout;
  return d;
}

// The definition's bytes with kAfterTheLayout after its layout.
inline std::string designFile(size_t extraFields = 0) {
  std::string bytes = definition::writeDefinition(designDefinition(extraFields));
  packLong(static_cast<int32_t>(bytes.size()), bytes.data() + entry::designer::kAfterLayout);
  return bytes + kAfterTheLayout;
}

inline std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace tolmeris::test
