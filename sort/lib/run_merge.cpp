#include "run_merge.h"

#include <cstring>
#include <memory>
#include <new>

namespace tolmeris::sorting {

namespace {

// Reads the records of one run in order through a buffer.
class RunReader {
 public:
  // False with `failure` set when the run cannot be opened or its buffer had.
  bool open(FileSystem& fs, const std::string& name, size_t bufferBytes, SortFailure* failure) {
    name_ = name;
    file_ = fs.open(name, OpenMode::read, Share::none);
    if (!file_) {
      *failure = {SortProblem::cannotOpen, name};
      return false;
    }
    if (!file_->size(&fileSize_)) {
      *failure = {SortProblem::readError, name};
      return false;
    }
    if (bufferBytes < 2 * kMaxRecordBytes) bufferBytes = 2 * kMaxRecordBytes;
    if (fileSize_ < bufferBytes) bufferBytes = static_cast<size_t>(fileSize_) + kMaxRecordBytes;
    capacity_ = bufferBytes;
    buffer_.reset(new (std::nothrow) uint8_t[capacity_]);
    if (!buffer_) {
      *failure = {SortProblem::noMemory, ""};
      return false;
    }
    return true;
  }

  // The next record, valid until the next call; null at the end of the run
  // or, with `failure` set, on a read error.
  const uint8_t* next(SortFailure* failure) {
    if (end_ - at_ < kLengthBytes && !refill(failure)) return nullptr;
    if (end_ - at_ < kLengthBytes) {
      if (end_ != at_) *failure = {SortProblem::readError, name_};
      return nullptr;
    }
    const size_t size = kLengthBytes + unpackWord(buffer_.get() + at_);
    if (size > kMaxRecordBytes) {
      *failure = {SortProblem::readError, name_};
      return nullptr;
    }
    if (end_ - at_ < size && (!refill(failure) || end_ - at_ < size)) {
      if (!*failure) *failure = {SortProblem::readError, name_};
      return nullptr;
    }
    const uint8_t* record = buffer_.get() + at_;
    at_ += size;
    // With many runs the next records of this one are far from the cache.
    __builtin_prefetch(buffer_.get() + at_ + 256);
    return record;
  }

 private:
  bool refill(SortFailure* failure) {
    const size_t kept = end_ - at_;
    if (kept) std::memmove(buffer_.get(), buffer_.get() + at_, kept);
    at_ = 0;
    end_ = kept;
    if (filePos_ >= fileSize_) return true;
    uint64_t want = capacity_ - kept;
    if (want > fileSize_ - filePos_) want = fileSize_ - filePos_;
    if (!file_->readExact(filePos_, buffer_.get() + end_, static_cast<size_t>(want))) {
      *failure = {SortProblem::readError, name_};
      return false;
    }
    filePos_ += want;
    end_ += static_cast<size_t>(want);
    return true;
  }

  std::string name_;
  std::unique_ptr<File> file_;
  uint64_t fileSize_ = 0;
  uint64_t filePos_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_ = 0;
  size_t at_ = 0;
  size_t end_ = 0;
};

// The current record of a run, with the first 16 bytes of its region as
// numbers, so that most matches are decided without reaching the record.
struct Head {
  uint64_t high = 0;
  uint64_t low = 0;
  const uint8_t* record = nullptr;  // null: the run is done
  KeyRegion region{nullptr, 0};
};

class Tournament {
 public:
  explicit Tournament(std::vector<Head>& heads) : heads_(heads), k_(heads.size()), losers_(k_ > 0 ? k_ : 1) {
    std::vector<size_t> winners(2 * k_);
    for (size_t i = 0; i < k_; ++i) winners[k_ + i] = i;
    for (size_t node = k_ - 1; node >= 1; --node) {
      const size_t a = winners[2 * node];
      const size_t b = winners[2 * node + 1];
      if (less(a, b)) {
        winners[node] = a;
        losers_[node] = b;
      } else {
        winners[node] = b;
        losers_[node] = a;
      }
    }
    losers_[0] = k_ > 1 ? winners[1] : 0;
  }

