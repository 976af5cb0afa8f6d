/*
 * Turns a record set into the ascending list of its live records. liveRecords picks the route: a
 * mask of all records for complements, large sets and files whose mask can be kept, else
 * appendLive's reads of the entries around the wanted records. Both routes read through
 * pointerFile and check texts against the size from textSize. Failures go to the context and cut
 * the list short, so an empty or short result means nothing until the context's error is checked.
 * Opened files, the stamp and the mask are held until closeFiles.
 */
#include "live_records.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/record_store.h"

namespace tolmeris::query::engine {

namespace {

// Whether the text that a live entry of fpnt.pnt points to lies within the
// `size` bytes of ftext.ind.
bool textWithin(int32_t offset, int32_t length, uint64_t size) {
  // The signs are tested before the casts, which would turn a negative number into a huge one; the
  // sum is taken in 64 bits, so it cannot overflow. Offset 100 with length 50 fits a size of 150,
  // not 149.
  return offset >= 0 && length >= 0 && uint64_t(offset) + uint64_t(length) <= size;
}

}  // namespace

void LiveRecords::closeFiles() {
  pointers_.reset();
  pointersOpened_ = false;
  textFile_.reset();
  textFileOpened_ = false;
  textBytes_ = 0;
  // Drops only this object's share: a mask kept in the cache stays there for a later run with the
  // same stamp.
  liveMask_.reset();
  liveMaskRead_ = false;
  pointersStamped_ = false;
  pointersStampAsked_ = false;
}

bool LiveRecords::stampPointers() {
  if (!pointersStampAsked_) {
    // Set before asking, so an unsettled stamp is not asked for again until closeFiles.
    pointersStampAsked_ = true;
    pointersStamped_ = context_.keptStamp(context_.path(records::kPntFile), &pointersStamp_);
  }
  return pointersStamped_;
}

File* LiveRecords::pointerFile() {
  if (!pointersOpened_) {
    // Set before the attempt: a failed open is reported once, and later calls just return null.
    pointersOpened_ = true;
    const std::string name = context_.path(records::kPntFile);
    // The stamp must come before the open. If the file is replaced in between, the mask is kept
    // under the older stamp and is not matched later; the other order could keep old contents
    // under a new stamp.
    stampPointers();
    pointers_ = context_.fs.open(name, OpenMode::read, Share::readWrite, nullptr);
    uint64_t size = 0;
    // Record 1 has the first entry, so N = 101 needs 100 entries. With N at 1 or below nothing is
    // needed, and a file that cannot be opened is no error.
    const uint64_t needed = uint64_t(std::max(context_.settings.nextRecord - 1, 0)) * records::kPntEntrySize;
    if (!pointers_) {
      if (needed > 0) context_.fail("F002", name);
    } else if (!pointers_->size(&size) || size < needed) {
      context_.damaged(name);
      pointers_.reset();
    }
  }
  return pointers_.get();
}

File* LiveRecords::textFile() {
  if (!textFileOpened_) {
    textFileOpened_ = true;
    textFile_ = context_.fs.open(context_.path(records::kTextFile), OpenMode::read, Share::readWrite, nullptr);
  }
  return textFile_.get();
}

bool LiveRecords::textSize(uint64_t* size) {
  if (!textFile()) return context_.fail("F002", context_.path(records::kTextFile));
  // Zero stands for a size not yet asked.
  if (textBytes_ == 0 && !textFile_->size(&textBytes_)) return context_.damaged(context_.path(records::kTextFile));
  *size = textBytes_;
  return true;
}

bool LiveRecords::entryIsLive(const uint8_t* entry, bool* live) {
  const int32_t offset = unpackLong(entry), length = unpackLong(entry + 4);
  *live = offset != records::kNone;
  // An unused entry is answered before ftext.ind is touched, so its length is not checked. On a
  // false return *live may already be true; callers must test the return first.
  if (!*live) return true;
  uint64_t size = 0;
  if (!textSize(&size)) return false;
  if (!textWithin(offset, length, size)) return entryOutside();
  return true;
}

// With a size of 1000 and texts 0-400, 400-900 and 900-1300, the last one straddles the end and
// ftext.ind is named. If the lowest text beyond the end began at 1100, or ran 400-1300 while
// another began at 900, fpnt.pnt is named.
bool LiveRecords::entryOutside() {
  const std::string pointers = context_.path(records::kPntFile), texts = context_.path(records::kTextFile);
  File* f = pointerFile();
  uint64_t size = 0;
  if (!f || !textSize(&size)) return false;
  // The texts that the live entries name: where each begins and ends.
  std::vector<std::pair<int64_t, int64_t>> named;
  const int32_t n = std::max(context_.settings.nextRecord, 1);
  constexpr size_t kBlockRecords = 8192;
  std::vector<uint8_t> block(kBlockRecords * records::kPntEntrySize);
  for (int32_t first = 1; first < n; first += static_cast<int32_t>(kBlockRecords)) {
    const size_t want = std::min<size_t>(kBlockRecords, static_cast<size_t>(n - first)) * records::kPntEntrySize;
    size_t got = 0;
    if (!f->read(static_cast<uint64_t>(first - 1) * records::kPntEntrySize, block.data(), want, &got) || got < want)
      return context_.damaged(pointers);
    for (size_t at = 0; at < want; at += records::kPntEntrySize) {
      const int32_t offset = unpackLong(block.data() + at), length = unpackLong(block.data() + at + 4);
      if (offset == records::kNone) continue;
      if (offset < 0 || length < 0) return context_.damaged(pointers);
      named.emplace_back(offset, int64_t{offset} + length);
    }
  }
  // Sorted by start, so the first text found past the end is also the lowest one.
  std::sort(named.begin(), named.end());
  const auto beyond =
      std::find_if(named.begin(), named.end(), [&](const auto& t) { return static_cast<uint64_t>(t.second) > size; });
  if (beyond == named.end() || static_cast<uint64_t>(beyond->first) > size) return context_.damaged(pointers);
  // The largest possible end in the searched pair skips every text with the same start, so entries
  // that share a start do not count as running into each other.
  const auto next =
      std::upper_bound(named.begin(), named.end(), std::make_pair(beyond->first, std::numeric_limits<int64_t>::max()));
  if (next != named.end() && beyond->second > next->first) return context_.damaged(pointers);
  return context_.damaged(texts);
}

void LiveRecords::readLiveMask() {
  liveMaskRead_ = true;
  const int32_t n = std::max(context_.settings.nextRecord, 1);
  const std::string name = context_.path(records::kPntFile);
  auto* masks = stampPointers() ? &context_.settings.cache->impl().masks : nullptr;
  if (masks) {
    // N must match as well as the stamp, since the mask has one byte for each number below N and
    // is indexed by record without a check.
    auto it = masks->find(name);
    if (it != masks->end() && it->second.stamp == pointersStamp_ &&
        it->second.nextRecord == context_.settings.nextRecord) {
      liveMask_ = it->second.live;
      return;
    }
  }
  auto read = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n), 0);
  // Set before any read, so each early return below still leaves a mask of n bytes, in which the
  // records not reached count as not live.
  liveMask_ = read;
  File* f = pointerFile();
  if (!f) return;
  std::vector<uint8_t>& mask = *read;
  constexpr size_t kBlockRecords = 8192;
  std::vector<uint8_t> block(kBlockRecords * records::kPntEntrySize);
  uint64_t text = 0;
  bool textKnown = false;
  for (int32_t first = 1; first < n; first += static_cast<int32_t>(kBlockRecords)) {
    // With N = 10001 the first block takes 8192 entries and the second, from record 8193, the
    // remaining 1808.
    const size_t want = std::min<size_t>(kBlockRecords, static_cast<size_t>(n - first)) * records::kPntEntrySize;
    size_t got = 0;
    if (!f->read(static_cast<uint64_t>(first - 1) * records::kPntEntrySize, block.data(), want, &got) || got < want) {
      context_.damaged(context_.path(records::kPntFile));
      return;
    }
    const size_t whole = got / records::kPntEntrySize;
    // As entryIsLive, with the size of ftext.ind asked once (at the first
    // live entry) rather than at each of a million entries.
    for (size_t i = 0; i < whole; ++i) {
      const uint8_t* entry = block.data() + i * records::kPntEntrySize;
      const int32_t offset = unpackLong(entry), length = unpackLong(entry + 4);
      if (offset == records::kNone) continue;
      if (!textKnown) {
        if (!textSize(&text)) return;
        textKnown = true;
      }
      if (!textWithin(offset, length, text)) {
        entryOutside();
        return;
      }
      // Byte 0 of the mask stays unused, as records start at 1.
      mask[static_cast<size_t>(first) + i] = 1;
    }
  }
  // A mask cut short by an error must not be kept, or later queries would silently miss records.
  if (masks && context_.error.code.empty()) {
    // A full cache is emptied whole, unless this name only replaces its own mask. Masks in use
    // elsewhere live on through their shared pointers.
    if (masks->size() >= QueryCache::Impl::kMasks && !masks->count(name)) masks->clear();
    (*masks)[name] = {pointersStamp_, context_.settings.nextRecord, liveMask_};
  }
}

