// The readers of the files that the maintenance commands read back: the
// system stop-word list and the sorted work file of a result's sort. The
// first byte chooses the reader; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record_sort.h"
#include "stopword_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    const std::vector<std::string> words = tolmeris::maintenance::readStopWords(file);
    // What is read and written again reads back the same, in lower case.
    const std::string again = tolmeris::maintenance::stopWordFile(words, 1252);
    if (tolmeris::maintenance::readStopWords(again).size() != words.size()) __builtin_trap();
  } else {
    std::vector<int32_t> order;
    const size_t count = data[0] / 2;
    if (tolmeris::maintenance::readSortedRecords(file, count, &order) && order.size() > count) __builtin_trap();
  }
  return 0;
}
