// Feeds arbitrary bytes to the external sort as its input, with the chunk,
// merge memory and key taken from the first bytes: the sort either gives the
// records in the key rule's order, or fails on a damaged input, and in both
// cases leaves no file of its own behind.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tolmeris/sort/external_sort.h"
#include "memory_file_system.h"
#include "sort_test_records.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  sorting::SortSettings settings;
  settings.chunkBytes = 276 + size_t(data[0]) * 8;
  settings.mergeMemory = data[1] & 1 ? 1 : uint64_t(1) << 20;
  settings.keyOffset = data[2] % 8;
  settings.keyLength = data[3] % 12;
  settings.runFolder = "runs";
  settings.separator = '/';
  const std::string input(reinterpret_cast<const char*>(data) + 4, size - 4);

  // Files in memory, so that each input runs in microseconds.
  test::MemoryFileSystem fs;
  fs.put("in", input);
  const sorting::SortReport report = sorting::sortFile(fs, "in", "out", settings);

  std::vector<std::string> records;
  bool whole = true;
  try {
    records = sorting::test::parseRecords(input);
    for (const std::string& r : records) whole = whole && r.size() <= 274;
  } catch (...) {
    whole = false;
  }
  if (whole != (report.result == sorting::SortResult::sorted)) std::abort();
  if (whole) {
    if (sorting::test::parseRecords(fs.get("out")) !=
        sorting::test::expectedOrder(records, settings.keyOffset, settings.keyLength)) {
      std::abort();
    }
    if (fs.files().size() != 2) std::abort();
  } else {
    if (report.failure.problem != sorting::SortProblem::badInput || fs.files().size() != 1) std::abort();
  }
  return 0;
}
