// The link state of a record: whether the chain of its link entries in
// pntlink.pnt holds a valid link. Every size and offset of the chain is
// checked against the entry and the file, and the walk is bounded, so a
// damaged or looping chain ends with the state reached so far.
#pragma once

#include <cstdint>

#include "tolmeris/file_system.h"

namespace tolmeris::frame {

inline constexpr int64_t kNoLinkInUse = -1;  // no entry of the chain is in use
inline constexpr int64_t kNoValidLink = -2;  // entries in use, none a valid link of kind 0

// `head` (not -1): the head itself when the chain holds a valid link of kind
// 0, else kNoLinkInUse or kNoValidLink.
int64_t linkState(File& links, int32_t head);

}  // namespace tolmeris::frame
