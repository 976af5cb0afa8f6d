/*
 * Finds the synonym group of a word without scanning the dictionary each time. build walks the
 * file once and makes a sorted array of fixed-width words, each with the offset of its group; find
 * searches that array by halves, and synonymGroupAt reads the group's words from the file at such
 * an offset.
 */
#include "tolmeris/synonym_index.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesaurus {

namespace {

// The indexed form of a word: up to a NUL in it, at most 20 bytes.
std::string_view cut(std::string_view word) {
  word = word.substr(0, word.find('\0'));
  return word.substr(0, std::min(word.size(), kIndexedWordBytes));
}

}  // namespace

// A word that fills the whole field has no NUL after it, hence the bounded length.
std::string_view SynonymIndexEntry::text() const {
  return std::string_view(word, strnlen(word, kIndexedWordBytes));
}

SynonymIndex SynonymIndex::build(std::span<const uint8_t> file, bool* damaged) {
  SynonymIndex index;
  // About one word in every twelve bytes of a dictionary.
  index.entries_.reserve(file.size() / 12);
  forEachSynonymRecord(file, [&](uint32_t offset, int32_t status, std::string_view text) {
    if (status != kLiveGroup) return;
    // For "a|b" the passes start at 0 and 2, and the last sets from to 4, past the size, which
    // ends the loop. Empty parts are skipped.
    for (size_t from = 0; from <= text.size();) {
      const size_t bar = std::min(text.find('|', from), text.size());
      const std::string_view c = cut(text.substr(from, bar - from));
      from = bar + 1;
      if (c.empty()) continue;
      SynonymIndexEntry e;
      std::memcpy(e.word, c.data(), c.size());
      e.offset = static_cast<int32_t>(offset);
      index.entries_.push_back(e);
    }
  }, damaged);
  // In the signed-byte order of the indexes; a word's earlier group first.
  std::stable_sort(index.entries_.begin(), index.entries_.end(),
                   [](const SynonymIndexEntry& a, const SynonymIndexEntry& b) {
                     return compareKeyRanges(a.word, kIndexedWordBytes, b.word, kIndexedWordBytes) < 0;
                   });
  return index;
}

std::optional<int32_t> SynonymIndex::find(std::string_view word) const {
  SynonymIndexEntry wanted;
  const std::string_view c = cut(word);
  std::memcpy(wanted.word, c.data(), c.size());
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), wanted,
                                   [](const SynonymIndexEntry& a, const SynonymIndexEntry& b) {
                                     // Must stay the same order as the sort in build, or the
                                     // search misses words.
                                     return compareKeyRanges(a.word, kIndexedWordBytes, b.word, kIndexedWordBytes) < 0;
                                   });
  // lower_bound gives the first entry not below the word, which may be another word. Among equal
  // words it is the earliest group, thanks to the stable sort.
  if (it == entries_.end() || std::memcmp(it->word, wanted.word, kIndexedWordBytes) != 0) return std::nullopt;
  return it->offset;
}

std::optional<std::vector<std::string>> synonymGroupAt(std::span<const uint8_t> file, int64_t offset) {
  if (offset < 0 || static_cast<uint64_t>(offset) > file.size()) return std::nullopt;
  ByteReader r(file);
  const auto at = static_cast<size_t>(offset);
  if (!r.has(at, kGroupHeadBytes)) return std::nullopt;
  const int32_t length = r.longAt(at);
  const int32_t status = r.longAt(at + 4);
  // The sign is tested before the cast, which would turn a negative length into a huge size.
  if (length < 0 || status != kLiveGroup || !r.has(at + kGroupHeadBytes, static_cast<size_t>(length)))
    return std::nullopt;
  const auto bytes = r.bytesAt(at + kGroupHeadBytes, static_cast<size_t>(length));
  return synonymWords(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tolmeris::thesaurus
