/*
 * Finds query terms in a list of text nodes and returns the places to mark. evidenziaTermini tries
 * each node against the terms of its field: a term without a distance goes through
 * cercaOccorrenze, one with a distance through cercaVicinanza, which may run on into later nodes.
 * Both ask cercaTermine for the next matching word, and it chooses between horspool and
 * wordByWord. codePage_ and caseFlag_ steer the comparison and are only read here.
 */
#include "term_matcher.h"

#include <algorithm>
#include <array>

#include "tolmeris/tokenizer.h"

namespace tolmeris::highlight {
namespace {

uint8_t at(std::string_view text, size_t i) {
  return static_cast<uint8_t>(text[i]);
}

size_t wordEnd(std::string_view text, size_t from) {
  while (from < text.size() && !endsWord(at(text, from))) ++from;
  return from;
}

std::vector<std::string_view> proximityWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('~', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

bool endsWord(uint8_t c) {
  return c == '~' || words::isSeparator(c);
}

// A "$" at the end is not marked: "cat$" marks 3 characters, however long the word found.
size_t markedLength(std::string_view word) {
  return !word.empty() && word.back() == '$' ? word.size() - 1 : word.size();
}

bool TermMatcher::isCapital(uint8_t c) const {
  return words::lowerCase(c, codePage_) != c;
}

// Folding pairs a capital only with the byte 32 above it, as "A" 65 with "a" 97; other case pairs
// stay different.
bool TermMatcher::same(uint8_t a, uint8_t b, bool fold) const {
  if (a == b) return true;
  if (!fold) return false;
  return (isCapital(a) && b == a + 32) || (isCapital(b) && a == b + 32);
}

// `start` must be the first byte of a word, as only the text from there to the word's end is
// compared.
bool TermMatcher::wordMatches(std::string_view term, std::string_view text, size_t start) const {
  const bool truncated = !term.empty() && term.back() == '$';
  const std::string_view core = truncated ? term.substr(0, term.size() - 1) : term;
  if (core.empty() || start >= text.size()) return false;
  const std::string_view word = text.substr(start, wordEnd(text, start) - start);
  if (core.find('?') != std::string_view::npos) {
    // A wildcard term compares whole words, with or without its "$".
    if (word.size() != core.size()) return false;
    for (size_t i = 0; i < core.size(); ++i) {
      // Wildcard terms fold case only for caseFlag_ 1, plain terms for any nonzero value.
      if (core[i] != '?' && !same(at(core, i), at(word, i), caseFlag_ == 1)) return false;
    }
    return true;
  }
  if (truncated ? word.size() < core.size() : word.size() != core.size()) return false;
  for (size_t i = 0; i < core.size(); ++i) {
    if (!same(at(core, i), at(word, i), caseFlag_ != 0)) return false;
  }
  return true;
}

int64_t TermMatcher::wordByWord(std::string_view term, std::string_view text, size_t from) const {
  size_t p = from;
  // A start inside a word is not a word start: the word is passed over.
  if (p > 0 && p < text.size() && !endsWord(at(text, p - 1))) p = wordEnd(text, p);
  while (true) {
    while (p < text.size() && endsWord(at(text, p))) ++p;
    if (p >= text.size()) return -1;
    if (wordMatches(term, text, p)) return static_cast<int64_t>(p);
    p = wordEnd(text, p);
  }
}

int64_t TermMatcher::horspool(std::string_view term, std::string_view text, size_t from, bool wholeWord) const {
  const size_t m = term.size();
  const size_t n = text.size();
  if (m == 0 || from > n || n - from < m) return -1;
  std::array<size_t, 256> shift;
  shift.fill(m);
  // Leaves out the last character, so no shift is 0, and keeps the rightmost place of each other
  // one: "anna" gives n 1, a 3 and all other bytes 4.
  for (size_t i = m - 1; i-- > 0;) {
    if (shift[at(term, i)] == m) shift[at(term, i)] = m - 1 - i;
  }
  size_t p = from + m - 1;
  while (p < n) {
    size_t k = 0;
    while (k < m && text[p - k] == term[m - 1 - k]) ++k;
    if (k == m) {
      const size_t s = p - m + 1;
      const bool startsWord = s == 0 || endsWord(at(text, s - 1));
      const bool wordEnds = p + 1 >= n || endsWord(at(text, p + 1));
      // A truncated term needs only the word start: "cat$" finds "catalog" but not "concat".
      if (startsWord && (!wholeWord || wordEnds)) return static_cast<int64_t>(s);
    }
    p += shift[at(text, p)];
  }
  return -1;
}

int64_t TermMatcher::cercaTermine(std::string_view term, std::string_view text, size_t from) const {
  const bool truncated = !term.empty() && term.back() == '$';
  const std::string_view core = truncated ? term.substr(0, term.size() - 1) : term;
  if (core.empty()) return -1;
  // horspool compares bytes exactly, so it can neither fold case nor take "?"; such terms go word
  // by word.
  if (core.find('?') == std::string_view::npos && caseFlag_ == 0) return horspool(core, text, from, !truncated);
  return wordByWord(term, text, from);
}

void TermMatcher::cercaOccorrenze(const Term& term, std::span<const NodeText> nodes, size_t node,
                                  std::vector<Hit>& hits) const {
  if (node >= nodes.size()) return;
  if (term.distance != 0) {
    cercaVicinanza(term, nodes, node, hits);
    return;
  }
  const std::string_view text = nodes[node].text;
  const size_t length = markedLength(term.text);
  if (length == 0) return;
  size_t pos = 0;
  while (pos < text.size()) {
    const int64_t i = cercaTermine(term.text, text, pos);
    if (i < 0) return;
    hits.push_back({node, static_cast<size_t>(i), length});
    // Resumes behind the marked part, perhaps inside a word; both searches refuse a start there,
    // so a truncated term does not hit the same word twice.
    pos = static_cast<size_t>(i) + length;
  }
}

void TermMatcher::cercaVicinanza(const Term& term, std::span<const NodeText> nodes, size_t node,
                                 std::vector<Hit>& hits) const {
  if (node >= nodes.size()) return;
  const std::vector<std::string_view> words = proximityWords(term.text);
  if (words.empty()) return;
  const std::string_view first = nodes[node].text;
  size_t pos = 0;
  while (pos < first.size()) {
    const int64_t found = cercaTermine(words[0], first, pos);
    if (found < 0) return;
    const size_t start = static_cast<size_t>(found);
    // Held back until all words are found, so an incomplete group leaves no hits.
    std::vector<Hit> group{{node, start, markedLength(words[0])}};
    size_t current = node;
    size_t p = wordEnd(first, start);
    bool complete = true;
    for (size_t j = 1; j < words.size() && complete; ++j) {
      // Steps start afresh for each further word. With distance 2, "a~b" matches "a x b" (one
      // step) but not "a x y b", where y brings the second.
      int32_t steps = 0;
      while (true) {
        // Over the separators, into the following nodes where a text ends.
        while (true) {
          const std::string_view text = nodes[current].text;
          if (p >= text.size()) {
            do {
              // Passing into another node costs no step, and its field is not compared.
              ++current;
            } while (current < nodes.size() && nodes[current].text.empty());
            if (current >= nodes.size()) return;  // the end of the list ends the search
            p = 0;
            continue;
          }
          if (!endsWord(at(text, p))) break;
          // A blank is free, while any other separator uses up a step.
          if (text[p] != ' ') ++steps;
          ++p;
        }
        const std::string_view text = nodes[current].text;
        if (wordMatches(words[j], text, p)) {
          group.push_back({current, p, markedLength(words[j])});
          p = wordEnd(text, p);
          break;
        }
        if (++steps >= term.distance) {
          complete = false;
          break;
        }
        p = wordEnd(text, p);
      }
    }
    if (!complete) {
      // Only the first word is passed over, so a later start gets its chance: "a~b" with distance
      // 1 fails at x in "a x a b", then matches from index 4.
      pos = start + std::max<size_t>(1, markedLength(words[0]));
      continue;
    }
    hits.insert(hits.end(), group.begin(), group.end());
    // Later words in later nodes: their own field's pass finds what follows there.
    if (current != node) return;
    pos = p;
  }
}

std::vector<Hit> TermMatcher::evidenziaTermini(std::span<const Term> terms, std::span<const NodeText> nodes) const {
  std::vector<Hit> hits;
  for (size_t n = 0; n < nodes.size(); ++n) {
    for (const Term& term : terms) {
      if (term.field == nodes[n].field) cercaOccorrenze(term, nodes, n, hits);
    }
  }
  // Needed because a proximity hit in a later node is added before that node's own hits, and terms
  // are searched one after another. Hits at the same place all stay, in the order found.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Hit& a, const Hit& b) { return a.node != b.node ? a.node < b.node : a.start < b.start; });
  return hits;
}

}  // namespace tolmeris::highlight
