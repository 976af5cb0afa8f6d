// The postings pools: fstrbin1.pnt (record lists) and fstrbin2.pnt (bitmap
// runs), read for the records of the keys that a term names, with the
// postings of common words kept as bitmaps between queries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_context.h"
#include "engine_files.h"
#include "key_patterns.h"
#include "tolmeris/index_files.h"

namespace tolmeris::query::engine {

class Postings {
 public:
  explicit Postings(EngineContext& context) : context_(context) {}

  // The records of these keys, ascending; records outside 1 .. N - 1 left out.
  // With `within` (ascending), only those of its records: a common word that
  // meets the candidates of a rarer one is looked up bit by bit instead of
  // listed whole.
  std::vector<int32_t> records(const std::vector<KeyEntry>& keys, const std::vector<int32_t>* within = nullptr);
  // Closes the pools (another user may replace them).
  void closeFiles();

 private:
  // The file of a pool.
  std::string poolPath(keyindex::Pool form) const;
  // The settled stamp of a pool, asked once a run before the pool is
  // opened (if it is: a kept bitmap needs only the stamp); false when
  // nothing of the pool is kept.
  bool stampPool(keyindex::Pool form);
  ReadAheadFile* pool(keyindex::Pool form);
  // The bitmap of the records of a common word (in one record in 32 or
  // more, whichever form its postings take): the kept one, else read and
  // kept; null when the key is not one of those, nothing is kept, or the
  // postings are damaged (then `error` is set).
  std::shared_ptr<const std::vector<uint8_t>> commonBitmap(const KeyEntry& e);
  // The marked records of `within`, those below N.
  std::vector<int32_t> marked(const std::vector<int32_t>& within, const std::vector<uint8_t>& hit) const;
  // The records of `within` (ascending) that the bitmap runs of these keys
  // hold, looked up in the runs as they are read: a common word met by the
  // candidates of a rarer one costs no bitmap of every record.
  std::vector<int32_t> candidatesInRuns(const std::vector<KeyEntry>& keys, const std::vector<int32_t>& within);

  EngineContext& context_;
  std::unique_ptr<ReadAheadFile> pools_[2];
  bool poolsOpened_[2] = {false, false};
  // The settled stamps of the pools (record lists, bitmap runs), taken before
  // they are opened; false once an opened pool proves another file.
  FileStamp poolStamps_[2];
  bool poolsStamped_[2] = {false, false};
  bool poolStampAsked_[2] = {false, false};
};

}  // namespace tolmeris::query::engine
