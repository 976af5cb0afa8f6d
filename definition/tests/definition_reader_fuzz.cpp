// Feeds arbitrary bytes to the definition program's readers: the field-list
// reader of a definition file, the dblink.inf reader, and the description
// parser of the create_database tool, and the rewrite of layout files.
#include <cstdint>
#include <string_view>

#include "definition_io.h"
#include "description.h"
#include "layout_upkeep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris::definer;
  std::span<const uint8_t> file(data, size);
  auto read = readFieldList(file);
  if (read.list) {
    RecordingSink sink;
    decodeDbLinks(file, *read.list, sink);
    buildDefinition(*read.list, "fuzz", {});
  }
  auto parsed = parseDescription(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)parsed;
  rewriteLayouts(file, LayoutFile::user, LayoutChange::remove,
                 [](tolmeris::layout::LayoutEntry& e) { removeLayoutField(e, "AAA"); });
  return 0;
}
