// A field of a definition for the query library's tests, fuzz targets and
// benchmarks: code, type and sub-fields (a structure field when it has any).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tolmeris/definition_file.h"

namespace tolmeris::test {

inline definition::FieldEntry fieldEntry(const char* code, uint16_t type,
                                         std::vector<definition::FieldEntry> subs = {}) {
  definition::FieldEntry f;
  f.code = code;
  f.type = type;
  f.length = 20;
  f.subFields = std::move(subs);
  f.structure = !f.subFields.empty();
  return f;
}

}  // namespace tolmeris::test
