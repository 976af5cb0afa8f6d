/*
 * Holds writes in memory and keeps fetched ranges, so that many small reads and writes become
 * fewer, larger ones. prefetch() fills the pieces that read() serves from; write() queues its
 * bytes and patches those pieces, so they show the file with the queue applied. The queue goes out
 * in runs on flush(), truncate(), destruction, or a read that overlaps it and is not covered by a
 * piece. onDisk_ is the file's own size, while size_ also counts held writes.
 */
#include "tolmeris/gathered_file.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tolmeris {

GatheredFile::~GatheredFile() { writeHeld(); }

bool GatheredFile::fileSize() {
  if (sized_) return true;
  if (!file_->size(&onDisk_)) return false;
  size_ = onDisk_;
  sized_ = true;
  return true;
}

const uint8_t* GatheredFile::fetched(uint64_t offset, size_t size) const {
  auto it = fetched_.upper_bound(offset);
  if (it == fetched_.begin()) return nullptr;
  --it;
  // The whole range must lie in one piece, which suffices because keep() joins pieces that touch.
  // With a piece of 50 bytes at 100, 30 bytes at 120 are served (20 + 30 = 50), but 31 are not.
  if (offset - it->first + size > it->second.size()) return nullptr;
  return reinterpret_cast<const uint8_t*>(it->second.data()) + (offset - it->first);
}

// Joins `bytes` at `offset` to what was fetched, merging with every piece it
// touches (the new bytes win where they overlap: both hold the file with the
// held writes applied).
void GatheredFile::keep(uint64_t offset, std::string bytes) {
  uint64_t from = offset, to = offset + bytes.size();
  auto it = fetched_.upper_bound(from);
  // The piece before also joins when it ends exactly at `from`, hence >= and not >.
  if (it != fetched_.begin() && std::prev(it)->first + std::prev(it)->second.size() >= from) --it;
  std::vector<std::map<uint64_t, std::string>::iterator> joined;
  for (; it != fetched_.end() && it->first <= to; ++it) {
    joined.push_back(it);
    from = std::min(from, it->first);
    to = std::max(to, it->first + it->second.size());
  }
  std::string merged(static_cast<size_t>(to - from), '\0');
  for (const auto& j : joined) std::memcpy(merged.data() + (j->first - from), j->second.data(), j->second.size());
  std::memcpy(merged.data() + (offset - from), bytes.data(), bytes.size());
  for (const auto& j : joined) fetched_.erase(j);
  fetched_[from] = std::move(merged);
}

bool GatheredFile::prefetch(std::span<const Region> regions, uint64_t gap) {
  if (!fileSize()) return false;
  std::vector<Region> wanted;
  for (auto [from, to] : regions) {
    // Cut at onDisk_ rather than size_: bytes past it exist only in held writes, and readExact
    // could not deliver them.
    to = std::min(to, onDisk_);
    if (from < to) wanted.emplace_back(from, to);
  }
  std::sort(wanted.begin(), wanted.end());
  std::vector<Region> reads;
  for (const Region& w : wanted) {
    // The regions are sorted, so only the last read can take in the next one. With a gap of 10,
    // [0,100) and [105,120) become one read of [0,120).
    if (!reads.empty() && w.first <= reads.back().second + gap)
      reads.back().second = std::max(reads.back().second, w.second);
    else
      reads.push_back(w);
  }
  for (const auto& [from, to] : reads) {
    const size_t length = static_cast<size_t>(to - from);
    // Only the places still unknown cost a read.
    bool known = true;
    for (const Region& w : wanted) {
      if (w.first >= from && w.second <= to && !fetched(w.first, static_cast<size_t>(w.second - w.first))) {
        known = false;
        break;
      }
    }
    if (known) continue;
    std::string bytes(length, '\0');
    ++fileReads_;
    if (!file_->readExact(from, bytes.data(), length)) return false;
    // The file does not have the held writes yet, so they are laid over the bytes read, in the
    // order made, letting the later one win.
    for (const Held& h : held_) {
      const uint64_t lo = std::max(from, h.at), hi = std::min(to, h.at + h.bytes.size());
      if (lo < hi) std::memcpy(bytes.data() + (lo - from), h.bytes.data() + (lo - h.at), static_cast<size_t>(hi - lo));
    }
    keep(from, std::move(bytes));
  }
  return true;
}

// Records ranges in which writeHeld() may write fetched bytes back to close the gap between two
// writes. Touching ranges are merged, so bridged() has to look at a single one: [10,20) and
// [20,30) become [10,30).
void GatheredFile::bridgeable(std::span<const Region> regions) {
  for (auto [from, to] : regions) {
    if (from >= to) continue;
    auto it = bridges_.upper_bound(from);
    if (it != bridges_.begin() && std::prev(it)->second >= from) --it;
    while (it != bridges_.end() && it->first <= to) {
      from = std::min(from, it->first);
      to = std::max(to, it->second);
      it = bridges_.erase(it);
    }
    bridges_[from] = to;
  }
}

