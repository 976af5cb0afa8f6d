#include "tolmeris/sort/external_sort.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "buffered_writer.h"
#include "tolmeris/sort/chunk_sort.h"
#include "run_merge.h"
#include "tolmeris/sort/sort_record.h"

namespace tolmeris::sorting {

namespace {

// A chunk is addressed with 32-bit offsets, and one larger than this gains nothing.
constexpr uint64_t kMaxChunkBytes = uint64_t(1) << 30;
// A chunk holds at most one record per this many of its bytes, so that its
// list of records (32 bytes each) and the sort's copy of it take at most
// eight times the chunk's memory (at most 3.4 times for key records, whose
// shortest is 19 bytes). Only records
// shorter than this (no producer writes them) make chunks end early.
constexpr uint64_t kChunkBytesPerRecord = 8;
constexpr size_t kWriteBuffer = size_t(4) << 20;
// Chunks sorted at once at most, whatever the settings ask.
constexpr size_t kMaxThreads = 16;
constexpr uint64_t kMinReadBuffer = uint64_t(64) << 10;
constexpr uint64_t kMaxReadBuffer = uint64_t(8) << 20;
// Runs open at once in one merge: within every platform's limit of open files.
constexpr uint64_t kMaxFanIn = 512;
// Run names already held (by another sort of the same user) are passed over.
constexpr int kRunNameAttempts = 1000;

struct Run {
  std::string name;
  uint64_t bytes = 0;
};

// The files that a sort creates for itself; those still there when the sort
// ends, however it ends, are removed.
class TempFiles {
 public:
  explicit TempFiles(FileSystem& fs) : fs_(fs) {}
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  ~TempFiles() {
    for (const auto& [name, bytes] : live_) fs_.remove(name);
  }

  void add(const std::string& name) { live_.emplace_back(name, 0); }
  void setSize(const std::string& name, uint64_t bytes) {
    for (auto& [n, b] : live_) {
      if (n == name) {
        current_ += bytes - b;
        b = bytes;
      }
    }
    peak_ = std::max(peak_, current_);
  }
  // A file that cannot be removed now is tried again at the end.
  void remove(const std::string& name) {
    if (fs_.remove(name)) forget(name);
  }
  // The file is no longer the sort's (it became the output).
  void forget(const std::string& name) {
    for (auto it = live_.begin(); it != live_.end(); ++it) {
      if (it->first == name) {
        current_ -= it->second;
        live_.erase(it);
        return;
      }
    }
  }
  uint64_t peak() const { return peak_; }

 private:
  FileSystem& fs_;
  std::vector<std::pair<std::string, uint64_t>> live_;
  uint64_t current_ = 0;
  uint64_t peak_ = 0;
};

class Sorter {
 public:
  Sorter(FileSystem& fs, const SortSettings& settings, SortObserver* observer)
      : fs_(fs),
        settings_(settings),
        observer_(observer ? observer : &quiet_),
        rule_(settings.keyOffset, settings.keyLength),
        temps_(fs) {}

  const KeyRule& rule() const { return rule_; }

  // For a reader: the runs of `input`, merged in passes until one merge
  // takes them all, and that merge opened in `merge`. The report's result
  // is sorted when the records are ready to read.
  SortReport openMerge(const std::string& input, RunMerge& merge) {
    return report([&] { return prepareMerge(input, merge); });
  }

  SortReport run(const std::string& input, const std::string& output) {
    return report([&] { return sort(input, output); });
  }

 private:
  // The report of a sort that `step` makes, memory running out a failure.
  template <typename Step>
  SortReport report(const Step& step) {
    try {
      report_.result = step();
    } catch (const std::bad_alloc&) {
      fail(SortProblem::noMemory, "");
    }
    if (report_.failure) report_.result = SortResult::failed;
    report_.peakTempBytes = temps_.peak();
    return report_;
  }

  SortResult fail(SortProblem problem, const std::string& file) {
    if (!report_.failure) report_.failure = {problem, file};
    return SortResult::failed;
  }
  bool stop(SortProblem problem, const std::string& file) {
    fail(problem, file);
    return false;
  }
  // The end of a cut into chunks that stopped: the observer's cancel or a failure.
  SortResult cutShort() const { return cancelled_ ? SortResult::cancelled : SortResult::failed; }

