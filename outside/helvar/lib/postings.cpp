#include "postings.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "record_sets.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/result_bitmap.h"

namespace tolmeris::query::engine {

namespace {

// The postings at `offset` of a pool (the bytes from the length word on), as
// the pool's window holds them, checked against the file as
// keyindex::readPostingsBytes checks them. Valid until the pool's next read.
keyindex::ReadStatus viewPostings(ReadAheadFile& pool, int32_t offset, std::span<const uint8_t>* out) {
  *out = {};
  uint64_t size = 0;
  if (!pool.size(&size)) return keyindex::ReadStatus::ioError;
  if (!keyindex::postingsInside(size, offset, 0)) return keyindex::ReadStatus::damaged;
  bool failed = false;
  const uint8_t* head = pool.view(static_cast<uint64_t>(offset), 4, &failed);
  if (!head) return failed ? keyindex::ReadStatus::ioError : keyindex::ReadStatus::damaged;
  const int32_t length = unpackLong(head);
  if (!keyindex::postingsInside(size, offset, length)) return keyindex::ReadStatus::damaged;
  const size_t whole = 4 + static_cast<size_t>(length);
  const uint8_t* bytes = pool.view(static_cast<uint64_t>(offset), whole, &failed);
  if (!bytes) return failed ? keyindex::ReadStatus::ioError : keyindex::ReadStatus::damaged;
  *out = {bytes, whole};
  return keyindex::ReadStatus::ok;
}

// The bits set in some bytes.
int64_t bitsSet(std::span<const uint8_t> bytes) {
  int64_t n = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    n += std::popcount(word);
  }
  for (; i < bytes.size(); ++i) n += std::popcount(static_cast<unsigned>(bytes[i]));
  return n;
}

// The slot of a pool among `pools_` (record lists, bitmap runs).
int poolSlot(keyindex::Pool form) {
  return form == keyindex::Pool::recordList ? 0 : 1;
}

// Marks the records of `within` that a bitmap of records holds.
void markIn(const std::vector<uint8_t>& bits, const std::vector<int32_t>& within, std::vector<uint8_t>* hit) {
  for (size_t i = 0; i < within.size(); ++i)
    if (results::contains(bits, within[i])) (*hit)[i] = 1;
}

// The records that bitmap-run postings (their bytes from the length word on,
// found sound) hold: the bits set in their runs.
int64_t runRecords(std::span<const uint8_t> bytes) {
  int64_t n = 0;
  keyindex::forEachBitmapRun(bytes, [&](int32_t, std::span<const uint8_t> run) { n += bitsSet(run); });
  return n;
}

// The postings of a key take at most the bytes of its records as a list
// (bitmap runs are stored only where they are smaller).
void expectPostings(ReadAheadFile& pool, const KeyEntry& e) {
  pool.expect(static_cast<uint64_t>(e.postings),
              keyindex::recordListBytes(static_cast<size_t>(std::max(e.records, 0))));
}

}  // namespace

void Postings::closeFiles() {
  pools_[0].reset();
  pools_[1].reset();
  poolsOpened_[0] = poolsOpened_[1] = false;
  poolsStamped_[0] = poolsStamped_[1] = false;
  poolStampAsked_[0] = poolStampAsked_[1] = false;
}

std::string Postings::poolPath(keyindex::Pool form) const {
  return context_.path(poolSlot(form) == 0 ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool);
}

bool Postings::stampPool(keyindex::Pool form) {
  const int i = poolSlot(form);
  if (!poolStampAsked_[i]) {
    poolStampAsked_[i] = true;
    poolsStamped_[i] = context_.keptStamp(poolPath(form), &poolStamps_[i]);
  }
  return poolsStamped_[i];
}

