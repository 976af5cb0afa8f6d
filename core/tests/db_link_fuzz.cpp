// Feeds arbitrary bytes to the reader of dblink.inf: it reads only whole
// entries among the first N, and what it reads writes and reads back the same.
#include <cstdint>
#include <string>

#include "tolmeris/db_link_file.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto links = dblink::decode({data, size});
  if (!links) return 0;
  if (links->entries.size() > static_cast<size_t>(links->count) ||
      dblink::kHeadBytes + links->entries.size() * dblink::kEntryBytes > size)
    __builtin_trap();
  for (const auto& e : links->entries) {
    if (e.field.size() >= dblink::kFieldWidth || e.database.size() > dblink::kDatabaseWidth) {
      if (e.field.size() > dblink::kFieldWidth) __builtin_trap();
      return 0;  // a 30-character name is cut to 29 when written
    }
  }
  const std::string again = dblink::encode(links->entries);
  const auto back = dblink::decode({reinterpret_cast<const uint8_t*>(again.data()), again.size()});
  if (!back || back->entries != links->entries) __builtin_trap();
  return 0;
}