  SortResult prepareMerge(const std::string& input, RunMerge& merge) {
    auto in = fs_.open(input, OpenMode::read, Share::none);
    if (!in) return fail(SortProblem::cannotOpen, input);
    uint64_t size = 0;
    if (!in->size(&size)) return fail(SortProblem::readError, input);
    std::vector<Run> runs;
    bool whole = false;
    if (size > 0 && !makeRuns(*in, input, size, "", &runs, &whole)) return cutShort();
    in.reset();
    const uint64_t memory = mergeMemory();
    observer_->mergeStarting(plannedBytes(runs, memory, false));
    const SortResult r = reduceRuns(runs, memory);
    if (r != SortResult::sorted) return r;
    ++report_.mergePasses;
    std::vector<std::string> names;
    for (const Run& run : runs) names.push_back(run.name);
    SortFailure failure;
    if (!merge.open(fs_, names, readBufferFor(runs.size(), memory), &failure))
      return fail(failure.problem, failure.file);
    return SortResult::sorted;
  }

  SortResult sort(const std::string& input, const std::string& output) {
    auto in = fs_.open(input, OpenMode::read, Share::none);
    if (!in) return fail(SortProblem::cannotOpen, input);
    uint64_t size = 0;
    if (!in->size(&size)) return fail(SortProblem::readError, input);
    if (size == 0) {
      // An empty output all the same, so that no caller reads an older one.
      in.reset();
      if (!fs_.open(output, OpenMode::createAlways, Share::none)) return fail(SortProblem::cannotOpen, output);
      return SortResult::sorted;
    }
    std::vector<Run> runs;
    bool whole = false;
    if (!makeRuns(*in, input, size, output, &runs, &whole)) return cutShort();
    in.reset();
    if (whole) return place(output) ? SortResult::sorted : SortResult::failed;
    return merge(runs, output);
  }

  // One chunk read and its list of records, sorted on the calling thread or
  // on a worker of its own while the calling thread reads and writes others.
  struct Chunk {
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = 0;
    std::vector<ChunkRecord> records;
    std::vector<ChunkRecord> scratch;
    uint64_t bytes = 0;  // of whole records
    uint64_t end = 0;    // the input's offset after them
    uint64_t recordsSoFar = 0;
    std::thread worker;
    bool outOfMemory = false;

    void sort(const KeyRule& rule) {
      try {
        sortChunk(buffer.get(), records, rule, scratch);
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
    }
    // Sorts on a worker when one can be started, else at once.
    void startSort(const KeyRule& rule) {
      try {
        worker = std::thread([this, &rule] { sort(rule); });
      } catch (const std::system_error&) {
        sort(rule);
      }
    }
    void finishSort() {
      if (worker.joinable()) worker.join();
    }
  };

