/*
 * Links a flat list of terms into first-son and next-brother handles in one pass, and turns path
 * levels into quoted text and back.
 */
#include "thesaurus_walks.h"

#include "term_encoding.h"

namespace tolmeris::ascora {

// Holds `terms` by reference, so the list must outlive the tree.
TermTree::TermTree(const std::vector<thesaurus::Term>& terms)
    : terms_(terms), sons_(terms.size(), 0), brothers_(terms.size(), 0) {
  // The last son seen of each parent (index + 1), and of the top level.
  std::vector<Node> lastSon(terms.size() + 1, 0);
  for (size_t i = 0; i < terms.size(); ++i) {
    const int32_t parent = terms[i].parent;
    // A parent that is negative or not earlier in the list puts the term at the top level, so
    // links only point forward and cannot loop.
    const size_t slot = parent >= 0 && static_cast<size_t>(parent) < i ? static_cast<size_t>(parent) + 1 : 0;
    // Parents -1, 0, 0 give sons_ {2, 0, 0} and brothers_ {0, 3, 0}.
    if (lastSon[slot]) {
      brothers_[lastSon[slot] - 1] = i + 1;
    } else if (slot > 0) {
      sons_[slot - 1] = i + 1;
    }
    lastSon[slot] = i + 1;
  }
}

std::vector<std::string> quotedValues(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while ((i = text.find('\'', i)) != std::string_view::npos) {
    std::string value;
    bool closed = false;
    for (++i; i < text.size(); ++i) {
      if (text[i] != '\'') {
        value += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '\'') {
        value += '\'';
        ++i;
      } else {
        closed = true;
        ++i;
        break;
      }
    }
    // An unclosed quote drops its partial value; those before it are kept.
    if (!closed) break;
    out.push_back(std::move(value));
  }
  return out;
}

std::string levelsText(const std::vector<std::string>& levels) {
  std::string out;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (i) out += "; ";
    out += std::to_string(i + 1) + "-" + quoted(levels[i]);
  }
  return out;
}

}  // namespace tolmeris::ascora
