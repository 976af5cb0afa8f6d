// Feeds arbitrary bytes to the message-file reader as a message file.
#include <cstdint>
#include <string>

#include "tolmeris/messages/message_file.h"
#include "test_support.h"

// Loads the input as an index, then reads each entry's text, fills in two inserts where there is a
// text, and looks the key up again; results are ignored, as only a crash counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris::messages;
  tolmeris::test::MemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
  auto index = loadIndex(file);
  if (!index) return 0;
  for (const IndexEntry& e : index->entries) {
    auto text = readText(file, e.offset);
    if (text) {
      std::string_view second = "2";
      applyInserts(*text, "1", &second);
    }
    findCode(*index, e.key);
  }
  return 0;
}
