/*
 * Gives read access to the field and sub-field tables kept in global memory blocks. Each view
 * holds its block through lock_ and derives the number of slots from the block's size, so a count
 * stored in the data cannot lead past the end. A block that is null or cannot be locked gives an
 * empty view, and lookups return the first match in table order.
 */
#include "tolmeris/win/field_table_view.h"

#include <algorithm>

namespace tolmeris::win {

namespace {

size_t entriesIn(HGLOBAL block, size_t entrySize) {
  return block ? GlobalSize(block) / entrySize : 0;
}

template <size_t N>
bool sameText(const char (&field)[N], std::string_view text) {
  // A text that fills the whole array has no terminator, so the search stops at N.
  return std::string_view(field, strnlen(field, N)) == text;
}

}  // namespace

FieldTableView::FieldTableView(HGLOBAL table) : lock_(table) {
  slots_ = lock_ ? entriesIn(table, sizeof(TabellaCampi)) : 0;
  if (slots_ == 0) return;
  entries_ = lock_.get();
  // The first entry carries the count for the whole table. With 10 slots, a stored 12 becomes 10
  // and a stored -1 becomes 0.
  count_ = std::min(slots_, static_cast<size_t>(std::max<int32_t>(entries_[0].fieldCount, 0)));
}

std::optional<size_t> FieldTableView::findCode(std::string_view code) const {
  for (size_t i = 0; i < count_; ++i) {
    if (sameText(entries_[i].code, code)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> FieldTableView::findName(std::string_view name) const {
  for (size_t i = 0; i < count_; ++i) {
    if (sameText(entries_[i].name, name)) return i;
  }
  return std::nullopt;
}

std::string FieldTableView::codeOf(std::string_view name) const {
  const auto at = findName(name);
  return at ? entryText(entries_[*at].code) : std::string();
}

std::string FieldTableView::nameOf(std::string_view code) const {
  const auto at = findCode(code);
  return at ? entryText(entries_[*at].name) : std::string();
}

SubFieldTableView::SubFieldTableView(HGLOBAL table) : lock_(table) {
  slots_ = lock_ ? std::min(entriesIn(table, sizeof(TabellaSottoCampi)), kSubFieldSlots) : 0;
  if (slots_ > 0) entries_ = lock_.get();
}

size_t SubFieldTableView::named() const {
  // Counting stops at the first empty name, so findCode does not see entries after a gap.
  size_t n = 0;
  while (n < slots_ && entries_[n].name[0] != '\0') ++n;
  return n;
}

std::optional<size_t> SubFieldTableView::findCode(std::string_view code) const {
  for (size_t m = 0; m < named(); ++m) {
    if (sameText(entries_[m].code, code)) return m;
  }
  return std::nullopt;
}

}  // namespace tolmeris::win
