#include "old_files_check.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/indexing/index_build.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/record_store.h"

namespace tolmeris::indexing {

namespace {

// Blocks that stay in the processor's cache between the read that fills
// them and the walk of their records.
constexpr size_t kReadBlock = size_t{256} << 10;
constexpr uint64_t kStopWordEntry = 20;

// The places that the entries of other files name in one file: where they
// lie inside it, and the lowest one past its end with the file that names it.
class Places {
 public:
  Places() = default;
  Places(std::string file, uint64_t size) : file_(std::move(file)), size_(size) {}
  uint64_t size() const { return size_; }
  // A place inside the file at `at`, whose named bytes end at most at `reach`.
  void inside(uint64_t at, uint64_t reach) {
    maxInside_ = std::max(maxInside_, at);
    maxReach_ = std::max(maxReach_, reach);
  }
  // A place at `at` that the file does not hold, named by `namer`.
  void past(uint64_t at, const std::string& namer) {
    if (at < minPast_) {
      minPast_ = at;
      namer_ = namer;
    }
  }
  bool damaged() const { return minPast_ != kNoPlace; }
  // The file that is damaged: this one when it was cut (every place past its
  // end lies above every place inside it, the lowest no further than the
  // file's end or the end of what the places inside it name), else the one
  // that named a place it never held.
  const std::string& blamed() const {
    return minPast_ >= maxInside_ && minPast_ <= std::max(size_, maxReach_) ? file_ : namer_;
  }

 private:
  static constexpr uint64_t kNoPlace = std::numeric_limits<uint64_t>::max();
  std::string file_;
  uint64_t size_ = 0;
  uint64_t maxInside_ = 0, maxReach_ = 0;
  uint64_t minPast_ = kNoPlace;
  std::string namer_;
};

class Checker {
 public:
  Checker(FileSystem& fs, const std::string& folder, char separator, const definition::Definition& def,
          IndexingHost& host)
      : fs_(fs), folder_(folder), separator_(separator), def_(def), host_(host) {}

  bool run() { return prepare() && walk(); }

  // The sizes that the places are checked against: those of the files an
  // addition's merge appends to (the pools, the adjacency files) are taken
  // here, before it, so that the walk may run beside the merge.
  bool prepare() {
    const int32_t next = def_.optionLong(definition::kNextRecord);
    if (next < 1) return damaged(path("fdef.def"));
    records_ = next - 1;
    for (const definition::FieldEntry& f : def_.fields) {
      if (f.type == kImage) imageName_ = std::max<uint64_t>(imageName_, f.length);
    }
    if (!sizeOf(kTextsFile, true, &texts_) || !sizeOf(kImagesFile, true, &images_)) return false;
    if (!sizeOf(keyindex::kRecordListPool, false, &pools_[0]) || !sizeOf(keyindex::kBitmapRunsPool, false, &pools_[1]))
      return false;
    const bool positions = def_.optionByte(definition::kWordPositions) == 1;
    // Room for one adjacency file per index, so that the places stay put.
    size_t indexes = 0;
    for (const definition::FieldEntry& f : def_.fields) indexes += 1 + f.subFields.size();
    adjacency_.reserve(indexes);
    auto plan = [&](int field, int sub) {
      size_t keyLength = 0;
      std::string shown;
      const definition::FieldEntry* entry = indexedField(def_.fields, field, sub, &keyLength, &shown);
      if (!entry || keyLength == 0) return true;
      Places* blocks = nullptr;
      for (int kind : {int(keyindex::kValueKey), int(keyindex::kWordKey)}) {
        const std::string name = path(keyindex::keyIndexFileName(field, sub, kind));
        if (!fs_.exists(name)) continue;
        const bool keeps = positions && keyindex::keepsAdjacency(entry->type, sub, kind);
        if (keeps && !blocks) {
          const std::string adjacencyName = keyindex::adjacencyFileName(field, sub);
          if (fs_.exists(path(adjacencyName))) {
            adjacency_.emplace_back();
            if (!sizeOf(adjacencyName, false, &adjacency_.back())) return false;
            blocks = &adjacency_.back();
          }
        }
        indexes_.push_back({name, keyLength, keeps ? blocks : nullptr});
      }
      return true;
    };
    for (const definition::FieldEntry& f : def_.fields) {
      if (!plan(f.number, 0)) return false;
      for (size_t m = 0; m < f.subFields.size(); ++m) {
        if (!plan(f.number, static_cast<int>(m + 1))) return false;
      }
    }
    return true;
  }

