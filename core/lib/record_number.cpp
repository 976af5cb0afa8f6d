#include "tolmeris/record_number.h"

namespace tolmeris {

const char* checkRecordNumber(std::string_view typed, int64_t highest, RecordNumberMessages messages, int32_t* record) {
  if (typed.empty()) return messages.empty;
  int64_t value = 0;
  for (char c : typed) {
    if (c < '0' || c > '9') return messages.refused;
    // Past the 32-bit range the number can only be refused: stop growing it.
    if (value <= INT32_MAX) value = value * 10 + (c - '0');
  }
  if (value < 1 || value > highest || value > INT32_MAX) return messages.refused;
  *record = static_cast<int32_t>(value);
  return nullptr;
}

}  // namespace tolmeris
