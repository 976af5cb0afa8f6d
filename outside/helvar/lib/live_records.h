// The live records: those of a set whose fpnt.pnt entry is in use and points
// within ftext.ind, read entry by entry for a few records or as a mask of
// every record (kept between queries while fpnt.pnt is unchanged).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine_context.h"
#include "record_sets.h"
#include "tolmeris/file_system.h"

namespace tolmeris::query::engine {

class LiveRecords {
 public:
  explicit LiveRecords(EngineContext& context) : context_(context) {}

  // The live records of a set, ascending, all below N.
  std::vector<int32_t> liveRecords(const RecordSet& s);
  // fpnt.pnt, which holds an entry for every record below N; F002 when it
  // cannot be opened, F003 when it is shorter than that.
  File* pointerFile();
  // ftext.ind, opened at the first call; null when it cannot be opened.
  File* textFile();
  // An entry of fpnt.pnt names a text outside ftext.ind: F003 naming the
  // file at fault, told by the entries of every record below N. The texts
  // lie one after another in ftext.ind, so a cut ftext.ind ends inside the
  // text of a live entry, or where one begins, and every text past it lies
  // wholly beyond the end. The entry is at fault when no writer makes it (a
  // negative offset other than -1, a negative length), when the lowest of
  // the texts beyond the end begins past the end, or when it runs into the
  // next text that an entry names. False, always.
  bool entryOutside();
  // Closes fpnt.pnt and ftext.ind and forgets the mask read (another user
  // may replace them).
  void closeFiles();

 private:
  // The stamp of fpnt.pnt, asked once a run before the file is opened; true
  // when it is settled (a mask read from the file may be kept).
  bool stampPointers();
  // The size of ftext.ind, which every live entry of fpnt.pnt points into.
  bool textSize(uint64_t* size);
  // Whether an fpnt.pnt entry is that of a live record; false (F003, see
  // entryOutside) for an entry whose text lies outside ftext.ind.
  bool entryIsLive(const uint8_t* entry, bool* live);
  // The live-record mask of records 1 .. N - 1: the kept one while fpnt.pnt
  // and N are as they were when it was read, else read whole (and kept when
  // fpnt.pnt's stamp is settled).
  void readLiveMask();
  // Appends the live ones of these ascending records (all below N): the
  // entries of records close to each other are read together (a run of
  // records with small gaps, within a window of entries), so that a result of
  // thousands of records spread over the file takes hundreds of reads, not
  // thousands (a read costs far more than its bytes on some systems), while
  // the records of a rare term are still read entry by entry.
  void appendLive(std::span<const int32_t> records, std::vector<int32_t>* out);

  EngineContext& context_;
  std::shared_ptr<const std::vector<uint8_t>> liveMask_;  // one byte a record, filled on demand
  bool liveMaskRead_ = false;
  std::unique_ptr<File> pointers_;
  bool pointersOpened_ = false;
  FileStamp pointersStamp_;  // taken before fpnt.pnt was opened
  bool pointersStamped_ = false;
  bool pointersStampAsked_ = false;
  std::unique_ptr<File> textFile_;
  bool textFileOpened_ = false;
  uint64_t textBytes_ = 0;  // the size of ftext.ind, once asked
};

}  // namespace tolmeris::query::engine
