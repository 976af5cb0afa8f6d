// The one writer of the query log flog.log in a user's local folder: the
// terms of the query just run, which the result windows read back to mark
// them. Single-byte text without line ends.
//
// The query-composition library logs its queries in the composed form: the
// query text simplified to its field terms (groups that only bind terms are
// opened, span marks dropped), followed by "# ". A new search replaces the
// file; a refinement is appended behind one blank, to a log that must exist.
#pragma once

#include <string>
#include <string_view>

#include "tolmeris/file_system.h"

namespace tolmeris::querylog {

inline constexpr char kQueryLogFile[] = "flog.log";

enum class LogWrite {
  replace,         // the file is created or emptied
  append,          // written at the end; the file is created when missing
  appendExisting,  // written at the end of a file that must exist
};

// Writes `bytes` into the log at `path`. False when the file cannot be
// opened (missing for appendExisting) or written.
bool writeQueryLog(FileSystem& fs, const std::string& path, std::string_view bytes, LogWrite how);

inline bool writeQueryLog(FileSystem& fs, const std::string& path, std::string_view bytes, bool append) {
  return writeQueryLog(fs, path, bytes, append ? LogWrite::append : LogWrite::replace);
}

// The composed form of a query text ending in "#": its terms up to the "#"
// that stands where a term would begin, simplified, then "# ".
//  - a "{" at a term's start is passed over; "!!" there turns on the double
//    span, which stays on to the end of the text, and a single "!" is dropped;
//  - "OR(" ... ")" leaves its inner terms without their "!" marks;
//  - "ADJ"/"NEAR" groups are kept whole, every "=" written "=!" under the
//    double span;
//  - any other term is copied up to its ";" without its "!" marks;
//  - the ";" and blanks between terms are kept.
// Quoted values are copied as they stand ("!" inside them stays).
std::string composedLogForm(std::string_view text);

// What a run of the composed query writes: the composed form, behind one
// blank for a refinement.
inline std::string composedLogEntry(std::string_view text, bool refinement) {
  return (refinement ? " " : "") + composedLogForm(text);
}

}  // namespace tolmeris::querylog
