// Fuzz target: any query text, parsed and run over a small archive, must give
// a result or a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "helvar_fixture.h"
#include "tolmeris/field_types.h"

namespace {

tolmeris::test::Archive& archive() {
  using tolmeris::test::indexField;
  // Built on the first call and shared by every later input. The last argument deletes record 2,
  // which the check on results relies on.
  static tolmeris::test::Archive a(
      {indexField(1, "Titolo", "TIT", tolmeris::kFullText, 200), indexField(2, "Numero", "NUM", tolmeris::kAlphanumeric, 10),
       indexField(3, "Data", "DAT", tolmeris::kDate, 8)},
      {{"legge quadro aree", "A1", "01011999"}, {"decreto legge", "abc\xE8", "02021998"}, {"citt\xE0 e comuni", "B", ""}},
      {}, {2});
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The archive finishes construction inside this initializer, so at exit the engine is destroyed
  // before it.
  static std::unique_ptr<tolmeris::query::QueryEngine> engine = archive().engine();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tolmeris::query::QueryNode root;
  tolmeris::query::ParseError error;
  // The outcome is ignored: rejecting the text is fine, and only a crash counts here.
  tolmeris::query::parseQueryText(text, &root, &error);
  const auto r = engine->runText(text);
  // A refused query must name its reason through a message code.
  if (!r.ok && r.error.code.empty()) __builtin_trap();
  // Record numbers start at 1 and stay below the next free one; deleted record 2 must not surface,
  // even under negation.
  for (int32_t record : r.records)
    if (record < 1 || record >= archive().settings.nextRecord || record == 2) __builtin_trap();
  return 0;
}
