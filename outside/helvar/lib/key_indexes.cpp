/*
 * Finds the key entries a query term names in key index files of fixed-width records, sorted in
 * the order of compareKeyTexts. A pattern becomes either a binary search (bound) followed by a
 * short scan, or a scan of the whole index where matching does not follow key order. The search
 * goes first through the middle keys held in SearchLevels, which may be shared with other queries
 * through the cache, then through one block read into ix.block. Entries are taken from that block
 * after bound returns, so no other block of the same index may be read in between. A size, order
 * or entry that does not fit is reported through context_.damaged, and the lookup then ends with
 * what it has.
 */
#include "key_indexes.h"

#include <algorithm>

#include "tolmeris/citation.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/tokenizer.h"
#include "value_encoding.h"

namespace tolmeris::query::engine {

namespace {

// Whether a key record's entry can be one that indexing wrote.
bool plausible(const KeyEntry& e) {
  // The pool counts only where there are postings: with kNone as postings, whatever pool the entry
  // names is accepted.
  const bool pool = e.pool == keyindex::Pool::recordList || e.pool == keyindex::Pool::bitmapRuns;
  return (pool || e.postings == keyindex::kNone) && e.postings >= keyindex::kNone && e.adjacency >= keyindex::kNone &&
         e.records >= 0 && e.occurrences >= 0;
}

// Whether a text matches an exact, prefix or "?" pattern.
bool textMatches(const KeyPattern& p, std::string_view text, std::string_view wanted) {
  // Reads the kind and openEnd of the pattern but not its text: callers pass `wanted` already cut,
  // trimmed or folded as they need. A text shorter than a prefix does not match it.
  switch (p.kind) {
    case KeyPattern::exact:
      return text == wanted;
    case KeyPattern::prefix:
      return text.substr(0, wanted.size()) == wanted;
    case KeyPattern::wildcard:
      return matchesWildcard(text, wanted, p.openEnd);
    default:
      return false;
  }
}

}  // namespace

// A target is opened once and its entry stays even when opening fails, with a null file and a
// count of 0; callers test both before they search.
KeyIndexes::IndexFile* KeyIndexes::index(const Target& t) {
  auto it = indexes_.find(t);
  if (it != indexes_.end()) return &it->second;
  IndexFile& ix = indexes_[t];
  ix.keyLength = t.keyLength;
  // Set before the first return, so that `levels` points at something even for a target without
  // keys.
  ix.levels = &ix.ownLevels;
  if (ix.keyLength == 0) return &ix;
  ix.name = context_.path(keyindex::keyIndexFileName(t.field, t.subField, t.kind));
  FileStamp stamp;
  const bool stamped = context_.keptStamp(ix.name, &stamp);
  ix.file = context_.openStored(ix.name, stamped ? &stamp : nullptr, &ix.kept);
  uint64_t size = 0;
  if (ix.file && !ix.file->size(&size)) context_.damaged(ix.name);
  const size_t width = ix.keyLength + keyindex::kEntryBytes;
  if (ix.file && size % width != 0) {
    // Cut or grown by a part of a record: no record of it can be trusted.
    context_.damaged(ix.name);
    // Cleared together with the file, because readBlock chooses its reader by ix.kept alone.
    ix.file.reset();
    ix.kept = nullptr;
  }
  ix.count = ix.file ? size / width : 0;
  ix.ownLevels = SearchLevels(ix.count);
  if (stamped && ix.file) {
    auto& kept = context_.settings.cache->impl().indexes;
    if (kept.size() >= QueryCache::Impl::kIndexes && !kept.count(ix.name)) {
      // Starting over: the indexes this query opened before search on by
      // levels of their own.
      for (auto& [target, other] : indexes_) other.levels = &other.ownLevels;
      // This destroys the levels other open indexes were using, hence the loop before it. Their
      // own levels have the right count but may hold no keys yet, and are filled again by their
      // next search.
      kept.clear();
    }
    QueryCache::Impl::Levels& entry = kept[ix.name];
    // The count must agree as well as the stamp, since a node stands for a record only for a given
    // count: node 1 is record 5 of 10, but record 6 of 12.
    if (!(entry.stamp == stamp) || entry.levels.count() != ix.count) entry = {stamp, SearchLevels(ix.count)};
    ix.levels = &entry.levels;
  }
  // Found once for an index kept unchanged.
  if (ix.file && ix.count == 0 && !ix.levels->emptyChecked()) {
    // An empty index is normal for a field without values, and damage when a file built beside it
    // still holds bytes.
    if (lostItsKeys(t)) {
      context_.damaged(ix.name);
      ix.file.reset();
      ix.kept = nullptr;
      ix.levels = &ix.ownLevels;
    } else {
      ix.levels->markEmptyChecked();
    }
  }
  return &ix;
}

bool KeyIndexes::lostItsKeys(const Target& t) {
  const definition::FieldEntry* field = nullptr;
  for (const auto& f : *context_.settings.fields)
    if (f.number == t.field && (t.subField == 0 || f.structure)) field = &f;
  if (!field) return false;
  // A file that cannot be opened or measured counts as holding nothing, so its absence is no sign
  // of lost keys.
  auto holdsBytes = [&](const std::string& name) {
    auto file = context_.fs.open(context_.path(name), OpenMode::read, Share::readWrite, nullptr);
    uint64_t size = 0;
    return file && file->size(&size) && size > 0;
  };
  if (t.kind == keyindex::kValueKey && holdsBytes(keyindex::keyIndexFileName(t.field, t.subField, keyindex::kWordKey)))
    return true;
  return context_.settings.wordPositions && keyindex::keepsAdjacency(field->type, t.subField, t.kind) &&
         holdsBytes(keyindex::adjacencyFileName(t.field, t.subField));
}

// The index must hold at least one record, or count - 1 would wrap round.
bool KeyIndexes::readEnds(IndexFile& ix) {
  if (ix.levels->first()) return true;
  std::string_view key;
  if (!readRecord(ix, 0, &key, nullptr)) return false;
  // Copied, because `key` looks into recordBuffer_, which the next readRecord overwrites.
  const std::string first(key);
  if (!readRecord(ix, ix.count - 1, &key, nullptr)) return false;
  if (compareKeyTexts(first, key) > 0) return context_.damaged(ix.name);
  ix.levels->putEnds(first, key);
  return true;
}

// Both bounds are inclusive, so duplicates and an index of one record pass. Without this check,
// keys out of order would quietly send the search into the wrong half.
bool KeyIndexes::between(IndexFile& ix, std::string_view low, std::string_view key, std::string_view high) {
  if (compareKeyTexts(low, key) <= 0 && compareKeyTexts(key, high) <= 0) return true;
  return context_.damaged(ix.name);
}

bool KeyIndexes::readBlock(IndexFile& ix, uint64_t from, uint64_t to, bool keep) {
  const size_t width = ix.keyLength + keyindex::kEntryBytes;
  ix.block.resize(static_cast<size_t>(to - from) * width);
  size_t got = 0;
  // Zero until the read succeeds, so that after a failure entryInBlock finds nothing in a
  // half-filled block.
  ix.blockCount = 0;
  const uint64_t offset = from * width;
  const bool read = ix.kept && !keep ? ix.kept->readUnkept(offset, ix.block.data(), ix.block.size(), &got)
                                     : ix.file->read(offset, ix.block.data(), ix.block.size(), &got);
  if (!read || got != ix.block.size()) return context_.damaged(ix.name);
  ix.blockFirst = from;
  ix.blockCount = to - from;
  return true;
}

// False does not mean the key is absent. If the block holds records 40 to 49 and all their keys
// are lower, bound returns 50, which lies outside it, and the caller reads that record itself.
bool KeyIndexes::entryInBlock(IndexFile& ix, uint64_t i, std::string_view wanted, KeyEntry* entry) const {
  if (i < ix.blockFirst || i >= ix.blockFirst + ix.blockCount) return false;
  const uint8_t* record =
      ix.block.data() + static_cast<size_t>(i - ix.blockFirst) * (ix.keyLength + keyindex::kEntryBytes);
  if (keyindex::recordKey(record, ix.keyLength) != wanted) return false;
  *entry = keyindex::decodeKeyEntry(record, ix.keyLength);
  return true;
}

// The key returned is a view of recordBuffer_, valid until the next call for any index. `entry`
// may be null.
bool KeyIndexes::readRecord(IndexFile& ix, uint64_t i, std::string_view* key, KeyEntry* entry) {
  const size_t width = ix.keyLength + keyindex::kEntryBytes;
  recordBuffer_.resize(width);
  size_t got = 0;
  if (!ix.file->read(i * width, recordBuffer_.data(), width, &got) || got != width) return context_.damaged(ix.name);
  *key = keyindex::recordKey(recordBuffer_.data(), ix.keyLength);
  if (entry) *entry = keyindex::decodeKeyEntry(recordBuffer_.data(), ix.keyLength);
  return true;
}

// Returns the first record whose key is not below `wanted` or, with `after`, is above it: in A, C,
// C, F the bounds of C are 1 and 3. A failure returns ix.count, the same as when every key is
// lower, so a caller that reads the records before the bound must look at the error too.
uint64_t KeyIndexes::bound(IndexFile& ix, std::string_view wanted, bool after) {
  auto right = [&](std::string_view key) {
    const int c = compareKeyTexts(key, wanted);
    return c < 0 || (after && c == 0);
  };
  uint64_t lo = 0, hi = ix.count;
  size_t node = 1;
  const size_t width = ix.keyLength + keyindex::kEntryBytes;
  // At least one record, even where a single record is wider than kBlockBytes.
  const uint64_t blockRecords = std::max<uint64_t>(kBlockBytes / width, 1);
  const uint64_t spanRecords = std::max<uint64_t>(kSpanBytes / width, blockRecords);
  bool spanRead = false;
  // The keys of records [lo, hi) lie between `low` and `high`: at first the
  // index's first and last keys, then the keys met on the way down. (The
  // keys that a read of a span puts among the levels are checked as they
  // are met, as every key of the levels is.)
  if (!readEnds(ix)) return ix.count;
  std::string_view low = *ix.levels->first(), high = *ix.levels->last();
  // Where a key read past the kept levels is held while it bounds the search.
  std::string lowRead, highRead;
  while (hi - lo > blockRecords) {
    // The halving and the node numbers must stay in step with keepLevels, since a kept key is
    // found by its node alone. Of 1000 records, node 1 is record 500, node 2 record 250 and node
    // 3, the middle of [501, 1000), record 750.
    const uint64_t mid = lo + (hi - lo) / 2;
    std::string_view key;
    bool fresh = false;
    if (const std::string* known = ix.levels->key(node)) {
      key = *known;
    } else if (hi - lo <= spanRecords) {
      // The rest of the range fits one read, so the remaining steps run in memory. It is not kept
      // whole; keepLevels keeps the pieces later searches will ask for.
      if (!readBlock(ix, lo, hi, false)) return ix.count;
      keepLevels(ix, node, lo, hi, blockRecords);
      spanRead = true;
      break;
    } else {
      if (!readRecord(ix, mid, &key, nullptr)) return ix.count;
      fresh = true;
    }
    if (!between(ix, low, key, high)) return ix.count;
    if (fresh) {
      ix.levels->put(node, key);
      // Moves the view from recordBuffer_, which the next read overwrites, to the copy in the
      // levels. Past kNodes there is no such copy, and the key is copied to lowRead or highRead
      // below.
      if (const std::string* kept = ix.levels->key(node)) key = *kept;
    }
    const bool held = !fresh || ix.levels->key(node);  // `key` stays where it is
    if (right(key)) {
      lo = mid + 1;
      node = 2 * node + 1;
      low = held ? key : std::string_view(lowRead.assign(key));
    } else {
      // The middle record may itself be the answer, so it stays as the upper end; if everything
      // below it is lower, bound returns it although the block does not hold it.
      hi = mid;
      node = 2 * node;
      high = held ? key : std::string_view(highRead.assign(key));
    }
  }
  if (lo == hi) return lo;
  if (!spanRead && !readBlock(ix, lo, hi)) return ix.count;
  const uint64_t first = ix.blockFirst;
  std::string_view below = low, above = high;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    const std::string_view key =
        keyindex::recordKey(ix.block.data() + static_cast<size_t>(mid - first) * width, ix.keyLength);
    if (!between(ix, below, key, above)) return ix.count;
    if (right(key)) {
      lo = mid + 1;
      below = key;
    } else {
      hi = mid;
      above = key;
    }
  }
  return lo;
}

