// The two result sets of a session (its current and previous result), as
// the opening of a database and the adoption of a new record count make them.
#pragma once

#include <cstdint>

#include "tolmeris/sessione.h"

namespace tolmeris::core {

// Releases both result sets and leaves their fields 0.
void releaseResultSets(SessioneDB* s);

// Both result sets anew, committed and zero-filled, for `nextRecord`; false
// when memory runs out (both fields are then 0).
bool allocateResultSets(SessioneDB* s, int32_t nextRecord);

// True when both result sets exist and hold the bytes that `nextRecord` needs.
bool resultSetsFit(const SessioneDB* s, int32_t nextRecord);

// Both result sets grown to the size for `nextRecord`, their bits kept; false
// when memory runs out (the old sets are then kept).
bool regrowResultSets(SessioneDB* s, int32_t nextRecord);

}  // namespace tolmeris::core
