// The query log flog.log of a user's local folder: the terms of the query just
// run, carried from the query front ends to the result windows, which
// highlight them. Single-byte text without line ends; each query ends in "#".
//
// Two forms are written here:
// - query-text form (from a query text ending in "#"): CODE='value' terms
//   joined by "; ", the last followed by "#"; a refinement is appended
//   directly after the previous "#";
// - standard-dialog form (from the text typed in the standard query dialog):
//   each term followed by "; ", then "# "; a refinement starts with a blank.
// The query-composition library writes a third: terms joined by "; ", "# "
// after the last, a refinement behind one blank. The reader takes all three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/query_log_writer.h"

namespace tolmeris::frame {

using querylog::kQueryLogFile;
// A log larger than this is not read for terms (it is still deleted).
inline constexpr size_t kQueryLogReadLimit = size_t{4} << 20;
// At most this many terms are taken from one log.
inline constexpr size_t kQueryLogTermLimit = 10000;

// The query-text form of a query text ending in "#".
std::string queryTextLogForm(std::string_view text);

// The standard-dialog form of a typed query; a refinement starts with a blank.
std::string dialogLogForm(std::string_view typed, bool refinement);

// The log without its last query: the text up to and including the "#" before
// the last one ("" when there is none).
std::string withoutLastQuery(std::string_view log);

// A field that highlighting knows: its code and type; a structure field's
// sub-fields are listed as fields of their own with `subField` set.
struct LogField {
  std::string code;
  uint16_t type = 0;
  bool subField = false;
};

// One query term read from the log.
struct LoggedTerm {
  std::string code;                  // up to 3 characters
  int32_t distance = 0;              // the number after ADJ or NEAR; 0 for a plain term
  bool span = false;                 // the term carried "!": it applies to every full-text field too
  std::optional<std::string> value;  // none for a group that is not a proximity group
  bool operator==(const LoggedTerm&) const = default;
};

// The terms of a log's text, with the copies of span terms for the other
// full-text fields among `fields`.
std::vector<LoggedTerm> readLoggedTerms(std::string_view log, const std::vector<LogField>& fields);

// The display form of a term's value for a field of `type` (dates, currency,
// decimals); other types, and values not in their stored form, keep the value.
std::string displayValue(uint16_t type, std::string_view value);

// ---- The log file, through a file system

// Writes `bytes` as a new log (truncating) or appends them: the core's one
// writer of the log.
using querylog::writeQueryLog;

enum class LogRemoval { done, unreadable, unwritable };
// Removes the last query of the log; the shorter log is written beside the
// live one and moved over it.
LogRemoval removeLastQuery(FileSystem& fs, const std::string& path);

// Reads the log's text and empties the file (the next search or refinement
// writes into it). nullopt when there is no log; "" for a log too large to
// read for terms.
std::optional<std::string> takeQueryLog(FileSystem& fs, const std::string& path);

}  // namespace tolmeris::frame