// Walks the halves of [lo, hi) as bound would, with a stack in place of recursion; ix.block must
// already hold those records. From node 1 with 1000 records and blocks of 64, ranges shrink to
// 500, 250, 125 and 62, which puts 15 keys and leaves 16 end ranges.
void KeyIndexes::keepLevels(IndexFile& ix, size_t node, uint64_t lo, uint64_t hi, uint64_t blockRecords) {
  const size_t width = ix.keyLength + keyindex::kEntryBytes;
  struct Range {
    size_t node;
    uint64_t lo, hi;
  };
  std::vector<Range> pending{{node, lo, hi}};
  while (!pending.empty()) {
    const Range r = pending.back();
    pending.pop_back();
    // The same limit as in bound, so offset and size equal those of the later read; exact reads
    // are found again by that pair.
    if (r.hi - r.lo <= blockRecords || r.node >= SearchLevels::kNodes) {
      // Where a later search by these levels ends, it reads these records
      // at once: kept, where reads are, as that read.
      if (ix.kept && r.hi > r.lo)
        ix.kept->keepPart(r.lo * width, ix.block.data() + static_cast<size_t>(r.lo - ix.blockFirst) * width,
                          static_cast<size_t>(r.hi - r.lo) * width);
      continue;
    }
    const uint64_t mid = r.lo + (r.hi - r.lo) / 2;
    const uint8_t* record = ix.block.data() + static_cast<size_t>(mid - ix.blockFirst) * width;
    ix.levels->put(r.node, keyindex::recordKey(record, ix.keyLength));
    // A key found at a level is read alone (its entry).
    if (ix.kept) ix.kept->keepPart(mid * width, record, width);
    pending.push_back({2 * r.node, r.lo, mid});
    pending.push_back({2 * r.node + 1, mid + 1, r.hi});
  }
}

