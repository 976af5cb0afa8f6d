// Query texts of any bytes through what the query library reads them with:
// the composed log form, the structure-term groups and their line test, and
// a field term's checks and encodings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "structure_filter.h"
#include "term_encoding.h"
#include "tolmeris/query_log_writer.h"

namespace {

tolmeris::definition::FieldEntry field(const char* code, uint16_t type,
                                       std::vector<tolmeris::definition::FieldEntry> subs = {}) {
  tolmeris::definition::FieldEntry f;
  f.code = code;
  f.type = type;
  f.length = 10;
  f.subFields = std::move(subs);
  f.structure = !f.subFields.empty();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<definition::FieldEntry> fields = {
      field("TIT", 1), field("PER", 21, {field("NOM", 1), field("DAT", 10), field("QUO", 22), field("LIS", 8)})};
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
