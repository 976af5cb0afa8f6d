// What a term asks of the key indexes: the pattern of a key, the index it is
// looked for in, and the words of a word condition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "query_text.h"
#include "tolmeris/index_files.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::query::engine {

// A key record's entry: its postings, counts and first block of positions.
using keyindex::KeyEntry;

// What a term asks of a key.
struct KeyPattern {
  enum Kind { exact, prefix, wildcard, less, greater, any } kind = exact;
  std::string text;      // exact/less/greater: the key; prefix: the prefix; wildcard: the pattern
  bool openEnd = false;  // wildcard followed by "$"
};

// Where a word or value is looked for.
struct Target {
  int field = 0;
  int subField = 0;
  int kind = keyindex::kValueKey;
  size_t keyLength = 0;
  bool operator<(const Target& o) const {
    return std::tie(field, subField, kind) < std::tie(o.field, o.subField, o.kind);
  }
};

// One word of a word condition and the gap to the word before it.
struct WordSlot {
  KeyPattern pattern;
  int32_t gap = 0;      // largest allowed distance to the slot before
  bool ordered = true;  // the slot must follow the slot before
};

// Whether a key matches a "?" pattern: of its length, or longer with
// `openEnd` (a "$" after the pattern).
inline bool matchesWildcard(std::string_view key, std::string_view pattern, bool openEnd) {
  if (key.size() < pattern.size() || (!openEnd && key.size() != pattern.size())) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != key[i]) return false;
  return true;
}

// The pattern of a value after its "$" cut; false for "~" (no condition).
bool valuePattern(std::string value, Compare compare, KeyPattern* p);

// The word slots of a word condition: the value cut into words by the word
// rules ("?" kept inside a word, a final "$" making the last word a prefix).
// A word that `options` drop is no condition.
std::vector<WordSlot> wordSlots(const std::string& raw, const words::WordOptions& options);

}  // namespace tolmeris::query::engine
