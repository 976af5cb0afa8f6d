// Feeds arbitrary bytes to the examiner's readers as a key index and a
// postings pool that another user may be writing: the first bytes choose the
// key length, the last record, the pool's form and the typed key. No read
// past the data, no bit set outside records 1 to the last, and every key
// listed reads back into a stored form without fault.
#include <cstdint>
#include <string>
#include <vector>

#include "key_forms.h"
#include "key_records.h"
#include "test_support.h"
#include "tolmeris/key_list.h"

using namespace tolmeris;
using namespace tolmeris::examiner;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t keyLength = 1 + data[0] % 30;
  const int32_t lastRecord = static_cast<int32_t>(data[1]) - 8;  // some at or below 0
  const auto form = static_cast<keyindex::Pool>(data[2] % 3);
  const int type = data[3] % 32;
  const std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
  const size_t half = bytes.size() / 2;
  test::MemoryFile index(bytes.substr(0, half));
  test::MemoryFile pool(bytes.substr(half));

  keylist::readKeyPage(index, keyLength, 0, keylist::kPageCapacity,
                       [&](std::string_view key, const keyindex::KeyEntry& entry) {
                         const std::string shown =
                             chiaveLeggibile(key, type).value_or(std::string(key));
                         std::string stored, blanks;
                         chiaveMemorizzata(shown, type, static_cast<int>(keyLength), {}, &stored, &blanks);
                         std::vector<uint8_t> bitmap(bitmapBytes(lastRecord > 0 ? lastRecord + 1 : 0));
                         if (postingsInBitmap(pool, entry.pool, entry.postings, bitmap, lastRecord) != PostingsEnd::ok)
                           return;
                         for (int32_t r : elencoRecord(bitmap))
                           if (r < 1 || r > lastRecord) __builtin_trap();
                       });

  keyindex::KeyEntry entry;
  const std::string typed = bytes.substr(0, std::min<size_t>(bytes.size(), data[0] % 40));
  if (cercaChiave(index, keyLength, typed, &entry) == LookupEnd::found) {
    std::vector<uint8_t> bitmap(bitmapBytes(lastRecord > 0 ? lastRecord + 1 : 0) + data[2] % 3);
    if (postingsInBitmap(pool, form, entry.postings, bitmap, lastRecord) == PostingsEnd::ok) {
      for (int32_t r : elencoRecord(bitmap))
        if (r < 1 || r > lastRecord) __builtin_trap();
    }
  }
  return 0;
}
