// The field table of an open database (TabellaCampi) and the sub-field table
// of a structure field (TabellaSottoCampi), read in place: the block stays
// locked while the view lives, and no entry past the block is ever read,
// whatever count the table's first entry claims.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tolmeris/field_table.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::win {

// A fixed text field of an entry, up to its first NUL.
template <size_t N>
std::string entryText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

class FieldTableView {
 public:
  // `table` may be 0: the view is then empty.
  explicit FieldTableView(HGLOBAL table);

  explicit operator bool() const { return entries_ != nullptr; }
  // The entries that the block holds (at least one when it holds any).
  size_t slots() const { return slots_; }
  // The field count of entry 0, bounded by the entries that the block holds.
  size_t size() const { return count_; }
  TabellaCampi& operator[](size_t i) const { return entries_[i]; }
  TabellaCampi* begin() const { return entries_; }
  TabellaCampi* end() const { return entries_ ? entries_ + count_ : nullptr; }
  // Entry 0, which also carries the database-wide settings; nullptr when the
  // block holds no entry.
  TabellaCampi* first() const { return slots_ ? entries_ : nullptr; }

  // The position of the field with this code (or name), compared over the
  // entry's whole text.
  std::optional<size_t> findCode(std::string_view code) const;
  std::optional<size_t> findName(std::string_view name) const;
  // The code of the field named `name`, the name of the field coded `code`;
  // "" when no field has it.
  std::string codeOf(std::string_view name) const;
  std::string nameOf(std::string_view code) const;

 private:
  Locked<TabellaCampi> lock_;
  TabellaCampi* entries_ = nullptr;
  size_t slots_ = 0;
  size_t count_ = 0;
};

class SubFieldTableView {
 public:
  // `table` may be 0: the view is then empty.
  explicit SubFieldTableView(HGLOBAL table);

  explicit operator bool() const { return entries_ != nullptr; }
  // The slots that the block holds, at most kSubFieldSlots.
  size_t slots() const { return slots_; }
  // The sub-fields that have a name: the first slots up to the first unnamed one.
  size_t named() const;
  TabellaSottoCampi& operator[](size_t i) const { return entries_[i]; }

  std::optional<size_t> findCode(std::string_view code) const;

 private:
  Locked<TabellaSottoCampi> lock_;
  TabellaSottoCampi* entries_ = nullptr;
  size_t slots_ = 0;
};

}  // namespace tolmeris::win
