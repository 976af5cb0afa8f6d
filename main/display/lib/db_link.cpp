#include "db_link.h"

#include "tolmeris/db_link_file.h"

namespace tolmeris::display {

std::optional<std::string> linkedDatabaseOf(std::string_view file, std::string_view fieldName) {
  const auto links =
      dblink::decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  if (!links) return std::nullopt;
  for (const dblink::Entry& e : links->entries) {
    if (dblink::comparable(e.field) == dblink::comparable(fieldName))
      return std::string(dblink::comparable(e.database));
  }
  return std::nullopt;
}

}  // namespace tolmeris::display