bool GatheredFile::bridged(uint64_t from, uint64_t to) const {
  auto it = bridges_.upper_bound(from);
  if (it == bridges_.begin()) return false;
  --it;
  return it->first <= from && to <= it->second;
}

bool GatheredFile::read(uint64_t offset, void* data, size_t size, size_t* got) {
  *got = 0;
  if (size == 0) return true;
  if (const uint8_t* bytes = fetched(offset, size)) {
    std::memcpy(data, bytes, size);
    *got = size;
    return true;
  }
  for (const Held& h : held_) {
    if (h.at < offset + size && offset < h.at + h.bytes.size()) {
      // The file is stale where a held write overlaps, so the queue goes out before the file is
      // read.
      if (!writeHeld()) return false;
      break;
    }
  }
  ++fileReads_;
  return file_->read(offset, data, size, got);
}

bool GatheredFile::write(uint64_t offset, const void* data, size_t size) {
  if (size == 0) return true;
  // The size must be known before size_ is raised below; a later first call of fileSize() would
  // overwrite it with the file's own size.
  if (!fileSize()) return false;
  const auto* bytes = static_cast<const char*>(data);
  held_.push_back({offset, std::string(bytes, size)});
  // What was fetched keeps up with the writes.
  auto it = fetched_.upper_bound(offset);
  if (it != fetched_.begin()) --it;
  // Only bytes inside existing pieces are patched; a write outside them adds no piece.
  for (; it != fetched_.end() && it->first < offset + size; ++it) {
    const uint64_t lo = std::max(offset, it->first), hi = std::min(offset + size, it->first + it->second.size());
    if (lo < hi) std::memcpy(it->second.data() + (lo - it->first), bytes + (lo - offset), static_cast<size_t>(hi - lo));
  }
  size_ = std::max(size_, offset + size);
  return true;
}

bool GatheredFile::writeHeld() {
  if (held_.empty()) return true;
  std::vector<size_t> order(held_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return held_[a].at < held_[b].at; });
  bool ok = true;
  for (size_t i = 0; i < order.size() && ok;) {
    // A run: writes that touch or overlap, or whose gaps may be carried.
    const uint64_t from = held_[order[i]].at;
    uint64_t to = from + held_[order[i]].bytes.size();
    size_t j = i + 1;
    for (; j < order.size(); ++j) {
      const Held& h = held_[order[j]];
      // A gap is carried only if it was declared bridgeable and its bytes are fetched. Writes
      // [0,10) and [14,20) then go out as one write of 20 bytes, otherwise as two.
      if (h.at > to && !(bridged(to, h.at) && fetched(to, static_cast<size_t>(h.at - to)))) break;
      to = std::max(to, h.at + h.bytes.size());
    }
    std::string run(static_cast<size_t>(to - from), '\0');
    // The gaps carried from what was fetched, then the writes in the order made.
    uint64_t end = from;
    for (size_t k = i; k < j; ++k) {
      const Held& h = held_[order[k]];
      // fetched() cannot return null here: `end` moves just as `to` did above, where the same gap
      // passed the test.
      if (h.at > end) std::memcpy(run.data() + (end - from), fetched(end, static_cast<size_t>(h.at - end)),
                                  static_cast<size_t>(h.at - end));
      end = std::max(end, h.at + h.bytes.size());
    }
    std::vector<size_t> made(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
    // Indexes into held_ follow the order of the writes, so sorting them undoes the offset order.
    // If 4 bytes at 8 were written first and 4 bytes at 6 second, the second must win at 8 and 9.
    std::sort(made.begin(), made.end());
    for (size_t k : made) std::memcpy(run.data() + (held_[k].at - from), held_[k].bytes.data(), held_[k].bytes.size());
    ++fileWrites_;
    ok = file_->write(from, run.data(), run.size());
    if (ok) onDisk_ = std::max(onDisk_, to);
    i = j;
  }
  held_.clear();
  return ok;
}

bool GatheredFile::size(uint64_t* out) {
  if (!fileSize()) return false;
  *out = size_;
  return true;
}

bool GatheredFile::truncate(uint64_t size) {
  // Held writes go out first, so that the cut applies to them too and none can lengthen the file
  // again afterwards.
  if (!writeHeld() || !file_->truncate(size)) return false;
  fetched_.clear();
  size_ = onDisk_ = size;
  sized_ = true;
  return true;
}

bool GatheredFile::flush() { return writeHeld() && file_->flush(); }

}  // namespace tolmeris
