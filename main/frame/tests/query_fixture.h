// An indexed database for the query road's tests: records analysed and
// indexed by the indexing library, written with its catalogue line and
// definition under a database root, and the engine's own answers on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "helvar_fixture.h"

namespace tolmeris::test {

inline constexpr int kIndexedCode = 3;
inline constexpr char kIndexedName[] = "Indicizzato";

// Writes the database "Indicizzato" (code 3: title, number, date and a
// structure of kind and year) under
// `root`; the archive it was built from answers queries in memory.
std::unique_ptr<Archive> writeIndexedDatabase(const std::string& root);
// The same name and code with the caller's fields and records.
std::unique_ptr<Archive> writeIndexedDatabase(const std::string& root, std::vector<definition::FieldEntry> fields,
                                              const std::vector<std::vector<std::string>>& records);
// Another indexed database of the root, of its own code and name.
std::unique_ptr<Archive> writeIndexedDatabase(const std::string& root, int code, const std::string& name,
                                              std::vector<definition::FieldEntry> fields,
                                              const std::vector<std::vector<std::string>>& records);

// The records that the engine finds for a query text ended by "#".
std::vector<int32_t> engineRecords(const Archive& archive, const std::string& text);

}  // namespace tolmeris::test
