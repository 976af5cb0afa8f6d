/*
 * Builds permission records in code and turns them into the bytes or the disk file that the tests
 * need. Entries go into profiles, profiles into one byte string, and that string under a database
 * root. A record the builder refuses fails the running test and gives an empty string.
 */
#include "permissions_fixture.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tolmeris::test {

using permissions::DatabaseEntry;
using permissions::FieldEntry;
using permissions::FileRecord;

DatabaseEntry database(const std::string& name, const std::string& rights, std::vector<FieldEntry> fields) {
  DatabaseEntry db;
  db.name = name;
  // The shorter length ends the loop: "1" sets operation 1 and leaves the others as a new entry
  // has them.
  for (size_t k = 0; k < db.rights.size() && k < rights.size(); ++k) db.rights[k] = rights[k] == '1' ? 1 : 0;
  db.fields = std::move(fields);
  return db;
}

FileRecord profile(const std::string& name, const std::string& password, std::vector<DatabaseEntry> databases,
                   bool live) {
  return {{name, password, std::move(databases)}, live};
}

std::string permissionsFile(const std::vector<FileRecord>& records) {
  auto file = permissions::buildPermissionsFile(records);
  EXPECT_TRUE(file) << "a fixture profile does not fit the file";
  return file ? *file : std::string();
}

std::string permissionsPath(const std::string& root) {
  return root + separator() + "tolm_000" + separator() + permissions::kFileName;
}

void writePermissions(const std::string& root, const std::string& bytes) {
  // The folder must exist before the file can be written into it.
  platformFileSystem().makeDirectory(root + separator() + "tolm_000");
  writeFile(permissionsPath(root), bytes);
}

std::vector<FileRecord> standardProfiles() {
  return {
      profile("Mario", "old", {database("Leggi", "111111")}, false),
      profile("Mario", "rossi",
              {database("Leggi", "100000", {{"Note", 2}, {"Titolo", 1}}), database("Sentenze", "100000")}),
      profile("Anna", "20characterspassword", {database("Leggi", "111111"), database("Sentenze", "000100")}),
      profile("Ospite", ""),
  };
}

}  // namespace tolmeris::test
