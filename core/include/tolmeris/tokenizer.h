// The word rules of the suite: how a text is cut into word keys, which words
// are kept, and the word positions that the adjacency files store. Every
// writer of word keys or positions (indexing, the one-record key update, the
// key rebuild, modification and deletion) goes through this one module, so
// that positions written by one never disagree with those of another.
//
// A word is a run of bytes between separators; its first 20 bytes make its
// key. Positions come from a counter that only separators move: the first
// separator of a run adds 1, and every separator of the run that is not a
// blank adds 1 more; a word stands at counter + 1. A dropped word keeps its
// place, so positions do not depend on the options.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::words {

// Bytes of a word that make its key.
inline constexpr size_t kMaxKeyBytes = 20;
// Size of an entry of a stop-word list file (stopword.ths).
inline constexpr size_t kStopWordEntry = 20;
// Position gap that a value break (the CR between the values of a list, the
// "#" between the items of a list sub-field, a structure row) adds.
inline constexpr int32_t kValueGap = 100;

// The 36 key separators: byte 2, TAB, LF, CR, blank and the punctuation
// 0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7D ("~" is not one).
bool isSeparator(uint8_t c);

// Field text as it is stored and cut into words: bytes 0x01-0x1F other than
// LF and CR, and 0x7F, become blanks. Works in place.
void normaliseFieldText(std::span<char> text);

// The text of a document file: as field text, and NUL and "~" become blanks
// too; a Ctrl-Z followed only by LF, CR or blanks ends the text first.
void normaliseFileText(std::string& text);

// The lower-case form of a byte in code page 1252 (Latin) or 1253 (Greek).
uint8_t lowerCase(uint8_t c, int codePage);

// A stop-word list, read from the bytes of a stopword.ths file: 20-byte
// entries without a header, each word ending at its first blank or NUL or
// after 20 bytes. Words are kept lower case in the file.
class StopWordList {
 public:
  StopWordList() = default;
  explicit StopWordList(std::string_view fileBytes);

  size_t size() const { return words_.size(); }
  // Whether a word of `size` bytes is listed: most words of a text are
  // longer than any the list holds, and need not be looked up.
  bool holdsLength(size_t size) const { return size < 32 && (lengths_ >> size & 1) != 0; }
  // True when `lowerWord` (already lower-cased) is in the list.
  bool contains(std::string_view lowerWord) const;

 private:
  // A word as its place in bytes_, so that a copy of the list reads its own.
  struct Word {
    size_t at = 0, size = 0;
  };
  std::string_view text(const Word& w) const { return std::string_view(bytes_).substr(w.at, w.size); }
  static size_t hashOf(std::string_view bytes);

  std::string bytes_;
  std::vector<Word> words_;  // in the file's order
  // The words by the hash of their bytes, open addressing: each slot the
  // index of a word in words_ plus one, 0 when free; a power of two long.
  std::vector<uint32_t> slots_;
  uint32_t lengths_ = 0;  // bit n set: a word of n bytes is listed (n at most kStopWordEntry)
};

// The key options of a database (definition bytes 533, 534 and 535) and the
// code page of its language.
struct WordOptions {
  uint8_t stopWords = 0;   // 1: words of the stop-word list are dropped
  uint8_t shortWords = 0;  // not 0: words of one or two bytes are kept
  uint8_t digits = 0;      // 0: all-digit words are dropped; 1: kept; other: every word is dropped
  int codePage = 1252;
  const StopWordList* stopList = nullptr;  // used when stopWords is 1

  // The options from block 1 of a definition (file offsets 512-1023).
  static WordOptions fromOptionsBlock(std::span<const uint8_t, 512> block, int codePage, const StopWordList* stopList);
};

// Whether a word (at most kMaxKeyBytes bytes) becomes a key under the options.
bool keepWord(std::string_view word, const WordOptions& options);

// What a separator does besides the rule above.
struct ScanRules {
  bool tildeSeparates = false;  // document text: "~" is a separator too
  char breakByte = 0;           // not 0: this separator also adds kValueGap
};

struct Word {
  std::string_view key;  // into the scanned text: at most kMaxKeyBytes bytes, no NUL
  int32_t position = 0;
};

// Walks the kept words of a text with their positions, without allocating:
//   WordScanner scan(text, options);
//   for (Word w; scan.next(&w);) use(w.key, w.position);
// A key stops at a NUL inside a word; the rest of that word is skipped.
class WordScanner {
 public:
  WordScanner(std::string_view text, const WordOptions& options, int32_t counter = 0, ScanRules rules = {});

  bool next(Word* word);
  // The position counter after the text read so far (after the whole text
  // once next() gave false); a following value of the same counter starts here.
  int32_t counter() const { return counter_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  int32_t counter_;
  WordOptions options_;
  // Each byte's class under the rules: a word byte, a blank, another
  // separator, the break byte (a separator), NUL (a word byte that ends the
  // key); and what a separator of each class adds to the counter.
  std::array<uint8_t, 256> classes_;
  std::array<int32_t, 4> adds_{0, 0, 1, 0};
};

// The word keys of a field's stored value, by the field's type: the words of
// a full text or text-file value (kind 0, the field's own index); the word
// keys (kind 1) of the span types 26-31 and of the structure sub-fields of
// types 26, 29 and 30. Types without word keys give none.
// - 26, 27, 31: the words of the value, positions from 1;
// - 28, 29: the values are separated by CR LF, and each CR adds kValueGap;
// - 30: day, month and year of the DDMMYYYY value at positions 1, 2 and 3;
// - 21: `subFieldTypes` gives the sub-fields' types; rows are separated by CR
//   LF and cells by "|". Each sub-field keeps one counter over the rows: after
//   each row it grows by kValueGap (26, 29; a "#" between the values of a 29
//   adds kValueGap too); a 30 gives characters 1-4, 5-6 and 7-8 of its cell at
//   counter + 1, + 2, + 3 and its counter then grows by 103.
struct FieldWord {
  int subField = 0;  // 0 for the field itself, m for its sub-field m
  int kind = 0;      // 0 the field's own index, 1 its word index
  std::string_view key;
  int32_t position = 0;
};
void forEachWordKey(uint16_t type, std::span<const uint16_t> subFieldTypes, std::string_view stored,
                    const WordOptions& options, const std::function<void(const FieldWord&)>& visit);

}  // namespace tolmeris::words
