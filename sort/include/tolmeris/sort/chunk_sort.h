// The in-memory sort of one chunk of records: the chunk stays where it was
// read, and only a list of its records' offsets is put in order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tolmeris/sort/sort_record.h"

namespace tolmeris::sorting {

// One record of a chunk: its offset, and the working key of the sort.
struct ChunkRecord {
  uint64_t high;  // 24 bytes of the compared region, as an order-preserving number
  uint64_t low;
  uint64_t third;
  uint32_t offset;  // of the record's length word in the chunk
  uint32_t tag;     // how many region bytes the words hold; 25: more follow
};

// Puts `records` (offsets in the chunk, ascending) in the rule's order. Equal
// records keep their order, so the sort is stable and its result depends
// only on the records. Works by 24 bytes at a time: the records are ordered
// by 24 bytes of their region, and each group that agrees on them and
// continues is ordered by the next 24; small groups are compared whole.
// `scratch` is working room, kept by the caller from chunk to chunk.
void sortChunk(const uint8_t* chunk, std::vector<ChunkRecord>& records, const KeyRule& rule,
               std::vector<ChunkRecord>& scratch);
// The same with working room of at least records.size() entries, which the
// sort writes before it reads (the caller need not clear it).
void sortChunk(const uint8_t* chunk, std::span<ChunkRecord> records, const KeyRule& rule, ChunkRecord* scratch);

}  // namespace tolmeris::sorting
