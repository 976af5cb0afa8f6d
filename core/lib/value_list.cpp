/*
 * Splits a buffer into fixed-width records, and builds one record from a value. Reading and the
 * soundness test share a path: whole records first, then each record up to its first NUL. The
 * pieces are views into the caller's bytes; only the final values are copies.
 */
#include "tolmeris/value_list.h"

#include <algorithm>

namespace tolmeris::value_list {

std::string fileName(int fieldNumber) {
  return "ft" + std::to_string(fieldNumber) + ".tab";
}

std::vector<std::string_view> records(std::string_view bytes, size_t width) {
  std::vector<std::string_view> out;
  if (width == 0) return out;
  out.reserve(bytes.size() / width);
  for (size_t at = 0; width <= bytes.size() - at; at += width) out.push_back(bytes.substr(at, width));
  return out;
}

uint64_t appendOffset(uint64_t size, size_t width) {
  // A partial record at the end is not counted: size 25 with width 10 gives 20.
  return width ? size / width * width : size;
}

std::string_view recordValue(std::string_view record) {
  return record.substr(0, std::min(record.find('\0'), record.size()));
}

bool isSound(std::string_view bytes, size_t width) {
  for (std::string_view record : records(bytes, width)) {
    for (const char c : recordValue(record)) {
      // Where char is signed, a byte from 0x80 up would be negative and wrongly fall below 0x20.
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F || c == '~') return false;
    }
  }
  return true;
}

std::vector<std::string> values(std::string_view bytes, size_t width, const ReadOptions& options) {
  std::vector<std::string> out;
  for (std::string_view record : records(bytes, width)) {
    std::string_view value = recordValue(record);
    // For an all-blank value npos + 1 wraps to 0, so the value becomes empty before the tests
    // below.
    if (options.cutTrailingBlanks) value = value.substr(0, value.find_last_not_of(' ') + 1);
    if (options.skipDeleted && !value.empty() && value.front() == '*') continue;
    if (options.skipEmpty && value.empty()) continue;
    out.emplace_back(value);
  }
  return out;
}

std::string record(std::string_view value, size_t width) {
  std::string out(value.substr(0, std::min(value.size(), width)));
  out.resize(width, '\0');
  return out;
}

}  // namespace tolmeris::value_list
