// The walk of a key's chain of word-position blocks in an adjacency file,
// and the marks that let a later walk of the same chain go straight to the
// records it wants.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "engine_files.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/file_system.h"
#include "tolmeris/index_files.h"

namespace tolmeris::query::engine {

// Where some entries of the blocks of one key's chain begin, noted by a walk
// that passed them: a later walk of the same chain, while the file is
// unchanged, goes straight to the last of them at or before the next record
// it wants instead of reading every entry in between. By block offset; in a
// block, by ascending offset and record. With them, each block's length
// and its link once read: a later walk reads neither again.
struct ChainMarks {
  struct Mark {
    int32_t record;
    uint32_t offset;  // of the entry in the file
  };
  struct Block {
    std::vector<Mark> marks;
    int32_t length = 0;
    int32_t link = 0;
    bool linked = false;  // the link was read
  };
  std::map<int32_t, Block> blocks;
};

// The chained position blocks of a key (each: its length, entries of a
// record, its count and its positions, ascending by record, and the link to
// the next block), walked for the entries of some records. A block is read in
// pieces, never whole (a common word's block runs to megabytes), and once its
// entries pass the last record asked for, the rest of it is passed over.
class PositionWalk {
 public:
  // An entry is noted about every this many bytes of a block.
  static constexpr uint64_t kMarkBytes = 4096;

  // `wanted` of a record: whether its positions are visited; `after` of a
  // record: the lowest record above it that is still wanted, the entries
  // below which are passed over. With `marks` (the chain's, kept while its
  // file is unchanged), the entries passed are noted there every
  // kMarkBytes, and the walk goes on at the last mark at or before the
  // record that `after` gives (from the chain's start on, when the first
  // block is known); `noted` counts the marks and blocks added.
  template <typename Wanted, typename Visit, typename After>
  keyindex::ReadStatus walk(File& file, int32_t head, int32_t last, Wanted&& wanted, Visit&& visit, ChainMarks* marks,
                            After&& after, size_t* noted) {
    uint64_t size = 0;
    if (!file.size(&size)) return keyindex::ReadStatus::ioError;
    pieceAt_ = 0;
    piece_.clear();
    nextPiece_ = kFirstPiece;
    // Each block is checked by the rules of the core's chain reader, on the
    // bytes the walk reads: its place, length and link, every entry it
    // reads (record order, count) and the positions it decodes.
    keyindex::AdjacencyWalkGuard guard(size);
    for (int32_t at = head; at != keyindex::kNone;) {
      if (!guard.reach(at)) return keyindex::ReadStatus::damaged;
      // The block as a walk of this chain left it, if one did.
      ChainMarks::Block* block = nullptr;
      if (marks) {
        auto it = marks->blocks.find(at);
        if (it != marks->blocks.end()) block = &it->second;
      }
      bool first = true, seek = true;
      size_t ahead = 0;  // of the marks, the first not behind the walk
      int32_t before = 0;
      // Below this record no entry is wanted (the lowest wanted above the
      // last entry seen, or the first past `last`), while the block's
      // entries stand in order.
      int64_t wantedFrom = 0;
      uint64_t p = static_cast<uint64_t>(at) + 4;
      int32_t length = 0;
      if (block && at == head && !block->marks.empty()) {
        // The chain's first block, known: its start is read only for a
        // wanted record that lies before its first mark.
        const int32_t next = std::min(after(std::numeric_limits<int32_t>::min()), last);
        if (block->marks.front().record <= next) {
          while (ahead + 1 < block->marks.size() && block->marks[ahead + 1].record <= next) ++ahead;
          p = block->marks[ahead].offset;
          first = seek = false;
          wantedFrom = next;
          length = block->length;
        }
      }
      if (first) {
        const uint8_t* word =
            bytes(file, static_cast<uint64_t>(at), 4, std::min(size, static_cast<uint64_t>(at) + kFirst));
        if (!word) return status_;
        length = unpackLong(word);
        if (!keyindex::adjacencyLengthSound(size, static_cast<uint64_t>(at), length))
          return keyindex::ReadStatus::damaged;
        // Only blocks long enough to be marked are kept.
        if (!block && marks && length > static_cast<int32_t>(kMarkBytes)) {
          block = &marks->blocks[at];
          block->length = length;
          ++*noted;
        }
      }
      if (!guard.take(at, length)) return keyindex::ReadStatus::damaged;
      const uint64_t end = static_cast<uint64_t>(at) + 4 + static_cast<uint64_t>(length);
      const uint64_t limit = end + 4;  // the block and its link
      std::vector<ChainMarks::Mark>* known = block ? &block->marks : nullptr;
      for (; p < end;) {
        if (!first) {
          // The entries below the next wanted record that lie in the piece
          // in hand are passed over here, reading just their record and
          // count, each checked as the chain reader checks it; a damaged
          // entry, the end of the piece and the place of the next mark are
          // left to the steps below.
          const uint64_t markAt = !known           ? end
                                  : known->empty() ? static_cast<uint64_t>(at) + 4 + kMarkBytes
                                                   : known->back().offset + kMarkBytes;
          const uint64_t stop = std::min({end, markAt, pieceAt_ + piece_.size()});
          if (p >= pieceAt_ && p + 8 <= stop) {
            // By place in the piece: the loop waits on nothing but each
            // entry's count.
            const uint8_t* data = piece_.data();
            uint64_t off = p - pieceAt_;
            const uint64_t last8 = stop - pieceAt_ - 8, blockEnd = end - pieceAt_;
            while (off <= last8) {
              const int32_t record = unpackLong(data + off), count = unpackLong(data + off + 4);
              if (record >= wantedFrom || !keyindex::adjacencyEntrySound(before, record, count, blockEnd - off)) break;
              before = record;
              off += 8 + 4 * static_cast<uint64_t>(count);
            }
            p = pieceAt_ + off;
          }
          if (p >= end) break;
        }
        if (end - p < 8) return keyindex::ReadStatus::damaged;
        const uint8_t* entry = bytes(file, p, 8, limit);
        if (!entry) return status_;
        const int32_t record = unpackLong(entry), count = unpackLong(entry + 4);
        // Records ascend from 1 within a block (`before` is the record of the
        // entry read last, 0 at the block's start): the marks and the stop
        // past `last` rely on it.
        if (!keyindex::adjacencyEntrySound(before, record, count, end - p)) return keyindex::ReadStatus::damaged;
        first = false;
        before = record;
        if (record > last) {
          // The walk ends before this entry. The entry after it, where the
          // block holds one, must be of a later record: a record number
          // raised by damage would end the walk here and leave the records
          // after it unread.
          const uint64_t next = p + 8 + 4 * static_cast<uint64_t>(count);
          if (end - next >= 8) {
            const uint8_t* following = bytes(file, next, 8, limit);
            if (!following) return status_;
            if (!keyindex::adjacencyEntrySound(record, unpackLong(following), unpackLong(following + 4), end - next))
              return keyindex::ReadStatus::damaged;
          }
          break;
        }
        if (known && (known->empty() ? p >= static_cast<uint64_t>(at) + 4 + kMarkBytes
                                     : p >= known->back().offset + kMarkBytes && record > known->back().record)) {
          known->push_back({record, static_cast<uint32_t>(p)});
          ++*noted;
        }
        if (wanted(record)) {
          const uint8_t* values = bytes(file, p + 8, 4 * static_cast<size_t>(count), limit);
          if (!values) return status_;
          if (!keyindex::adjacencyPositionsAscend({values, 4 * static_cast<size_t>(count)}))
            return keyindex::ReadStatus::damaged;
          positions_.resize(static_cast<size_t>(count));
          for (size_t k = 0; k < positions_.size(); ++k) positions_[k] = unpackLong(values + 4 * k);
          visit(record, std::span<const int32_t>(positions_));
          seek = true;
        }
        p += 8 + 4 * static_cast<uint64_t>(count);
        wantedFrom = std::min<int64_t>(after(record), static_cast<int64_t>(last) + 1);
        // After a wanted record (and at the block's start), the walk goes on
        // at the last mark at or before the next wanted record: every entry
        // in between is of a record below it, none of them wanted. Past that
        // mark no other lies before the next wanted record.
        if (seek && known) {
          seek = false;
          // The first mark past this entry; the marks only move forward.
          while (ahead < known->size() && (*known)[ahead].offset < p) ++ahead;
          if (ahead < known->size()) {
            const int32_t next = std::min(after(record), last);
            if ((*known)[ahead].record <= next && (*known)[ahead].record > record) {
              while (ahead + 1 < known->size() && (*known)[ahead + 1].record <= next) ++ahead;
              // Far past the piece read: a short piece there (the next wanted
              // record lies within a few kilobytes of its mark).
              if ((*known)[ahead].offset >= pieceAt_ + piece_.size() + kPiece) nextPiece_ = kFirstPiece;
              p = (*known)[ahead].offset;
            }
          }
        }
      }
      if (block && block->linked) {
        at = block->link;
        continue;
      }
      const uint8_t* next = bytes(file, end, 4, limit);
      if (!next) return status_;
      at = unpackLong(next);
      if (block) {
        block->link = at;
        block->linked = true;
      }
    }
    return keyindex::ReadStatus::ok;
  }