  // Cuts the input into chunks, each sorted into a run file; an input that
  // fits one chunk is sorted straight into the output's work copy (`*whole`)
  // when there is an output.
  // With more than one thread, up to that many chunks are sorted at once,
  // each on a worker, while the calling thread reads the next chunk and
  // writes the runs of those sorted, in the input's order: the files and the
  // observer are used by the calling thread only.
  bool makeRuns(File& in, const std::string& input, uint64_t size, const std::string& output, std::vector<Run>* runs,
                bool* whole) {
    const uint64_t chunk = std::clamp<uint64_t>(settings_.chunkBytes, kMaxRecordBytes, kMaxChunkBytes);
    const uint64_t maxRecords = std::max<uint64_t>(chunk / kChunkBytesPerRecord, 1);
    size_t slots = std::clamp<size_t>(settings_.threads, 1, kMaxThreads);
    std::vector<Chunk> chunks(slots);
    // Every worker is joined however the cut ends.
    struct JoinAll {
      std::vector<Chunk>& chunks;
      ~JoinAll() {
        for (Chunk& c : chunks) c.finishSort();
      }
    } joinAll{chunks};
    std::deque<Chunk*> sorting;

    // Writes the run of the oldest chunk in the works.
    auto writeOldest = [&] {
      Chunk& c = *sorting.front();
      sorting.pop_front();
      c.finishSort();
      if (c.outOfMemory) return stop(SortProblem::noMemory, "");
      if (runs->empty()) observer_->runsStarting(size);
      std::string name;
      if (!createRun(&name)) return false;
      const uint64_t bytes = writeRecords(name, c.buffer.get(), c.records, c.bytes, false);
      if (!bytes) return false;
      runs->push_back({name, bytes});
      ++report_.runs;
      if (observer_->runWritten(c.end, c.recordsSoFar)) return true;
      cancelled_ = true;
      return false;
    };

    for (uint64_t pos = 0; pos < size;) {
      if (sorting.size() == slots && !writeOldest()) return false;
      // A chunk not in the works, one with its memory first.
      auto idle = [&] {
        Chunk* found = nullptr;
        for (Chunk& candidate : chunks) {
          if (std::find(sorting.begin(), sorting.end(), &candidate) != sorting.end()) continue;
          if (candidate.buffer) return &candidate;
          if (!found) found = &candidate;
        }
        return found;
      };
      Chunk* c = idle();
      const size_t length = static_cast<size_t>(std::min(chunk, size - pos));
      if (!c->buffer) {
        c->capacity = static_cast<size_t>(std::min(chunk, size));
        c->buffer.reset(new (std::nothrow) uint8_t[c->capacity]);
        if (c->buffer) {
          // Room for records of a typical key's size; the list grows for smaller ones.
          try {
            c->records.reserve(static_cast<size_t>(std::min<uint64_t>(maxRecords, c->capacity / 32 + 1)));
          } catch (const std::bad_alloc&) {
            c->buffer.reset();
          }
        }
        if (!c->buffer) {
          // As many chunks in the works as memory holds; none is a failure.
          if (sorting.empty()) return stop(SortProblem::noMemory, "");
          slots = sorting.size();
          if (!writeOldest()) return false;
          c = idle();
        }
      }
      if (!in.readExact(pos, c->buffer.get(), length)) return stop(SortProblem::readError, input);
      // The chunk ends after its last whole record; the next starts there.
      const uint8_t* buffer = c->buffer.get();
      std::vector<ChunkRecord>& records = c->records;
      records.clear();
      size_t at = 0;
      bool full = false;
      while (at + kLengthBytes <= length) {
        if (records.size() == maxRecords) {
          full = true;
          break;
        }
        const size_t dataBytes = unpackWord(buffer + at);
        if (dataBytes > kMaxDataBytes) return stop(SortProblem::badInput, input);
        if (at + kLengthBytes + dataBytes > length) break;
        records.push_back({0, 0, 0, static_cast<uint32_t>(at), 0});
        at += kLengthBytes + dataBytes;
      }
      // Only the end of the file can cut a record that the chunk could hold.
      const bool lastChunk = pos + length == size;
      if (at == 0 || (lastChunk && !full && at != length)) return stop(SortProblem::badInput, input);
      report_.records += records.size();
      c->bytes = at;
      c->end = pos + at;
      c->recordsSoFar = report_.records;
      if (pos == 0 && at == size && !output.empty()) {
        c->sort(rule_);
        if (c->outOfMemory) return stop(SortProblem::noMemory, "");
        *whole = true;
        return writeRecords(workName(output), buffer, records, at, true) != 0;
      }
      if (slots == 1)
        c->sort(rule_);
      else
        c->startSort(rule_);
      sorting.push_back(c);
      pos += at;
    }
    while (!sorting.empty()) {
      if (!writeOldest()) return false;
    }
    observer_->runsDone(report_.records);
    return true;
  }

  // Writes the records (`bytes` of them) in their sorted order to a run, or
  // (`create`) to the output's work copy; the bytes written, 0 on failure.
  uint64_t writeRecords(const std::string& name, const uint8_t* chunk, const std::vector<ChunkRecord>& records,
                        uint64_t bytes, bool create) {
    std::unique_ptr<File> file = openOutput(name, create);
    if (!file) return stop(SortProblem::cannotOpen, name);
    BufferedWriter& out = writer_;
    if (!out.start(file.get(), writeBufferFor(bytes))) return stop(SortProblem::noMemory, "");
    // The records lie scattered over the chunk in their sorted order: each
    // is asked of memory some records before it is copied.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < records.size(); ++i) {
      if (i + kAhead < records.size()) __builtin_prefetch(chunk + records[i + kAhead].offset);
      const uint8_t* record = chunk + records[i].offset;
      if (!out.append(record, kLengthBytes + unpackWord(record))) return stop(SortProblem::writeError, "");
    }
    if (!out.drain() || (create && !file->flush())) return stop(SortProblem::writeError, "");
    temps_.setSize(name, out.position());
    return out.position();
  }

