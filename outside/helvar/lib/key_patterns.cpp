/*
 * Turns the text of a query condition into key patterns. valuePattern makes one pattern of a whole
 * value, while wordSlots cuts a value into words and gives each kept word a pattern and its
 * distance from the kept word before. Both drop everything from the first "$" on.
 */
#include "key_patterns.h"

namespace tolmeris::query::engine {

bool valuePattern(std::string value, Compare compare, KeyPattern* p) {
  // *p is left as it was.
  if (value == "~") return false;
  const size_t dollar = value.find('$');
  const bool open = dollar != std::string::npos;
  if (open) value.resize(dollar);
  // Comparisons come first, so a "?" in their value stays a plain character: "ab$" gives the key
  // "ab".
  if (compare == Compare::less) {
    *p = {KeyPattern::less, value, false};
  } else if (compare == Compare::greater) {
    *p = {KeyPattern::greater, value, false};
  } else if (open && value.empty()) {
    *p = {KeyPattern::any, {}, false};
  } else if (value.find('?') != std::string::npos) {
    *p = {KeyPattern::wildcard, value, open};
  } else {
    *p = {open ? KeyPattern::prefix : KeyPattern::exact, value, false};
  }
  return true;
}

std::vector<WordSlot> wordSlots(const std::string& raw, const words::WordOptions& options) {
  std::vector<WordSlot> slots;
  std::string value = raw;
  const size_t dollar = value.find('$');
  const bool open = dollar != std::string::npos;
  if (open) value.resize(dollar);
  // Each "?" becomes one letter, so offsets in `scanned` also hold in `value`.
  std::string scanned = value;
  for (char& c : scanned)
    if (c == '?') c = 'x';
  words::WordOptions keepAll = options;
  keepAll.stopWords = 0;
  keepAll.shortWords = 1;
  keepAll.digits = 1;
  words::WordScanner scan(scanned, keepAll);
  int32_t last = 0;
  bool first = true;
  for (words::Word w; scan.next(&w);) {
    const size_t at = static_cast<size_t>(w.key.data() - scanned.data());
    const std::string word = value.substr(at, w.key.size());
    const bool pattern = word.find('?') != std::string::npos;
    const bool isLast = at + w.key.size() == value.size();
    const bool prefix = open && isLast && !value.empty();
    WordSlot slot;
    if (prefix && pattern) {
      slot.pattern = {KeyPattern::wildcard, word, true};
    } else if (prefix) {
      slot.pattern = {KeyPattern::prefix, word, false};
    } else if (pattern) {
      slot.pattern = {KeyPattern::wildcard, word, false};
    } else {
      // Only exact words can be dropped; patterns are kept.
      if (!words::keepWord(w.key, options)) continue;  // dropped word: no condition
      slot.pattern = {KeyPattern::exact, word, false};
    }
    // `last` stays at the last kept word: with positions 1, 2, 3 and 2 dropped, the gap is 2.
    slot.gap = first ? 0 : w.position - last;
    slot.ordered = true;
    last = w.position;
    first = false;
    slots.push_back(std::move(slot));
  }
  return slots;
}

}  // namespace tolmeris::query::engine
