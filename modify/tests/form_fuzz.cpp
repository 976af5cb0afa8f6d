// Feeds damaged definition files to the form's layout reader and damaged
// record texts to the record loader: whatever the bytes, nothing is read past
// them, and a load that fails leaves the slots as they were.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "form_display.h"
#include "form_slots.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;
using namespace tolmeris::modify;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // One field of each type the form loads differently.
  static const std::vector<FormField> fields = {{"A", "AAA", kFullText, 20, 1, {}},
                                                {"B", "BBB", kInteger, 5, 2, {}},
                                                {"C", "CCC", kDate, 8, 3, {}},
                                                {"D", "DDD", kMulti, 10, 4, {}},
                                                {"E", "EEE", kAutomaticCode, 8, 5, {}},
                                                {"F", "FFF", kNumericRange, 21, 6, {}},
                                                {"G", "GGG", kStructure, 0, 7, {{kAlphanumeric, 3}, {kMulti, 2}}},
                                                {"H", "HHH", kImage, 20, 8, {}},
                                                {"I", "III", kAutonumber, 9, 9, {}}};
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] & 1) {
    const FormLayoutRead r = caricaLayoutMod(bytes, fields);
    if (r.error && !r.slots.empty()) __builtin_trap();
    return 0;
  }
  std::vector<FieldSlot> slots;
  for (const FormField& f : fields) {
    if (f.type == kAutomaticCode) continue;
    FieldSlot s;
    s.name = f.name;
    s.type = f.type;
    s.length = f.length;
    slots.push_back(s);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!caricaValoriRecord(text, fields, slots)) {
    for (const FieldSlot& s : slots)
      if (!s.loaded.empty()) __builtin_trap();
    return 0;
  }
  for (const FieldSlot& s : slots) {
    (void)paintedValue(s);
    (void)editorText(s);
  }
  return 0;
}
