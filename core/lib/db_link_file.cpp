/*
 * Converts a link table between entries and bytes: a long with the count, then fixed-width slots
 * of field and database text.
 */
#include "tolmeris/db_link_file.h"

#include <algorithm>

#include "tolmeris/byte_order.h"

namespace tolmeris::dblink {

std::string encode(const std::vector<Entry>& entries) {
  ByteBuilder out;
  out.appendLong(static_cast<int32_t>(entries.size()));
  for (const Entry& e : entries) {
    std::string entry(kEntryBytes, '\0');
    ByteWriter w(entry.data(), entry.size());
    // One byte less than the slot, so the field text keeps a zero byte at its end.
    w.textAt(0, kFieldWidth - 1, e.field);
    w.textAt(kFieldWidth, kDatabaseWidth, e.database);
    out.append(entry);
  }
  return out.take();
}

std::optional<Links> decode(std::span<const uint8_t> file) {
  ByteReader r(file);
  Links links;
  links.count = r.longAt(0);
  if (!r.ok() || links.count < 0) return std::nullopt;
  const size_t whole = (file.size() - kHeadBytes) / kEntryBytes;
  // Takes no more entries than the file has room for: a count of 10 over 3 whole entries reads 3,
  // while links.count stays 10.
  const size_t n = std::min(static_cast<size_t>(links.count), whole);
  links.entries.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kHeadBytes + i * kEntryBytes;
    links.entries.push_back({r.textAt(at, kFieldWidth), r.textAt(at + kFieldWidth, kDatabaseWidth)});
  }
  return links;
}

// Cuts at the first zero byte and then trims spaces at the end; leading spaces stay.
std::string_view comparable(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace tolmeris::dblink
