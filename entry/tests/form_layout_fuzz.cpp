// The form reader over any bytes, for a field table of every kind of field.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "form_layout.h"
#include "value_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris::entry;
  static const std::vector<TableField> table = [] {
    std::vector<TableField> t;
    for (int type = 1; type <= 31; ++type)
      t.push_back({"F" + std::to_string(type), "C" + std::to_string(type), type, 10, type});
    return t;
  }();
  const FormRead r = readForm({data, size}, table);
  for (const BoxLayout& b : r.boxes) (void)displayText(b.type, b.name);
  return 0;
}
