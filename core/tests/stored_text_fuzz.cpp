// Feeds arbitrary record stores to the reader of one record's text: the first
// byte picks the record number and whether texts are coded, the next two the
// size of fpnt.pnt, the rest is fpnt.pnt followed by ftext.ind.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "test_support.h"
#include "tolmeris/record_store.h"

using tolmeris::test::MemoryFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t record = static_cast<int32_t>(data[0] & 0x7F) - 2;
  const bool coded = data[0] & 0x80;
  size_t pntSize = static_cast<size_t>(data[1] | data[2] << 8);
  data += 3;
  size -= 3;
  if (pntSize > size) pntSize = size;
  MemoryFile pnt(std::string(reinterpret_cast<const char*>(data), pntSize));
  MemoryFile text(std::string(reinterpret_cast<const char*>(data) + pntSize, size - pntSize));
  const tolmeris::records::RecordText r = tolmeris::records::readRecordText(pnt, text, record, coded);
  if (r.status == tolmeris::records::TextStatus::ok && (r.text.empty() || r.text.back() != '~')) __builtin_trap();
  return 0;
}
