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
//
// The writers of the file read a chain by the record layout of the link
// file itself (linkChain below): a record is size (long, the whole record),
// state (1 valid, 0 deleted), kind, the origin field's 3-character code,
// span offset, span length L, span text, a 30-byte label, then for kinds 0
// and 1 the target database, record and 30 reserved bytes (size 105 + L),
// for kind 2 the path length M and the path (size 55 + L + M); the next
// offset is always the record's last 4 bytes. For every record of that
// layout both readings find the same next offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::links {

inline constexpr char kLinkFile[] = "pntlink.pnt";
// Size, state, kind and field code: the head of a link record.
inline constexpr size_t kLinkHeadBytes = 9;
inline constexpr size_t kLinkStateOffset = 4;
// The smallest record: a file link with a one-byte span and a one-byte path.
inline constexpr int32_t kSmallestLink = 57;

inline constexpr int64_t kNoLinkInUse = -1;  // no entry of the chain is in use
inline constexpr int64_t kNoValidLink = -2;  // entries in use, none a valid link of kind 0

// `head` (not -1): the head itself when the chain holds a valid link of kind
// 0, else kNoLinkInUse or kNoValidLink.
int64_t linkState(File& links, int32_t head);

// One record of a chain as the link file lays it out.
struct LinkHead {
  uint64_t offset = 0;
  int32_t size = 0;
  uint8_t state = 0;  // 1 valid, 0 deleted
  uint8_t kind = 0;   // 0 the whole record, 1 a span to a record, 2 a span to a file
  std::string code;   // the origin field's code, up to 3 characters (kind 0: empty)
  int32_t next = -1;
};

enum class ChainRead { ok, damaged, ioError };

// The records of the chain that starts at `head` (-1: none), in chain order.
// Every record lies wholly inside the file and is at least kSmallestLink
// long; a valid record of kind 0, 1 or 2 has the size its kind gives it
// (kinds 1 and 2 with L of at least 1); a next offset is -1 or leaves room
// for a record; the walk takes at most (file size / kSmallestLink) steps.
// A chain that breaks a rule is `damaged`.
ChainRead linkChain(File& links, int32_t head, std::vector<LinkHead>* out);

}  // namespace tolmeris::links
