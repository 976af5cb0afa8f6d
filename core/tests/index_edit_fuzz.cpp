// Feeds damaged key index, pool and adjacency files to the removal, the
// additions and the merge of new keys: whatever the bytes, no read passes a
// file's end and no edit writes into a structure it found damaged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolmeris/index_edit.h"
#include "memory_file_system.h"
#include "tolmeris/byte_order.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  // Head: record, offset, a choice byte; then the three files split in thirds.
  const int32_t record = unpackLong(data) & 0xFFFF;
  const int32_t offset = unpackLong(data + 4);
  const uint8_t choice = data[8];
  const std::string rest(reinterpret_cast<const char*>(data) + 12, size - 12);
  const size_t third = rest.size() / 3;
  test::MemoryFileSystem fs;
  fs.put("pool", rest.substr(0, third));
  fs.put("adj", rest.substr(third, third));
  fs.put("index", rest.substr(2 * third));
  auto pool = fs.open("pool", OpenMode::readWrite);
  auto adj = fs.open("adj", OpenMode::readWrite);
  auto index = fs.open("index", OpenMode::read);
  const auto form = (choice & 1) ? keyindex::Pool::bitmapRuns : keyindex::Pool::recordList;

  bool removed = false;
  const std::string poolBefore = fs.get("pool");
  if (keyedit::removeFromPostings(*pool, form, offset, record, &removed) != keyedit::Edit::ok &&
      fs.get("pool") != poolBefore)
    __builtin_trap();
  uint64_t end = fs.get("pool").size();
  int32_t newOffset = 0;
  bool added = false;
  keyedit::addToPostings(*pool, form, offset, record, &end, &newOffset, &added);

  const uint64_t adjSize = fs.get("adj").size();
  keyedit::AdjacencyPlan plan;
  plan.end = adjSize;
  int32_t head = offset;
  const std::vector<int32_t> positions = {1, 2, 3};
  const auto e = (choice & 2) ? keyedit::planChainRemoval(*adj, adjSize, offset, record, &plan, &head)
                              : keyedit::planChainEntry(*adj, adjSize, offset, record, positions, &plan, &head);
  if (e == keyedit::Edit::ok) keyedit::applyAdjacencyPlan(*adj, adjSize, plan);

  auto work = fs.open("work", OpenMode::createAlways);
  std::vector<keyedit::NewKey> keys = {{"alfa", {}},
                                      {std::string(rest.substr(0, std::min<size_t>(rest.size(), 8))), {}}};
  keys[1].key = std::string(keyedit::indexKeyText(keys[1].key, 12));
  std::vector<uint64_t> offsets;
  bool damaged = false;
  keyedit::mergeNewKeys(index.get(), 12, keys, *work, &offsets, &damaged);
  return 0;
}
