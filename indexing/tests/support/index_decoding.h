// Decodes every key index of a database folder back into what it holds,
// through the shared readers, checking order, lookups and chains on the way
// (GoogleTest expectations).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "tolmeris/definition_file.h"

namespace tolmeris::test {

// What one key of one index holds: record -> positions (0 for keys without a position).
struct IndexKey {
  std::string file;
  std::string key;
  auto operator<=>(const IndexKey&) const = default;
};
using Model = std::map<IndexKey, std::map<int32_t, std::vector<int32_t>>>;

struct DecodedIndexes {
  Model model;
  std::map<IndexKey, std::pair<int32_t, int32_t>> counts;  // records, occurrences
};

// Decodes every index file of the database through the shared readers.

DecodedIndexes decodeIndexes(MemoryFileSystem& fs, const std::string& folder,
                             const std::vector<definition::FieldEntry>& fields, bool positions);

}  // namespace tolmeris::test
