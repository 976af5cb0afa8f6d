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
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
// (kinds 1 and 2 with L of at least 1); a next offset is -1 or -2 (either
// ends the chain) or leaves room for a record; the walk takes at most (file size / kSmallestLink) steps and
// never comes back to a record it passed. A chain that breaks a rule is
// `damaged`, `out` holding the records before the damage.
ChainRead linkChain(File& links, int32_t head, std::vector<LinkHead>* out);

// ---- Whole links: the one writer of the link file and of the work file
// link.tmp (same record layout), and the reading of a chain's links in full.

inline constexpr char kWorkFile[] = "link.tmp";
inline constexpr size_t kLabelSize = 30;
inline constexpr size_t kDatabaseNameSize = 20;
inline constexpr size_t kSecondTextSize = 30;  // the reserved bytes of kinds 0 and 1
inline constexpr size_t kFieldCodeSize = 3;
inline constexpr uint8_t kWholeRecord = 0, kSpanToRecord = 1, kSpanToFile = 2;
// The two chain heads of a record's fpnt.pnt entry.
inline constexpr size_t kFirstHeadAt = 22, kSecondHeadAt = 26;

// One link with all that its record stores.
struct Link {
  uint8_t state = 1;  // 1 valid, 0 deleted
  uint8_t kind = kWholeRecord;
  std::string code;        // the origin field's code (kinds 1 and 2), at most 3 characters
  int32_t spanOffset = 0;  // characters of the field's displayed text before the span
  std::string span;        // the span's text without its closing zero (kinds 1 and 2)
  std::string label;       // at most 30 characters; exactly 30 are stored without a zero
  std::string database;    // kinds 0 and 1: the target database, at most 20 characters
  int32_t record = 0;      // kinds 0 and 1: the target record, from 1
  std::string second;      // kinds 0 and 1: the reserved bytes up to their first zero (written as zeros)
  std::string path;        // kind 2: the target file's full path
  bool operator==(const Link&) const = default;
};

// The record of `link` with `next` in its last four bytes: 105 + L bytes for
// kinds 0 and 1, 55 + L + M for kind 2 (L the span's length with its zero, 0
// for kind 0; M the path's with its zero). Texts longer than their fields
// are cut to them; trailing blanks of the span are dropped (a span of blanks
// keeps L = 1). Kind 0 stores neither code nor span.
std::string encodeLink(const Link& link, int32_t next = -1);

// The link of one whole record of `bytes` (its size the record's first long);
// nullopt when the record breaks its kind's layout. *next gets its next field.
std::optional<Link> decodeLink(std::span<const uint8_t> bytes, int32_t* next = nullptr);

// The links of the chain that starts at `head`, in chain order, as
// linkChain walks it: deleted ones only with `withDeleted`. A damaged chain
// gives the links read up to the damage.
ChainRead readLinks(File& links, int32_t head, std::vector<Link>* out, bool withDeleted = false);

// The first chain head of record n's fpnt.pnt entry; false when the entry is
// not wholly inside the file or cannot be read.
bool readFirstHead(File& pointers, int32_t record, int32_t* head);

enum class WriteResult {
  done,
  nothing,   // nothing to write (an empty or missing work file, a chain without links)
  noEntry,   // the record has no whole fpnt.pnt entry
  damaged,   // the work file, the chain or an entry breaks the layout: nothing written
  ioError,   // a read or write failed: what was written is only unreachable space
  changedMeanwhile,  // the chain no longer holds the links the edits were made on: nothing written
};

// Appends `link` to the work file: the record that was last until now gets
// the work file's length as its next, the new one ends with -1.
WriteResult appendToWorkFile(File& work, const Link& link);

// Appends one link per target record to the work file, each `model` with
// the target's number, chained in order behind the records already there.
// The new records are written and flushed first; only then does the record
// that was last until now take the offset of the first of them. No targets:
// nothing.
WriteResult appendAllToWorkFile(File& work, const Link& model, std::span<const int32_t> targets);

// The records of a work file in order, each checked as readLinks checks a
// chain's records; nullopt when one breaks the layout or the records do not
// end exactly at the end of the bytes.
std::optional<std::vector<Link>> workFileLinks(std::string_view bytes);

// Commits the valid links of the work file behind the chain of `record`: the
// links are appended at the end of the link file and chained among
// themselves (the last ends with -1) and flushed before anything points at
// them; only then does the chain's last link (deleted ones included) or the
// empty head take the offset of the first. A commit cut short leaves at most
// unreachable records at the end of the file, never a chain running into
// space that another commit will fill.
WriteResult commitLinks(File& pointers, File& links, File& work, int32_t record);

// What becomes of each valid link of a chain, in chain order.
enum class LinkAction : uint8_t { keep = 0, relabel = 1, remove = 2 };
struct LinkEdit {
  LinkAction action = LinkAction::keep;
  std::string label;  // relabel: the new label (at most 30 characters)
};
// Rewrites the valid links of the chain in place, one edit per valid link in
// chain order (links past the last edit stay): a relabel overwrites the 30
// label bytes, a removal the state byte. A damaged chain writes nothing.
// `expected`, when given, holds the valid links as they were read when the
// edits were made, one per edit: unless the chain's valid links still begin
// with them (another user deleted or relabelled some meanwhile) nothing is
// written (changedMeanwhile), checked before the first write.
WriteResult editLinks(File& links, int32_t head, std::span<const LinkEdit> edits,
                      std::span<const Link> expected = {});

// Deletes every link of a database: both chain heads of every whole entry of
// fpnt.pnt become -1 in place, block by block, and are flushed; then the
// link file is emptied and flushed. A trailing part entry stays as it is.
// Cut short, it leaves some heads at -1 and their links unreachable; every
// head still set leads to its own intact chain.
// On ioError `failure` (when given) says which file failed and how.
struct ClearFailure {
  bool inLinkFile = false;  // pntlink.pnt, else fpnt.pnt
  bool writing = false;     // a write, flush or truncation, else a read
};
WriteResult clearAllLinks(File& pointers, File& links, ClearFailure* failure = nullptr);
// The first half of clearAllLinks: only the chain heads of fpnt.pnt become
// -1, the link file is left as it is.
WriteResult clearChainHeads(File& pointers, ClearFailure* failure = nullptr);

// ---- Linked stretches on the display lines of their field.

// One piece of a linked stretch on one display line of its field.
struct StretchPiece {
  size_t line = 0;     // index into the field's lines
  int32_t start = 0;   // in the line's text
  int32_t length = 0;  // characters
  bool operator==(const StretchPiece&) const = default;
};

// The pieces of the stretch [start, start + length) of a field's displayed
// text over the field's display lines, in order, of `lengths` characters
// each. A link's offset counts the characters of the lines before it, as the
// link was made from them: line breaks of the stored value count nothing, so
// wrapped rows and lines after a CR LF are placed by the running sum of the
// line lengths alone. A stretch past the last line is cut there.
std::vector<StretchPiece> stretchPieces(std::span<const size_t> lengths, int64_t start, int64_t length);

}  // namespace tolmeris::links
