#include "tolmeris/index_edit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <set>

#include "tolmeris/byte_order.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::keyedit {

namespace {

using keyindex::kNone;

std::string longBytes(int32_t value) {
  std::string out(4, '\0');
  packLong(value, out.data());
  return out;
}

bool writeLong(File& file, uint64_t at, int32_t value) {
  const std::string bytes = longBytes(value);
  return file.write(at, bytes.data(), bytes.size());
}

Edit fromStatus(keyindex::ReadStatus status) {
  switch (status) {
    case keyindex::ReadStatus::ok:
      return Edit::ok;
    case keyindex::ReadStatus::ioError:
      return Edit::ioError;
    case keyindex::ReadStatus::damaged:
      return Edit::damaged;
  }
  return Edit::damaged;
}

std::string_view textOf(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

using Block = keyindex::AdjacencyBlock;

struct ChainSpot {
  bool found = false;
  Block holder;  // the block holding the record (found)
  // The block before the holder, or before the chain's end (kNone: none),
  // and where its next link lies.
  int32_t previous = kNone;
  uint64_t previousLink = 0;
  size_t start = 0, end = 0;
};

// Walks the chain from `head` up to the block holding `record`, each block
// read and checked by the chain reader.
Edit locate(File& adjacency, uint64_t fileSize, int32_t head, int32_t record, ChainSpot* spot) {
  keyindex::AdjacencyChain chain(adjacency, fileSize, head);
  for (Block block; chain.next(&block);) {
    if (block.find(record, &spot->start, &spot->end)) {
      spot->found = true;
      spot->holder = std::move(block);
      return Edit::ok;
    }
    spot->previous = block.at;
    spot->previousLink = block.linkAt();
  }
  return fromStatus(chain.status());
}

// The spot that locateTogether's place gives: the holder read again.
Edit spotAt(File& adjacency, uint64_t fileSize, int32_t record, const ChainPlace& place, ChainSpot* spot) {
  spot->previous = place.previous;
  spot->previousLink = place.previousLink;
  if (place.holder == kNone) return Edit::ok;
  keyindex::AdjacencyChain chain(adjacency, fileSize, place.holder);
  if (place.held.at == place.holder) {
    spot->holder = place.held;
  } else if (!chain.next(&spot->holder)) {
    return chain.status() == keyindex::ReadStatus::ok ? Edit::damaged : fromStatus(chain.status());
  }
  if (!spot->holder.find(record, &spot->start, &spot->end)) return Edit::damaged;
  spot->found = true;
  return Edit::ok;
}

Edit findSpot(File& adjacency, uint64_t fileSize, int32_t head, int32_t record, const ChainPlace* place,
              ChainSpot* spot) {
  if (place && place->head == head) return spotAt(adjacency, fileSize, record, *place, spot);
  return locate(adjacency, fileSize, head, record, spot);
}

void appendEntry(std::string& out, int32_t record, std::span<const int32_t> positions) {
  out += longBytes(record);
  out += longBytes(static_cast<int32_t>(positions.size()));
  for (int32_t p : positions) out += longBytes(p);
}

// The entries of a block that an edit copies are laid out as a run of
// blocks of at most this many bytes of entries each (an entry is never cut;
// one longer than this stands alone): a block that a bulk indexing filled
// with every occurrence of a key is copied once, at its first edit; every
// later edit of that chain copies one short block. With its length and its
// link such a block is one read of the chain reader (1,024 bytes).
constexpr size_t kCopiedBlockBytes = 1016;

// Appends `entries` (whole entries) to the plan as one block or a run of
// chained blocks, the last one linked to `next`; *at is the first one.
// False (nothing planned) when they would pass the files' offsets or an
// entry runs past the bytes.
bool planBlocks(AdjacencyPlan* plan, std::string_view entries, int32_t next, int32_t* at) {
  std::vector<std::pair<size_t, size_t>> cuts;  // [begin, end) of each block's entries
  size_t begin = 0, k = 0;
  while (k < entries.size()) {
    // Each entry: record, count, then count positions (the block was read
    // and checked, or the entry was made here).
    const size_t count = static_cast<size_t>(static_cast<uint32_t>(unpackLong(entries.data() + k + 4)));
    const size_t end = k + 8 + 4 * count;
    if (count > entries.size() || end > entries.size()) return false;
    if (end - begin > kCopiedBlockBytes && k > begin) {
      cuts.emplace_back(begin, k);
      begin = k;
    }
    k = end;
  }
  if (k > begin || cuts.empty()) cuts.emplace_back(begin, k);
  uint64_t bytes = 0;
  for (const auto& [b, e] : cuts) bytes += 8 + (e - b);
  if (plan->end + bytes > keyindex::kMaxFileOffset) return false;
  *at = static_cast<int32_t>(plan->end);
  for (size_t c = 0; c < cuts.size(); ++c) {
    const auto [b, e] = cuts[c];
    const uint64_t following = plan->end + 8 + (e - b);
    plan->blocks += longBytes(static_cast<int32_t>(e - b));
    plan->blocks.append(entries.substr(b, e - b));
    plan->blocks += longBytes(c + 1 < cuts.size() ? static_cast<int32_t>(following) : next);
    plan->end = following;
  }
  return true;
}

// Points the link that led to `holder` (the previous block's, or the key's head) at `value`.
void relink(const ChainSpot& spot, int32_t value, AdjacencyPlan* plan, int32_t* newHead) {
  if (spot.previous != kNone)
    plan->links.push_back({spot.previousLink, value});
  else
    *newHead = value;
}

}  // namespace

std::string_view indexKeyText(std::string_view key, size_t keyLength) {
  key = key.substr(0, std::min(key.size(), keyLength));
  key = key.substr(0, std::min(key.size(), key.find('\0')));
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

Edit removeFromPostings(File& pool, keyindex::Pool form, int32_t offset, int32_t record, bool* removed) {
  *removed = false;
  if (offset == kNone) return Edit::ok;
  std::vector<uint8_t> bytes;
  if (Edit e = fromStatus(keyindex::readPostingsBytes(pool, offset, &bytes)); e != Edit::ok) return e;
  if (form == keyindex::Pool::recordList) {
    std::vector<int32_t> records;
    if (Edit e = fromStatus(keyindex::decodePostings(bytes, form, &records)); e != Edit::ok) return e;
    std::vector<int32_t> kept;
    kept.reserve(records.size());
    for (int32_t r : records) {
      if (r != record) kept.push_back(r);
    }
    if (kept.size() == records.size()) return Edit::ok;
    std::string out;
    keyindex::appendRecordList(out, kept);  // its length counts the numbers written
    if (!pool.write(static_cast<uint64_t>(offset), out.data(), out.size())) return Edit::ioError;
    *removed = true;
    return Edit::ok;
  }
  if (record < 1) return Edit::ok;
  const int32_t b = (record - 1) / 8;
  const uint8_t bit = static_cast<uint8_t>(1u << ((record - 1) % 8));
  size_t found = 0;
  const auto status = keyindex::forEachBitmapRun(bytes, [&](int32_t start, std::span<const uint8_t> run) {
    if (b >= start && static_cast<int64_t>(b) < static_cast<int64_t>(start) + static_cast<int64_t>(run.size())) {
      found = static_cast<size_t>(run.data() - bytes.data()) + static_cast<size_t>(b - start);
    }
  });
  if (Edit e = fromStatus(status); e != Edit::ok) return e;
  // A record in no run, or whose bit is clear, is not in the postings.
  if (found == 0 || !(bytes[found] & bit)) return Edit::ok;
  const uint8_t cleared = static_cast<uint8_t>(bytes[found] & ~bit);
  if (!pool.write(static_cast<uint64_t>(offset) + found, &cleared, 1)) return Edit::ioError;
  *removed = true;
  return Edit::ok;
}

Edit addToPostings(File& pool, keyindex::Pool form, int32_t offset, int32_t record, uint64_t* poolEnd,
                   int32_t* newOffset, bool* added) {
  *added = false;
  *newOffset = offset;
  if (record < 1) return Edit::damaged;  // records count from 1
  std::string out;
  if (offset == kNone) {
    const int32_t one[] = {record};
    keyindex::appendRecordList(out, one);
  } else {
    std::vector<uint8_t> bytes;
    if (Edit e = fromStatus(keyindex::readPostingsBytes(pool, offset, &bytes)); e != Edit::ok) return e;
    std::vector<int32_t> records;
    if (Edit e = fromStatus(keyindex::decodePostings(bytes, form, &records)); e != Edit::ok) return e;
    if (std::find(records.begin(), records.end(), record) != records.end()) return Edit::ok;
    if (form == keyindex::Pool::recordList) {
      records.push_back(record);
      keyindex::appendRecordList(out, records);
    } else {
      records.insert(std::upper_bound(records.begin(), records.end(), record), record);
      keyindex::appendBitmapRuns(out, records);
    }
  }
  if (*poolEnd + out.size() > keyindex::kMaxFileOffset) return Edit::damaged;
  if (!pool.write(*poolEnd, out.data(), out.size())) return Edit::ioError;
  *newOffset = static_cast<int32_t>(*poolEnd);
  *poolEnd += out.size();
  *added = true;
  return Edit::ok;
}

// The holders that locateTogether keeps as it read them (each edit copies
// its holder whole, so a longer one is read again when its key's plan is
// made rather than held for every key at once).
constexpr size_t kHeldHolderBytes = 16 * 1024;

// The blocks that the walks of locateTogether will read next, when several
// lie close together, are read in one call (a read is a call into the
// system, which costs as much as copying some 40 KB more): a span from the
// nearest of them takes in each further one whose first read begins at most
// kGatherGap past the span's end, up to kGatherMost in all, and is read
// when it holds at least kGatherBlocks of them. Reads inside the span are
// served from it; any other read goes to the file.
constexpr uint64_t kGatherGap = 32 * 1024;
constexpr uint64_t kGatherMost = 2 * 1024 * 1024;
constexpr size_t kGatherBlocks = 4;

// The span's bytes: one buffer for each thread, kept from one update to the
// next (under Wine the first touch of fresh memory costs more than reading
// into it), never cleared.
uint8_t* spanBuffer() {
  static thread_local const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kGatherMost]);
  return buffer.get();
}