std::string KeyIndexes::fold(std::string_view s) const {
  // Folding goes byte by byte and keeps the length, so prefix lengths and the places of "?" still
  // hold.
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(words::lowerCase(static_cast<uint8_t>(c), context_.settings.wordOptions.codePage));
  return out;
}

// `accept` returns above 0 to take a key, 0 to pass it over and below 0 to end the scan. Blocks
// grow from 8 records to 32, 128, 512, 2048 and then 4096, so a scan that ends early reads little.
// Entries taken before damage is met stay in `out`.
template <typename Accept>
void KeyIndexes::scanKeys(IndexFile& ix, uint64_t from, uint64_t to, Accept&& accept, std::vector<KeyEntry>* out) {
  const size_t K = ix.keyLength;
  const size_t width = K + keyindex::kEntryBytes;
  size_t perBlock = 8;
  std::vector<uint8_t> block;
  bool met = false;  // scanned_ holds the key met before
  for (uint64_t first = from; first < to;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(perBlock, to - first));
    block.resize(n * width);
    size_t got = 0;
    if (!ix.file->read(first * width, block.data(), block.size(), &got)) {
      context_.damaged(ix.name);
      return;
    }
    // The whole records of a short read are used first: a scan that ends among them does not reach
    // the check for damage below.
    const size_t whole = got / width;
    for (size_t i = 0; i < whole; ++i) {
      const uint8_t* record = block.data() + i * width;
      const std::string_view key = keyindex::recordKey(record, K);
      // The last key is a copy, so the order is also checked from one block to the next. Equal
      // neighbours pass.
      if (met && compareKeyTexts(scanned_, key) > 0) {
        context_.damaged(ix.name);
        return;
      }
      scanned_.assign(key);
      met = true;
      const int verdict = accept(key);
      if (verdict < 0) return;
      if (verdict > 0) {
        const KeyEntry entry = keyindex::decodeKeyEntry(record, K);
        if (!plausible(entry)) {
          context_.damaged(ix.name);
          return;
        }
        out->push_back(entry);
      }
    }
    if (whole < n) {
      context_.damaged(ix.name);  // shorter than when it was opened
      return;
    }
    first += n;
    perBlock = std::min<size_t>(perBlock * 4, 4096);
  }
}

