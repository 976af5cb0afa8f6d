/*
 * Builds the key index files of a small database straight from record values, and reads such files
 * back in a form that tests can compare. Writing goes field by field: the values become a sorted
 * map from key to occurrences, and each key then gets a record list, a chain of position blocks
 * where positions are kept, and a fixed-size key record holding the offsets of both. The record
 * lists of the fields share one pool, which is written after the last field. Reading follows the
 * same offsets from the key record back to the lists and chains.
 */
#include "index_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/record_store.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::test {

namespace {

// createAlways empties an older file of that name. Empty content skips the write but still leaves
// a file of zero bytes, and a failed open, write or flush throws.
void put(FileSystem& fs, const std::string& path, const std::string& bytes) {
  auto f = fs.open(path, OpenMode::createAlways, Share::none);
  if (!f || (!bytes.empty() && !f->write(0, bytes.data(), bytes.size())) || !f->flush())
    throw std::runtime_error("fixture file cannot be written: " + path);
}

}  // namespace

void writeFixtureIndexes(FileSystem& fs, const std::string& folder, const definition::Definition& definition,
                         const std::vector<std::vector<std::string>>& records) {
  const bool positions = definition.optionByte(definition::kWordPositions) != 0;
  const auto options = words::WordOptions::fromOptionsBlock(definition.options, 1252, nullptr);
  std::string pool;
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    const definition::FieldEntry& field = definition.fields[i];
    // A key length of 0 marks a field without an index, which gets no files here.
    const size_t keyLength = keyindex::keyLength(field, 0);
    if (keyLength == 0) continue;
    const bool words = field.type == kFullText || (field.type >= 26 && field.type <= 31);
    // key -> occurrences
    std::map<std::string, std::vector<keyindex::Occurrence>, bool (*)(const std::string&, const std::string&)> keys(
        [](const std::string& a, const std::string& b) { return compareKeyTexts(a, b) < 0; });
    for (size_t r = 0; r < records.size(); ++r) {
      // A deleted record is skipped but keeps its number, since the number comes from the place in
      // the list: after a deleted first entry, the second is still record 2. A row that is not
      // empty needs a value for the indexed fields at their places in the definition.
      if (records[r].empty()) continue;
      const auto record = static_cast<int32_t>(r + 1);
      const std::string& value = records[r][i];
      if (words) {
        words::forEachWordKey(field.type, {}, value, options, [&](const words::FieldWord& w) {
          // Words are cut to the key length, so two long words with the same beginning gather
          // their occurrences under one key.
          if (w.subField == 0) keys[std::string(w.key.substr(0, keyLength))].push_back({record, w.position});
        });
      } else if (!value.empty()) {
        keys[value.substr(0, keyLength)].push_back({record, 0});
      }
    }
    const int kind = field.type == kFullText || !words ? keyindex::kValueKey : keyindex::kWordKey;
    const bool adjacency = positions && keyindex::keepsAdjacency(field.type, 0, kind);
    std::string index;
    std::string chains;
    // The map's order becomes the order of the key records in the file. Texts that compareKeyTexts
    // finds equal share one entry, under the spelling that came first.
    for (auto& [key, occurrences] : keys) {
      keyindex::sortOccurrences(occurrences);
      std::vector<int32_t> list;
      for (const auto& o : occurrences) {
        // Comparing with the last number is enough to drop duplicates because the occurrences were
        // sorted: occurrences in records 2, 2 and 5 give the list 2, 5, so records is 2 while
        // occurrences is 3.
        if (list.empty() || list.back() != o.record) list.push_back(o.record);
      }
      keyindex::KeyEntry entry;
      // The offset has to be taken before appendRecordList makes the pool longer.
      entry.postings = static_cast<int32_t>(pool.size());
      entry.records = static_cast<int32_t>(list.size());
      entry.occurrences = static_cast<int32_t>(occurrences.size());
      keyindex::appendRecordList(pool, list);
      if (adjacency) {
        // One block per record, as a run of incremental additions leaves them.
        entry.adjacency = static_cast<int32_t>(chains.size());
        for (size_t from = 0; from < occurrences.size();) {
          size_t to = from;
          while (to < occurrences.size() && occurrences[to].record == occurrences[from].record) ++to;
          const std::span<const keyindex::Occurrence> one(occurrences.data() + from, to - from);
          // The next block starts right after this one: with 100 bytes in chains and a block of
          // 40, next is 140. The key's last block gets -1, which ends the chain.
          const int32_t next =
              to < occurrences.size() ? static_cast<int32_t>(chains.size() + keyindex::adjacencyBlockBytes(one)) : -1;
          keyindex::appendAdjacencyBlock(chains, one, next);
          from = to;
        }
      }
      std::string record(keyLength + keyindex::kEntryBytes, '\0');
      keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(record.data()), keyLength, key, entry);
      index += record;
    }
    put(fs, folder + keyindex::keyIndexFileName(field.number, 0, kind), index);
    if (adjacency) put(fs, folder + keyindex::adjacencyFileName(field.number, 0), chains);
  }
  put(fs, folder + keyindex::kRecordListPool, pool);
  put(fs, folder + keyindex::kBitmapRunsPool, "");
  put(fs, folder + "flogdb.log", "");
}

PositionView positionView(FileSystem& fs, const std::string& folder, const std::string& indexName,
                          const std::string& adjacencyName, size_t keyLength) {
  PositionView view;
  auto index = fs.open(folder + indexName, OpenMode::read);
  auto pool = fs.open(folder + keyindex::kRecordListPool, OpenMode::read);
  auto adjacency = fs.open(folder + adjacencyName, OpenMode::read);
  if (!index || !pool || !adjacency) throw std::runtime_error("position view: files missing in " + folder);
  keyindex::forEachKey(*index, keyLength, [&](std::string_view key, const keyindex::KeyEntry& entry) {
    std::vector<int32_t> listed;
    if (keyindex::readPostings(*pool, entry.postings, entry.pool, &listed) != keyindex::ReadStatus::ok)
      throw std::runtime_error("position view: damaged postings");
    auto& records = view[std::string(key)];
    // Indexing the map makes an entry even when nothing is assigned, so a listed record without a
    // block in the chain shows up with no positions.
    for (int32_t r : listed) records[r];
    if (keyindex::walkAdjacency(*adjacency, entry.adjacency, [&](int32_t record, std::span<const int32_t> p) {
          // A second block for the same record would replace the positions of the first, not add
          // to them.
          if (std::find(listed.begin(), listed.end(), record) != listed.end())
            records[record].assign(p.begin(), p.end());
        }) != keyindex::ReadStatus::ok)
      throw std::runtime_error("position view: damaged chain");
    return true;
  });
  return view;
}

}  // namespace tolmeris::test
