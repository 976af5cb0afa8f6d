// Feeds arbitrary query logs to their readers: the terms read and the log
// without its last query come out of any bytes without a fault, the latter
// a prefix of the log.
#include <cstdint>
#include <string>

#include "query_log.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;
using namespace tolmeris::frame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  static const std::vector<LogField> fields = {{"TIT", kFullText, false},     {"TES", kFullText, false},
                                               {"NUM", kAlphanumeric, false}, {"DAT", kDate, false},
                                               {"IMP", kCurrency, false},     {"ART", kAlphanumeric, true}};
  for (const LoggedTerm& t : readLoggedTerms(log, fields)) {
    if (t.code.size() > 3) __builtin_trap();
    for (const LogField& f : fields) {
      if (t.value && f.code == t.code) displayValue(f.type, *t.value);
    }
  }
  const std::string shorter = withoutLastQuery(log);
  if (shorter.size() > log.size() || log.substr(0, shorter.size()) != shorter) __builtin_trap();
  return 0;
}
