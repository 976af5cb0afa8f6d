// Feeds arbitrary bytes to the key list reader as a key index (the first byte
// chooses the key length and a page capacity, the second the field type) and
// to the synonym word index: no read past the data, never more keys than the
// complete records, pages that join up to the whole listing, and every
// indexed word found at a live group that holds it.
#include <cstdint>

#include "memory_file_system.h"
#include "tolmeris/key_list.h"
#include "tolmeris/synonym_index.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t keyLength = 1 + data[0] % 60;
  const size_t capacity = 1 + data[0] % 7;
  const int type = data[1] % 32;
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  test::MemoryFileSystem fs;
  fs.put("find1.ind", bytes);
  auto file = fs.open("find1.ind", OpenMode::read);
  size_t whole = 0;
  keylist::readKeyPage(*file, keyLength, 0, keylist::kPageCapacity, [&](std::string_view key) {
    ++whole;
    (void)keylist::formattaChiave(key, type, data[1] & 0x20, {}, data[1] & 0x40 ? keylist::RangeStyle::examiner
                                                                                  : keylist::RangeStyle::keyList);
  });
  if (whole > keylist::recordCount(bytes.size(), keyLength)) __builtin_trap();
  keylist::KeyPages pages;
  size_t paged = 0;
  for (;;) {
    const keylist::PageResult r =
        keylist::readKeyPage(*file, keyLength, pages.current().offset, capacity, [&](std::string_view) { ++paged; });
    if (r.end != keylist::PageEnd::full) break;
    pages.addNext(r.next, 0);
    if (!pages.next()) __builtin_trap();
  }
  if (paged != whole) __builtin_trap();

  const std::span<const uint8_t> synonyms(data, size);
  const thesaurus::SynonymIndex index = thesaurus::SynonymIndex::build(synonyms);
  for (const auto& e : index.entries()) {
    const auto group = thesaurus::synonymGroupAt(synonyms, e.offset);
    if (!group) __builtin_trap();
    if (!index.find(e.text())) __builtin_trap();
  }
  return 0;
}
