// Feeds arbitrary bytes to the walk over the saved-search file: its records
// lie one after another within the file, and what it lists writes and walks
// back as the same searches.
#include <cstdint>

#include "tolmeris/profile_file.h"

using namespace tolmeris::profiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Walk w = walkRecords({data, size});
  if (w.wholeEnd > size || w.torn != (w.wholeEnd < size)) __builtin_trap();
  uint64_t last = 0;
  for (const SavedSearch& s : w.records) {
    if (s.offset < kHeaderSize || s.offset < last || s.offset >= w.wholeEnd) __builtin_trap();
    last = s.offset + 1;
  }
  std::string again = encodeHeader();
  std::vector<SavedSearch> list = listed(w);
  for (const SavedSearch& s : list) {
    std::string r;
    if (!encodeRecord(s, &r)) __builtin_trap();
    again += r;
  }
  const Walk back = walkRecords({reinterpret_cast<const uint8_t*>(again.data()), again.size()});
  std::vector<SavedSearch> relisted = listed(back);
  if (back.torn || relisted.size() != list.size()) __builtin_trap();
  for (size_t i = 0; i < list.size(); ++i) {
    relisted[i].offset = list[i].offset;
    if (!(relisted[i] == list[i])) __builtin_trap();
  }
  return 0;
}
