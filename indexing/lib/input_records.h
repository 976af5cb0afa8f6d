// The input files of indexing and the list of their records:
// - data-entry input: the record store fdati.dat ("Tolmeris FDATI") and the
//   hand-off file tolmdoc.tmp ("Tolmeris"), whose records are found through
//   the directory blocks listed in block 1;
// - a dump DBASE.DAT ("Tolmeris DBASE"), records back to back from 512;
// - plain input: the same records from offset 0.
// A record is the values of the fields in field-table order, each ended by
// "~", then the byte 2.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::indexing {

enum class InputKind { dataEntry, dump, plain };

// Tells the kinds apart by the first 14 bytes, read as a NUL-ended text.
InputKind classifyInput(std::span<const uint8_t> head);

struct RecordSpan {
  uint64_t offset = 0;
  uint32_t length = 0;  // with the closing byte 2
};

enum class InputProblem {
  none,
  ioError,          // the file could not be read
  damaged,          // a directory or record lies outside the file, or the count disagrees ("S043")
  malformedRecord,  // a dump record without its byte 2 after the last field ("S045" with its ordinal)
  updating,         // a record store marked blank: a write was under way ("S043")
  signature,        // a record store made for another field table ("E001")
};

struct InputList {
  InputKind kind = InputKind::plain;
  std::vector<RecordSpan> records;
  InputProblem problem = InputProblem::none;
  uint64_t badRecord = 0;  // ordinal of the malformed record, from 1
};

// Lists the records of an input file. A dump or plain input ends after the
// last byte 2 found in its last 512 bytes (a partial last record is left
// out; the file itself is not changed).
InputList listInputRecords(File& input, const std::vector<definition::FieldEntry>& fields);

// Reads records of an input file, mostly in order, through a window of the
// file, so that a run over a large dump reads it in large sequential pieces.
class RecordReader {
 public:
  explicit RecordReader(File& input, size_t window = size_t{1} << 20) : input_(input), windowSize_(window) {}
  // The record's bytes (valid until the next call); false on a read failure.
  bool read(const RecordSpan& span, std::string_view* record);

 private:
  File& input_;
  size_t windowSize_;
  std::string window_;
  uint64_t windowStart_ = 0;
};

}  // namespace tolmeris::indexing
