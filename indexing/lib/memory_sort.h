// The sort of an indexing run's key records when they fit in memory: the
// records stay where the analysis put them, a table of their places is put in
// the sort library's order (in parts, each sorted on a thread of its own) and
// the parts are merged while the build or the merge reads them. The order is
// the sort library's (by the bytes from the field number up to the record
// number, compared as signed bytes), and records that compare equal keep the
// order in which the analysis wrote them: the occurrences of one key in one
// record, which the writers put in their own order. The files built are the
// same byte for byte as from the key work file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorted_keys.h"

namespace tolmeris::indexing {

// The place of one key record in the analysis's bytes, with the first 8
// bytes of its compared region as an order-preserving number.
struct KeyRecordAt {
  uint64_t prefix = 0;
  size_t at = 0;
};

// Key records in the sort library's order: `order` holds `parts` (their
// ends in `partEnds`), each sorted.
struct OrderedKeys {
  std::vector<KeyRecordAt> order;
  std::vector<size_t> partEnds;
};

// The table of places of `records` (whole key records, each behind its
// 2-byte length), sorted in up to `threads` parts of at least
// `recordsPerPart` records on as many threads, all joined before the call
// returns. False for bytes that are not whole key records, or for a table
// that cannot be held.
inline constexpr size_t kRecordsPerPart = size_t{1} << 16;
bool orderKeyRecords(std::string_view records, unsigned threads, OrderedKeys* keys,
                     size_t recordsPerPart = kRecordsPerPart);

// The threads worth using on this machine for the sort (at least 1).
unsigned sortThreads();

// Reads the ordered key records, merging the parts; records that compare
// equal come in the order the analysis wrote them.
class OrderedSource : public SortedSource {
 public:
  OrderedSource(std::string_view records, const OrderedKeys& keys);
  SourceStatus next(SortRecord* record) override;
  uint64_t bytesRead() const override { return read_; }

 private:
  std::string_view records_;
  const OrderedKeys& keys_;
  std::vector<size_t> heads_;
  uint64_t read_ = 0;
};

}  // namespace tolmeris::indexing
