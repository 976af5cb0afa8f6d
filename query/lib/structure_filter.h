// The structure-line filter of a query's result. The engine finds records
// whose structure field satisfies each sub-field condition somewhere in the
// field; this filter keeps only the records in which one line of the field
// satisfies all the conditions of a term at once.
//
// A structure field's value holds lines separated by CR LF, each line the
// values of the sub-fields in order, separated by "|".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::ascora {

// One condition on a sub-field, in the stored text's form.
struct StructureCondition {
  size_t subField = 0;  // position among the field's sub-fields, from 0
  enum class Kind { whole, word, words };
  Kind kind = Kind::whole;  // words: the words of an ADJ or NEAR group, joined by "~"
  bool negated = false;     // the line's value must not satisfy it
  std::string value;
  bool operator==(const StructureCondition&) const = default;
};

// The conditions of one structure-field term.
struct StructureGroup {
  size_t field = 0;  // position of the structure field in the field table
  std::vector<StructureCondition> conditions;
  bool operator==(const StructureGroup&) const = default;
};

// The structure-field terms of a query text ending in "#": consecutive
// conditions on sub-fields of one structure field form a group, each
// condition assigned to its sub-field by code; a term on anything else ends
// the group and is not the filter's business. Dates are brought to the
// stored DDMMYYYY form (an open day or month as "??"), decimals to ",".
std::vector<StructureGroup> structureGroups(std::string_view query, const std::vector<definition::FieldEntry>& fields);

// Whether one line of the group's field satisfies all its conditions, for
// every group, in the record's field values.
bool recordSatisfies(const std::vector<std::string>& values, const std::vector<StructureGroup>& groups,
                     const std::vector<definition::FieldEntry>& fields);

struct FilterRun {
  int64_t checked = 0;           // records read
  int64_t cleared = 0;           // records removed from the result
  std::vector<int32_t> damaged;  // records whose entry or text could not be read (removed)
};

// Reads the text of every record set in the first bitmapSize(nextRecord)
// bytes of `result` and clears the records that no line satisfies. Never
// sets a bit. A record whose entry or text is damaged counts as not
// satisfying and is listed.
FilterRun filterStructureLines(File& pnt, File& text, bool coded, std::span<uint8_t> result, int32_t nextRecord,
                               const std::vector<StructureGroup>& groups,
                               const std::vector<definition::FieldEntry>& fields);

}  // namespace tolmeris::ascora
