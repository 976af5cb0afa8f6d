// Feeds arbitrary key indexes of a normative-link field (find%d.ind) to the
// search for the acts that cite one: it reads whole records only, never past
// the file, and every item it gives is one of the index's records that names
// the act and still has records.
//
// Input: the first 25 bytes are the act searched for, the rest the index.
#include <cstdint>
#include <cstring>
#include <string>

#include "memory_file_system.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/citation.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t keyBytes = std::min(size, citation::kKeyLength);
  const std::string key(reinterpret_cast<const char*>(data), keyBytes);
  const std::string index(reinterpret_cast<const char*>(data) + keyBytes, size - keyBytes);
  test::MemoryFileSystem fs;
  fs.put("db/find4.ind", index);
  auto file = fs.open("db/find4.ind", OpenMode::read);
  const auto found = citation::cercaRelazioniPassive(*file, key);
  if (!found) __builtin_trap();  // a file in memory reads without error
  std::string wanted = key;
  wanted.resize(citation::kKeyLength, ' ');
  for (const std::string& item : *found) {
    if (item.size() != citation::kItemLength || item.compare(0, citation::kKeyLength, wanted) != 0) __builtin_trap();
    // The item is a record of the index, whose postings are not -1.
    bool inIndex = false;
    for (size_t at = 0; at + citation::kIndexRecordLength <= index.size(); at += citation::kIndexRecordLength) {
      if (index.compare(at, citation::kItemLength, item) == 0 &&
          unpackLong(index.data() + at + citation::kItemLength) != -1)
        inIndex = true;
    }
    if (!inIndex) __builtin_trap();
  }
  return 0;
}