ReadAheadFile* Postings::pool(keyindex::Pool form) {
  const int i = poolSlot(form);
  if (!poolsOpened_[i]) {
    poolsOpened_[i] = true;
    const bool stamped = stampPool(form);
    pools_[i] = readAhead(context_.openStored(poolPath(form), stamped ? &poolStamps_[i] : nullptr));
    // Gone since the stamp: nothing of it kept.
    if (!pools_[i]) poolsStamped_[i] = false;
  }
  return pools_[i].get();
}

std::shared_ptr<const std::vector<uint8_t>> Postings::commonBitmap(const KeyEntry& e) {
  if (e.postings == keyindex::kNone || int64_t{e.records} * 32 < int64_t{context_.settings.nextRecord}) return nullptr;
  const int i = poolSlot(e.pool);
  if (!stampPool(e.pool)) return nullptr;
  const std::string poolName = poolPath(e.pool);
  auto& kept = context_.settings.cache->impl();
  auto& byOffset = kept.bitmapsOf(poolName, poolStamps_[i]).byOffset;
  if (auto it = byOffset.find(e.postings); it != byOffset.end()) return it->second;
  // Read from the pool, which is opened only now.
  ReadAheadFile* f = pool(e.pool);
  if (!f || !poolsStamped_[i]) return nullptr;
  expectPostings(*f, e);
  std::span<const uint8_t> bytes;
  if (viewPostings(*f, e.postings, &bytes) != keyindex::ReadStatus::ok) {
    context_.damaged(poolName);
    return nullptr;
  }
  // Only the bytes of records below N: a damaged run far out costs no
  // memory. A bitmap cut there serves this query and is not kept, since a
  // session that searches further must see the records past the cut.
  const size_t limit = static_cast<size_t>(std::max(context_.settings.nextRecord, 1) - 1) / 8 + 1;
  auto bits = std::make_shared<std::vector<uint8_t>>();
  bool whole = true;
  keyindex::ReadStatus status = keyindex::ReadStatus::ok;
  if (i == 0) {
    std::vector<int32_t> listed;
    status = keyindex::decodePostings(bytes, e.pool, &listed);
    // The key's record count is the length of its list.
    if (status == keyindex::ReadStatus::ok && listed.size() != static_cast<size_t>(e.records))
      status = keyindex::ReadStatus::damaged;
    // A damaged list sets no bit: what was decoded of it may lie past the set.
    if (status == keyindex::ReadStatus::ok) {
      bits->assign(limit, 0);
      for (int32_t r : listed) {
        if (r < 1 || r >= context_.settings.nextRecord) {
          whole = false;
          continue;
        }
        (*bits)[static_cast<size_t>(r - 1) / 8] |= static_cast<uint8_t>(1u << ((r - 1) % 8));
      }
    }
  } else {
    // Sized once: the runs of a common word are many and short.
    bits->assign(limit, 0);
    bool cut = false;
    status = keyindex::orBitmapRuns(bytes, *bits, &cut);
    // The key's record count is the bits of its runs.
    if (status == keyindex::ReadStatus::ok && runRecords(bytes) != e.records) status = keyindex::ReadStatus::damaged;
    whole = !cut;
  }
  if (status != keyindex::ReadStatus::ok) {
    context_.damaged(poolName);
    return nullptr;
  }
  if (whole) kept.keepBitmap(poolName, poolStamps_[i], e.postings, bits);
  return bits;
}

std::vector<int32_t> Postings::marked(const std::vector<int32_t>& within, const std::vector<uint8_t>& hit) const {
  std::vector<int32_t> out;
  for (size_t i = 0; i < within.size(); ++i)
    if (hit[i] && within[i] >= 1 && within[i] < context_.settings.nextRecord) out.push_back(within[i]);
  return out;
}

