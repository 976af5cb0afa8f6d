#include "record_browsing.h"

namespace tolmeris::frame {

const char* checkRecordNumber(std::string_view typed, int64_t lowest, int64_t highest, int32_t* record) {
  if (typed.empty()) return "Q043";
  int64_t value = 0;
  for (char c : typed) {
    if (c < '0' || c > '9') return "Q068";
    // Past the 32-bit range the number can only be out of range: stop growing it.
    if (value <= INT32_MAX) value = value * 10 + (c - '0');
  }
  if (value < lowest || value > highest || value > INT32_MAX) return "Q068";
  *record = static_cast<int32_t>(value);
  return nullptr;
}

const char* checkTypedRecord(std::string_view typed, int64_t next, RecordNumberMessages messages, int32_t* record) {
  if (!checkRecordNumber(typed, 1, next - 1, record)) return nullptr;
  return typed.empty() ? messages.empty : messages.refused;
}

FlatText flattenRecord(std::span<const FlatNode> nodes, size_t limit) {
  FlatText out;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) out.text += nodes[i].group > nodes[i - 1].group ? "\r\n" : " ";
    out.text += nodes[i].text;
    if (out.text.size() >= limit) {
      out.cut = out.text.size() > limit || i + 1 < nodes.size();
      out.text.resize(limit);
      return out;
    }
  }
  return out;
}

}  // namespace tolmeris::frame
