// What the database information dialog shows of each catalogued database:
// the two dates and the record total kept in its definition file, and its
// folder's name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolmeris::frame {

// A date as the definition keeps it: two-digit day, month and year; 0 for a
// part that is missing or not two digits.
struct DefinitionDate {
  int day = 0;
  int month = 0;
  int year = 0;
};

struct DatabaseInformation {
  int32_t total = 0;       // the live records, the long at offset 546
  DefinitionDate created;  // bytes 70-77: "dd?mm?yy"
  DefinitionDate updated;  // bytes 89-96
};

// Reads the dates and the total from the first bytes of a definition file;
// a part beyond the bytes given reads as 0 (a short file).
DatabaseInformation readDatabaseInformation(std::span<const uint8_t> definition);

// "day/month/year" without leading zeros; "-" when any part is 0.
std::string formatDefinitionDate(const DefinitionDate& date);

// The name of a database's folder as the dialog shows it: "TOLM_001".
std::string databaseFolderLabel(int code);

}  // namespace tolmeris::frame