  // Reads and walks the files that `prepare` sized.
  bool walk() {
    if (!checkPointers()) return false;
    if (!checkIndexes()) return false;
    return checkStopWords();
  }

 private:
  std::string path(const std::string& name) const { return folder_ + separator_ + name; }
  bool damaged(const std::string& file) {
    host_.message("F003", file);
    return false;
  }
  // The size of a file of the folder into a Places; a missing file is empty
  // unless `required`.
  bool sizeOf(const std::string& name, bool required, Places* places) {
    uint64_t size = 0;
    if (fs_.exists(path(name))) {
      auto file = fs_.open(path(name), OpenMode::read, Share::readWrite);
      if (!file || !file->size(&size)) {
        host_.message("F002", path(name));
        return false;
      }
    } else if (required) {
      host_.message("F002", path(name));
      return false;
    }
    *places = Places(path(name), size);
    return true;
  }
  // Reads a whole file in blocks of whole records, calling visit(bytes,
  // count) until it returns false. False when it did, or after "F003" for a
  // block that cannot be read.
  template <typename Visit>
  bool readRecords(File& file, uint64_t size, size_t recordSize, const std::string& name, Visit&& visit) {
    const size_t perBlock = std::max<size_t>(kReadBlock / recordSize, 1);
    // One buffer for every file, never cleared: each read fills what it is given.
    if (blockBytes_ < perBlock * recordSize) {
      blockBytes_ = perBlock * recordSize;
      block_ = std::make_unique_for_overwrite<uint8_t[]>(blockBytes_);
    }
    for (uint64_t at = 0; at < size;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(perBlock * recordSize, size - at));
      if (!file.readExact(at, block_.get(), want)) return damaged(name);
      if (!visit(block_.get(), want / recordSize)) return false;
      at += want;
    }
    return true;
  }

  // fpnt.pnt: one entry per record number; the texts and image names that
  // the live entries name.
  bool checkPointers() {
    const std::string name = path(records::kPntFile);
    auto file = fs_.open(name, OpenMode::read, Share::readWrite);
    uint64_t size = 0;
    if (!file || !file->size(&size)) {
      host_.message("F002", name);
      return false;
    }
    if (size != uint64_t(records_) * records::kPntEntrySize) return damaged(name);
    bool sound = true;
    const bool read = readRecords(*file, size, records::kPntEntrySize, name, [&](const uint8_t* bytes, size_t n) {
      for (size_t i = 0; i < n && sound; ++i) {
        const records::RecordPnt e = records::unpackPnt({bytes + i * records::kPntEntrySize, records::kPntEntrySize});
        if (e.firstLinks < records::kNone || e.secondLinks < records::kNone) sound = false;
        if (e.textOffset == records::kNone) continue;  // a deleted record
        if (e.textOffset < 0 || e.textLength <= 0 || e.imageOffset < records::kNone) {
          sound = false;
          break;
        }
        const uint64_t end = uint64_t(e.textOffset) + uint64_t(e.textLength);
        if (end <= texts_.size())
          texts_.inside(end, end);
        else
          texts_.past(uint64_t(e.textOffset), name);
        if (e.imageOffset == records::kNone) continue;
        // Each name is shorter than its field and ends with CR LF.
        if (uint64_t(e.imageOffset) < images_.size())
          images_.inside(uint64_t(e.imageOffset), uint64_t(e.imageOffset) + uint64_t(e.imageCount) * (imageName_ + 2));
        else
          images_.past(uint64_t(e.imageOffset), name);
      }
      return sound;
    });
    if (!sound) return damaged(name);
    if (!read) return false;
    for (const Places* p : {&texts_, &images_}) {
      if (p->damaged()) return damaged(p->blamed());
    }
    return true;
  }

  // Every key index of the definition that exists, with the pools and the
  // adjacency files that its entries name.
  bool checkIndexes() {
    for (const IndexToCheck& index : indexes_) {
      if (!checkIndex(index.name, index.keyLength, pools_, index.blocks)) return false;
    }
    for (const Places& p : pools_) {
      if (p.damaged()) return damaged(p.blamed());
    }
    for (const Places& p : adjacency_) {
      if (p.damaged()) return damaged(p.blamed());
    }
    return true;
  }

