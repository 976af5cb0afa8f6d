// The database that a field of types 25 and 31 points to, from dblink.inf
// (read through the core's codec, tolmeris/db_link_file.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tolmeris/db_link_file.h"

namespace tolmeris::display {

inline constexpr const char* kDbLinkFile = dblink::kFileName;

// The linked database of the field named `fieldName`, or nullopt when no
// entry names it. Entries past the end of the file are not read.
std::optional<std::string> linkedDatabaseOf(std::string_view file, std::string_view fieldName);

// The query that follows a link line: the linked field's code, "='", the
// key with every "'" doubled, "'", "#" (code TIT and key l'arte give
// TIT='l''arte'#).
std::string testoQueryDbLink(std::string_view code, std::string_view key);

}  // namespace tolmeris::display
