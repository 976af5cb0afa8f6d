// The word index of a synonym dictionary (sino_%03d.ths, thesaurus_file.h),
// made when a query dialog opens: one 24-byte entry for every word of every
// live group, the word in the first 20 bytes (zero-padded, longer words cut)
// and the 32-bit offset of its group's head in the file, sorted in the
// signed-byte order of the indexes (a word in two groups: the earlier group
// first). The sort is done in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::thesaurus {

inline constexpr size_t kIndexedWordBytes = 20;
inline constexpr size_t kIndexEntryBytes = 24;

struct SynonymIndexEntry {
  char word[kIndexedWordBytes] = {};
  int32_t offset = 0;
  std::string_view text() const;  // the word up to its first NUL
};
static_assert(sizeof(SynonymIndexEntry) == kIndexEntryBytes);

class SynonymIndex {
 public:
  SynonymIndex() = default;
  // The index of a synonym dictionary's bytes. A group whose length is
  // negative or runs past the file ends the reading; what came before is
  // indexed (*damaged says so when given). Deleted groups are left out.
  static SynonymIndex build(std::span<const uint8_t> file, bool* damaged = nullptr);

  const std::vector<SynonymIndexEntry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

  // The offset of the group of `word` (compared over its first 20
  // characters, exactly), or none.
  std::optional<int32_t> find(std::string_view word) const;

 private:
  std::vector<SynonymIndexEntry> entries_;
};

// The words of the group whose head is at `offset`, or none when no live
// group head with its text lies there.
std::optional<std::vector<std::string>> synonymGroupAt(std::span<const uint8_t> file, int64_t offset);

}  // namespace tolmeris::thesaurus
