// Feeds arbitrary bytes to the walk over the saved-search file, as a whole
// file and as the records behind a header (bytes a fuzzer would hardly reach
// past 512 by chance): its records lie one after another within the file,
// and what it lists writes and walks back as the same searches.
#include <cstdint>
#include <string>

#include "tolmeris/profile_file.h"

using namespace tolmeris::profiles;

namespace {

void checkWalk(std::span<const uint8_t> file) {
  const Walk w = walkRecords(file);
  if (w.wholeEnd > file.size() || w.torn != (w.wholeEnd < file.size())) __builtin_trap();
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkWalk({data, size});
  std::string file = encodeHeader();
  file.append(reinterpret_cast<const char*>(data), size);
  checkWalk({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
  return 0;
}