class GatheredReads final : public ReadOnlyFile {
 public:
  GatheredReads(File& file, uint64_t fileSize) : file_(file), size_(fileSize) {}

  // Reads [start, end) of the file (cut at its size; at most kGatherMost
  // bytes) as the span, in one call. False on an I/O error, with no span
  // kept.
  bool gather(uint64_t start, uint64_t end) {
    end = std::min(end, size_);
    held_ = 0;
    if (start >= end) return true;  // a link past the end: the chain reader refuses it
    if (!bytes_) bytes_ = spanBuffer();
    size_t got = 0;
    if (!file_.read(start, bytes_, static_cast<size_t>(std::min<uint64_t>(end - start, kGatherMost)), &got))
      return false;
    held_ = got;
    start_ = start;
    return true;
  }
  // True when a block's first read at `at` lies inside the span.
  bool holds(uint64_t at) const {
    return at >= start_ && at - start_ < held_ &&
           std::min<uint64_t>(keyindex::kAdjacencyFirstRead, size_ - at) <= held_ - (at - start_);
  }

  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    if (offset >= start_ && offset - start_ <= held_ && size <= held_ - (offset - start_)) {
      if (size) std::memcpy(data, bytes_ + (offset - start_), size);
      *got = size;
      return true;
    }
    return file_.read(offset, data, size, got);
  }
  bool size(uint64_t* out) override {
    *out = size_;
    return true;
  }

 private:
  File& file_;
  uint64_t size_;
  uint64_t start_ = 0;
  uint8_t* bytes_ = nullptr;
  size_t held_ = 0;  // how many of them the span holds
};

