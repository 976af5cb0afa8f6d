// DBASE.DAT, the exchange form of records: a 512-byte header ("Tolmeris
// DBASE", the record count N as a long at 400), then, in a dump made to
// rebuild a database (N = 0), the records back to back. A record is the
// values of the fields in field-table order, each followed by "~", and the
// byte 2 at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::dump {

inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kCountOffset = 400;
inline constexpr char kSignature[] = "Tolmeris DBASE";
inline constexpr char kFileName[] = "DBASE.DAT";
inline constexpr char kRecordEnd = 2;

// The header of a dump of `count` records (0 for a rebuild dump).
std::string header(int32_t count = 0);

// A stored value in its dump form, by the field's type: the lists (7, 8, 12,
// 13, 17, 23, 25, 28, 29, 31) with each line break (a CR and the CR and LF
// bytes after it) written as "|"; full texts, text files, dictionaries,
// structures and objects (1, 2, 3, 14, 21, 24) as stored; the automatic
// code (16) empty; every other type cut to the field's length.
std::string dumpValue(const definition::FieldEntry& field, std::string_view stored);

// A whole record in dump form from its stored values, in field-table order.
std::string dumpRecord(const std::vector<definition::FieldEntry>& fields, const std::vector<std::string>& values);

enum class DumpStatus { ok, readError, writeError, damagedText };

struct DumpResult {
  DumpStatus status = DumpStatus::ok;
  int32_t records = 0;
};

// Writes the rebuild dump of the live records of a database (fpnt.pnt and
// ftext.ind, decoded when the definition says its texts are coded) into
// `out`, from its start, and flushes it. Entries whose text lies outside
// ftext.ind are passed over; a text that does not decode or whose offset
// table does not fit it ends the dump (damagedText).
DumpResult writeRebuildDump(File& pnt, File& text, File& out, const definition::Definition& definition);

}  // namespace tolmeris::dump
