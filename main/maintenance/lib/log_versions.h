// The versions of a record that the deletion log offers for a restore: the
// text of a deletion (kind 1) and the text before a modification (kind 4),
// never a text after a modification (2), a record added by indexing (3) or
// an entry already restored (0). The list rows show each version's kind and
// date, and sort by either column.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/deletion_log.h"

namespace tolmeris::maintenance {

using VersioneLog = deletion_log::Entry;

// The versions of `record` in the log's bytes, in log order. The walk stops
// at the first entry that does not fit what is left of the log (a torn or
// negative length) or whose kind is unknown. *damaged (when given) says
// whether it stopped at a head that no entry holds before the end: a log
// its reader names rather than offering the versions before the damage.
std::vector<VersioneLog> cercaVersioniLog(std::span<const uint8_t> log, int32_t record, bool* damaged = nullptr);

// The date column's text: "dd/mm/yyyy hh:mm:ss".
std::string versionDate(const deletion_log::Stamp& stamp);

// The list's order: column 0 by operation text without regard to case,
// column 1 by date and time, year first (the numbers taken from the date
// text's fixed places). Negative, 0 or positive.
int confrontaVersioni(const std::string& first, const std::string& second, int column);

}  // namespace tolmeris::maintenance