Edit locateTogether(File& adjacency, uint64_t fileSize, std::span<const int32_t> heads, int32_t record,
                    std::vector<ChainPlace>* places) {
  places->assign(heads.size(), ChainPlace{});
  GatheredReads file(adjacency, fileSize);
  std::vector<std::unique_ptr<keyindex::AdjacencyChain>> chains(heads.size());
  // The walks going in this sweep by their next block's offset, and those
  // that wait for the next sweep.
  using Next = std::pair<int32_t, size_t>;  // the next block's offset, the walk
  std::set<Next> due;
  std::vector<Next> parked;
  for (size_t i = 0; i < heads.size(); ++i) {
    (*places)[i].head = heads[i];
    if (heads[i] == kNone) continue;
    chains[i] = std::make_unique<keyindex::AdjacencyChain>(file, fileSize, heads[i]);
    due.insert({heads[i], i});
  }
  Block block;
  for (;;) {
    if (due.empty()) {
      if (parked.empty()) break;
      due.insert(parked.begin(), parked.end());
      parked.clear();
    }
    const auto [at, i] = *due.begin();
    due.erase(due.begin());
    if (at >= 0 && !file.holds(static_cast<uint64_t>(at))) {
      const auto start = static_cast<uint64_t>(at);
      uint64_t end = start + keyindex::kAdjacencyFirstRead;
      size_t blocks = 1;
      for (const Next& n : due) {
        const auto next = static_cast<uint64_t>(n.first);
        if (next > end + kGatherGap || next + keyindex::kAdjacencyFirstRead - start > kGatherMost) break;
        end = std::max(end, next + keyindex::kAdjacencyFirstRead);
        ++blocks;
      }
      if (blocks >= kGatherBlocks && !file.gather(start, end)) return Edit::ioError;
    }
    ChainPlace& place = (*places)[i];
    if (!chains[i]->next(&block)) {
      if (Edit e = fromStatus(chains[i]->status()); e != Edit::ok) return e;
      continue;  // the chain's end: no block holds the record
    }
    size_t start = 0, end = 0;
    if (block.find(record, &start, &end)) {
      place.holder = block.at;
      if (block.entries.size() <= kHeldHolderBytes) place.held = block;
      continue;
    }
    place.previous = block.at;
    place.previousLink = block.linkAt();
    if (block.next == kNone) continue;
    if (block.next < block.at)
      parked.push_back({block.next, i});  // back behind this sweep: the next one
    else
      due.insert({block.next, i});
  }
  return Edit::ok;
}

