// Builds database folders for tests from code: the catalogue line, the
// definition fdef.def, the default layout flayout.def and, when the fixture
// has records, the record texts fpnt.pnt and ftext.ind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/layout_file.h"

namespace tolmeris::test {

// A record of a fixture: its field values (without their "~"). A deleted
// record keeps its text in ftext.ind, but its entry's offset is -1.
struct FixtureRecord {
  std::vector<std::string> values;
  bool deleted = false;
};

struct FixtureDatabase {
  int code = 1;
  std::string name = "Leggi";
  int kind = 1;
  std::vector<definition::FieldEntry> fields;
  int32_t nextRecord = 0;
  bool textsCoded = false;
  bool withFormLayout = true;
  std::vector<definition::AutonumberEntry> autonumbers;
  // Records 1, 2, ...; with records and a next record number of 0, the
  // definition counts records + 1.
  std::vector<FixtureRecord> records;
};

// fpnt.pnt and ftext.ind for records 1, 2, ..., the texts coded or plain.
struct RecordStoreFiles {
  std::string pnt;
  std::string text;
};
RecordStoreFiles recordStoreFiles(const std::vector<FixtureRecord>& records, bool coded);

// A plain field.
definition::FieldEntry field(uint16_t number, const std::string& name, const std::string& code, uint16_t type,
                             uint16_t length);

// The definition of a fixture database, as the definition program writes it
// (creation date 1 March 2024, 10:20:30).
definition::Definition fixtureDefinition(const FixtureDatabase& db);

// A default layout entry that shows every field in order.
layout::LayoutEntry fixtureLayout(const FixtureDatabase& db);

// Writes the database under `root` (the database root): its folder with
// fdef.def and flayout.def, the system folder, and its catalogue line
// appended to the catalogue. Paths use the platform's separator.
void writeFixtureDatabase(const std::string& root, const FixtureDatabase& db);

// The three fields of the fixtures of most tests: title (full text),
// number (alphanumeric) and date.
std::vector<definition::FieldEntry> standardFields();

}  // namespace tolmeris::test
