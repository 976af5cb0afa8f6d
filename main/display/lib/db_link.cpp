/*
 * Looks up a field's database in the link file's bytes and, separately, turns a key into query
 * text.
 */
#include "db_link.h"

#include "tolmeris/db_link_file.h"

namespace tolmeris::display {

std::optional<std::string> linkedDatabaseOf(std::string_view file, std::string_view fieldName) {
  const auto links =
      dblink::decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  // Callers cannot tell an undecodable file from an unlisted field.
  if (!links) return std::nullopt;
  for (const dblink::Entry& e : links->entries) {
    // The first match wins, and its database is returned in comparable form.
    if (dblink::comparable(e.field) == dblink::comparable(fieldName))
      return std::string(dblink::comparable(e.database));
  }
  return std::nullopt;
}

std::string testoQueryDbLink(std::string_view code, std::string_view key) {
  std::string text(code);
  // Worst case: a key of quotes only doubles, and =' and '# add four.
  text.reserve(code.size() + 2 * key.size() + 4);
  text += "='";
  for (char c : key) {
    text += c;
    if (c == '\'') text += '\'';
  }
  text += "'#";
  return text;
}

}  // namespace tolmeris::display
