// dblink.inf: which database each field of types 25 and 31 points to. A long
// count N, then N entries of 50 bytes: the field's name (30 bytes) and the
// linked database's name (20 bytes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolmeris::display {

inline constexpr char kDbLinkFile[] = "dblink.inf";

// The linked database of the field named `fieldName`, or nullopt when no
// entry names it. Entries past the end of the file are not read.
std::optional<std::string> linkedDatabaseOf(std::string_view file, std::string_view fieldName);

}  // namespace tolmeris::display
