// Writes well-formed definition and layout files for the fuzz targets to start from.
#include <fstream>
#include <string>

#include "database_builder.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  test::FixtureDatabase db;
  db.fields = test::standardFields();
  definition::FieldEntry structure = test::field(4, "Riferimenti", "RIF", kStructure, 0);
  structure.structure = true;
  definition::FieldEntry sub = test::field(0, "Articolo", "ART", kAlphanumeric, 10);
  sub.checks.noDuplicates = true;
  structure.subFields = {sub, test::field(0, "Comma", "COM", kInteger, 5)};
  db.fields.push_back(structure);
  definition::FieldEntry checked = test::field(5, "Anno", "ANN", kInteger, 4);
  checked.checks.required = true;
  checked.checks.valueTest = definition::kTagBetween;
  checked.checks.values = "1900|2100";
  checked.checks.condition = definition::FieldCondition{3, "1|9", "NUM", 1, "x"};
  db.fields.push_back(checked);
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"fdef.def", definition::writeDefinition(test::fixtureDefinition(db))},
      {"flayout.def", layout::writeLayoutFile({test::fixtureLayout(db)})},
  };
  for (const auto& s : seeds) {
    std::ofstream out(folder + "/" + s.name, std::ios::binary);
    if (!out.write(s.bytes.data(), static_cast<std::streamsize>(s.bytes.size()))) return 1;
  }
  return 0;
}
