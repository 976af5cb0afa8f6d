// Query texts of any bytes through what the query library reads them with:
// the composed log form, the structure-term groups and their line test, and
// a field term's checks and encodings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "field_entry.h"
#include "structure_filter.h"
#include "term_encoding.h"
#include "tolmeris/query_log_writer.h"

namespace {

using tolmeris::test::fieldEntry;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<definition::FieldEntry> fields = {
      fieldEntry("TIT", 1),
      fieldEntry("PER", 21,
                 {fieldEntry("NOM", 1), fieldEntry("DAT", 10), fieldEntry("QUO", 22), fieldEntry("LIS", 8)})};
  querylog::composedLogForm(text);
  const auto groups = ascora::structureGroups(text, fields);
  // The text's own lines as a record's values.
  const size_t cut = text.find('\x01');
  const std::vector<std::string> values = {"titolo", std::string(text.substr(0, cut))};
  ascora::recordSatisfies(values, groups, fields);
  ascora::QueryTexts texts;
  for (int type : {1, 9, 10, 15, 18, 22, 30}) {
    ascora::TermOptions options;
    options.spanMode = type % 3;
    options.negated = type == 10;
    ascora::addFieldTerm(texts, text, options, [type](std::string_view) {
      return std::optional<ascora::FieldInfo>(ascora::FieldInfo{type, 10});
    });
  }
  return 0;
}