std::vector<KeyEntry> KeyIndexes::citedKeys(const Target& t, const KeyPattern& p, uint16_t type) {
  std::vector<KeyEntry> out;
  IndexFile* ix = index(t);
  if (!ix->file || ix->count == 0) return out;
  std::string wanted(trimBlanks(p.text));
  if (context_.settings.caseInsensitive) wanted = fold(wanted);
  std::string shown;
  // The match is on the text formed from a key, not on the key's bytes, so no bound can narrow the
  // range. Keys that cannot be formed are passed over, not taken as damage.
  scanKeys(
      *ix, 0, ix->count,
      [&](std::string_view key) {
        if (type == kNormativeLink) {
          key = citation::ownActKey(key);
          if (key.empty()) return 0;
        }
        if (citation::formattaEstremi(key, &shown) != citation::Problem::none) return 0;
        if (context_.settings.caseInsensitive) shown = fold(shown);
        return textMatches(p, shown, wanted) ? 1 : 0;
      },
      &out);
  return out;
}

std::vector<KeyEntry> KeyIndexes::linkedActKeys(const Target& t, const KeyPattern& p) {
  std::vector<KeyEntry> out;
  // Other kinds give no keys. The text is compared as it stands, without folding, even where the
  // settings ignore case.
  if (p.kind != KeyPattern::exact && p.kind != KeyPattern::prefix && p.kind != KeyPattern::wildcard) return out;
  IndexFile* ix = index(t);
  if (!ix->file || ix->count == 0) return out;
  scanKeys(
      *ix, 0, ix->count,
      [&](std::string_view key) {
        const std::string_view act = citation::ownActKey(key);
        if (act.size() < citation::kKeyLength) return 0;
        return textMatches(p, act, p.text) ? 1 : 0;
      },
      &out);
  return out;
}

