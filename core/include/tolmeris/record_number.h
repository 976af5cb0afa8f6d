// A record number typed into a dialog: the one reading of it that every
// dialog asking for a record, a position or a record to go to shares.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolmeris {

// The messages of a dialog that asks for a record number: one for an empty
// text, one for any other text that names no record. Each dialog has its own.
struct RecordNumberMessages {
  const char* empty;
  const char* refused;
};

// The typed text as a record number from 1 to `highest`: nullptr with the
// number in *record (which is left alone otherwise), or the dialog's message.
// Only digits are a number (leading zeros included): a sign, a blank or
// anything after the digits refuses the text, as does a number past 32 bits.
const char* checkRecordNumber(std::string_view typed, int64_t highest, RecordNumberMessages messages, int32_t* record);

}  // namespace tolmeris
