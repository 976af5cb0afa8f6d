// The sort of a result's records by the value of one field: a sort record
// per result record (word L = key length + 4, the key, the long record
// number) written to the sort work file fsortind.ind, sorted by the external
// sort on the whole key as signed bytes, and the record numbers read back in
// their new order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::maintenance {

inline constexpr char kSortWorkFile[] = "fsortind.ind";

// Fields of types 4, 6, 10, 15, 19, 20, 22, 25, 26, 27, 30 and 31.
bool isSortable(uint16_t type);

// The key of a value: a date (10, 30) as YYYYMMDD from the stored DDMMYYYY
// and a NUL (an empty date the NUL alone); a number (19) left-padded with
// "0" to the field's length, without NUL (a value as long or longer gives
// its first field-length characters); any other value as stored and a NUL.
std::string sortKey(const definition::FieldEntry& field, std::string_view value);

// Appends the sort record of `record` with `key`.
void appendSortRecord(std::string* out, std::string_view key, int32_t record);

enum class SortStatus { ok, stopped, readError, damagedText };

// Writes the sort record of each of `records` (their order in the result),
// the key from the value of field `position` of the field table, to `sink`
// in pieces. `stopRequested` is asked after each record.
SortStatus writeSortRecords(File& pnt, File& text, const definition::Definition& definition, size_t position,
                            const std::vector<int32_t>& records,
                            const std::function<bool(std::string_view)>& sink,
                            const std::function<bool()>& stopRequested, int32_t* failedRecord = nullptr);

// The record numbers of a sorted work file, at most `count` of them; false
// when a record's length is under 4 or runs past the file.
bool readSortedRecords(std::string_view bytes, size_t count, std::vector<int32_t>* out);

}  // namespace tolmeris::maintenance
