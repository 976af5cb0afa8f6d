// The full build of a database's key indexes (`costruisciIndici`): one pass
// over the sorted key records of a full indexing run writes every key index
// file that gets keys, the postings pools fstrbin1.pnt and fstrbin2.pnt
// (created anew) and the adjacency files.
//
// The same build serves as the writer of key index files for test fixtures:
// `writeKeyIndexes` takes key occurrences in any order, sorts them as the sort
// library does and builds the files byte for byte as a full run would.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/indexing/sorted_keys.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/index_files.h"

namespace tolmeris::indexing {

struct BuildSettings {
  std::string databaseFolder;
  char separator = '\\';
  const std::vector<definition::FieldEntry>* fields = nullptr;
  bool wordPositions = false;  // definition byte 536
  int32_t firstRecord = 1;     // the run's first record number
  int32_t nextRecord = 1;      // the next record number after the run's records
};

struct BuildResult {
  int result = 0;  // 1 built, 0 nothing to build or interrupted, -1 failure (reported)
  int64_t keys = 0;
  int64_t indexFiles = 0;
};

// Builds from the sorted key file at `sortedPath` (fsortind.ind of the local folder).
BuildResult costruisciIndici(FileSystem& fs, const std::string& sortedPath, const BuildSettings& settings,
                             IndexingHost& host);
// Builds from sorted key records held in memory.
BuildResult buildIndexes(FileSystem& fs, std::string_view sortedRecords, const BuildSettings& settings,
                         IndexingHost& host);
// Builds from sorted key records of `size` bytes read from `source`.
BuildResult buildIndexes(FileSystem& fs, SortedSource& source, uint64_t size, const BuildSettings& settings,
                         IndexingHost& host);

// The entry of the field whose index (or sub-field's index) gets the keys of
// field number `field`, with the key length and the name shown while its
// keys are written; null when the definition does not index it.
const definition::FieldEntry* indexedField(const std::vector<definition::FieldEntry>& fields, int field, int subField,
                                           size_t* keyLength, std::string* name);

// The postings of a key held by `records` (distinct, in collected order) in
// the form the writers choose: appended to `out`, the pool returned.
// `ascending` is work space.
keyindex::Pool encodePostings(std::span<const int32_t> records, std::vector<int32_t>& ascending, std::string* out);

// What keyindex::bitmapRunsBytes gives for `records` (distinct, in any
// order) put in ascending order, found without ordering them; none when the
// records are not all positive and distinct as far as this can tell, or
// spread so thinly that ordering them costs less.
std::optional<size_t> unorderedRunsBytes(std::span<const int32_t> records);

// The postings of a key stored as the bitmap runs `old` (the bytes from the
// length word on) that gains `added` (distinct), every one of them at or
// above `above`: written to `out` as encodePostings writes the old records
// followed by the added ones, without decoding the old runs; `*count` is the
// records they hold. False, with nothing written, when the old runs are not
// sound, hold nothing or a record at or above `above`, or the union takes
// the list form: the caller encodes the union then.
bool extendBitmapRuns(std::span<const uint8_t> old, std::span<const int32_t> added, int32_t above,
                      std::vector<int32_t>& ascending, std::string* out, size_t* count);

// Puts record numbers (positive) in ascending order: a long list by their
// bits, 11 at a time, a short one by comparisons.
void sortRecordNumbers(std::vector<int32_t>& numbers);

// Puts a stream of key records in the sort library's order: by the bytes from
// the field number up to the record number, compared as signed bytes; records
// that compare equal keep their order. False for a stream that is not made of
// whole key records.
bool sortKeyRecords(std::string_view records, std::string* sorted);

// One occurrence of a key in a record, for fixtures.
struct KeyOccurrence {
  int field = 0;
  int subField = 0;
  int kind = 0;
  std::string key;
  int32_t record = 0;
  int32_t position = 0;
};

// Writes the key index files, pools and adjacency files of these occurrences
// exactly as a full indexing run would write them.
BuildResult writeKeyIndexes(FileSystem& fs, const BuildSettings& settings, std::span<const KeyOccurrence> keys);

}  // namespace tolmeris::indexing
