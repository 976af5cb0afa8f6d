// The value list of a table field (types 6, 7, 27, 28): ft%d.tab in the
// database folder, the values the field allows. No header; records of
// exactly the field's length, one value each: its text, followed by a NUL
// when it is shorter than the record (the bytes after the NUL carry no
// meaning). A tail shorter than a record is no record. A record whose first
// byte is "*" holds a deleted value.
//
// The file is cut into records and each record at its NUL here, and only
// here. What a reader does with a record beyond that is its own choice,
// given as ReadOptions: the lists that show the values to a user cut
// trailing blanks and leave deleted and empty records out; the writers,
// which add a value only when no record holds it yet, compare the records
// as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::value_list {

// A list larger than this is damaged: it is never read whole.
inline constexpr uint64_t kMaxBytes = uint64_t{256} << 20;

// The file name of the list of field `fieldNumber`: "ft<n>.tab".
std::string fileName(int fieldNumber);

// The whole records of a list of `width`-byte records, in file order, as
// views into `bytes`. None for a width of 0.
std::vector<std::string_view> records(std::string_view bytes, size_t width);

// Where a record is appended to a list of `size` bytes: after its last
// whole record, so that a record cut short by an interrupted write is
// written over rather than shifting every record after it.
uint64_t appendOffset(uint64_t size, size_t width);

// The value a record holds: its bytes up to the first NUL.
std::string_view recordValue(std::string_view record);

// Whether the whole records of a list hold what a value holds: no control
// byte (below a blank, or 127) and no "~" (the end of a value in a record
// text) before the record's NUL. A list that is not so is damaged: its
// writers name it ("F003") and never extend it. What the format cannot
// show: a list cut at a record boundary (it holds fewer values, all sound),
// and a cut inside its last record, which an append cut short leaves too
// and the next append writes over.
bool isSound(std::string_view bytes, size_t width);

struct ReadOptions {
  bool cutTrailingBlanks = false;
  bool skipDeleted = false;  // records whose first byte is "*"
  bool skipEmpty = false;    // records that hold nothing (once blanks are cut)
};

// The values as the forms' lists show them.
inline constexpr ReadOptions kShownValues{true, true, true};

// The values of the list's records, in file order, read by `options`.
std::vector<std::string> values(std::string_view bytes, size_t width, const ReadOptions& options = {});

// `value` as a record of `width` bytes: its first `width` bytes, NUL-padded.
std::string record(std::string_view value, size_t width);

}  // namespace tolmeris::value_list