Edit planChainEntry(File& adjacency, uint64_t fileSize, int32_t head, int32_t record,
                    std::span<const int32_t> positions, AdjacencyPlan* plan, int32_t* newHead, const ChainPlace* place) {
  // Never a block that the reader would refuse: records count from 1 and
  // positions ascend.
  if (record < 1 || !std::is_sorted(positions.begin(), positions.end())) return Edit::damaged;
  ChainSpot spot;
  if (Edit e = findSpot(adjacency, fileSize, head, record, place, &spot); e != Edit::ok) return e;
  std::string entries;
  int32_t next = kNone;
  if (spot.found) {
    const std::string_view old = textOf(spot.holder.entries);
    const size_t count = (spot.end - spot.start - 8) / 4;
    if (count == positions.size()) {
      bool same = true;
      for (size_t k = 0; k < count && same; ++k) same = unpackLong(old.data() + spot.start + 8 + 4 * k) == positions[k];
      if (same) return Edit::ok;
    }
    entries.assign(old.substr(0, spot.start));
    appendEntry(entries, record, positions);
    entries.append(old.substr(spot.end));
    next = spot.holder.next;
  } else {
    appendEntry(entries, record, positions);
  }
  int32_t at = kNone;
  if (!planBlocks(plan, entries, next, &at)) return Edit::damaged;
  relink(spot, at, plan, newHead);
  return Edit::ok;
}

