// The data and index files of a database: everything its records, their
// keys, images, links and the deletion log are kept in, and the work files
// an update or an indexing run leaves beside them (the copies of a run that
// stopped, ".new"). A reset deletes them (and keeps fdef.def,
// the layouts, the database's stop-word list and the indexing's error
// report error.txt); a rebuild deletes them
// before it loads its dump afresh.
#pragma once

#include <string>
#include <vector>

#include "tolmeris/definition_file.h"

namespace tolmeris::databasefiles {

// File names of the database folder (no folder part), in lower case, the
// fixed files first, then those of each field in field-table order: for a
// structure its sub-fields' indexes and word positions, for every field its
// key index, its strings and its word positions. A name may be of a file
// that the database never had (a missing file counts as deleted).
std::vector<std::string> dataFileNames(const std::vector<definition::FieldEntry>& fields);

}  // namespace tolmeris::databasefiles
