// The one way an update overwrites a database file in place: a File that,
// before it passes an overwrite on, appends the bytes about to be replaced
// (the before-image) to the recovery journal and flushes the journal. Bytes
// written past the length that the file had when it was opened need no
// before-image: nothing that the database held before the update points at
// them, and the replay leaves them as unreferenced space. Each byte is
// journalled once, however often the update writes it, since the replay
// gives back the oldest image.
//
// The journal records name the file by its kind, as the replay finds it
// again: the posting pools, the record pointers, the deletion log and the
// link file take their before-images as byte regions; a key index (kKeyIndex, kWordIndex)
// takes them as whole key records, which the replay finds again by their key,
// so an update through it may change a record's counts and offsets but never
// its key. Files that the replay cannot give back (texts, adjacency chains,
// whole small files) take the other roads.
//
// The journal must stay where it is while files are open on it; closing it
// flushes them before the mark "T" is written. A write after the journal is
// closed, a write that the journal could not take, a cut below the file's
// length when opened and a before-image past the journal's 32-bit offsets are
// refused: the file is then left as it was.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/recovery_journal.h"

namespace tolmeris::journal {

// Which file of the database a journalled file covers, as the journal names it.
struct Target {
  int16_t kind = 0;
  int16_t field = 0;
  int16_t subFieldArgument = -1;  // the sub-field number - 1, as writers pass it
  size_t keyLength = 0;           // key indexes: the key's width (records of keyLength + 17 bytes)

  static Target postingLists() { return {kPostingLists}; }
  static Target postingBitmaps() { return {kPostingBitmaps}; }
  static Target recordPointers() { return {kRecordPointers}; }
  static Target deletionLog() { return {kDeletionLog}; }
  static Target links() { return {kLinks}; }
  // kind: kKeyIndex or kWordIndex; subField 0 for the field's own index.
  static Target keyIndex(int16_t kind, int16_t field, int16_t subField, size_t keyLength) {
    return {kind, field, static_cast<int16_t>(subField - 1), keyLength};
  }
};

struct RegionsAhead;

class JournalledFile final : public File {
 public:
  JournalledFile(std::unique_ptr<File> inner, Journal& journal, const Target& target);
  ~JournalledFile() override;
  JournalledFile(const JournalledFile&) = delete;
  JournalledFile& operator=(const JournalledFile&) = delete;

  bool read(uint64_t offset, void* data, size_t size, size_t* got) override;
  bool write(uint64_t offset, const void* data, size_t size) override;
  bool size(uint64_t* out) override;
  bool truncate(uint64_t size) override;
  bool flush() override;

  // Journals the before-images of several regions about to be overwritten
  // with one flush of the journal, so that an update that overwrites many
  // places waits for the disk once; their writes then journal nothing more.
  bool journalAhead(std::span<const std::pair<uint64_t, uint64_t>> regions);

 private:
  friend class Journal;
  friend bool journalAheadTogether(Journal& journal, std::span<const RegionsAhead> files,
                                   std::span<const RecordRecovery> notes);
  // The before-images of `regions` not journalled yet, and the regions they cover.
  bool imagesAhead(std::span<const std::pair<uint64_t, uint64_t>> regions, std::vector<RecordRecovery>* records,
                   std::vector<std::pair<uint64_t, uint64_t>>* missing);
  size_t recordBytes() const;
  bool journalBeforeImage(uint64_t from, uint64_t to);
  bool missingImages(uint64_t from, uint64_t to, std::vector<RecordRecovery>* records,
                     std::vector<std::pair<uint64_t, uint64_t>>* missing);
  void noteJournalled(std::span<const std::pair<uint64_t, uint64_t>> missing);

  std::unique_ptr<File> inner_;
  Journal* journal_;
  Target target_;
  bool sized_ = false;
  uint64_t originalSize_ = 0;
  std::map<uint64_t, uint64_t> journalled_;  // regions [first, second) already journalled
};

// The regions of one journalled file about to be overwritten.
struct RegionsAhead {
  JournalledFile* file = nullptr;
  std::vector<std::pair<uint64_t, uint64_t>> regions;
};

// Journals the before-images of several files' regions and the records
// `notes` (steps of the update) with one flush of `journal`, on which every
// file is open: an update that overwrites many files waits for the disk
// once before its writes. False, with nothing noted as journalled, when a
// before-image could not be read or the journal not written.
bool journalAheadTogether(Journal& journal, std::span<const RegionsAhead> files, std::span<const RecordRecovery> notes);

}  // namespace tolmeris::journal
