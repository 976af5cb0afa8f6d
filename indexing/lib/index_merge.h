// The incremental merge of new keys into the key indexes of a database that
// holds records already (`shortGenKey`). Index by index, the sorted new keys
// and the old index records are merged into a copy of the index (value
// indexes into ".new", word indexes into ".tmp"); new postings are appended
// to the pools; the adjacency file of an index that gets keys is copied to
// its ".new" and new blocks are chained in the copy. The live index and
// adjacency files are not touched: the replacement moves the copies in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indexing_host.h"
#include "sorted_keys.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::indexing {

struct MergeSettings {
  std::string databaseFolder;
  char separator = '\\';
  const std::vector<definition::FieldEntry>* fields = nullptr;
  bool wordPositions = false;  // definition byte 536
  // Keys of records from firstRecord up to nextRecord - 1 are merged; old
  // postings that name a record at or above firstRecord are dropped.
  int32_t nextRecord = 1;
  int32_t firstRecord = 1;
  // The restore of deleted records: no look for the user's interruption.
  bool restore = false;
};

// A copy made by the merge and the live file it replaces.
struct IndexCopy {
  std::string copy;  // file names in the database folder
  std::string live;
};

struct MergeResult {
  int result = 0;  // 1 merged, 0 nothing to merge or interrupted, -1 failure (reported)
  int64_t keys = 0;
  std::vector<IndexCopy> copies;  // in the order they were made
  uint64_t bytesCopied = 0;       // old index records and adjacency files copied
};

// Merges the key records of `source` (sorted, `size` bytes in all).
MergeResult mergeKeys(FileSystem& fs, SortedSource& source, uint64_t size, const MergeSettings& settings,
                      IndexingHost& host);
// Merges the sorted key file at `sortedPath` and deletes it after a merge.
MergeResult mergeSortedFile(FileSystem& fs, const std::string& sortedPath, const MergeSettings& settings,
                            IndexingHost& host);

// The names of every copy that a merge can make for this field table, with
// the live file each replaces, in the order of the replacement.
std::vector<IndexCopy> possibleCopies(const std::vector<definition::FieldEntry>& fields);

}  // namespace tolmeris::indexing
