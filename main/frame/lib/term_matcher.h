// The query terms of the last query and where they stand in a composed
// record: the record window paints these stretches as hits and jumps from one
// to the next.
//
// A term is searched in the texts of the display nodes of the field that the
// query named. Its forms: a whole word; "$" at its end, a word start
// (truncation); "?", any one character of a whole word (wildcard); a
// proximity term, words joined by "~" that must follow one another with at
// most `distance` steps between two of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::highlight {

// One term of the last query (TermineQuery as the session keeps it).
struct Term {
  std::string field;     // code of the field the term was searched in
  int32_t distance = 0;  // 0: plain term; else the steps allowed between two words
  std::string text;      // the word(s): a plain term is one word, a proximity term words joined by "~"
};

// A display node as the matcher sees it: its text and the code of its field.
struct NodeText {
  std::string_view text;
  std::string_view field;
};

// A hit: a stretch of one node's text.
struct Hit {
  size_t node = 0;
  size_t start = 0;
  size_t length = 0;
  bool operator==(const Hit&) const = default;
};

// How two characters compare: with case folding on (the session's
// case-insensitive flag not 0) a capital of the code page also matches the
// character 32 above it. The wildcard compare folds only when the flag is 1.
class TermMatcher {
 public:
  TermMatcher(int32_t caseFlag, int codePage) : caseFlag_(caseFlag), codePage_(codePage) {}

  // Offset of the first match of a plain term in `text` at or after `from`,
  // or -1. The text before `from` still counts for the word-start test.
  int64_t cercaTermine(std::string_view term, std::string_view text, size_t from) const;

  // Appends the hits of one term in node `node` of `nodes`. A proximity term
  // may continue into the nodes that follow.
  void cercaOccorrenze(const Term& term, std::span<const NodeText> nodes, size_t node, std::vector<Hit>& hits) const;

  // The proximity search of a term whose first word lies in node `node`.
  void cercaVicinanza(const Term& term, std::span<const NodeText> nodes, size_t node, std::vector<Hit>& hits) const;

  // Every hit of every term in the nodes of the term's field, in node order.
  std::vector<Hit> evidenziaTermini(std::span<const Term> terms, std::span<const NodeText> nodes) const;

 private:
  bool same(uint8_t a, uint8_t b, bool fold) const;
  bool isCapital(uint8_t c) const;
  // Whether the word at `at` (ending at the first separator or "~") matches
  // the term's word form: whole word, prefix ("$"), wildcard ("?").
  bool wordMatches(std::string_view word, std::string_view text, size_t at) const;
  int64_t horspool(std::string_view term, std::string_view text, size_t from, bool wholeWord) const;
  int64_t wordByWord(std::string_view term, std::string_view text, size_t from) const;

  int32_t caseFlag_;
  int codePage_;
};

// The length of the stretch that a hit of `word` marks: the word without a final "$".
size_t markedLength(std::string_view word);

// Whether a character ends a word for the matcher: the 36 separators and "~".
bool endsWord(uint8_t c);

}  // namespace tolmeris::highlight
