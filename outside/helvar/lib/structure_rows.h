// The rows of a structure field: a brace or "&" group of terms on the
// sub-fields of one structure field holds only where one row of the stored
// value satisfies every member, checked on the record texts.
#pragma once

#include <cstdint>
#include <vector>

#include "engine_context.h"
#include "live_records.h"
#include "query_text.h"

namespace tolmeris::query::engine {

class StructureRows {
 public:
  StructureRows(EngineContext& context, LiveRecords& live) : context_(context), live_(live) {}

  // Whether a brace or "&" group is made of terms on sub-fields of one
  // structure field (two or more), so that its members must hold in one row.
  bool rowGroup(const QueryNode& group) const;
  // Keeps the records in which one row of the structure field satisfies every
  // member, when the members are all terms on sub-fields of one structure field.
  std::vector<int32_t> sameRow(const QueryNode& group, std::vector<int32_t> candidates);

 private:
  // Whether one member term holds for a cell of its sub-field.
  bool cellHolds(const QueryNode& m, const definition::FieldEntry& sub, std::string_view cell);

  EngineContext& context_;
  LiveRecords& live_;
};

}  // namespace tolmeris::query::engine
