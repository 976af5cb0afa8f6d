// The sort of an indexing run's key records when they fit in memory. The
// analysis hands its key records to a KeyBlocks store, which keeps them in
// blocks of a few megabytes (a record never crosses a block's end). The sort
// orders each block by the sort library's chunk sort and writes it in that
// order into a spare block of the worker thread's, which takes its place
// (the unsorted block becomes the thread's spare), block after block on
// worker threads, all joined before the sort returns; the build or the
// merge then reads the blocks merged. The order is the sort library's and as
// stable as it is (equal records keep the order in which the analysis wrote
// them), so the key records come exactly as from the sorted key work file.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/indexing/sorted_keys.h"
#include "tolmeris/sort/sort_record.h"

namespace tolmeris::indexing {

// Memory of megabytes that is written before it is read (a key block, a
// sort's working room): not cleared when it is given. On Linux it is asked
// for in huge pages, so that its first writes cost a fault every 2 MB in
// place of one every page; elsewhere it is plain memory.
struct BulkFree {
  void operator()(void* bytes) const;
};
using BulkBytes = std::unique_ptr<char[], BulkFree>;
// Throws std::bad_alloc when memory runs out.
BulkBytes allocateBulk(size_t bytes);

// One block of key records: bytes that are not cleared when the block is
// made, only written.
class KeyBlock {
 public:
  explicit KeyBlock(size_t capacity = 0);
  const char* data() const { return bytes_.get(); }
  char* data() { return bytes_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  // Appends within the capacity (the caller sees to it).
  void append(std::string_view bytes);
  void setSize(size_t size) { size_ = size; }
  // Moves the bytes into room for `capacity` bytes (none when it has that).
  void grow(size_t capacity);
  // Writes a byte on each page, so that the pages are in memory before the
  // block is filled.
  void touchPages();

 private:
  BulkBytes bytes_;
  size_t size_ = 0, capacity_ = 0;
};

class KeyBlocks {
 public:
  // A block's room, its records and the one that passes its end, is 8 MB:
  // a whole number of huge pages.
  static constexpr size_t kBlockBytes = (size_t{8} << 20) - sorting::kMaxRecordBytes;
  // The room the first block begins with.
  static constexpr size_t kFirstBlockBytes = size_t{256} << 10;
  explicit KeyBlocks(size_t blockBytes = kBlockBytes) : blockBytes_(blockBytes) {}

  // Appends whole key records; false when memory ran out (the store then
  // holds what it held before).
  bool append(std::string_view records);
  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The records in the order appended (before sort()).
  void forEachBlock(const auto& visit) const {
    for (const KeyBlock& b : blocks_) visit(b.view());
  }
  // The memory that the records take at the height of the sort on `threads`
  // threads: each sorts a block with a table and its working copy (32 bytes
  // a record, with room for as many as a block holds of the shortest: at
  // most some 16 MB each) and the block rewritten in order; and the spare
  // block made while they are handed over.
  static uint64_t sortBytes(uint64_t bytes, unsigned threads) {
    return bytes + (uint64_t(threads) * 5 + 1) * kBlockBytes;
  }

  // Orders every block on up to `threads` threads. False for bytes that are
  // not whole key records, or when memory ran out.
  bool sort(unsigned threads);
  const std::vector<KeyBlock>& blocks() const { return blocks_; }
  // After a sort: whether every record's key holds no NUL before the one
  // that ends it (a key padded with NULs does). Then no record's field and
  // key are the start of another's, and the order of two records is that
  // of their fields and keys, and on equal ones that of the bytes after.
  bool plainKeys() const { return plainKeys_; }

 private:
  KeyBlock newBlock();
  size_t blockCapacity() const;

  size_t blockBytes_;
  std::vector<KeyBlock> blocks_;
  uint64_t size_ = 0;
  bool plainKeys_ = false;
  // The next block, its pages touched on another thread: the first write to
  // fresh memory costs a fault a page, which would otherwise fall on the
  // thread that hands the records over. It is begun once the block being
  // filled is half full, so that a run of a few records touches no more
  // than the pages it writes.
  std::future<KeyBlock> spare_;
};

// The threads worth using on this machine for the sort (1 to 8; at most 2 in
// a 32-bit process, whose memory is scarce).
unsigned sortThreads();

// Reads the sorted blocks merged; a tie goes to the earlier block. The
// blocks' next records meet in a tree of matches that keeps each match's
// loser, so that the record after the one taken costs a match a level.
//
// When the keys are plain (KeyBlocks::plainKeys) the blocks meet by field
// and key only, and each takes its turn for all its records of a key (a
// block holds some four records of each of its keys): the records of a key
// are gathered from every block that has them, in the blocks' order, and
// put in the order of their record numbers' and positions' bytes, equal
// ones keeping theirs, which is the order of the merge by whole regions.
class OrderedSource : public SortedSource {
 public:
  explicit OrderedSource(const KeyBlocks& keys);
  SourceStatus next(SortRecord* record) override;
  uint64_t bytesRead() const override { return read_; }

 private:
  struct Head {
    // The first 24 bytes of the record's compared region (of its field and
    // key alone when the merge is by keys): a word key of up to 11 bytes
    // whole, with its record number, so that heads on the same word are
    // told apart without a compare of their bytes.
    uint64_t high = 0, low = 0, third = 0;
    const uint8_t* record = nullptr;
    const uint8_t* end = nullptr;
    size_t block = 0;
  };
  // A record of the key gathered: its number and position.
  using Occurrence = keyindex::Occurrence;
  bool load(Head& h);
  bool before(const Head& a, const Head& b) const;
  // Whether head a comes before head b, a spent block after every other.
  bool beats(uint32_t a, uint32_t b) const;
  // The head `winner`, changed, plays again each match on its way to the top.
  void replay(uint32_t winner);
  // The records of the next key from every block (false at the end, or
  // with damaged_ set).
  bool gather();
  void orderGroup(bool oneBlock);

  bool byKeys_ = false;
  std::vector<Occurrence> group_, groupScratch_;
  size_t groupAt_ = 0;
  SortRecord groupRecord_;  // the field and key of the records gathered
  size_t groupRecordBytes_ = 0;

  std::vector<Head> heads_;  // a block's next record; record == end once it is spent
  // losers_[n] for the match n (1 .. heads_.size() - 1), whose players are
  // the winners of the matches 2n and 2n + 1, the head n - size() past that;
  // losers_[0] the overall winner.
  std::vector<uint32_t> losers_;
  uint64_t read_ = 0;
  bool damaged_ = false;
};

}  // namespace tolmeris::indexing
