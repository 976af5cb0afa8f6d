// Browsing records: the check of a typed record number, and the record's
// display nodes flattened into one text for a plain text dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolmeris::frame {

// The message code for a typed record number that cannot be taken ("Q043"
// empty, "Q068" not digits or outside lowest..highest), or nullptr with the
// number in *record. An overlong number counts as out of range.
const char* checkRecordNumber(std::string_view typed, int64_t lowest, int64_t highest, int32_t* record);

// The messages of a dialog that asks for a record of the database: one for
// an empty text, one for any other text that names no record.
struct RecordNumberMessages {
  const char* empty;
  const char* refused;
};

// A record number typed into such a dialog: nullptr with the number in
// *record when 0 < n < next (the database's next record number), else the
// dialog's message. Only digits are a number: a sign, a blank or anything
// after the digits refuses the text, as does a number past 32 bits.
const char* checkTypedRecord(std::string_view typed, int64_t next, RecordNumberMessages messages, int32_t* record);

// A display node as the flattening reads it.
struct FlatNode {
  std::string_view text;
  int32_t group = 0;  // field group: a later group starts a new line
};

struct FlatText {
  std::string text;
  bool cut = false;  // the text reached the limit and ends there
};

// The texts of the nodes in order, CR LF between two nodes of different
// groups, one blank between two of the same group; at most `limit` characters.
FlatText flattenRecord(std::span<const FlatNode> nodes, size_t limit);

// The record text of a dialog holds at most this many characters.
inline constexpr size_t kDialogTextLimit = 20000;

}  // namespace tolmeris::frame
