// What a database's key indexes say, as every reader sees it: for each key
// of each index, the records that its postings name, with their positions
// from the key's adjacency chain, and the key record's counts. Bytes that
// nothing reaches (old copies of postings and blocks, chain entries of
// records that the postings do not name, keys without postings) are left
// out, so that two databases that answer every query alike compare equal.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::test {

struct LiveKey {
  int32_t records = 0;                                // as the key record counts them
  int32_t occurrences = 0;                            // as the key record counts them
  std::map<int32_t, std::vector<int32_t>> positions;  // record -> positions (empty without adjacency)
  bool operator==(const LiveKey&) const = default;
};

// (index file name, key) -> what the key holds.
using LiveView = std::map<std::pair<std::string, std::string>, LiveKey>;

// Reads the live view of the database in `folder` (ending with its
// separator). False, with *problem set, when a file is damaged.
bool readLiveView(FileSystem& fs, const std::string& folder, const definition::Definition& definition, LiveView* view,
                  std::string* problem);

// Every chain as a position walk reads it: for each key of each index that
// keeps positions, the records that its chain holds with their positions,
// whether or not the key's postings name them (a pattern term walks the
// chains of every key it matches). Keys whose chain is empty are left out.
using ChainView = std::map<std::pair<std::string, std::string>, std::map<int32_t, std::vector<int32_t>>>;
bool readChainView(FileSystem& fs, const std::string& folder, const definition::Definition& definition,
                   ChainView* view, std::string* problem);

// The stored text of every record (decoded), record 1 first; "" for a deleted record.
std::vector<std::string> recordTexts(FileSystem& fs, const std::string& folder, bool coded);

// The first difference of two views, for a failing expectation.
std::string describeDifference(const LiveView& a, const LiveView& b);

}  // namespace tolmeris::test