Edit planChainRemoval(File& adjacency, uint64_t fileSize, int32_t head, int32_t record, AdjacencyPlan* plan,
                      int32_t* newHead, const ChainPlace* place) {
  ChainSpot spot;
  if (Edit e = findSpot(adjacency, fileSize, head, record, place, &spot); e != Edit::ok) return e;
  if (!spot.found) return Edit::ok;
  const std::string_view old = textOf(spot.holder.entries);
  if (spot.start == 0 && spot.end == old.size()) {
    // An emptied block leaves the chain: its link takes the block's next.
    relink(spot, spot.holder.next, plan, newHead);
    return Edit::ok;
  }
  std::string entries(old.substr(0, spot.start));
  entries.append(old.substr(spot.end));
  int32_t at = kNone;
  if (!planBlocks(plan, entries, spot.holder.next, &at)) return Edit::damaged;
  relink(spot, at, plan, newHead);
  return Edit::ok;
}

bool writeAdjacencyBlocks(File& adjacency, uint64_t fileSize, const AdjacencyPlan& plan) {
  return plan.blocks.empty() || adjacency.write(fileSize, plan.blocks.data(), plan.blocks.size());
}

bool writeAdjacencyLinks(File& adjacency, const AdjacencyPlan& plan) {
  for (const auto& link : plan.links) {
    if (!writeLong(adjacency, link.at, link.value)) return false;
  }
  return true;
}

bool applyAdjacencyPlan(File& adjacency, uint64_t fileSize, const AdjacencyPlan& plan) {
  if (!plan.blocks.empty() && (!writeAdjacencyBlocks(adjacency, fileSize, plan) || !adjacency.flush())) return false;
  return writeAdjacencyLinks(adjacency, plan) && (plan.links.empty() || adjacency.flush());
}

bool mergeNewKeys(File* index, size_t keyLength, std::span<const NewKey> added, File& work,
                  std::vector<uint64_t>* offsets, bool* damaged) {
  *damaged = false;
  const size_t recordSize = keyLength + keyindex::kEntryBytes;
  std::vector<size_t> order(added.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return compareKeyTexts(added[a].key, added[b].key) < 0; });
  offsets->assign(added.size(), 0);

  uint64_t size = 0;
  if (index && !index->size(&size)) return false;
  const uint64_t records = size / recordSize;
  constexpr uint64_t kChunk = 4096;
  std::string in(static_cast<size_t>(std::min(records, kChunk)) * recordSize, '\0');
  std::string out;
  uint64_t written = 0;  // bytes of `work` already on disk
  uint64_t p = 0;        // records in the copy so far
  size_t next = 0;
  std::string previous;
  bool first = true;
  auto flushOut = [&](bool force) {
    if (out.empty() || (!force && out.size() < (size_t{1} << 20))) return true;
    if (!work.write(written, out.data(), out.size())) return false;
    written += out.size();
    out.clear();
    return true;
  };
  auto emitNew = [&](size_t i) {
    const size_t at = out.size();
    out.resize(at + recordSize);
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(out.data() + at), keyLength, added[i].key, added[i].entry);
    (*offsets)[i] = p * recordSize;
    ++p;
  };
  for (uint64_t r = 0; r < records;) {
    const uint64_t n = std::min(kChunk, records - r);
    if (!index->readExact(r * recordSize, in.data(), static_cast<size_t>(n) * recordSize)) return false;
    for (uint64_t k = 0; k < n; ++k) {
      const auto* rec = reinterpret_cast<const uint8_t*>(in.data()) + k * recordSize;
      const std::string_view key = keyindex::recordKey(rec, keyLength);
      if (!first && compareKeyTexts(previous, key) >= 0) {
        *damaged = true;
        return false;
      }
      first = false;
      previous.assign(key);
      for (; next < order.size(); ++next) {
        const int c = compareKeyTexts(added[order[next]].key, key);
        if (c == 0) {
          *damaged = true;
          return false;
        }
        if (c > 0) break;
        emitNew(order[next]);
      }
      out.append(reinterpret_cast<const char*>(rec), recordSize);
      ++p;
    }
    if (!flushOut(false)) return false;
    r += n;
  }
  for (; next < order.size(); ++next) emitNew(order[next]);
  if (p * recordSize > keyindex::kMaxFileOffset) {
    *damaged = true;
    return false;
  }
  return flushOut(true) && work.flush();
}

}  // namespace tolmeris::keyedit