void LiveRecords::appendLive(std::span<const int32_t> records, std::vector<int32_t>* out) {
  if (liveMaskRead_) {
    const std::vector<uint8_t>& mask = *liveMask_;
    for (int32_t r : records)
      if (mask[static_cast<size_t>(r)]) out->push_back(r);
    return;
  }
  File* f = pointerFile();
  if (!f) return;
  constexpr int32_t kWindow = 2048;  // entries, 60 KB
  constexpr int32_t kGap = 256;      // entries between two records read together, 7.5 KB
  std::vector<uint8_t> span;
  // Records 10, 200 and 500 take two reads: the step of 190 is within kGap, so entries 10 to 200
  // come together, while the step of 300 starts a new read.
  for (size_t i = 0; i < records.size();) {
    const int32_t first = records[i];
    size_t last = i;
    while (last + 1 < records.size() && records[last + 1] - records[last] <= kGap &&
           records[last + 1] - first < kWindow)
      ++last;
    const size_t bytes = static_cast<size_t>(records[last] - first + 1) * records::kPntEntrySize;
    span.resize(bytes);
    size_t got = 0;
    if (!f->read(static_cast<uint64_t>(first - 1) * records::kPntEntrySize, span.data(), bytes, &got) || got < bytes) {
      context_.damaged(context_.path(records::kPntFile));
      return;
    }
    for (size_t k = i; k <= last; ++k) {
      const size_t at = static_cast<size_t>(records[k] - first) * records::kPntEntrySize;
      bool live = false;
      // Records appended before the failure stay in `out`.
      if (!entryIsLive(span.data() + at, &live)) return;
      if (live) out->push_back(records[k]);
    }
    i = last + 1;
  }
}

