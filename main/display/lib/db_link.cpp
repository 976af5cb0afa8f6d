#include "db_link.h"

#include "tolmeris/byte_order.h"

namespace tolmeris::display {

namespace {

constexpr size_t kEntrySize = 50;
constexpr size_t kNameWidth = 30;
constexpr size_t kDatabaseWidth = 20;

std::string_view field(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  return bytes;
}

}  // namespace

std::optional<std::string> linkedDatabaseOf(std::string_view file, std::string_view fieldName) {
  if (file.size() < 4) return std::nullopt;
  const int32_t count = unpackLong(file.data());
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = 4 + static_cast<size_t>(i) * kEntrySize;
    if (at + kEntrySize > file.size()) break;
    if (field(file.substr(at, kNameWidth)) == field(fieldName)) {
      return std::string(field(file.substr(at + kNameWidth, kDatabaseWidth)));
    }
  }
  return std::nullopt;
}

}  // namespace tolmeris::display
