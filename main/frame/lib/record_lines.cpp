/*
 * Pairs values with fields by index, ignoring the surplus of the longer list, and numbers label
 * and value rows in one running count.
 */
#include "record_lines.h"

namespace tolmeris::frame {

std::vector<RecordLine> plainRecordLines(std::span<const std::string> values, std::span<const FieldLabel> fields) {
  std::vector<RecordLine> lines;
  int32_t group = 0;
  const size_t count = values.size() < fields.size() ? values.size() : fields.size();
  for (size_t f = 0; f < count; ++f) {
    const std::string& value = values[f];
    // A value of blanks and line ends alone gives no label either.
    if (value.find_first_not_of(" \r\n") == std::string::npos) continue;
    lines.push_back({fields[f].name, "", ++group, true});
    size_t start = 0;
    while (start < value.size()) {
      size_t end = value.find_first_of("\r\n", start);
      if (end == std::string::npos) end = value.size();
      // The empty piece between CR and LF gives no row, and neither does an empty line.
      if (end > start) {
        std::string row = value.substr(start, end - start);
        for (char& c : row) {
          if (c == '\t') c = ' ';
        }
        lines.push_back({std::move(row), fields[f].code, ++group, false});
      }
      start = end + 1;
    }
  }
  return lines;
}

}  // namespace tolmeris::frame