std::vector<int32_t> LiveRecords::liveRecords(const RecordSet& s) {
  std::vector<int32_t> out;
  const int32_t n = context_.settings.nextRecord;
  // A mask that is kept serves small results too: it is read whole once.
  if (s.complement || s.records.size() * 64 > static_cast<size_t>(std::max(n, 1)) || stampPointers()) {
    // The factor 64 sets the switch: with N = 6400, 100 records do not reach it and 101 do.
    if (!liveMaskRead_) readLiveMask();
  }
  if (s.complement) {
    const std::vector<uint8_t>& mask = *liveMask_;
    // Both sides ascend, so one forward pass leaves out the listed records; this relies on
    // s.records being sorted.
    auto skip = s.records.begin();
    for (int32_t r = 1; r < n; ++r) {
      while (skip != s.records.end() && *skip < r) ++skip;
      if (skip != s.records.end() && *skip == r) continue;
      if (mask[static_cast<size_t>(r)]) out.push_back(r);
    }
  } else {
    out.reserve(s.records.size());
    // Cuts the set to 1 .. N - 1: a number outside would index past the mask or give a wrong file
    // offset.
    auto from = std::lower_bound(s.records.begin(), s.records.end(), 1);
    auto to = std::lower_bound(from, s.records.end(), n);
    appendLive(std::span<const int32_t>(s.records.data() + (from - s.records.begin()), static_cast<size_t>(to - from)),
               &out);
  }
  return out;
}

}  // namespace tolmeris::query::engine
