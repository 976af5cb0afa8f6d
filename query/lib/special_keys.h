// The special key list of law-reference, normative-link, currency and
// decimal fields: each key in its readable form, once per readable form, and
// the pair of terms a picked key gives: CODE=[-]shown for the display text,
// CODE=[-]key for the query text, unquoted; the query dialog quotes them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace tolmeris::ascora {

// Whether the list of a field type is sorted by its readable forms (dates,
// currency, integers and decimals keep the index's order).
bool sortedKeyList(int type);

// The readable forms met on one page of the list: a form met before is not
// listed again, and the first key read keeps it.
class DistinctForms {
 public:
  bool add(std::string_view shown) { return seen_.emplace(shown).second; }
  void clear() { seen_.clear(); }

 private:
  std::unordered_set<std::string> seen_;
};

struct KeyTerms {
  std::string display;  // CODE=[-]shown
  std::string query;    // CODE=[-]key
};
KeyTerms specialKeyTerms(std::string_view code, std::string_view shown, std::string_view key, bool negated);

// One of the pair as the query dialog appends it: code "=", "-" when the
// value starts with it, the value quoted; of a normative-link (23) query
// value only the act the record holds.
std::string quotedKeyTerm(std::string_view term, int type, bool queryText);

}  // namespace tolmeris::ascora
