// The expansion of the field terms of SIN(, SIN+( and HIER( groups by the
// synonym dictionary and the thesaurus that locths.ths attaches to the
// database.
#pragma once

#include <string>
#include <vector>

#include "engine_context.h"
#include "query_text.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris::query::engine {

class Thesauri {
 public:
  explicit Thesauri(EngineContext& context) : context_(context) {}

  // The members of a thesaurus group with the expansion of each plain field
  // term beside it. Values that are prefixes, "~", compared or negated terms,
  // and values of dates, currency and decimals are not expanded.
  bool expandedMembers(const QueryNode& n, std::vector<QueryNode>* out);

 private:
  // The synonym dictionary and the thesaurus that locths.ths attaches to the
  // database, through tabdict.ths. A database with no locths.ths has none:
  // the terms are searched as written. A list or dictionary that cannot be
  // opened or read, or a name the list does not hold, stops the query with
  // its code, as the composing dialogs report it: expanding nothing would
  // give fewer records and look like a full answer.
  bool readThesauri();
  // The values a thesaurus group adds to a value: the other words of the
  // first live synonym group that holds it (words compared over their first
  // 20 characters, as the synonym index keeps them), and every term below
  // the first term of the thesaurus, in depth-first order, whose text is it.
  std::vector<std::string> expansionOf(const std::string& value, Expansion how);

  EngineContext& context_;
  // The attached thesauri, read at the first expansion.
  bool thesauriRead_ = false;
  std::vector<std::vector<std::string>> synonymGroups_;
  std::vector<thesaurus::Term> hierarchy_;
};

}  // namespace tolmeris::query::engine
