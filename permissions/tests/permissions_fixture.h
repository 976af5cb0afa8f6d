// Permissions files for tests, built from code.
#pragma once

#include <string>
#include <vector>

#include "permissions_file.h"

namespace tolmeris::test {

// A database entry: `rights` gives the rights of operations 1 to 6 in order,
// '1' granted, anything else refused ("100000": search only).
permissions::DatabaseEntry database(const std::string& name, const std::string& rights,
                                    std::vector<permissions::FieldEntry> fields = {});

permissions::FileRecord profile(const std::string& name, const std::string& password,
                                std::vector<permissions::DatabaseEntry> databases = {}, bool live = true);

// The bytes of a whole file (fails the test for a record that does not fit).
std::string permissionsFile(const std::vector<permissions::FileRecord>& records);

// The file's name under a database root, "<root>/tolm_000/permiss.ini".
std::string permissionsPath(const std::string& root);

// Writes the bytes as the permissions file under `root`, making the system folder.
void writePermissions(const std::string& root, const std::string& bytes);

// A file of three profiles used by several tests:
// - "Mario" (password "rossi"): "Leggi" and "Sentenze" search only; in
//   "Leggi" the field "Note" hidden and "Titolo" view only;
// - "Anna" (password "20characterspassword", 20 characters, no NUL): every
//   right on "Leggi", data entry only on "Sentenze";
// - "Ospite" (empty password): no database.
// A deleted earlier record of "Mario" with password "old" comes first.
std::vector<permissions::FileRecord> standardProfiles();

}  // namespace tolmeris::test