  size_t winner() const { return losers_[0]; }

  // Plays the new head of run `i` (the last winner) up the tree.
  void replay(size_t i) {
    size_t winner = i;
    for (size_t node = (i + k_) / 2; node >= 1; node /= 2) {
      if (less(losers_[node], winner)) std::swap(losers_[node], winner);
    }
    losers_[0] = winner;
  }

 private:
  // The rule's order, then the order of the runs; a finished run comes last.
  __attribute__((always_inline)) bool less(size_t i, size_t j) const {
    const Head& a = heads_[i];
    const Head& b = heads_[j];
    if (!a.record || !b.record) {
      if (a.record) return true;
      if (b.record) return false;
      return i < j;
    }
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    size_t skip = 16;
    if (a.region.size < skip) skip = a.region.size;
    if (b.region.size < skip) skip = b.region.size;
    const int c =
        compareKeyRanges(a.region.bytes + skip, a.region.size - skip, b.region.bytes + skip, b.region.size - skip);
    return c != 0 ? c < 0 : i < j;
  }

  std::vector<Head>& heads_;
  size_t k_;
  std::vector<size_t> losers_;  // [0]: the winner; [1..k-1]: the loser of each match
};

}  // namespace

struct RunMerge::State {
  std::vector<RunReader> readers;
  std::vector<Head> heads;
  std::unique_ptr<Tournament> tree;
  size_t last = 0;  // the run of the record last taken
  bool started = false;
};

RunMerge::RunMerge(const KeyRule& rule) : rule_(rule) {}
RunMerge::~RunMerge() = default;

bool RunMerge::open(FileSystem& fs, const std::vector<std::string>& inputs, size_t readBuffer, SortFailure* failure) {
  state_ = std::make_unique<State>();
  state_->readers.resize(inputs.size());
  state_->heads.resize(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!state_->readers[i].open(fs, inputs[i], readBuffer, failure) || !advance(i, failure)) return false;
  }
  if (!inputs.empty()) state_->tree = std::make_unique<Tournament>(state_->heads);
  return true;
}

// Reads the next record of run `i` into its head.
bool RunMerge::advance(size_t i, SortFailure* failure) {
  Head& h = state_->heads[i];
  h.record = state_->readers[i].next(failure);
  if (h.record) {
    h.region = rule_.region(h.record);
    h.high = regionWord(h.region, 0);
    h.low = regionWord(h.region, 8);
  }
  return !*failure;
}

const uint8_t* RunMerge::next(SortFailure* failure) {
  State& s = *state_;
  if (!s.tree) return nullptr;
  // The record handed out last stays valid until now: only then is its run read on.
  if (s.started) {
    if (!advance(s.last, failure)) return nullptr;
    s.tree->replay(s.last);
  }
  s.started = true;
  s.last = s.tree->winner();
  return s.heads[s.last].record;
}

MergeResult mergeRuns(FileSystem& fs, const std::vector<std::string>& inputs, size_t readBuffer, BufferedWriter& out,
                      const KeyRule& rule, const MergeProgress& progress, SortFailure* failure) {
  try {
    RunMerge merge(rule);
    if (!merge.open(fs, inputs, readBuffer, failure)) return MergeResult::failed;
    const uint64_t start = out.position();
    uint64_t nextReport = start + kMergeProgressStep;
    while (const uint8_t* record = merge.next(failure)) {
      if (!out.append(record, kLengthBytes + unpackWord(record))) {
        *failure = {SortProblem::writeError, ""};
        return MergeResult::failed;
      }
      if (out.position() >= nextReport) {
        nextReport = out.position() + kMergeProgressStep;
        if (progress && !progress(out.position() - start)) return MergeResult::cancelled;
      }
    }
    return *failure ? MergeResult::failed : MergeResult::merged;
  } catch (const std::bad_alloc&) {
    *failure = {SortProblem::noMemory, ""};
    return MergeResult::failed;
  }
}

}  // namespace tolmeris::sorting
