// The key index files of a database (find%d.ind, st%03d%03d.ftx, ...),
// searched for the keys that a term names: by a binary search whose first
// levels are kept, or by a scan of the block of keys that a prefix or pattern
// names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_context.h"
#include "engine_files.h"
#include "kept_state.h"
#include "key_patterns.h"

namespace tolmeris::query::engine {

class KeyIndexes {
 public:
  explicit KeyIndexes(EngineContext& context) : context_(context) {}

  // The entries of the keys of an index that the pattern matches.
  // An exact key is looked up once a run: the order of an AND and a word met
  // again in a phrase ask for it before its term does.
  std::vector<KeyEntry> matchingKeys(const Target& t, const KeyPattern& p);
  // The keys of a law-reference (13) or normative-link (23) index whose
  // citation matches the pattern: the key lists show these keys as citations,
  // and a line of a key list comes back into queries as it was shown. A key
  // that has no citation matches nothing.
  std::vector<KeyEntry> citedKeys(const Target& t, const KeyPattern& p, uint16_t type);
  // The keys of a normative-link (23) index whose own act (the 25 characters
  // citation::ownActKey gives) the pattern matches: the query dialog keys a
  // linked act by a pattern of that act alone.
  std::vector<KeyEntry> linkedActKeys(const Target& t, const KeyPattern& p);
  // Forgets the exact keys looked up: a run looks up its own, since another
  // user may have added keys since the last one.
  void forgetExactKeys() { exactKeys_.clear(); }
  // Closes the index files (another user may replace them).
  void closeFiles() {
    indexes_.clear();
    exactKeys_.clear();
  }

 private:
  struct IndexFile {
    std::unique_ptr<File> file;
    KeptFile* kept = nullptr;  // `file`, where its reads are kept
    std::string name;          // its full path, for the message of a damaged file
    uint64_t count = 0;
    size_t keyLength = 0;
    // The first levels of its binary search: kept in the cache, or for this run.
    SearchLevels* levels = nullptr;
    SearchLevels ownLevels;
    // The records last read together at the end of a binary search.
    ReadBuffer block;
    uint64_t blockFirst = 0, blockCount = 0;
  };
  // The binary search reads the last records it narrows to at once: a read
  // of some kilobytes costs hardly more than one of a record, and each level
  // it spares is a read while the kept levels are not yet known.
  static constexpr size_t kBlockBytes = size_t{4} << 10;
  // A level not yet known where the search has narrowed to this many bytes:
  // those records are read at once, and the levels below it taken from them.
  static constexpr size_t kSpanBytes = size_t{16} << 10;

  IndexFile* index(const Target& t);
  // Whether an index of no records is one that lost its keys: its word
  // index, or the adjacency file that its keys' positions lie in, holds
  // some. A field without a value in any record leaves all three empty.
  bool lostItsKeys(const Target& t);
  // The keys of the first and last records (kept with the levels): every key
  // that a search meets must lie between them. False (F003) when they are
  // out of order.
  bool readEnds(IndexFile& ix);
  // Whether `key`, met by a search over records that lie after the key
  // `low` and before the key `high`, lies between them; else F003.
  bool between(IndexFile& ix, std::string_view low, std::string_view key, std::string_view high);
  // Reads the records [from, to) of an index at once; a read of the span of
  // a level not yet known is not kept whole (`keep` false): the blocks that
  // later searches read in it are.
  bool readBlock(IndexFile& ix, uint64_t from, uint64_t to, bool keep = true);
  // The entry of the record at `i` when the last block read holds it and its
  // key is `wanted`.
  bool entryInBlock(IndexFile& ix, uint64_t i, std::string_view wanted, KeyEntry* entry) const;
  bool readRecord(IndexFile& ix, uint64_t i, std::string_view* key, KeyEntry* entry);
  // First record whose key sorts at or after `wanted` (strictly after with
  // `after`). The keys of the first levels come from memory once met; the
  // last records the search narrows to are read at once (ix.block). Each key
  // it compares with is checked against the index's first and last keys and
  // the keys met before it on its way down (a key out of their order means a
  // damaged index: the search would go the wrong way and miss keys); on
  // damage, ix.count with F003.
  uint64_t bound(IndexFile& ix, std::string_view wanted, bool after);
  // The keys of the search's levels from `node` (over the records [lo, hi))
  // down, taken from the block just read over those records.
  void keepLevels(IndexFile& ix, size_t node, uint64_t lo, uint64_t hi, uint64_t blockRecords);
  // A key with its case folded by the database's code page.
  std::string fold(std::string_view s) const;
  // Reads the records [from, to) of an index in blocks that grow while the
  // scan goes on; `accept` of a key: > 0 take its entry, 0 pass, < 0 stop.
  // Keys out of order stop the scan with F003.
  template <typename Accept>
  void scanKeys(IndexFile& ix, uint64_t from, uint64_t to, Accept&& accept, std::vector<KeyEntry>* out);
  std::vector<KeyEntry> lookupKeys(const Target& t, const KeyPattern& p);

  EngineContext& context_;
  std::map<Target, IndexFile> indexes_;
  std::map<std::pair<Target, std::string>, std::vector<KeyEntry>> exactKeys_;
  std::vector<uint8_t> recordBuffer_;
  std::string scanned_;  // the key a scan met last
};

}  // namespace tolmeris::query::engine