std::vector<int32_t> Postings::records(const std::vector<KeyEntry>& keys, const std::vector<int32_t>* within) {
  std::vector<int32_t> all;
  std::vector<int32_t> one;
  const int32_t n = context_.settings.nextRecord;
  // Many records (a common word, a prefix, a range) are gathered in a
  // bitmap of the records instead of a list sorted afterwards: a list
  // holds its records in the order they were collected, not always by number.
  int64_t expected = 0;
  for (const KeyEntry& e : keys) expected += std::max(e.records, 0);
  const bool gather = expected > std::max<int64_t>(n / 32, 4096);
  if (within) {
    // Candidates met by common words kept as bitmaps: each looked up there.
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> kept;
    bool allKept = true;
    for (const KeyEntry& e : keys) {
      if (e.postings == keyindex::kNone) continue;
      auto b = commonBitmap(e);
      if (!context_.error.code.empty()) return {};
      if (!b) {
        allKept = false;
        break;
      }
      kept.push_back(std::move(b));
    }
    if (allKept) {
      std::vector<int32_t> out;
      for (int32_t r : *within) {
        if (r >= n) continue;
        for (const auto& b : kept)
          if (results::contains(*b, r)) {
            out.push_back(r);
            break;
          }
      }
      return out;
    }
  }
  if (gather && within && std::all_of(keys.begin(), keys.end(), [](const KeyEntry& e) {
        return e.postings == keyindex::kNone || e.pool == keyindex::Pool::bitmapRuns;
      }))
    return candidatesInRuns(keys, *within);
  // A few candidates met by a longer list: each record of the list looked
  // up among the candidates, so that the list is never sorted.
  std::vector<uint8_t> hit;
  // With `hit`, the candidates' numbers modulo the filter's size, a bit
  // each: most records of the longer list are none of the candidates, and
  // the filter passes over those with one load instead of a search.
  std::vector<uint64_t> filter;
  if (!gather && within && within->size() * 8 < static_cast<size_t>(expected)) {
    hit.assign(within->size(), 0);
    filter.assign(std::bit_ceil(std::max<size_t>(within->size() / 8, 8)), 0);
    for (int32_t r : *within) filter[(static_cast<uint32_t>(r) >> 6) & (filter.size() - 1)] |= uint64_t{1} << (r & 63);
  }
  // A word alone whose bitmap is kept gives its records straight from it;
  // others are gathered in `bits` (bit r - 1: record r; whole 64-bit words).
  const bool alone = !within && std::count_if(keys.begin(), keys.end(),
                                              [](const KeyEntry& e) { return e.postings != keyindex::kNone; }) == 1;
  std::vector<uint8_t> bits;
  auto gathering = [&] {
    if (bits.empty()) bits.assign((static_cast<size_t>(std::max(n, 1)) / 64 + 1) * 8, 0);
  };
  if (gather && !alone) gathering();
  for (const KeyEntry& e : keys) {
    if (e.postings == keyindex::kNone) continue;
    if (auto kept = commonBitmap(e)) {
      const std::vector<uint8_t>& b = *kept;
      if (!hit.empty()) {
        markIn(b, *within, &hit);
      } else if (gather && !alone) {
        const size_t common = std::min(b.size(), bits.size());
        for (size_t i = 0; i < common; ++i) bits[i] |= b[i];
      } else {
        std::vector<int32_t> listed = results::records(b, n - 1);
        if (all.empty()) {
          all = std::move(listed);
        } else {
          all.insert(all.end(), listed.begin(), listed.end());
        }
      }
      continue;
    }
    if (!context_.error.code.empty()) return {};
    ReadAheadFile* f = pool(e.pool);
    const std::string poolName = poolPath(e.pool);
    // A key names postings that its pool does not hold: no answer.
    if (!f) {
      context_.fail("F002", poolName);
      return {};
    }
    expectPostings(*f, e);
    if (gather && e.pool == keyindex::Pool::bitmapRuns) {
      // A run is the bitmap's own bytes from its start on: a common word
      // costs a copy of its bytes instead of a step a record. Damaged runs
      // make the whole query unanswered.
      bool cut = false;
      std::span<const uint8_t> bytes;
      gathering();
      if (viewPostings(*f, e.postings, &bytes) != keyindex::ReadStatus::ok ||
          keyindex::orBitmapRuns(bytes, bits, &cut) != keyindex::ReadStatus::ok || runRecords(bytes) != e.records) {
        context_.damaged(poolName);
        return {};
      }
      continue;
    }
    std::span<const uint8_t> bytes;
    if (viewPostings(*f, e.postings, &bytes) != keyindex::ReadStatus::ok ||
        keyindex::decodePostings(bytes, e.pool, &one) != keyindex::ReadStatus::ok ||
        one.size() != static_cast<size_t>(e.records)) {
      context_.damaged(poolName);
      return {};
    }
    if (!hit.empty()) {
      const size_t mask = filter.size() - 1;
      for (int32_t r : one) {
        if (!(filter[(static_cast<uint32_t>(r) >> 6) & mask] >> (r & 63) & 1)) continue;
        auto at = std::lower_bound(within->begin(), within->end(), r);
        if (at != within->end() && *at == r) hit[static_cast<size_t>(at - within->begin())] = 1;
      }
      continue;
    }
    if (gather) gathering();
    for (int32_t r : one) {
      if (r < 1 || r >= n) continue;
      if (gather) {
        bits[static_cast<size_t>(r - 1) / 8] |= static_cast<uint8_t>(1u << ((r - 1) % 8));
      } else {
        all.push_back(r);
      }
    }
  }
  if (gather && within) {
    for (int32_t r : *within)
      if (r < n && results::contains(bits, r)) all.push_back(r);
    return all;
  }
  if (gather) {
    if (!bits.empty()) all = results::records(bits, n - 1);  // else a kept bitmap listed them
    return all;
  }
  if (!hit.empty()) return marked(*within, hit);
  normalise(&all);
  return within ? intersect(*within, all) : all;
}

