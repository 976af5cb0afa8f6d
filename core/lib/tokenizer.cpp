/*
 * Breaks stored field values into words with positions and passes those worth indexing to a
 * visitor. The field type picks the rules: plain scanning, scanning with a byte that parts values,
 * fixed pieces of a date, or rows and cells of a structure. The scanner finds a word, and the word
 * options then decide whether it is kept, looking it up in the stop word hash table if need be.
 * Positions come from a counter that separators move, so a dropped word leaves its place empty.
 * The byte tables are built once and shared by the scanners.
 */
#include "tolmeris/tokenizer.h"

#include <algorithm>
#include <cstdint>

#include "tolmeris/field_types.h"

namespace tolmeris::words {

namespace {

// The classes of a byte: the separator table's first three; the word
// scanner adds the break byte (a separator) and NUL (a word byte that ends
// the key) for its text.
enum : uint8_t { kWordByte = 0, kBlank = 1, kOtherSeparator = 2, kBreakSeparator = 3, kNulByte = 4 };

struct Tables {
  // Separator classes: kWordByte, kBlank or kOtherSeparator.
  std::array<uint8_t, 256> separator{};
  std::array<uint8_t, 256> lowerLatin{};
  std::array<uint8_t, 256> lowerGreek{};

  Tables() {
    auto mark = [&](int from, int to) {
      for (int c = from; c <= to; ++c) separator[c] = kOtherSeparator;
    };
    // Bytes left unmarked are word bytes, among them '~' and those from 0x80 up. The marked ranges
    // include the apostrophe and the hyphen, so "l'arte" is two words.
    mark(0x02, 0x02);
    mark(0x09, 0x0A);
    mark(0x0D, 0x0D);
    mark(0x21, 0x2F);
    mark(0x3A, 0x40);
    mark(0x5B, 0x60);
    mark(0x7B, 0x7D);
    // Blanks get a class of their own because a break byte adds one less to the counter when it is
    // a blank.
    separator[' '] = kBlank;

    // Both tables start as the identity, so a byte with no lower-case form maps to itself.
    for (int c = 0; c < 256; ++c) lowerLatin[c] = lowerGreek[c] = static_cast<uint8_t>(c);
    for (int c = 'A'; c <= 'Z'; ++c) lowerLatin[c] = lowerGreek[c] = static_cast<uint8_t>(c + 32);
    // Code page 1252: the accented capitals, and the capitals of 0x8A-0x9F.
    for (int c = 0xC0; c <= 0xDE; ++c) {
      // 0xD7 is the multiplication sign, which has no lower case.
      if (c != 0xD7) lowerLatin[c] = static_cast<uint8_t>(c + 32);
    }
    lowerLatin[0x8A] = 0x9A;
    lowerLatin[0x8C] = 0x9C;
    lowerLatin[0x8E] = 0x9E;
    lowerLatin[0x9F] = 0xFF;
    // Code page 1253: Alpha-Rho and Sigma-Upsilon with dialytika, and the
    // capitals with tonos.
    for (int c = 0xC1; c <= 0xD1; ++c) lowerGreek[c] = static_cast<uint8_t>(c + 32);
    // Starts after 0xD2, which has no letter in this code page.
    for (int c = 0xD3; c <= 0xDB; ++c) lowerGreek[c] = static_cast<uint8_t>(c + 32);
    lowerGreek[0xA2] = 0xDC;
    lowerGreek[0xB8] = 0xDD;
    lowerGreek[0xB9] = 0xDE;
    lowerGreek[0xBA] = 0xDF;
    lowerGreek[0xBC] = 0xFC;
    lowerGreek[0xBE] = 0xFD;
    lowerGreek[0xBF] = 0xFE;
  }
};

const Tables& tables() {
  // Built on the first call and constant from then on, so threads can share it.
  static const Tables t;
  return t;
}

bool allDigits(std::string_view word) {
  // An empty word would count as digits; keepWord turns it away before asking.
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// Answers from the shared table alone, without the tilde, break byte and NUL rules that a scanner
// adds to its own copy.
bool isSeparator(uint8_t c) {
  return tables().separator[c] != kWordByte;
}

void normaliseFieldText(std::span<char> text) {
  for (char& c : text) {
    const auto b = static_cast<uint8_t>(c);
    // Line ends are kept because they part rows and values for the scanners. A byte is replaced by
    // one blank, so lengths and offsets don't change.
    if ((b >= 0x01 && b <= 0x1F && b != '\n' && b != '\r') || b == 0x7F) c = ' ';
  }
}

void normaliseFileText(std::string& text) {
  // A Ctrl-Z that ends the text is an old end-of-file mark.
  const size_t eof = text.rfind('\x1A');
  // Only line ends and blanks may follow the mark: "abc", Ctrl-Z, CR, LF becomes "abc". A Ctrl-Z
  // with text after it stays here and is turned into a blank below.
  if (eof != std::string::npos && text.find_first_not_of(std::string_view("\n\r ", 3), eof + 1) == std::string::npos) {
    text.resize(eof);
  }
  for (char& c : text) {
    // NULs have to go here, since normaliseFieldText leaves them as they are.
    if (c == '\0' || c == '~') c = ' ';
  }
  normaliseFieldText(text);
}

uint8_t lowerCase(uint8_t c, int codePage) {
  // Code pages other than 1253 use the Latin table. One byte gives one byte, which keepWord relies
  // on.
  return codePage == 1253 ? tables().lowerGreek[c] : tables().lowerLatin[c];
}

static_assert(kStopWordEntry < 32, "a listed word's length is a bit of lengths_");

// The file is a row of fixed-width entries, each word ending at a blank, a NUL or the entry's end.
// Empty entries and an incomplete last one are skipped.
StopWordList::StopWordList(std::string_view fileBytes) : bytes_(fileBytes) {
  const size_t count = bytes_.size() / kStopWordEntry;
  words_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string_view entry(bytes_.data() + i * kStopWordEntry, kStopWordEntry);
    const size_t end = std::min(entry.find_first_of(std::string_view(" \0", 2)), entry.size());
    if (end > 0) {
      // Offset and length into bytes_, so the words themselves are not copied.
      words_.push_back({i * kStopWordEntry, end});
      lengths_ |= uint32_t{1} << end;
    }
  }
  // Every word of every record is looked up: by the hash of its bytes, at
  // most half the slots taken, so that the file's order does not matter.
  size_t slots = 16;
  while (slots < 2 * words_.size()) slots *= 2;
  slots_.assign(slots, 0);
  for (size_t i = 0; i < words_.size(); ++i) {
    size_t at = hashOf(text(words_[i])) & (slots - 1);
    while (slots_[at] != 0) at = (at + 1) & (slots - 1);
    // Stored as index + 1, because 0 marks a free slot.
    slots_[at] = static_cast<uint32_t>(i + 1);
  }
}

size_t StopWordList::hashOf(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  // The upper half is folded in because the mask uses only the low bits.
  return static_cast<size_t>(h ^ (h >> 32));
}

// The word must already be in lower case; listed words are compared as they stand in the file.
bool StopWordList::contains(std::string_view lowerWord) const {
  if (!holdsLength(lowerWord.size())) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t at = hashOf(lowerWord) & mask; slots_[at] != 0; at = (at + 1) & mask) {
    if (text(words_[slots_[at] - 1]) == lowerWord) return true;
  }
  return false;
}

WordOptions WordOptions::fromOptionsBlock(std::span<const uint8_t, 512> block, int codePage,
                                          const StopWordList* stopList) {
  WordOptions o;
  o.stopWords = block[21];
  o.shortWords = block[22];
  o.digits = block[23];
  o.codePage = codePage;
  // Only the pointer is kept, so the list must outlive the options.
  o.stopList = stopList;
  return o;
}

// The cheap tests on length and digits come before the stop word lookup.
bool keepWord(std::string_view word, const WordOptions& options) {
  if (word.empty()) return false;
  if (word.size() <= 2 && options.shortWords == 0) return false;
  if (options.digits == 0) {
    if (allDigits(word)) return false;
  } else if (options.digits != 1) {
    // Digits set to 0 drops words made of digits alone and 1 keeps them; with another value no
    // word is kept.
    return false;
  }
  if (options.stopWords == 1 && options.stopList != nullptr && options.stopList->size() != 0) {
    // Lower-casing keeps a word's length: a word of a length that no listed
    // word has is kept without being looked up.
    const size_t n = std::min(word.size(), kMaxKeyBytes);
    if (!options.stopList->holdsLength(n)) return true;
    char lower[kMaxKeyBytes];
    for (size_t i = 0; i < n; ++i)
      lower[i] = static_cast<char>(lowerCase(static_cast<uint8_t>(word[i]), options.codePage));
    if (options.stopList->contains(std::string_view(lower, n))) return false;
  }
  return true;
}

WordScanner::WordScanner(std::string_view text, const WordOptions& options, int32_t counter, ScanRules rules)
    : text_(text), counter_(counter), options_(options) {
  // A copy of the shared table, so that the rules below hold for this scanner alone.
  classes_ = tables().separator;
  if (rules.tildeSeparates) classes_['~'] = kOtherSeparator;
  const auto breakByte = static_cast<uint8_t>(rules.breakByte);
  // A break byte that is not a separator moves nothing.
  if (breakByte != 0 && classes_[breakByte] != kWordByte) {
    // Reads the break byte's old class, so it must come before the line that overwrites it.
    adds_[kBreakSeparator] = kValueGap + (classes_[breakByte] == kOtherSeparator ? 1 : 0);
    classes_[breakByte] = kBreakSeparator;
  }
  // Done last: up to here 0 is an ordinary word byte, and as a break byte it means that there is
  // none.
  classes_[0] = kNulByte;
}

// Goes on from where the last call stopped and passes over unwanted words until one is kept or the
// text ends.
bool WordScanner::next(Word* word) {
  const uint8_t* const classes = classes_.data();
  const auto* const p = reinterpret_cast<const uint8_t*>(text_.data());
  const size_t n = text_.size();
  // Checks for three classes with one comparison: a word byte wraps from 0 - 1 to 255 and a NUL
  // gives 3, while the separators give 0 to 2.
  auto separates = [&](size_t at) { return static_cast<uint8_t>(classes[p[at]] - kBlank) < 3; };
  while (at_ < n) {
    // A run of separators moves the counter: 1 for the run, and what each of
    // its bytes adds.
    if (separates(at_)) {
      ++counter_;
      do {
        counter_ += adds_[classes[p[at_]]];
        ++at_;
      } while (at_ < n && separates(at_));
      // The counter has already moved for a closing run of separators, and a caller that carries
      // it on counts that run.
      if (at_ >= n) return false;
    }
    // The word up to the next separator; its key stops at a NUL, and after
    // kMaxKeyBytes bytes.
    const size_t start = at_;
    // Stands for no NUL seen, so that the minimum below ignores it.
    size_t keyEnd = SIZE_MAX;
    for (;;) {
      while (at_ < n && classes[p[at_]] == kWordByte) ++at_;
      if (at_ == n || classes[p[at_]] != kNulByte) break;
      // The first NUL ends the key but not the word: "ab", NUL, "cd" is one word with the key
      // "ab". A word that begins with a NUL has an empty key and is dropped.
      keyEnd = std::min(keyEnd, at_);
      ++at_;
    }
    keyEnd = std::min({keyEnd, at_, start + kMaxKeyBytes});
    const std::string_view key(text_.data() + start, keyEnd - start);
    if (keepWord(key, options_)) {
      word->key = key;
      // The counter is not moved by the word itself, only by separators, so a dropped word doesn't
      // pull later positions together.
      word->position = counter_ + 1;
      return true;
    }
  }
  return false;
}

namespace {

// The counter is taken in and given back, which lets the next value of the same column go on from
// there.
void scanInto(std::string_view text, const WordOptions& options, int32_t* counter, ScanRules rules, int subField,
              int kind, const std::function<void(const FieldWord&)>& visit) {
  WordScanner scan(text, options, *counter, rules);
  for (Word w; scan.next(&w);) visit({subField, kind, w.key, w.position});
  *counter = scan.counter();
}

void datePart(std::string_view part, int32_t position, const WordOptions& options, int subField,
              const std::function<void(const FieldWord&)>& visit) {
  // Date parts obey the word options too, so a day or month can be dropped for being short or all
  // digits; the other parts keep their positions.
  if (keepWord(part, options)) visit({subField, 1, part, position});
}

void structureWords(std::span<const uint16_t> subFieldTypes, std::string_view stored, const WordOptions& options,
                    const std::function<void(const FieldWord&)>& visit) {
  // One counter for each column, kept across rows, so the positions in a column grow from row to
  // row.
  std::array<int32_t, 256> counters{};
  const size_t subFields = std::min<size_t>(subFieldTypes.size(), counters.size());
  size_t at = 0;
  while (at < stored.size()) {
    size_t end = stored.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = stored.size();
    const std::string_view row = stored.substr(at, end - at);
    // A run of line ends counts as one, so blank rows move no counter.
    at = stored.find_first_not_of("\r\n", end);
    if (at == std::string_view::npos) at = stored.size();
    if (row.empty()) continue;
    size_t cellAt = 0;
    for (size_t m = 0; m < subFields; ++m) {
      std::string_view cell;
      // A row with too few bars gives empty cells for the missing columns. Their counters still
      // move, which keeps the count of rows the same in every column.
      if (cellAt <= row.size()) {
        size_t cellEnd = row.find('|', cellAt);
        if (cellEnd == std::string_view::npos) cellEnd = row.size();
        cell = row.substr(cellAt, cellEnd - cellAt);
        cellAt = cellEnd + 1;
      }
      const int sub = static_cast<int>(m + 1);
      switch (subFieldTypes[m]) {
        case kAlphanumericSpan:
          scanInto(cell, options, &counters[m], {}, sub, 1, visit);
          counters[m] += kValueGap;
          break;
        case kMultiSpan:
          // '#' parts the values inside one cell and widens the distance between their words.
          scanInto(cell, options, &counters[m], {false, '#'}, sub, 1, visit);
          counters[m] += kValueGap;
          break;
        case kDateSecondForm:
          if (cell.size() >= 8) {
            datePart(cell.substr(0, 4), counters[m] + 1, options, sub, visit);
            datePart(cell.substr(4, 2), counters[m] + 2, options, sub, visit);
            datePart(cell.substr(6, 2), counters[m] + 3, options, sub, visit);
          }
          // Added whether or not the cell held a full date, so short cells take up the same room.
          counters[m] += 103;
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace

// Types not named in the switch have no words, so the visitor is not called for them.
void forEachWordKey(uint16_t type, std::span<const uint16_t> subFieldTypes, std::string_view stored,
                    const WordOptions& options, const std::function<void(const FieldWord&)>& visit) {
  int32_t counter = 0;
  switch (type) {
    case kFullText:
      scanInto(stored, options, &counter, {}, 0, 0, visit);
      break;
    case kTextFile:
      scanInto(stored, options, &counter, {true, 0}, 0, 0, visit);
      break;
    case kAlphanumericSpan:
    case kTableSpan:
    case kDbLinkSpan:
      scanInto(stored, options, &counter, {}, 0, 1, visit);
      break;
    case kTableMultiSpan:
    case kMultiSpan:
      // The values of these types are parted by carriage returns, so words of two values don't get
      // neighbouring positions.
      scanInto(stored, options, &counter, {false, '\r'}, 0, 1, visit);
      break;
    case kDateSecondForm:
      if (stored.size() >= 8) {
        // The parts here are 2, 2 and 4 bytes long, whereas a date in a structure cell has its
        // 4-byte part first.
        datePart(stored.substr(0, 2), 1, options, 0, visit);
        datePart(stored.substr(2, 2), 2, options, 0, visit);
        datePart(stored.substr(4, 4), 3, options, 0, visit);
      }
      break;
    case kStructure:
      structureWords(subFieldTypes, stored, options, visit);
      break;
    default:
      break;
  }
}

}  // namespace tolmeris::words
