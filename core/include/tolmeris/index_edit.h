// The edits that a record's rewrite, its deletion and its restore make to one
// key index family, one key at a time, each read checked against the file
// before anything is written:
// - postings: a record taken out of a record list or a bitmap run in place
//   (the pool file journals the bytes it overwrites), a record added by a new
//   copy of the postings at the end of the pool;
// - adjacency: a record's entry set or taken out by a copy of its block at the
//   end of the file, relinked from the link that led to the old block (or, for
//   an emptied block, that link takes the emptied block's next link); a long
//   block is copied as a run of short ones, so that later edits of its chain
//   copy one short block each;
// - keys new to an index: the index rewritten through findex.tmp with them,
//   then moved over the live one.
// A damaged structure (postings or runs outside their pool, an unknown pool
// byte, an adjacency loop or a length past the file) is told apart from an
// I/O error; nothing is written for it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/index_files.h"

namespace tolmeris::keyedit {

enum class Edit { ok, damaged, ioError };

// The key text as an index record holds it: cut to the key length, at its
// first NUL and before its trailing blanks (the key-end rule of every lookup).
std::string_view indexKeyText(std::string_view key, size_t keyLength);

// ---- Postings ----

// Takes `record` out of the postings at `offset` in place. A list keeps the
// numbers it does not drop and its length counts the numbers written; a
// bitmap bit is cleared only inside a run that holds it. *removed says
// whether the record was there.
Edit removeFromPostings(File& pool, keyindex::Pool form, int32_t offset, int32_t record, bool* removed);

// Writes at `*poolEnd` a copy of the postings at `offset` (-1: none yet, a
// one-record list) holding `record` too; *newOffset is where it went and
// *poolEnd moves past it. A record that the postings hold already writes
// nothing (*added false). `form` may turn from none to a list.
Edit addToPostings(File& pool, keyindex::Pool form, int32_t offset, int32_t record, uint64_t* poolEnd,
                   int32_t* newOffset, bool* added);

// ---- Adjacency ----

// The blocks and links that the edits of one index make to its adjacency
// file: the blocks are written first and flushed, the links after them.
struct AdjacencyPlan {
  uint64_t end = 0;    // where the next block goes (the file's end, then past the planned blocks)
  std::string blocks;  // to be written at the file's end as it was when planning began
  struct Link {
    uint64_t at;  // offset of a next link in the adjacency file
    int32_t value;
  };
  std::vector<Link> links;
};

// Where a record lies in a key's chain: the block that holds its entry
// (kNone: no block does) and the block before that one, or, when none holds
// it, the chain's last block (kNone: none, the key record's head leads
// there).
struct ChainPlace {
  int32_t head = keyindex::kNone;
  int32_t holder = keyindex::kNone;
  int32_t previous = keyindex::kNone;
  uint64_t previousLink = 0;  // where the previous block's next link lies
  // The holder as the walk read it, when it is short (its `at` kNone: the
  // plan reads it again).
  keyindex::AdjacencyBlock held;
};

// The places of `record` in the chains that start at `heads` (kNone: no
// chain), walked together in sweeps through the file: in a sweep the next
// block of the chain whose next block lies nearest the file's start is read
// first, and several such blocks lying close together are read in one call,
// so that the blocks that one addition appended side by side for many keys
// are read once, not once for each key's walk. A chain whose next block lies
// before the block it has just read (back from a block that an edit copied
// to the file's end, or from the copied blocks to the additions' blocks)
// waits for the next sweep, with the others that came back: the chains then
// come to each addition's blocks together, however many copies each one
// passed on the way. Each chain is read and checked by the one chain reader,
// as a walk of its own would read it; the first chain that cannot be read or
// is damaged ends the walk with its error.
Edit locateTogether(File& adjacency, uint64_t fileSize, std::span<const int32_t> heads, int32_t record,
                    std::vector<ChainPlace>* places);

// Plans `record`'s entry in the chain that starts at `head` to hold
// `positions`: the block holding it copied with the new entry, or a
// one-entry block after the chain's last block. When the key record's head
// itself must change, *newHead gets the new value (else it stays as it was).
// The chain is read up to that block by the one chain reader
// (keyindex::AdjacencyChain), or, given `place` (locateTogether's for this
// head), only the block that holds the record is read again. A record below
// 1 or positions that do not ascend plan nothing (Edit::damaged): the reader
// would refuse the block.
Edit planChainEntry(File& adjacency, uint64_t fileSize, int32_t head, int32_t record,
                    std::span<const int32_t> positions, AdjacencyPlan* plan, int32_t* newHead,
                    const ChainPlace* place = nullptr);

// Plans taking `record`'s entry out of the chain at `head` (nothing when the
// chain does not hold it).
Edit planChainRemoval(File& adjacency, uint64_t fileSize, int32_t head, int32_t record, AdjacencyPlan* plan,
                      int32_t* newHead, const ChainPlace* place = nullptr);

// Writes the planned blocks (flushed) and then the links.
bool applyAdjacencyPlan(File& adjacency, uint64_t fileSize, const AdjacencyPlan& plan);
// Its two halves, unflushed, for an update that flushes several files at
// once: the blocks at `fileSize`, which must be on disk before the links
// that reach them are written.
bool writeAdjacencyBlocks(File& adjacency, uint64_t fileSize, const AdjacencyPlan& plan);
bool writeAdjacencyLinks(File& adjacency, const AdjacencyPlan& plan);

// ---- Keys new to an index ----

struct NewKey {
  std::string key;  // the key text (indexKeyText)
  keyindex::KeyEntry entry;
};

// Merges `added` (keys that the index does not hold, in any order) into a
// copy of `index` (null: no index yet) written to `work` (created anew): every old record passes
// unchanged, each new one takes its place in key order. `offsets` receives
// each new key's record offset in the copy, in the order of `added`.
// False on an I/O error (*damaged: an index whose keys are out of order, or
// a key of `added` that it holds already).
bool mergeNewKeys(File* index, size_t keyLength, std::span<const NewKey> added, File& work,
                  std::vector<uint64_t>* offsets, bool* damaged);

}  // namespace tolmeris::keyedit
