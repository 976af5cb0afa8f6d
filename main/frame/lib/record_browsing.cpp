/*
 * Joins the node texts in one pass and stops at the limit, leaving later nodes unread.
 */
#include "record_browsing.h"

namespace tolmeris::frame {

FlatText flattenRecord(std::span<const FlatNode> nodes, size_t limit) {
  FlatText out;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) out.text += nodes[i].group > nodes[i - 1].group ? "\r\n" : " ";
    out.text += nodes[i].text;
    if (out.text.size() >= limit) {
      // A text that exactly fills the limit with its last node is not cut.
      out.cut = out.text.size() > limit || i + 1 < nodes.size();
      out.text.resize(limit);
      return out;
    }
  }
  return out;
}

}  // namespace tolmeris::frame
