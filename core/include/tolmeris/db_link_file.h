// dblink.inf, beside fdef.def: which database each field of types 25 and 31
// points to. A long count N, then N entries of 50 bytes: the field's name
// (30 bytes, NUL-padded, at most 29 characters) and the linked database's
// name (20 bytes, NUL-padded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::dblink {

inline constexpr char kFileName[] = "dblink.inf";
inline constexpr size_t kHeadBytes = 4;
inline constexpr size_t kEntryBytes = 50;
inline constexpr size_t kFieldWidth = 30;
inline constexpr size_t kDatabaseWidth = 20;

struct Entry {
  std::string field;     // up to its first NUL
  std::string database;  // up to its first NUL
  bool operator==(const Entry&) const = default;
};

struct Links {
  int32_t count = 0;           // N as stored
  std::vector<Entry> entries;  // the entries among the first N that the file holds whole
};

std::string encode(const std::vector<Entry>& entries);
// Nullopt when the file has no count or a negative one.
std::optional<Links> decode(std::span<const uint8_t> file);

// A name as the display compares it: up to its first NUL, trailing blanks cut.
std::string_view comparable(std::string_view name);

}  // namespace tolmeris::dblink
