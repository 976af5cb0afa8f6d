/*
 * Wraps a file so that bytes it held when opened are copied to a journal before they are first
 * overwritten. A write finds the parts of its region without a saved image, reads them from the
 * inner file, appends them to the journal and only then changes the file. The map of regions
 * already saved keeps later writes from saving changed bytes as if they were the original ones.
 * Several files can save their images in one append through journalAheadTogether.
 */
#include "tolmeris/journalled_file.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "tolmeris/index_files.h"

namespace tolmeris::journal {

namespace {

// A before-image stores its offset as a signed 32-bit number.
constexpr uint64_t kLargestOffset = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

}  // namespace

// The size is taken once, here, and marks from then on which bytes need an image. If it cannot be
// had, `sized_` stays false and writes and truncations are refused.
JournalledFile::JournalledFile(std::unique_ptr<File> inner, Journal& journal, const Target& target)
    : inner_(std::move(inner)), journal_(&journal), target_(target) {
  journal_->files_.push_back(this);
  sized_ = inner_ && inner_->size(&originalSize_);
}

// The journal holds a plain pointer to this object, which must not remain after it is gone.
JournalledFile::~JournalledFile() {
  if (journal_) std::erase(journal_->files_, this);
}

// The result 0 means that the file has no key records, and its regions are then not rounded to a
// unit.
size_t JournalledFile::recordBytes() const {
  return target_.keyLength ? target_.keyLength + keyindex::kEntryBytes : 0;
}

bool JournalledFile::read(uint64_t offset, void* data, size_t size, size_t* got) {
  return inner_ && inner_->read(offset, data, size, got);
}

bool JournalledFile::size(uint64_t* out) {
  return inner_ && inner_->size(out);
}

bool JournalledFile::flush() {
  return inner_ && inner_->flush();
}

// The before-images of the bytes of [from, to) that the file held when
// opened and that are not journalled yet; a key index takes the whole key
// records that the region touches. `missing` gets the regions they cover.
bool JournalledFile::missingImages(uint64_t from, uint64_t to, std::vector<RecordRecovery>* records,
                                   std::vector<std::pair<uint64_t, uint64_t>>* missing) {
  // Bytes past the original end had no earlier content, so they need no image.
  to = std::min(to, originalSize_);
  if (from >= to) return true;
  const uint64_t unit = recordBytes();
  if (unit) {
    // With records of 30 bytes, the region [35, 70) becomes [30, 90).
    from = from / unit * unit;
    to = (to + unit - 1) / unit * unit;
    // A torn last record holds no key that the replay could find again.
    if (to > originalSize_ / unit * unit) return false;
  }
  // The caller collects the gaps of several regions in one list; only those added by this call are
  // read below.
  const size_t firstMissing = missing->size();
  uint64_t at = from;
  // The region that starts at or before `from` may reach into it, so the walk begins one step
  // back.
  auto it = journalled_.upper_bound(from);
  if (it != journalled_.begin()) --it;
  for (; it != journalled_.end() && it->first < to; ++it) {
    if (it->second <= at) continue;
    // With [10, 20) and [30, 40) saved in a plain file, asking for [0, 50) leaves [0, 10), [20,
    // 30) and [40, 50).
    if (it->first > at) missing->emplace_back(at, it->first);
    at = std::max(at, it->second);
  }
  if (at < to) missing->emplace_back(at, to);
  for (size_t m = firstMissing; m < missing->size(); ++m) {
    const auto [first, last] = (*missing)[m];
    // A key index gets one image for each key record, other files one for the whole gap.
    const uint64_t step = unit ? unit : last - first;
    for (uint64_t start = first; start < last; start += step) {
      if (start + step > kLargestOffset) return false;
      RecordRecovery r;
      r.field = target_.field;
      r.kind = target_.kind;
      r.subField = static_cast<int16_t>(target_.subFieldArgument + 1);
      r.offset = static_cast<int32_t>(start);
      r.data.assign(static_cast<size_t>(step), '\0');
      if (!inner_->readExact(start, r.data.data(), r.data.size())) return false;
      records->push_back(std::move(r));
    }
  }
  return true;
}

// Call this only after the journal has taken the images. A region that touches a saved one is
// joined to it: noting [10, 20) between [0, 10) and [20, 30) leaves the single entry [0, 30).
void JournalledFile::noteJournalled(std::span<const std::pair<uint64_t, uint64_t>> missing) {
  for (const auto& [first, last] : missing) {
    // Merge with the neighbours so that the map stays short.
    uint64_t lo = first, hi = last;
    auto next = journalled_.lower_bound(lo);
    if (next != journalled_.begin()) {
      auto prev = std::prev(next);
      if (prev->second >= lo) {
        lo = prev->first;
        hi = std::max(hi, prev->second);
        next = journalled_.erase(prev);
      }
    }
    while (next != journalled_.end() && next->first <= hi) {
      hi = std::max(hi, next->second);
      next = journalled_.erase(next);
    }
    journalled_[lo] = hi;
  }
}

bool JournalledFile::journalBeforeImage(uint64_t from, uint64_t to) {
  const std::pair<uint64_t, uint64_t> region[] = {{from, to}};
  return journalAhead(region);
}

bool JournalledFile::journalAhead(std::span<const std::pair<uint64_t, uint64_t>> regions) {
  std::vector<RecordRecovery> records;
  std::vector<std::pair<uint64_t, uint64_t>> missing;
  if (!imagesAhead(regions, &records, &missing)) return false;
  if (records.empty()) return true;
  // The regions are marked only after this succeeds. Marked earlier, a failed append would let a
  // later write pass without an image.
  if (!journal_->append(records)) return false;
  noteJournalled(missing);
  return true;
}

// Gathers the images of all the files first, so one append carries them behind `notes`. A file
// that is missing, belongs to another journal or cannot be read stops everything before the
// append, and no file's map changes.
bool journalAheadTogether(Journal& journal, std::span<const RegionsAhead> files, std::span<const RecordRecovery> notes) {
  std::vector<RecordRecovery> records(notes.begin(), notes.end());
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> missing(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    JournalledFile* file = files[i].file;
    if (!file || file->journal_ != &journal || !file->imagesAhead(files[i].regions, &records, &missing[i]))
      return false;
  }
  if (records.empty()) return true;
  if (!journal.append(records)) return false;
  for (size_t i = 0; i < files.size(); ++i) files[i].file->noteJournalled(missing[i]);
  return true;
}

bool JournalledFile::imagesAhead(std::span<const std::pair<uint64_t, uint64_t>> regions,
                                 std::vector<RecordRecovery>* records,
                                 std::vector<std::pair<uint64_t, uint64_t>>* missing) {
  if (!inner_ || !journal_ || !sized_) return false;
  // The regions as whole key records, in order, overlaps merged: each byte
  // is journalled once.
  const uint64_t unit = recordBytes();
  std::vector<std::pair<uint64_t, uint64_t>> wanted;
  for (auto [from, to] : regions) {
    to = std::min(to, originalSize_);
    if (from >= to) continue;
    if (unit) {
      from = from / unit * unit;
      to = (to + unit - 1) / unit * unit;
    }
    wanted.emplace_back(from, to);
  }
  std::sort(wanted.begin(), wanted.end());
  // Merging follows the rounding, since two separate regions may touch the same key record.
  // missingImages does not see what an earlier call has just found, so overlapping regions would
  // be saved twice.
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  for (const auto& w : wanted) {
    if (!merged.empty() && w.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, w.second);
    else
      merged.push_back(w);
  }
  for (const auto& [from, to] : merged) {
    if (!missingImages(from, to, records, missing)) return false;
  }
  return true;
}

bool JournalledFile::write(uint64_t offset, const void* data, size_t size) {
  if (!inner_ || !journal_ || !sized_) return false;
  if (size == 0) return true;
  // The image must be in the journal before the inner file changes; if that fails, nothing is
  // written.
  if (!journalBeforeImage(offset, offset + size)) return false;
  return inner_->write(offset, data, size);
}

bool JournalledFile::truncate(uint64_t size) {
  if (!inner_ || !journal_ || !sized_) return false;
  // The replay can give back bytes but never lengthen a file again.
  if (size < originalSize_) return false;
  // Only bytes added since opening can be cut off here.
  return inner_->truncate(size);
}

}  // namespace tolmeris::journal
