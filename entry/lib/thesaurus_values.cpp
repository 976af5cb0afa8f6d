/*
 * Converts a thesaurus value between its stored form, terms joined by '|', and a display line of
 * numbered, quoted terms. A quote inside a term is doubled, which lets valoreThes find where each
 * term ends.
 */
#include "tolmeris/entry/thesaurus_values.h"

namespace tolmeris::entry {

// The terms Roma and l'atto give "1-'Roma'; 2-'l''atto'".
std::string lineaPercorso(const std::vector<std::string>& terms) {
  std::string line;
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i) line += "; ";
    line += std::to_string(i + 1) + "-'";
    for (char c : terms[i]) {
      if (c == '\'') line += '\'';
      line += c;
    }
    line += '\'';
  }
  return line;
}

std::string lineaThes(std::string_view value) {
  std::vector<std::string> terms;
  for (size_t from = 0;;) {
    const size_t bar = value.find('|', from);
    terms.emplace_back(value.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  return lineaPercorso(terms);
}

std::string valoreThes(std::string_view line) {
  std::string value;
  bool first = true;
  size_t at = line.find('\'');
  while (at != std::string_view::npos) {
    // The flag, not an empty value, decides on the bar, so an empty first term keeps its place.
    if (!first) value += '|';
    first = false;
    ++at;
    // The term runs to a single quote; a doubled one stands for a quote.
    while (at < line.size()) {
      if (line[at] == '\'') {
        if (at + 1 < line.size() && line[at + 1] == '\'') {
          value += '\'';
          at += 2;
          continue;
        }
        break;
      }
      value += line[at++];
    }
    // The search resumes after the closing quote, skipping the number and separator; an unclosed
    // term ends the loop.
    at = at < line.size() ? line.find('\'', at + 1) : std::string_view::npos;
  }
  return value;
}

}  // namespace tolmeris::entry