  // A run created by createRun, or the output's work copy created here.
  std::unique_ptr<File> openOutput(const std::string& name, bool create) {
    if (!create) return fs_.open(name, OpenMode::readWrite, Share::none);
    temps_.add(name);
    return fs_.open(name, OpenMode::createAlways, Share::none);
  }

  // Creates the next free run file, empty.
  bool createRun(std::string* name) {
    const std::string& folder = settings_.runFolder;
    if (!folderReady_) {
      if (!folder.empty() && !fs_.makeDirectory(folder)) return stop(SortProblem::cannotOpen, folder);
      folderReady_ = true;
    }
    const std::string prefix = folder.empty() ? std::string("sort") : folder + settings_.separator + "sort";
    for (int attempt = 0; attempt < kRunNameAttempts; ++attempt) {
      *name = prefix + std::to_string(nextRun_++) + ".tmp";
      if (fs_.open(*name, OpenMode::createNew, Share::none)) {
        temps_.add(*name);
        return true;
      }
      if (!fs_.exists(*name)) break;
    }
    return stop(SortProblem::cannotOpen, *name);
  }

  // A write buffer for a file of about `bytes`: never larger than needed.
  static size_t writeBufferFor(uint64_t bytes) {
    return static_cast<size_t>(std::min<uint64_t>(bytes + 1, kWriteBuffer));
  }

  static std::string workName(const std::string& output) { return output + ".tmp"; }

  // Moves the output's work copy over the output.
  bool place(const std::string& output) {
    const std::string work = workName(output);
    if (!fs_.rename(work, output, true)) return stop(SortProblem::cannotOpen, output);
    temps_.forget(work);
    return true;
  }

  // Merges the runs into the output. While more runs remain than one merge
  // takes, runs next to each other in the list are merged into new runs that
  // take their place, in passes over the list, just enough of them for one
  // last merge to take all. The list keeps the runs' order, so equal records
  // still come out in input order.
  // Merges the runs into the output.
  SortResult merge(std::vector<Run> runs, const std::string& output) {
    const uint64_t memory = mergeMemory();
    observer_->mergeStarting(plannedBytes(runs, memory, true));
    const SortResult r = reduceRuns(runs, memory);
    if (r != SortResult::sorted) return r;
    ++report_.mergePasses;
    uint64_t bytes = 0;
    const SortResult last = mergeInto(runs, workName(output), memory, true, &bytes);
    if (last != SortResult::sorted) return last;
    return place(output) ? SortResult::sorted : SortResult::failed;
  }

  uint64_t mergeMemory() const { return settings_.mergeMemory ? settings_.mergeMemory : settings_.chunkBytes; }
  static size_t fanInFor(uint64_t memory) {
    return static_cast<size_t>(std::clamp<uint64_t>(memory / kMinReadBuffer, 2, kMaxFanIn));
  }
  static size_t readBufferFor(size_t runs, uint64_t memory) {
    const uint64_t share = memory / std::max<size_t>(runs, 1);
    return static_cast<size_t>(std::clamp(share, kMinReadBuffer, kMaxReadBuffer));
  }

  // While more runs remain than one merge takes, runs next to each other in
  // the list are merged into new runs that take their place, in passes over
  // the list, just enough of them for one last merge to take all. The list
  // keeps the runs' order, so equal records still come out in input order.
  SortResult reduceRuns(std::vector<Run>& runs, uint64_t memory) {
    const size_t fanIn = fanInFor(memory);
    while (runs.size() > fanIn) {
      ++report_.mergePasses;
      std::vector<Run> next;
      size_t excess = runs.size() - fanIn;
      size_t i = 0;
      while (excess > 0 && runs.size() - i >= 2) {
        const size_t group = std::min({fanIn, excess + 1, runs.size() - i});
        const std::vector<Run> inputs(runs.begin() + i, runs.begin() + i + group);
        Run merged;
        if (!createRun(&merged.name)) return SortResult::failed;
        const SortResult r = mergeInto(inputs, merged.name, memory, false, &merged.bytes);
        if (r != SortResult::sorted) return r;
        next.push_back(merged);
        excess -= group - 1;
        i += group;
      }
      next.insert(next.end(), runs.begin() + i, runs.end());
      runs = std::move(next);
    }
    return SortResult::sorted;
  }

