// The incremental merge of new keys into the key indexes of a database that
// holds records already (`shortGenKey`). Index by index, the sorted new keys
// and the old index records are merged into a copy of the index (value
// indexes into ".new", word indexes into ".tmp"); new postings are appended
// to the pools; the adjacency file of an index that gets keys is copied to
// its ".new" and new blocks are chained in the copy. The live index and
// adjacency files are not touched: the replacement moves the copies in.
//
// Merged in place (`inPlace`), the adjacency files are never copied: new
// blocks are appended to the live file past its end and made durable, and
// the links that chain them to the old chains become patches. An index whose
// keys are all in it already is not copied either: its changed key records
// become patches. Only an index that receives new keys, whose fixed-width
// records shift, is copied. Nothing that the live files held before is
// overwritten by the merge: the run writes the patches once it is committed,
// so that a reader never meets a link to a block that is not written. Either
// way the files end byte for byte the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/indexing/sorted_keys.h"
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
  // Patches in place of copies where the files allow it (see above).
  bool inPlace = false;
};

// A copy made by the merge and the live file it replaces.
struct IndexCopy {
  std::string copy;  // file names in the database folder
  std::string live;
};

// Overwrites of one width in a live file, written when the run is committed.
struct PatchSet {
  std::string file;  // file name in the database folder
  size_t width = 0;
  std::vector<uint64_t> offsets;
  std::string bytes;  // `width` bytes for each offset, in their order

  void add(uint64_t offset, std::string_view data) {
    offsets.push_back(offset);
    bytes.append(data);
  }
};

struct MergeResult {
  int result = 0;  // 1 merged, 0 nothing to merge or interrupted, -1 failure (reported)
  int64_t keys = 0;
  std::vector<IndexCopy> copies;  // in the order they were made
  std::vector<PatchSet> patches;  // merged in place: what the commit overwrites
  // The live files that new postings (and, merged in place, new blocks)
  // were appended to, with their lengths before the merge.
  std::vector<std::pair<std::string, uint64_t>> appended;
  uint64_t bytesCopied = 0;       // old index records and adjacency files copied
};

// Cuts the live files that a merge appended to back to their lengths before
// it, for a run that ends without committing. Nothing points at the bytes
// cut: only the copies and the commit's patches would.
void dropAppended(FileSystem& fs, const std::string& databaseFolder, char separator,
                  const std::vector<std::pair<std::string, uint64_t>>& appended);

// Writes every patch into its live file in the database folder and flushes
// each file once. The patches of a file are written in few writes: those that
// lie close together as one span, the bytes between them read from the file
// and written back unchanged. Writing them again gives the same files. A
// patch that names a file that is no index or adjacency file of `fields`, or
// lies past the file's end, fails with "F003" before anything is written.
bool applyPatches(FileSystem& fs, const std::string& databaseFolder, char separator,
                  const std::vector<definition::FieldEntry>& fields, const std::vector<PatchSet>& patches,
                  IndexingHost& host);

// The bytes of the pages of 4,096 bytes that `patches` write into, each
// page of a file counted once: what the disk writes again to put them in
// place, however few bytes of a page a patch changes.
uint64_t patchedPageBytes(const std::vector<PatchSet>& patches);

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
