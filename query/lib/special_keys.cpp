/*
 * Writes the display and query terms of a picked key and later quotes them for the query dialog.
 */
#include "special_keys.h"

#include "term_encoding.h"
#include "tolmeris/citation.h"

namespace tolmeris::ascora {

bool sortedKeyList(int type) {
  return !(type == 10 || type == 15 || type == 19 || type == 22 || type == 30);
}

KeyTerms specialKeyTerms(std::string_view code, std::string_view shown, std::string_view key, bool negated) {
  const std::string head = std::string(code) + (negated ? "=-" : "=");
  return {head + std::string(shown), head + std::string(key)};
}

std::string quotedKeyTerm(std::string_view term, int type, bool queryText) {
  const size_t equals = term.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = term.substr(equals + 1);
  std::string head(term.substr(0, equals + 1));
  // The "-" must stay outside the quotes to negate: "AB=-x" becomes "AB=-" and the quoted "x".
  if (!value.empty() && value.front() == '-') {
    head += "-";
    value.remove_prefix(1);
  }
  // The key is reduced before quoting, and only for the query text; the display text keeps its
  // value whole.
  if (queryText && type == 23) value = citation::ownActKey(value);
  return head + quoted(value);
}

}  // namespace tolmeris::ascora
