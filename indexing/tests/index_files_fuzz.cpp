// Feeds arbitrary bytes to the readers of the key index family: postings in
// both forms, adjacency chains, key index walks and searches, key records and
// the full build over an arbitrary sorted key file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_database.h"
#include "tolmeris/indexing/index_build.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 5, size - 5);
  const std::span<const uint8_t> span(data + 5, size - 5);
  const int32_t head = unpackLong(data + 1);
  std::vector<int32_t> records;
  keyindex::decodePostings(span, keyindex::Pool::recordList, &records);
  keyindex::decodePostings(span, keyindex::Pool::bitmapRuns, &records);
  std::vector<uint8_t> bitmap(data[0]);
  bool cut = false;
  // The runs are refused or not whatever the size of the bitmap they are ORed into.
  const bool sound = keyindex::orBitmapRuns(span, bitmap, &cut) == keyindex::ReadStatus::ok;
  if (sound != keyindex::bitmapRunsSound(span)) __builtin_trap();
  if (sound) {
    // The bitmap holds the records that the runs decode to, as far as it
    // reaches, and nothing else; records past it are said (a run's zero
    // bytes past it may be said too).
    std::vector<uint8_t> expected(bitmap.size());
    bool past = false;
    if (keyindex::decodePostings(span, keyindex::Pool::bitmapRuns, &records) != keyindex::ReadStatus::ok)
      __builtin_trap();
    for (int32_t r : records) {
      const auto at = static_cast<size_t>(r - 1) / 8;
      if (at < expected.size())
        expected[at] |= static_cast<uint8_t>(1u << ((r - 1) % 8));
      else
        past = true;
    }
    if (expected != bitmap || (past && !cut)) __builtin_trap();
  }

  test::MemoryFileSystem fs;
  fs.put("f", bytes);
  auto file = fs.open("f", OpenMode::read);
  keyindex::readPostings(*file, head, static_cast<keyindex::Pool>(data[0] & 3), &records);
  size_t entries = 0;
  keyindex::walkAdjacency(*file, head, [&](int32_t, std::span<const int32_t> p) { entries += p.size(); });
  const size_t K = 1 + data[0] % 32;
  keyindex::forEachKey(*file, K, [&](std::string_view key, const keyindex::KeyEntry&) {
    keyindex::findKey(*file, K, key);
    return true;
  });
  keyindex::findKey(span, K, bytes.substr(0, 8));
  keyindex::SortRecord r;
  keyindex::parseSortRecord(span, &r);

  const auto fields = std::vector<definition::FieldEntry>{
      test::fuzzField(1, 1, 20, false, false), test::fuzzField(2, 4, 12, false, false),
      test::fuzzField(3, 21, 0, false, false), test::fuzzField(4, 28, 12, false, false)};
  indexing::BuildSettings s;
  s.databaseFolder = "db";
  s.separator = '/';
  s.fields = &fields;
  s.wordPositions = data[0] & 1;
  s.nextRecord = 1 + (head & 0xFFFF);
  test::RecordingHost host;
  indexing::buildIndexes(fs, bytes, s, host);
  return 0;
}