  // The bytes that the merges of reduceRuns (and, `last`, the last merge)
  // will write: each record once for every merge it passes through.
  static uint64_t plannedBytes(const std::vector<Run>& runs, uint64_t memory, bool last) {
    const size_t fanIn = fanInFor(memory);
    std::vector<uint64_t> sizes;
    for (const Run& r : runs) sizes.push_back(r.bytes);
    uint64_t total = 0;
    while (sizes.size() > fanIn) {
      std::vector<uint64_t> next;
      size_t excess = sizes.size() - fanIn;
      size_t i = 0;
      while (excess > 0 && sizes.size() - i >= 2) {
        const size_t group = std::min({fanIn, excess + 1, sizes.size() - i});
        uint64_t merged = 0;
        for (size_t j = i; j < i + group; ++j) merged += sizes[j];
        total += merged;
        next.push_back(merged);
        excess -= group - 1;
        i += group;
      }
      next.insert(next.end(), sizes.begin() + i, sizes.end());
      sizes = std::move(next);
    }
    if (last) {
      for (uint64_t s : sizes) total += s;
    }
    return total;
  }

  // Merges `inputs` into the run `name`, or (`create`) into the output's work
  // copy, and removes the inputs. Between merges, and every step of one, the
  // observer may cancel; the last merge runs to its end once it has written
  // everything.
  SortResult mergeInto(const std::vector<Run>& inputs, const std::string& name, uint64_t memory, bool create,
                       uint64_t* bytes) {
    std::unique_ptr<File> file = openOutput(name, create);
    if (!file) return fail(SortProblem::cannotOpen, name);
    uint64_t total = 0;
    for (const Run& r : inputs) total += r.bytes;
    BufferedWriter& out = writer_;
    if (!out.start(file.get(), writeBufferFor(total))) return fail(SortProblem::noMemory, "");
    const size_t readBuffer = readBufferFor(inputs.size(), memory);
    std::vector<std::string> names;
    for (const Run& r : inputs) names.push_back(r.name);
    SortFailure failure;
    const uint64_t before = merged_;
    const MergeResult r = mergeRuns(
        fs_, names, readBuffer, out, rule_,
        [&](uint64_t written) { return observer_->mergeAdvanced(before + written); }, &failure);
    if (r == MergeResult::failed) return fail(failure.problem, failure.file);
    if (r == MergeResult::cancelled) return SortResult::cancelled;
    if (!out.drain() || (create && !file->flush())) return fail(SortProblem::writeError, "");
    *bytes = out.position();
    merged_ += *bytes;
    temps_.setSize(name, *bytes);
    file.reset();
    for (const std::string& input : names) temps_.remove(input);
    const bool goOn = observer_->mergeAdvanced(merged_);
    return goOn || create ? SortResult::sorted : SortResult::cancelled;
  }

  FileSystem& fs_;
  const SortSettings& settings_;
  SortObserver quiet_;
  SortObserver* observer_;
  KeyRule rule_;
  TempFiles temps_;
  SortReport report_;
  BufferedWriter writer_;  // of every run and of the output: one buffer for all
  bool folderReady_ = false;
  int nextRun_ = 1;
  uint64_t merged_ = 0;
  bool cancelled_ = false;  // the observer stopped the cut into chunks
};

}  // namespace

namespace {

// The records of a merge taken on a worker thread: batches of whole records
// (each with its length word) go from the worker to the reader and back.
class MergeAhead {
 public:
  static constexpr size_t kBatchBytes = size_t{1} << 20;
  static constexpr size_t kBatches = 4;

