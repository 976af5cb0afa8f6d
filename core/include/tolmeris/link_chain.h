// pntlink.pnt, the link entries of the records, chained from a record's head
// offset. An entry: a long size S (the whole entry, at least 9), a state byte
// (0 free, 1 a link in use, other values in use for other purposes), then
// S - 5 body bytes. An entry of state 1 whose body starts with a link kind
// 0, 1 or 2 finds its next offset inside the link (kind 1: body long 8 = L,
// next at L + 96; kind 2: body long 8 = L, long L + 42 = M, next at
// L + 42 + M + 4); every other entry keeps its next offset in its last 4
// bytes. A next offset below 0 ends the chain.
//
// The link state of a record: whether its chain holds a valid link. Every
// size and offset of the chain is checked against the entry and the file,
// and the walk is bounded, so a damaged or looping chain ends with the state
// reached so far.
#pragma once

#include <cstdint>

#include "tolmeris/file_system.h"

namespace tolmeris::links {

inline constexpr int64_t kNoLinkInUse = -1;  // no entry of the chain is in use
inline constexpr int64_t kNoValidLink = -2;  // entries in use, none a valid link of kind 0

// `head` (not -1): the head itself when the chain holds a valid link of kind
// 0, else kNoLinkInUse or kNoValidLink.
int64_t linkState(File& links, int32_t head);

}  // namespace tolmeris::links
