/*
 * Checks typed words and a distance, then writes them as one ADJ or NEAR term that repeats the
 * field's code before each word. The checks run in a fixed order and the first failure sets the
 * refusal and leaves the term empty.
 */
#include "proximity_term.h"

#include <vector>

#include "term_encoding.h"

namespace tolmeris::ascora {

bool testCarattereRiservato(char c) {
  switch (c) {
    case 0x02:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

ProximityTerm componiProssimita(std::string_view words, std::string_view code, Proximity mode, int spanMode,
                                std::string_view distance) {
  ProximityTerm out;
  for (char c : words) {
    // The blank is reserved inside a word, but here it separates the words and must pass.
    if (c != ' ' && testCarattereRiservato(c)) {
      out.refusal = {"Q086", ""};
      return out;
    }
  }
  std::vector<std::string_view> list;
  for (size_t at = 0; at < words.size();) {
    const size_t start = words.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // The last word has no blank after it; std::min turns npos into the end of the text.
    const size_t end = std::min(words.find(' ', start), words.size());
    list.push_back(words.substr(start, end - start));
    at = end;
  }
  if (list.size() < 2) {
    out.refusal = {"S009", ""};
    return out;
  }
  // The distance goes into the term as typed, so a sign, a blank or a third digit is refused: "12"
  // passes, "-1" and "123" don't.
  const bool digits = !distance.empty() && distance.size() <= 2 &&
                      distance.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits) {
    out.refusal = {"S010", ""};
    return out;
  }
  std::string term = spanMode == 1 ? "!" : spanMode == 2 ? "!!" : "";
  term += mode == Proximity::adjacent ? "ADJ" : "NEAR";
  term += std::string(distance) + "(";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) term += "; ";
    term += std::string(code) + "=" + quoted(list[i]);
  }
  term += ")";
  // Measured on the finished term, code and quotes included; exactly 32,000 characters is already
  // too long.
  if (term.size() >= kQueryTextBlock) {
    out.refusal = {"S003", ""};
    return out;
  }
  out.term = std::move(term);
  return out;
}

std::string defaultDistance(long setting) {
  return setting > 0 ? std::to_string(setting) : std::string("1");
}

}  // namespace tolmeris::ascora
