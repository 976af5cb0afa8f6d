// The rules' reader over any definition bytes, and their evaluation over
// values taken from the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tolmeris/entry/record_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris::entry;
  // Blocks 0 and 1 of a consistent definition; the field count and the field
  // records, control blocks and their items come from the input.
  if (size < 1) return 0;
  std::vector<uint8_t> file(1024, 0);
  file[0] = 'T';
  file[512] = data[0] % 8;
  file.insert(file.end(), data + 1, data + size);
  const RecordRules rules = leggiCondizioni(file);
  std::vector<std::optional<std::string>> values;
  for (size_t i = 0; i < rules.fields.size(); ++i) {
    if (i % 3 == 0)
      values.push_back(std::nullopt);
    else {
      const size_t at = i % size;
      values.push_back(std::string(reinterpret_cast<const char*>(data) + at, std::min(i % 7, size - at)));
    }
  }
  const auto order = [](const std::string& a, const std::string& b) { return a.compare(b); };
  for (const RuleFailure& f : verificaCondizioni(rules, values, order))
    if (f.field >= rules.fields.size() || !f.message) __builtin_trap();
  return 0;
}
