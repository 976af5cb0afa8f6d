// Sort records for the sort's tests: building them, reading them back and
// the expected order, computed from the suite's one key rule (compareKeys)
// with a stable sort.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolmeris::sorting::test {

// A record: the 2-byte length and `data`.
std::string record(const std::string& data);
std::string records(const std::vector<std::string>& data);

// The data of each record of a file's bytes (which must be whole records).
std::vector<std::string> parseRecords(const std::string& bytes);

// The records in the order the sort must give them.
std::vector<std::string> expectedOrder(std::vector<std::string> data, uint32_t keyOffset, uint32_t keyLength);

// The entries of a folder (names only); empty when it does not exist.
std::vector<std::string> folderEntries(const std::string& folder);

}  // namespace tolmeris::sorting::test
