#include "memory_sort.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "sort_record.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::indexing {

namespace {

// The compared region of a key record: from the field number up to the
// record number.
sorting::KeyRegion region(const uint8_t* record) {
  return {record + 2, size_t{unpackWord(record)} - 4};
}

bool before(std::string_view records, const KeyRecordAt& a, const KeyRecordAt& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  const auto* base = reinterpret_cast<const uint8_t*>(records.data());
  const sorting::KeyRegion ra = region(base + a.at), rb = region(base + b.at);
  if (const int c = compareKeyRanges(ra.bytes, ra.size, rb.bytes, rb.size)) return c < 0;
  return a.at < b.at;
}

}  // namespace

unsigned sortThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

bool orderKeyRecords(std::string_view records, unsigned threads, OrderedKeys* keys, size_t recordsPerPart) {
  keys->order.clear();
  keys->partEnds.clear();
  const auto* base = reinterpret_cast<const uint8_t*>(records.data());
  try {
    for (size_t at = 0; at < records.size();) {
      if (records.size() - at < 2) return false;
      const size_t length = unpackWord(records.data() + at);
      if (length < 17 || records.size() - at - 2 < length) return false;  // a key of at least one byte
      keys->order.push_back({sorting::regionWord(region(base + at), 0), at});
      at += 2 + length;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t n = keys->order.size();
  const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, n / std::max<size_t>(recordsPerPart, 1)));
  for (size_t p = 1; p <= parts; ++p) keys->partEnds.push_back(n * p / parts);
  auto sortPart = [&](size_t p) {
    const auto first = keys->order.begin() + static_cast<ptrdiff_t>(p ? keys->partEnds[p - 1] : 0);
    const auto last = keys->order.begin() + static_cast<ptrdiff_t>(keys->partEnds[p]);
    std::sort(first, last, [&](const KeyRecordAt& a, const KeyRecordAt& b) { return before(records, a, b); });
  };
  std::vector<std::thread> workers;
  for (size_t p = 1; p < parts; ++p) {
    try {
      workers.emplace_back(sortPart, p);
    } catch (const std::system_error&) {
      sortPart(p);  // no thread to be had: sorted here
    }
  }
  sortPart(0);
  for (std::thread& t : workers) t.join();
  return true;
}

OrderedSource::OrderedSource(std::string_view records, const OrderedKeys& keys) : records_(records), keys_(keys) {
  for (size_t p = 0; p < keys.partEnds.size(); ++p) heads_.push_back(p ? keys.partEnds[p - 1] : 0);
}

SourceStatus OrderedSource::next(SortRecord* record) {
  size_t best = heads_.size();
  for (size_t p = 0; p < heads_.size(); ++p) {
    if (heads_[p] == keys_.partEnds[p]) continue;
    if (best == heads_.size() || before(records_, keys_.order[heads_[p]], keys_.order[heads_[best]])) best = p;
  }
  if (best == heads_.size()) return SourceStatus::end;
  const size_t at = keys_.order[heads_[best]++].at;
  const size_t length = unpackWord(records_.data() + at);
  read_ += 2 + length;
  const auto* data = reinterpret_cast<const uint8_t*>(records_.data() + at + 2);
  return keyindex::parseSortRecord({data, length}, record) ? SourceStatus::record : SourceStatus::damaged;
}

}  // namespace tolmeris::indexing
