// The key index family of a fixture database, written from its record texts
// the way indexing lays it out: for each indexed field a key index with its
// record lists in fstrbin1.pnt and, for the keys that keep word positions, a
// chain of one adjacency block per record. Enough for the tests of the core's readers and
// repairers of these files; indexing itself is tested on its own files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::test {

// Writes find%d.ind / find%d.ftx (and fadj%d.ind when the definition keeps
// word positions), fstrbin1.pnt, an empty fstrbin2.pnt and an empty
// flogdb.log into `folder` (ending with the separator), from the plain
// values of `records` (record 1 first; an empty list is a deleted record).
void writeFixtureIndexes(FileSystem& fs, const std::string& folder, const definition::Definition& definition,
                         const std::vector<std::vector<std::string>>& records);

// What a reader of positions sees: for every key of a key index, the
// positions of each record that the key's postings list. Chain entries of
// records that the postings do not list are left out: no reader reaches them.
using PositionView = std::map<std::string, std::map<int32_t, std::vector<int32_t>>>;
PositionView positionView(FileSystem& fs, const std::string& folder, const std::string& indexName,
                          const std::string& adjacencyName, size_t keyLength);

}  // namespace tolmeris::test
