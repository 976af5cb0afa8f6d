/*
 * Reads two dates and a record total from definition bytes, checking each range first so that
 * short input gives zeros, and formats dates and folder codes as text, where a zero in a date
 * becomes a dash.
 */
#include "database_information.h"

#include <cstdio>

#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"

namespace tolmeris::frame {

namespace {

constexpr size_t kCreatedAt = definition::kIndexDate;
constexpr size_t kUpdatedAt = definition::kSecondIndexDate;
constexpr size_t kTotalAt = definition::kLiveRecords;

// Two decimal digits at `at`; 0 when they are not there or not digits.
int twoDigits(ByteReader& file, size_t at) {
  if (!file.has(at, 2)) return 0;
  const uint8_t tens = file.byteAt(at), units = file.byteAt(at + 1);
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return 0;
  return (tens - '0') * 10 + (units - '0');
}

DefinitionDate dateAt(ByteReader& file, size_t at) {
  // The separators at offsets 2 and 5 are skipped unchecked: for a date at 70 the digits come from
  // 70-71, 73-74 and 76-77.
  return {twoDigits(file, at), twoDigits(file, at + 3), twoDigits(file, at + 6)};
}

}  // namespace

DatabaseInformation readDatabaseInformation(std::span<const uint8_t> definition) {
  ByteReader file(definition);
  DatabaseInformation info;
  info.created = dateAt(file, kCreatedAt);
  info.updated = dateAt(file, kUpdatedAt);
  info.total = file.has(kTotalAt, 4) ? file.longAt(kTotalAt) : 0;
  return info;
}

std::string formatDefinitionDate(const DefinitionDate& date) {
  if (date.day == 0 || date.month == 0 || date.year == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%d/%d/%d", date.day, date.month, date.year);
  return text;
}

std::string databaseFolderLabel(int code) {
  char text[16];
  // Pads to at least three digits: 7 gives "TOLM_007", while 1234 keeps all four digits.
  std::snprintf(text, sizeof text, "TOLM_%03d", code);
  return text;
}

}  // namespace tolmeris::frame
