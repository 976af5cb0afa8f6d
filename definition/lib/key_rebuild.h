// The keys of one field built again from the record texts when the field
// changes type, length or becomes span text: each record's value goes
// through indexing's own analysis under the field's new definition (the one
// tokenizer, the option bytes, the per-type rules), so that the keys are
// those an indexing run of the same texts writes; the key records go through
// the external sort, and the sorted records are written into work copies
// beside the live files:
// - find%d.tmp, the field's own index (whole values; the words of a full text);
// - find%d.ftn, the word index of a span-text field;
// - fadj%d.new, the adjacency file, when the database keeps word positions
//   and the rebuilt keys carry them;
// and their postings are appended to the ends of the pools fstrbin1.pnt and
// fstrbin2.pnt (bytes that no live key points at until the commit moves the
// work copies in). An empty rebuild still writes empty work copies, so that
// the commit replaces the old index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/indexing/sorted_keys.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::definer::modify {

std::string valueIndexWork(int field);  // find%d.tmp
std::string wordIndexWork(int field);   // find%d.ftn
std::string adjacencyWork(int field);   // fadj%d.new
std::string valueListWork(int field);   // ft%d.new

// Turns one record's value of the changed field into its key records.
class FieldKeys {
 public:
  // `definition` is the new definition; `field` the changed field's number.
  // `valueKeys` and `wordKeys` choose the indexes rebuilt.
  FieldKeys(FileSystem& fs, const definition::Definition& definition, int field, const words::WordOptions& options,
            bool valueKeys, bool wordKeys);

  enum class Outcome { ok, refused, failed };
  // Appends the key records of `stored` (the value as the record text
  // stores it) for record `record` to `out`. refused: indexing would not take
  // the value under the new type.
  Outcome keys(const std::string& stored, int32_t record, indexing::IndexingHost& host, std::string* out);

  const definition::FieldEntry& field() const { return one_.fields.front(); }

 private:
  FileSystem& fs_;
  definition::Definition one_;  // the definition with the changed field alone
  words::WordOptions options_;
  bool valueKeys_, wordKeys_;
  std::vector<std::string> values_;
};

struct RebuildSettings {
  std::string folder;  // the database folder, ending with its separator
  const definition::Definition* definition = nullptr;  // the new definition
  int field = 0;
  bool wordPositions = false;  // definition byte 536
  int32_t nextRecord = 1;
  bool valueKeys = false;
  bool wordKeys = false;
};

struct RebuildResult {
  int result = 0;  // 1 written, 0 interrupted, -1 failure (reported)
  int64_t keys = 0;
};

// Writes the work copies from the sorted key records of `source` (`size`
// bytes; 0: an empty rebuild).
RebuildResult writeRebuiltIndexes(FileSystem& fs, indexing::SortedSource& source, uint64_t size,
                                  const RebuildSettings& settings, indexing::IndexingHost& host);

// The value list of a table field made from the keys of its index (`index`:
// `keyLength`-byte keys, the field's length): one record a key, in key order.
std::optional<std::string> valueListFromIndex(std::span<const uint8_t> index, size_t keyLength, size_t width);

}  // namespace tolmeris::definer::modify