  MergeAhead(RunMerge& merge, SortFailure& failure) : merge_(merge), failure_(failure) {
    // Room for every batch in either list at once: handing a batch over
    // never allocates.
    free_.reserve(kBatches);
    full_.reserve(kBatches);
    for (size_t i = 0; i < kBatches; ++i) {
      free_.emplace_back();
      free_.back().reserve(kBatchBytes + kMaxRecordBytes);
    }
    worker_ = std::thread([this] { fill(); });
  }
  ~MergeAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  MergeAhead(const MergeAhead&) = delete;
  MergeAhead& operator=(const MergeAhead&) = delete;

  // The next record, valid until the next call; null at the end of the
  // merge or after its failure, which the failure given is then set to.
  const uint8_t* next() {
    if (at_ < batch_.size()) return take();
    std::unique_lock<std::mutex> lock(mutex_);
    if (batch_.capacity()) {
      batch_.clear();
      free_.push_back(std::move(batch_));
      batch_ = {};
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !full_.empty() || done_; });
    if (full_.empty()) return nullptr;
    batch_ = std::move(full_.front());
    full_.erase(full_.begin());
    at_ = 0;
    return take();
  }

 private:
  const uint8_t* take() {
    const uint8_t* record = batch_.data() + at_;
    at_ += kLengthBytes + unpackWord(record);
    return record;
  }

  void fill() {
    for (bool end = false; !end;) {
      std::vector<uint8_t> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || stop_; });
        if (stop_) return;
        batch = std::move(free_.back());
        free_.pop_back();
      }
      while (!end && batch.size() < kBatchBytes) {
        const uint8_t* record = nullptr;
        try {
          record = merge_.next(&failure_);
          if (record) batch.insert(batch.end(), record, record + kLengthBytes + unpackWord(record));
        } catch (const std::bad_alloc&) {
          failure_ = {SortProblem::noMemory, ""};
          record = nullptr;
        }
        end = record == nullptr;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!batch.empty()) full_.push_back(std::move(batch));
        done_ = end;
      }
      changed_.notify_all();
    }
  }

  RunMerge& merge_;
  SortFailure& failure_;  // written by the worker before it says it is done
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> free_, full_;  // full_ in the merge's order
  bool stop_ = false, done_ = false;
  std::vector<uint8_t> batch_;  // the one the caller reads
  size_t at_ = 0;
  std::thread worker_;
};

}  // namespace

struct SortedReader::State {
  State(FileSystem& fs, const SortSettings& s, SortObserver* observer)
      : settings(s), sorter(fs, settings, observer), merge(sorter.rule()) {}
  SortSettings settings;
  Sorter sorter;
  RunMerge merge;  // closes the runs before the sorter removes them
  SortFailure failure;
  bool ready = false;
  std::unique_ptr<MergeAhead> ahead;  // stopped before the merge goes
};

SortedReader::SortedReader(FileSystem& fs, const SortSettings& settings, SortObserver* observer)
    : state_(std::make_unique<State>(fs, settings, observer)) {}

SortedReader::~SortedReader() = default;

SortReport SortedReader::open(const std::string& input) {
  state_->ahead.reset();  // a worker of an earlier open stops before its merge is opened again
  const SortReport report = state_->sorter.openMerge(input, state_->merge);
  state_->ready = report.result == SortResult::sorted;
  if (state_->ready && state_->settings.threads > 1) {
    try {
      state_->ahead = std::make_unique<MergeAhead>(state_->merge, state_->failure);
    } catch (const std::exception&) {
      // No thread or memory to spare: the merge is read on this thread.
      state_->ahead.reset();
    }
  }
  return report;
}

const uint8_t* SortedReader::next() {
  if (!state_->ready) return nullptr;
  if (state_->ahead) return state_->ahead->next();
  try {
    return state_->merge.next(&state_->failure);
  } catch (const std::bad_alloc&) {
    state_->failure = {SortProblem::noMemory, ""};
    return nullptr;
  }
}

const SortFailure& SortedReader::failure() const {
  return state_->failure;
}

unsigned machineSortThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, sizeof(void*) == 8 ? 8u : 2u);
}

SortReport sortFile(FileSystem& fs, const std::string& input, const std::string& output, const SortSettings& settings,
                    SortObserver* observer) {
  return Sorter(fs, settings, observer).run(input, output);
}

}  // namespace tolmeris::sorting