std::vector<KeyEntry> KeyIndexes::matchingKeys(const Target& t, const KeyPattern& p) {
  if (p.kind != KeyPattern::exact) return lookupKeys(t, p);
  // Results of exact patterns, empty ones included, are kept by target and text, so a word
  // repeated in a query is searched once.
  auto [it, fresh] = exactKeys_.try_emplace({t, p.text});
  if (fresh) it->second = lookupKeys(t, p);
  return it->second;
}

std::vector<KeyEntry> KeyIndexes::lookupKeys(const Target& t, const KeyPattern& p) {
  std::vector<KeyEntry> out;
  IndexFile* ix = index(t);
  if (!ix->file || ix->count == 0) return out;
  const size_t K = ix->keyLength;
  auto scan = [&](uint64_t from, uint64_t to, auto&& accept) { scanKeys(*ix, from, to, accept, &out); };
  // Stored keys have at most K bytes, so a longer text is cut to match: with K = 4, ABCDEF finds
  // the key ABCD.
  std::string text = p.text.substr(0, std::min(p.text.size(), K));
  if (context_.settings.caseInsensitive && p.kind != KeyPattern::less && p.kind != KeyPattern::greater &&
      p.kind != KeyPattern::any) {
    // Keys keep their case: every key of the index is compared folded.
    const std::string wanted = fold(text);
    scan(0, ix->count, [&](std::string_view key) { return textMatches(p, fold(key), wanted) ? 1 : 0; });
    return out;
  }
  switch (p.kind) {
    case KeyPattern::exact: {
      const uint64_t i = bound(*ix, text, false);
      KeyEntry entry;
      if (!entryInBlock(*ix, i, text, &entry)) {
        // Reached when record i is outside the block or has another key. With i at the count the
        // range is empty and nothing is read.
        scan(i, std::min(i + 1, ix->count), [&](std::string_view key) { return key == text ? 1 : -1; });
      } else if (!plausible(entry)) {
        context_.damaged(ix->name);
      } else {
        out.push_back(entry);
      }
      break;
    }
    case KeyPattern::any:
      scan(0, ix->count, [](std::string_view) { return 1; });
      break;
    case KeyPattern::less: {
      const uint64_t end = bound(*ix, text, false);
      // Without the test, a failed bound, which returns the count, would take the whole index as
      // lower.
      if (context_.error.code.empty()) scan(0, end, [](std::string_view) { return 1; });
      break;
    }
    case KeyPattern::greater:
      scan(bound(*ix, text, true), ix->count, [](std::string_view) { return 1; });
      break;
    case KeyPattern::prefix:
    case KeyPattern::wildcard: {
      // The keys that begin with a text lie together; the first of them is
      // not found by the text itself, since a continuation above 127 sorts
      // before it: the lowest continuation marks the start.
      const std::string head = p.kind == KeyPattern::prefix ? text : text.substr(0, text.find('?'));
      std::string lowest = head;
      lowest.append(K > head.size() ? K - head.size() : 0, '\x80');
      scan(bound(*ix, lowest, false), ix->count, [&](std::string_view key) {
        // Keys with the same head lie together, so the first one without it ends the scan.
        if (key.substr(0, head.size()) != head) return -1;
        if (p.kind == KeyPattern::prefix) return 1;
        return matchesWildcard(key, text, p.openEnd) ? 1 : 0;
      });
      break;
    }
  }
  return out;
}

}  // namespace tolmeris::query::engine