std::vector<int32_t> Postings::candidatesInRuns(const std::vector<KeyEntry>& keys, const std::vector<int32_t>& within) {
  std::vector<uint8_t> hit(within.size(), 0);
  const std::string poolName = context_.path(keyindex::kBitmapRunsPool);
  for (const KeyEntry& e : keys) {
    if (e.postings == keyindex::kNone) continue;
    if (auto kept = commonBitmap(e)) {
      markIn(*kept, within, &hit);
      continue;
    }
    if (!context_.error.code.empty()) return {};
    ReadAheadFile* f = pool(e.pool);
    if (!f) {
      context_.fail("F002", poolName);
      return {};
    }
    expectPostings(*f, e);
    std::span<const uint8_t> bytes;
    if (viewPostings(*f, e.postings, &bytes) != keyindex::ReadStatus::ok) {
      context_.damaged(poolName);
      return {};
    }
    // Byte b of a run that starts at `start` holds records (start + b) * 8 + 1 and on.
    auto from = within.begin();
    int64_t lastStart = -1;
    int64_t held = 0;  // the records of the runs, against the key's count
    const auto status = keyindex::forEachBitmapRun(bytes, [&](int32_t start, std::span<const uint8_t> run) {
      held += bitsSet(run);
      if (start < lastStart) from = within.begin();
      lastStart = start;
      const int64_t first = int64_t{start} * 8 + 1, last = (int64_t{start} + int64_t(run.size())) * 8;
      // Most runs lie between two candidates: passed over at one look.
      if (from == within.end() || *from > last) return;
      if (*from < first) from = std::lower_bound(from, within.end(), first, [](int32_t r, int64_t v) { return r < v; });
      for (auto it = from; it != within.end() && *it <= last; ++it) {
        const int64_t bit = *it - first;
        if (run[static_cast<size_t>(bit / 8)] >> (bit % 8) & 1) hit[static_cast<size_t>(it - within.begin())] = 1;
      }
    });
    if (status != keyindex::ReadStatus::ok || held != e.records) {
      context_.damaged(poolName);
      return {};
    }
  }
  return marked(within, hit);
}

}  // namespace tolmeris::query::engine
