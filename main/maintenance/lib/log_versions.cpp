/*
 * Filters the deletion log down to one record's restorable texts and supplies the date text and
 * the ordering for their list. The ordering works on displayed strings, so `confrontaVersioni`
 * depends on the fixed columns that `versionDate` prints.
 */
#include "log_versions.h"

#include <cctype>
#include <cstdio>

namespace tolmeris::maintenance {

std::vector<VersioneLog> cercaVersioniLog(std::span<const uint8_t> log, int32_t record, bool* damaged) {
  std::vector<VersioneLog> out;
  const deletion_log::LogScan scan = deletion_log::scanEntries(log);
  if (damaged) *damaged = scan.state == deletion_log::LogState::damaged;
  for (const auto& e : scan.entries) {
    if (e.record == record && (e.kind == deletion_log::kDeleted || e.kind == deletion_log::kOldText)) out.push_back(e);
  }
  return out;
}

std::string versionDate(const deletion_log::Stamp& s) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", s.day, s.month, s.year, s.hour, s.minute, s.second);
  return text;
}

namespace {

// The number at [from, from + width) of a date text; -1 when it is none.
long numberAt(const std::string& text, size_t from, size_t width) {
  long n = 0;
  if (from + width > text.size()) return -1;
  for (size_t i = from; i < from + width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

int confrontaVersioni(const std::string& first, const std::string& second, int column) {
  if (column == 0) {
    for (size_t i = 0;; ++i) {
      // Past its end a text counts as -1, below any character, so "ab" sorts before "abc" and two
      // texts that end together are equal.
      const int a = i < first.size() ? std::tolower(static_cast<unsigned char>(first[i])) : -1;
      const int b = i < second.size() ? std::tolower(static_cast<unsigned char>(second[i])) : -1;
      if (a != b) return a < b ? -1 : 1;
      if (a < 0) return 0;
    }
  }
  // dd/mm/yyyy hh:mm:ss: year, month, day, hour, minute, second.
  static constexpr struct { size_t from, width; } kParts[] = {{6, 4}, {3, 2}, {0, 2}, {11, 2}, {14, 2}, {17, 2}};
  // 31/12/2023 against 01/01/2024 is settled by the year and gives -1. A part that is cut short or
  // not all digits counts as -1 and sorts first; when both are unreadable, the next part decides.
  for (const auto& p : kParts) {
    const long a = numberAt(first, p.from, p.width);
    const long b = numberAt(second, p.from, p.width);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

}  // namespace tolmeris::maintenance
