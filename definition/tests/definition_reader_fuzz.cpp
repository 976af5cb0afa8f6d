// Feeds arbitrary bytes to the definition program's readers: the field-list
// reader of a definition file, the dblink.inf reader, and the description
// parser of the create_database tool, the rewrite of layout files, and the
// readers of a field's modification: the entry settings carried over, a key
// index lengthened, a record text changed.
#include <cstdint>
#include <string_view>

#include "definition_io.h"
#include "description.h"
#include "field_modification.h"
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
  std::vector<tolmeris::definition::FieldEntry> old(3);
  old[0].code = "TIT", old[0].type = 4, old[0].length = 60;
  old[1].code = "NUM", old[1].type = 15, old[1].length = 5;
  old[2].code = "ENT", old[2].type = 4, old[2].length = 40;
  modify::carryEntrySettings(file, old, {{"TTL", "TIT", 4, 60}, {"NUM", "NUM", 15, 8}});
  modify::lengthenKeyIndex(file, 5, 8, true, 0);
  modify::changeFieldValue(std::string_view(reinterpret_cast<const char*>(data), size), 4, 1,
                           [](std::string_view v) { return modify::zeroPrefixed(v, 3, 0); });
  return 0;
}