 private:
  // A block's first read (most blocks are short), and the pieces after it.
  static constexpr uint64_t kFirst = 4096;
  // The pieces grow fourfold up to kPiece: a walk that ends soon after its
  // start reads little past its last candidate.
  static constexpr size_t kFirstPiece = size_t{1} << 14;
  static constexpr size_t kPiece = size_t{1} << 16;

  // The bytes [offset, offset + n) of the file, from the piece read last or
  // a new one that starts there and reads on up to `limit` (within the file)
  // where that is not far; null (status_ set) when they cannot be read.
  const uint8_t* bytes(File& file, uint64_t offset, size_t n, uint64_t limit) {
    if (offset >= pieceAt_ && offset + n <= pieceAt_ + piece_.size()) return piece_.data() + (offset - pieceAt_);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(n, nextPiece_), limit - offset));
    if (want >= nextPiece_) nextPiece_ = std::min(nextPiece_ * 4, kPiece);
    if (want < n) {
      status_ = keyindex::ReadStatus::damaged;
      return nullptr;
    }
    piece_.resize(want);
    size_t got = 0;
    if (!file.read(offset, piece_.data(), want, &got) || got < n) {
      status_ = got < n ? keyindex::ReadStatus::damaged : keyindex::ReadStatus::ioError;
      piece_.clear();
      return nullptr;
    }
    piece_.resize(got);
    pieceAt_ = offset;
    return piece_.data();
  }

  ReadBuffer piece_;
  uint64_t pieceAt_ = 0;
  size_t nextPiece_ = kFirstPiece;
  std::vector<int32_t> positions_;
  keyindex::ReadStatus status_ = keyindex::ReadStatus::ok;
};

}  // namespace tolmeris::query::engine
