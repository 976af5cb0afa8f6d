/*
 * Builds an indexed archive in memory and puts the same database on disk, so that answers from the
 * files can be compared with the engine's own. The shorter overloads fill in records, fields, code
 * or name and end in the last one, which does the writing. engineRecords then queries the archive
 * that it returned.
 */
#include "query_fixture.h"

#include <stdexcept>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"

namespace tolmeris::test {

std::unique_ptr<Archive> writeIndexedDatabase(const std::string& root) {
  // Values recur on purpose of comparison: A200 stands in the second and fourth rows, legge|1998
  // in the third and sixth. The bar parts the subfields, so decreto|1998 is Tipo decreto and Anno
  // 1998.
  const std::vector<std::vector<std::string>> records = {
      {"legge quadro sulle aree protette", "A100", "15051999", "decreto|1998"},
      {"norme per la tutela delle aree marine", "A200", "01061999", "legge|2001"},
      {"legge regionale quadro", "A300", "20122001", "legge|1998"},
      {"legge sulle aree marine protette", "A200", "02022002", "decreto|2002"},
      {"decreto del presidente", "A100", "03032003", "legge|2003"},
      {"legge di bilancio", "B100", "04042004", "legge|1998"},
  };
  auto structure = indexField(4, "Atti", "STR", kStructure, 0);
  structure.structure = true;
  structure.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 12),
                         indexField(2, "Anno", "ANO", kInteger, 4)};
  return writeIndexedDatabase(
      root,
      {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
       indexField(3, "Data", "DAT", kDate, 8), structure},
      records);
}

std::unique_ptr<Archive> writeIndexedDatabase(const std::string& root, std::vector<definition::FieldEntry> fields,
                                              const std::vector<std::vector<std::string>>& records) {
  return writeIndexedDatabase(root, kIndexedCode, kIndexedName, std::move(fields), records);
}

std::unique_ptr<Archive> writeIndexedDatabase(const std::string& root, int code, const std::string& name,
                                              std::vector<definition::FieldEntry> fields,
                                              const std::vector<std::vector<std::string>>& records) {
  auto archive = std::make_unique<Archive>(std::move(fields), records);
  FixtureDatabase db;
  db.code = code;
  db.name = name;
  // Read back from the archive, because the caller's fields were moved into it.
  db.fields = archive->db.def.fields;
  for (const auto& r : records) db.records.push_back({r});
  writeFixtureDatabase(root, db);
  definition::Definition def = fixtureDefinition(db);
  def.setOptionByte(definition::kWordPositions, 1);
  const std::string folder = databaseFolder(root, code);
  // Written after writeFixtureDatabase, so that the definition with word positions switched on is
  // the one that stays.
  writeFile(folder + "\\fdef.def", definition::writeDefinition(def));
  for (const auto& [path, bytes] : archive->db.fs.files()) {
    const std::string name = path.substr(path.find('/') + 1);
    // Keeps the definition written above from being replaced, and leaves out files in deeper
    // folders.
    if (name == "fdef.def" || name.find('/') != std::string::npos) continue;
    writeFile(folder + "\\" + name, *bytes);
  }
  return archive;
}

// A refused query throws, so it cannot pass for one that finds nothing.
std::vector<int32_t> engineRecords(const Archive& archive, const std::string& text) {
  const auto result = archive.engine()->runText(text);
  if (!result.ok) throw std::runtime_error("the engine refused " + text);
  return result.records;
}

}  // namespace tolmeris::test