  bool checkIndex(const std::string& name, size_t keyLength, Places* pools, Places* blocks) {
    auto file = fs_.open(name, OpenMode::read, Share::readWrite);
    uint64_t size = 0;
    if (!file || !file->size(&size)) {
      host_.message("F002", name);
      return false;
    }
    const size_t recordSize = keyLength + keyindex::kEntryBytes;
    if (size % recordSize != 0) return damaged(name);
    // The key before, in the block read (copied only from one block to the next).
    std::string previous;
    bool first = true, sound = true;
    const bool read = readRecords(*file, size, recordSize, name, [&](const uint8_t* bytes, size_t n) {
      std::string_view last = previous;
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* record = bytes + i * recordSize;
        const std::string_view key = keyindex::recordKey(record, keyLength);
        if (!first && compareKeyTexts(last, key) > 0) return sound = false;
        last = key;
        first = false;
        const keyindex::KeyEntry e = keyindex::decodeKeyEntry(record, keyLength);
        if (e.records < 0 || e.records > records_ || e.occurrences < 0) return sound = false;
        if (e.postings != keyindex::kNone) {
          const auto pool = static_cast<uint8_t>(e.pool);
          if (e.postings < 0 || pool < 1 || pool > 2) return sound = false;
          Places& p = pools[pool - 1];
          // A list takes 4 bytes a record; runs are chosen only when not larger.
          if (uint64_t(e.postings) + 4 <= p.size())
            p.inside(uint64_t(e.postings), uint64_t(e.postings) + 8 + 4 * uint64_t(e.records));
          else
            p.past(uint64_t(e.postings), name);
        }
        if (blocks && e.adjacency != keyindex::kNone) {
          if (e.adjacency < 0) return sound = false;
          // The first block holds at most every entry of the key.
          if (keyindex::adjacencyLinkInside(blocks->size(), e.adjacency))
            blocks->inside(uint64_t(e.adjacency),
                           uint64_t(e.adjacency) + 12 + 8 * uint64_t(e.records) + 4 * uint64_t(e.occurrences));
          else
            blocks->past(uint64_t(e.adjacency), name);
        }
      }
      if (n > 0) previous.assign(last);
      return true;
    });
    if (!sound) return damaged(name);
    return read;
  }

  // The stop-word list is read by the analysis when the definition uses it.
  bool checkStopWords() {
    if (def_.optionByte(definition::kStopWords) != 1) return true;
    Places list;
    if (!sizeOf(kStopWordsFile, true, &list)) return false;
    return list.size() % kStopWordEntry == 0 || damaged(path(kStopWordsFile));
  }

  FileSystem& fs_;
  const std::string& folder_;
  char separator_;
  const definition::Definition& def_;
  IndexingHost& host_;
  int32_t records_ = 0;
  uint64_t imageName_ = 0;  // the longest image field
  Places texts_, images_;
  Places pools_[2];
  std::vector<Places> adjacency_;
  struct IndexToCheck {
    std::string name;
    size_t keyLength = 0;
    Places* blocks = nullptr;  // its adjacency file's places, where the index keeps adjacency
  };
  std::vector<IndexToCheck> indexes_;
  std::unique_ptr<uint8_t[]> block_;
  size_t blockBytes_ = 0;
};

}  // namespace

bool checkOldFiles(FileSystem& fs, const std::string& databaseFolder, char separator,
                   const definition::Definition& definition, IndexingHost& host) {
  Checker checker(fs, databaseFolder, separator, definition, host);
  return checker.run();
}

// The messages of a check kept for the thread that started it.
class OldFilesCheck::Kept final : public IndexingHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    messages.push_back({std::string(code), std::string(insert), std::string(insert2)});
  }
  std::vector<std::array<std::string, 3>> messages;
};

class OldFilesCheck::Checker : public indexing::Checker {
  using indexing::Checker::Checker;
};

OldFilesCheck::OldFilesCheck(FileSystem& fs, const std::string& databaseFolder, char separator,
                             const definition::Definition& definition)
    : kept_(std::make_unique<Kept>()),
      checker_(std::make_unique<Checker>(fs, databaseFolder, separator, definition, *kept_)) {}

OldFilesCheck::~OldFilesCheck() = default;

bool OldFilesCheck::prepare() { return checker_->prepare(); }

bool OldFilesCheck::walk() { return checker_->walk(); }

void OldFilesCheck::tell(IndexingHost& host) const {
  for (const auto& m : kept_->messages) host.message(m[0], m[1], m[2]);
}

}  // namespace tolmeris::indexing
