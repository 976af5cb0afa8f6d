// Browsing records: the record's display nodes flattened into one text for a
// plain text dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolmeris::frame {

// A display node as the flattening reads it.
struct FlatNode {
  std::string_view text;
  int32_t group = 0;  // field group: a later group starts a new line
};

struct FlatText {
  std::string text;
  bool cut = false;  // the text reached the limit and ends there
};

// The texts of the nodes in order, CR LF between two nodes of different
// groups, one blank between two of the same group; at most `limit` characters.
FlatText flattenRecord(std::span<const FlatNode> nodes, size_t limit);

// The record text of a dialog holds at most this many characters.
inline constexpr size_t kDialogTextLimit = 20000;

}  // namespace tolmeris::frame
