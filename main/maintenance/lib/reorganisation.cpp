#include "reorganisation.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::maintenance {

namespace {

// Indexes and fpnt.pnt are streamed this many records at a time.
constexpr size_t kChunkRecords = 2000;
// Bytes gathered before a new file is written to.
constexpr size_t kWriteBuffer = 1 << 20;

// Why a run or an analysis stops: the message and the file it names.
struct Stop {
  const char* code;
  std::string name;
};

void call(const std::function<void(const std::string&)>& f, const std::string& s) {
  if (f) f(s);
}
void call(const std::function<void(int64_t)>& f, int64_t n) {
  if (f) f(n);
}

std::unique_ptr<File> openRead(FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, OpenMode::read, Share::readWrite);
  if (!f) throw Stop{"F002", path};
  return f;
}

uint64_t sizeOf(File& f, const std::string& path) {
  uint64_t size = 0;
  if (!f.size(&size)) throw Stop{"F003", path};
  return size;
}

void readAt(File& f, const std::string& path, uint64_t offset, void* data, size_t size) {
  if (!f.readExact(offset, data, size)) throw Stop{"F003", path};
}

// A new file written from its start, in large writes.
class NewFile {
 public:
  NewFile(FileSystem& fs, std::string path) : path_(std::move(path)) {
    file_ = fs.open(path_, OpenMode::createAlways, Share::none);
    if (!file_) throw Stop{"F002", path_};
    buffer_.reserve(kWriteBuffer);
  }
  // Where the next byte goes.
  uint64_t end() const { return written_ + buffer_.size(); }
  void append(const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    buffer_.append(p, size);
    if (buffer_.size() >= kWriteBuffer) drain();
  }
  void appendLong(int32_t value) {
    uint8_t b[4];
    packLong(value, b);
    append(b, 4);
  }
  // Everything on disk; the file closed.
  void finish() {
    drain();
    if (!file_->flush()) throw Stop{"F008", path_};
    file_.reset();
  }

 private:
  void drain() {
    if (buffer_.empty()) return;
    if (end() > keyindex::kMaxFileOffset + 1 || !file_->write(written_, buffer_.data(), buffer_.size()))
      throw Stop{"F008", path_};
    written_ += buffer_.size();
    buffer_.clear();
  }

  std::string path_;
  std::unique_ptr<File> file_;
  std::string buffer_;
  uint64_t written_ = 0;
};

// Reads a key index a chunk of records at a time; a length that is not a
// whole number of records is damage.
class IndexReader {
 public:
  IndexReader(FileSystem& fs, const DatabaseFolder& db, const IndexFile& index)
      : path_(db.path(index.name)), record_(index.keyLength + keyindex::kEntryBytes) {
    file_ = openRead(fs, path_);
    size_ = sizeOf(*file_, path_);
    if (size_ % record_ != 0) throw Stop{"F003", path_};
  }
  uint64_t size() const { return size_; }
  uint64_t done() const { return at_; }
  size_t recordSize() const { return record_; }
  const std::string& path() const { return path_; }
  // The next chunk into *chunk; false at the end.
  bool next(std::vector<uint8_t>* chunk) {
    const uint64_t n = std::min<uint64_t>(size_ - at_, record_ * kChunkRecords);
    if (n == 0) return false;
    chunk->resize(static_cast<size_t>(n));
    readAt(*file_, path_, at_, chunk->data(), chunk->size());
    at_ += n;
    return true;
  }

 private:
  std::string path_;
  size_t record_;
  std::unique_ptr<File> file_;
  uint64_t size_ = 0;
  uint64_t at_ = 0;
};

// The entry of a key record, checked as a reader of the index checks it:
// a live key names pool 1 or 2 at an offset that is not negative.
keyindex::KeyEntry entryOf(const uint8_t* record, size_t keyLength, const std::string& path) {
  keyindex::KeyEntry e = keyindex::decodeKeyEntry(record, keyLength);
  const bool poolKnown = e.pool == keyindex::Pool::recordList || e.pool == keyindex::Pool::bitmapRuns;
  if (e.postings < keyindex::kNone || (e.postings != keyindex::kNone && !poolKnown) || e.adjacency < keyindex::kNone)
    throw Stop{"F003", path};
  return e;
}

// Reads pieces of a file through a window of its bytes: pieces that lie
// near each other (postings in the order their keys were written, texts in
// record order) come from one read.
class WindowReader {
 public:
  static constexpr size_t kWindow = 1 << 20;
  WindowReader() = default;
  WindowReader(std::unique_ptr<File> file, std::string path, uint64_t size)
      : file_(std::move(file)), path_(std::move(path)), size_(size) {}
  bool open() const { return file_ != nullptr; }
  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }
  // The `length` bytes at `offset` (inside the file, checked by the caller).
  const uint8_t* at(uint64_t offset, size_t length) {
    if (offset < start_ || offset + length > start_ + window_.size()) {
      const uint64_t n = std::min<uint64_t>(size_ - offset, std::max(kWindow, length));
      window_.resize(static_cast<size_t>(n));
      readAt(*file_, path_, offset, window_.data(), window_.size());
      start_ = offset;
    }
    return window_.data() + (offset - start_);
  }

 private:
  std::unique_ptr<File> file_;
  std::string path_;
  uint64_t size_ = 0;
  std::vector<uint8_t> window_;
  uint64_t start_ = 0;
};

WindowReader readerOf(FileSystem& fs, const std::string& path) {
  auto file = openRead(fs, path);
  const uint64_t size = sizeOf(*file, path);
  return WindowReader(std::move(file), path, size);
}

// A postings pool open for reading; an absent pool is empty.
struct PoolFile {
  PoolFile(FileSystem& fs, const std::string& path) : name(path) {
    if (fs.exists(path)) reader = readerOf(fs, path);
  }
  // The postings at `offset`, their length word first, checked against the
  // pool; *length gets their length word.
  const uint8_t* postingsAt(int32_t offset, int32_t* length) {
    if (!reader.open() || offset < 0 || static_cast<uint64_t>(offset) + 4 > reader.size()) throw Stop{"F003", name};
    *length = unpackLong(reader.at(static_cast<uint64_t>(offset), 4));
    if (!keyindex::postingsInside(reader.size(), offset, *length)) throw Stop{"F003", name};
    return reader.at(static_cast<uint64_t>(offset), static_cast<size_t>(*length) + 4);
  }
  uint64_t size() const { return reader.size(); }
  bool exists() const { return reader.open(); }
  std::string name;
  WindowReader reader;
};

// Every entry of one chain, merged into the entries of one block: records
// ascending, each once, its positions ascending and each once (as a reader
// of the positions takes a record that several blocks name). A chain whose
// records already ascend from block to block keeps its bytes as they are.
class ChainMerger {
 public:
  ChainMerger(File& file, uint64_t size, std::string path) : file_(file), size_(size), path_(std::move(path)) {}

  // The entry bytes of the chain at `head`; *used gets its blocks' bytes.
  const std::string& merge(int32_t head, int64_t* used) {
    bytes_.clear();
    keyindex::AdjacencyChain chain(file_, size_, head);
    keyindex::AdjacencyBlock block;
    int32_t last = 0;
    bool ascending = true;
    while (chain.next(&block)) {
      if (used) *used += static_cast<int64_t>(block.entries.size()) + 8;
      if (!block.entries.empty() && ascending) {
        const int32_t first = unpackLong(block.entries.data());
        if (first <= last) ascending = false;
      }
      keyindex::forEachAdjacencyEntry(block.entries, [&](int32_t record, size_t, const uint8_t*) { last = record; });
      bytes_.append(reinterpret_cast<const char*>(block.entries.data()), block.entries.size());
    }
    if (chain.status() != keyindex::ReadStatus::ok) throw Stop{"F003", path_};
    if (!ascending) mergeRecords();
    return bytes_;
  }

 private:
  void mergeRecords() {
    std::map<int32_t, std::vector<int32_t>> records;
    keyindex::forEachAdjacencyEntry(
        std::span(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()),
        [&](int32_t record, size_t count, const uint8_t* positions) {
          auto& p = records[record];
          for (size_t i = 0; i < count; ++i) p.push_back(unpackLong(positions + 4 * i));
        });
    std::string out;
    uint8_t b[4];
    const auto put = [&](int32_t v) {
      packLong(v, b);
      out.append(reinterpret_cast<const char*>(b), 4);
    };
    for (auto& [record, positions] : records) {
      std::sort(positions.begin(), positions.end());
      positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
      put(record);
      put(static_cast<int32_t>(positions.size()));
      for (int32_t p : positions) put(p);
    }
    bytes_ = std::move(out);
  }

  File& file_;
  uint64_t size_;
  std::string path_;
  std::string bytes_;
};

bool keepsWordPositions(const definition::Definition& d) { return d.optionByte(definition::kWordPositions) != 0; }

// The indexes of one adjacency file, in visiting order.
struct AdjacencyGroup {
  std::string adjacency;
  std::vector<IndexFile> indexes;  // existing ones
  int16_t field = 0;
  int16_t level = 0;
};

std::vector<AdjacencyGroup> adjacencyGroups(const DatabaseFolder& db) {
  std::vector<AdjacencyGroup> out;
  for (const IndexFile& f : keyIndexFiles(db.definition)) {
    if (f.adjacency.empty() || !db.fs.exists(db.path(f.name))) continue;
    if (out.empty() || out.back().adjacency != f.adjacency) out.push_back({f.adjacency, {}, f.field, f.level});
    out.back().indexes.push_back(f);
  }
  return out;
}

std::vector<IndexFile> existingIndexes(const DatabaseFolder& db) {
  std::vector<IndexFile> out;
  for (const IndexFile& f : keyIndexFiles(db.definition)) {
    if (db.fs.exists(db.path(f.name))) out.push_back(f);
  }
  return out;
}

// ---- Analyses ----

class Analysis {
 public:
  Analysis(const DatabaseFolder& db, ReorganisationHost& host) : db_(db), host_(host) {}

  Figures pools() {
    PoolFile lists(db_.fs, db_.path(keyindex::kRecordListPool)), runs(db_.fs, db_.path(keyindex::kBitmapRunsPool));
    Figures f;
    f.total = static_cast<int64_t>(lists.size() + runs.size());
    for (const IndexFile& ix : existingIndexes(db_)) {
      call(host_.label, ix.label);
      IndexReader reader(db_.fs, db_, ix);
      call(host_.range, static_cast<int64_t>(reader.size() / 1000));
      eachRecord(reader, ix, [&](const keyindex::KeyEntry& e) {
        if (e.postings == keyindex::kNone) return;
        PoolFile& pool = e.pool == keyindex::Pool::recordList ? lists : runs;
        int32_t length = 0;
        pool.postingsAt(e.postings, &length);
        f.used += static_cast<int64_t>(length) + 4;
        call(host_.position, f.used / 1000);
      });
    }
    return f;
  }

  Figures keys() {
    Figures f;
    for (const IndexFile& ix : existingIndexes(db_)) {
      call(host_.label, ix.label);
      IndexReader reader(db_.fs, db_, ix);
      f.total += static_cast<int64_t>(reader.size());
      f.used += static_cast<int64_t>(reader.size());
      call(host_.range, static_cast<int64_t>(reader.size() / 100));
      eachRecord(reader, ix, [&](const keyindex::KeyEntry& e) {
        if (e.postings == keyindex::kNone) f.used -= static_cast<int64_t>(reader.recordSize());
      });
    }
    return f;
  }

  Figures adjacency() {
    Figures f;
    for (const AdjacencyGroup& g : adjacencyGroups(db_)) {
      const std::string path = db_.path(g.adjacency);
      std::unique_ptr<File> adjacency;
      uint64_t size = 0;
      if (db_.fs.exists(path)) {
        adjacency = openRead(db_.fs, path);
        size = sizeOf(*adjacency, path);
      }
      f.total += static_cast<int64_t>(size);
      for (const IndexFile& ix : g.indexes) {
        call(host_.label, ix.label);
        IndexReader reader(db_.fs, db_, ix);
        call(host_.range, static_cast<int64_t>(reader.size() / 1000));
        std::optional<ChainMerger> merger;
        if (adjacency) merger.emplace(*adjacency, size, path);
        eachRecord(reader, ix, [&](const keyindex::KeyEntry& e) {
          if (e.adjacency == keyindex::kNone) return;
          if (!merger) throw Stop{"F002", path};
          merger->merge(e.adjacency, &f.used);
          call(host_.position, f.used / 1000);
        });
      }
    }
    return f;
  }

  Figures texts() {
    const std::string textPath = db_.path(records::kTextFile), pntPath = db_.path(records::kPntFile);
    auto text = openRead(db_.fs, textPath);
    Figures f;
    const uint64_t textSize = sizeOf(*text, textPath);
    f.total = static_cast<int64_t>(textSize);
    auto pnt = openRead(db_.fs, pntPath);
    const uint64_t pntSize = sizeOf(*pnt, pntPath);
    call(host_.range, static_cast<int64_t>(pntSize / 1000));
    std::vector<uint8_t> chunk;
    for (uint64_t at = 0; at + records::kPntEntrySize <= pntSize;) {
      const uint64_t n = std::min<uint64_t>(pntSize - at, records::kPntEntrySize * kChunkRecords) /
                         records::kPntEntrySize * records::kPntEntrySize;
      chunk.resize(static_cast<size_t>(n));
      readAt(*pnt, pntPath, at, chunk.data(), chunk.size());
      at += n;
      for (size_t e = 0; e < chunk.size(); e += records::kPntEntrySize) {
        const int32_t offset = unpackLong(chunk.data() + e), length = unpackLong(chunk.data() + e + 4);
        if (offset >= 0) {
          if (!records::textInside(offset, length, textSize)) throw Stop{"F003", textPath};
          f.used += length;
        }
        testStop();
      }
    }
    return f;
  }

 private:
  template <typename Visit>
  void eachRecord(IndexReader& reader, const IndexFile& ix, Visit&& visit) {
    std::vector<uint8_t> chunk;
    while (reader.next(&chunk)) {
      for (size_t at = 0; at < chunk.size(); at += reader.recordSize()) {
        visit(entryOf(chunk.data() + at, ix.keyLength, reader.path()));
        testStop();
      }
    }
  }
  void testStop() {
    if (host_.stopped && host_.stopped()) throw Stop{"Q070", ""};
  }

  const DatabaseFolder& db_;
  ReorganisationHost& host_;
};

// ---- Runs ----

// One file to swap in: its live name and its journal step.
struct Swap {
  std::string live;
  int16_t kind = 0;
  int16_t field = 0;
  int16_t level = 0;
};

class Run {
 public:
  Run(Reorganisation run, const update::Database& db, ReorganisationHost& host, const update::Report& report)
      : run_(run), db_(db), folder_{db.fs, db.folder, db.definition}, host_(host), report_(report) {}

  int go(RunFigures* out) {
    std::vector<Swap> swaps = plan();
    // Copies left by an earlier run that stopped before its commit would be
    // swapped in by the replay of this one: they go first.
    for (const std::string& live : recovery::reorganisedFiles(static_cast<int>(run_), db_.definition))
      removeCopy(live);
    if (declined(swaps)) {
      if (out) out->declined = true;
      return 1;
    }
    uint64_t before = 0;
    for (const Swap& s : swaps) before += fileSize(s.live);
    if (host_.roomFor && !host_.roomFor(before)) throw Stop{"F008", db_.folder};
    switch (run_) {
      case Reorganisation::pools: writePools(); break;
      case Reorganisation::keys: writeKeys(); break;
      case Reorganisation::adjacency: writeAdjacency(); break;
      case Reorganisation::texts: writeTexts(); break;
    }
    uint64_t after = 0;
    for (const Swap& s : swaps) after += fileSize(recovery::copyName(s.live, 'n'));
    const int committed = commit(swaps);
    if (committed == 1 && run_ == Reorganisation::texts) {
      // The texts of deleted records are gone: the log that could restore
      // them goes too, now that the new texts stand.
      const std::string log = db_.path(deletion_log::kFileName);
      if (db_.fs.exists(log) && !db_.fs.remove(log)) report_("F008", log, {});
    }
    if (committed == 1 && out) *out = {static_cast<int>(swaps.size()), before, after, false};
    return committed;
  }

  // Removes the n-files written (a run that stopped before its commit).
  void removeCopies() {
    for (const std::string& live : written_) removeCopy(live);
  }

 private:
  // The files the run rewrites, in the order of their swaps.
  std::vector<Swap> plan() {
    std::vector<Swap> out;
    const auto add = [&](const std::string& live, int16_t kind, int16_t field, int16_t level) {
      if (db_.fs.exists(db_.path(live))) out.push_back({live, kind, field, level});
    };
    switch (run_) {
      case Reorganisation::pools:
        add(keyindex::kRecordListPool, journal::kPostingLists, 0, 0);
        add(keyindex::kBitmapRunsPool, journal::kPostingBitmaps, 0, 0);
        [[fallthrough]];
      case Reorganisation::keys:
        for (const IndexFile& f : existingIndexes(folder_)) add(f.name, f.kind, f.field, f.level);
        break;
      case Reorganisation::adjacency:
        for (const AdjacencyGroup& g : adjacencyGroups(folder_)) {
          if (!db_.fs.exists(db_.path(g.adjacency))) continue;  // chains of nothing: checked when written
          for (const IndexFile& f : g.indexes) add(f.name, f.kind, f.field, f.level);
          add(g.adjacency, g.level == 0 ? journal::kKeyIndex : journal::kWordIndex, g.field, g.level);
        }
        break;
      case Reorganisation::texts:
        add(records::kTextFile, journal::kRecordTexts, 0, 0);
        add(records::kPntFile, journal::kRecordPointers, 0, 0);
        break;
    }
    return out;
  }

  // The question on files written since the analysis, asked once: true
  // when the user declined.
  bool declined(const std::vector<Swap>& swaps) {
    if (!host_.writtenSinceAnalysis) return false;
    for (const Swap& s : swaps) {
      // The adjacency run looks at the indexes, the pools run at the pools.
      if (run_ == Reorganisation::adjacency && isAdjacencyName(s.live)) continue;
      if (run_ == Reorganisation::pools && s.kind != journal::kPostingLists && s.kind != journal::kPostingBitmaps)
        continue;
      if (host_.writtenSinceAnalysis(db_.path(s.live))) return host_.continueChanged && !host_.continueChanged();
    }
    return false;
  }
  static bool isAdjacencyName(const std::string& name) {
    return name.rfind("fadj", 0) == 0 || name.rfind("ad", 0) == 0;
  }

  uint64_t fileSize(const std::string& name) {
    auto f = db_.fs.open(db_.path(name), OpenMode::read, Share::readWrite);
    uint64_t size = 0;
    return f && f->size(&size) ? size : 0;
  }
  void removeCopy(const std::string& live) {
    const std::string n = db_.path(recovery::copyName(live, 'n'));
    if (db_.fs.exists(n) && !db_.fs.remove(n)) throw Stop{"F002", n};
  }
  NewFile create(const std::string& live) {
    written_.push_back(live);
    return NewFile(db_.fs, db_.path(recovery::copyName(live, 'n')));
  }

  void writePools() {
    PoolFile lists(db_.fs, db_.path(keyindex::kRecordListPool)), runs(db_.fs, db_.path(keyindex::kBitmapRunsPool));
    std::optional<NewFile> newLists, newRuns;
    if (lists.exists()) newLists.emplace(create(keyindex::kRecordListPool));
    if (runs.exists()) newRuns.emplace(create(keyindex::kBitmapRunsPool));
    rewriteIndexes([&](uint8_t* record, const IndexFile& ix, const std::string&) {
      keyindex::KeyEntry e = keyindex::decodeKeyEntry(record, ix.keyLength);
      if (e.postings == keyindex::kNone) return true;
      const bool isList = e.pool == keyindex::Pool::recordList;
      PoolFile& pool = isList ? lists : runs;
      int32_t length = 0;
      const uint8_t* postings = pool.postingsAt(e.postings, &length);
      NewFile& to = isList ? *newLists : *newRuns;
      const uint64_t at = to.end();
      if (at > keyindex::kMaxFileOffset) throw Stop{"F008", db_.path(isList ? "nstrbin1.pnt" : "nstrbin2.pnt")};
      to.append(postings, static_cast<size_t>(length) + 4);
      packLong(static_cast<int32_t>(at), record + ix.keyLength);
      return true;
    });
    if (newLists) newLists->finish();
    if (newRuns) newRuns->finish();
  }

  void writeKeys() {
    // An index left without any key while the adjacency file of its keys
    // still holds chains reads as damaged: it keeps one dead key until the
    // adjacency run has emptied that file.
    rewriteIndexes([&](uint8_t* record, const IndexFile& ix, const std::string&) {
      return keyindex::decodeKeyEntry(record, ix.keyLength).postings != keyindex::kNone;
    });
  }

  void writeAdjacency() {
    for (const AdjacencyGroup& g : adjacencyGroups(folder_)) {
      const std::string path = db_.path(g.adjacency);
      if (!db_.fs.exists(path)) {
        // No chains: every head must say so.
        for (const IndexFile& ix : g.indexes) {
          IndexReader reader(db_.fs, folder_, ix);
          std::vector<uint8_t> chunk;
          while (reader.next(&chunk)) {
            for (size_t at = 0; at < chunk.size(); at += reader.recordSize()) {
              if (entryOf(chunk.data() + at, ix.keyLength, reader.path()).adjacency != keyindex::kNone)
                throw Stop{"F002", path};
            }
          }
        }
        continue;
      }
      auto adjacency = db_.fs.open(path, OpenMode::read, Share::read);
      if (!adjacency) throw Stop{"F002", path};
      ChainMerger merger(*adjacency, sizeOf(*adjacency, path), path);
      NewFile chains = create(g.adjacency);
      for (const IndexFile& ix : g.indexes) {
        rewriteIndex(ix, [&](uint8_t* record, const IndexFile&, const std::string&) {
          keyindex::KeyEntry e = keyindex::decodeKeyEntry(record, ix.keyLength);
          if (e.adjacency == keyindex::kNone) return true;
          const std::string& entries = merger.merge(e.adjacency, nullptr);
          const uint64_t head = chains.end();
          if (head > keyindex::kMaxFileOffset) throw Stop{"F008", db_.path(recovery::copyName(g.adjacency, 'n'))};
          chains.appendLong(static_cast<int32_t>(entries.size()));
          chains.append(entries.data(), entries.size());
          chains.appendLong(keyindex::kNone);
          packLong(static_cast<int32_t>(head), record + ix.keyLength + 13);
          return true;
        });
      }
      chains.finish();
    }
  }

  void writeTexts() {
    const std::string textPath = db_.path(records::kTextFile), pntPath = db_.path(records::kPntFile);
    WindowReader text = readerOf(db_.fs, textPath);
    const uint64_t textSize = text.size();
    auto pnt = openRead(db_.fs, pntPath);
    const uint64_t pntSize = sizeOf(*pnt, pntPath);
    NewFile newText = create(records::kTextFile);
    NewFile newPnt = create(records::kPntFile);
    std::vector<uint8_t> chunk;
    for (uint64_t at = 0; at < pntSize;) {
      const uint64_t n = std::min<uint64_t>(pntSize - at, records::kPntEntrySize * kChunkRecords);
      chunk.resize(static_cast<size_t>(n));
      readAt(*pnt, pntPath, at, chunk.data(), chunk.size());
      at += n;
      // A torn last entry is carried as it stands.
      for (size_t e = 0; e + records::kPntEntrySize <= chunk.size(); e += records::kPntEntrySize) {
        const int32_t offset = unpackLong(chunk.data() + e), length = unpackLong(chunk.data() + e + 4);
        if (offset < 0) continue;  // deleted (-1), or no text
        if (!records::textInside(offset, length, textSize)) throw Stop{"F003", textPath};
        const uint64_t to = newText.end();
        if (to + static_cast<uint64_t>(length) > keyindex::kMaxFileOffset) throw Stop{"F008", db_.path("ntext.ind")};
        if (length > 0) newText.append(text.at(static_cast<uint64_t>(offset), static_cast<size_t>(length)), static_cast<size_t>(length));
        packLong(static_cast<int32_t>(to), chunk.data() + e);
      }
      newPnt.append(chunk.data(), chunk.size());
    }
    newText.finish();
    newPnt.finish();
  }

  using Edit = std::function<bool(uint8_t* record, const IndexFile& ix, const std::string& path)>;
  // Every existing key index through `edit`, into its n-file: a record for
  // which it says false is dropped.
  void rewriteIndexes(const Edit& edit) {
    for (const IndexFile& ix : existingIndexes(folder_)) rewriteIndex(ix, edit);
  }
  void rewriteIndex(const IndexFile& ix, const Edit& edit) {
    call(host_.label, ix.label);
    IndexReader reader(db_.fs, folder_, ix);
    call(host_.range, static_cast<int64_t>(reader.size() / (run_ == Reorganisation::keys ? 100 : 1000)));
    NewFile to = create(ix.name);
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> lastDropped;
    while (reader.next(&chunk)) {
      for (size_t at = 0; at < chunk.size(); at += reader.recordSize()) {
        uint8_t* record = chunk.data() + at;
        entryOf(record, ix.keyLength, reader.path());
        if (edit(record, ix, reader.path())) {
          to.append(record, reader.recordSize());
        } else if (lastDropped.empty()) {
          lastDropped.assign(record, record + reader.recordSize());
        }
      }
      call(host_.position, static_cast<int64_t>(reader.done() / (run_ == Reorganisation::keys ? 100 : 1000)));
    }
    if (to.end() == 0 && !lastDropped.empty() && chainsHeld(ix)) to.append(lastDropped.data(), lastDropped.size());
    to.finish();
  }
  // Whether the adjacency file of an index's keys holds bytes.
  bool chainsHeld(const IndexFile& ix) {
    return !ix.adjacency.empty() && keepsWordPositions(db_.definition) && fileSize(ix.adjacency) > 0;
  }

  // The journal-first swap of every file: the step is on disk before the
  // live file moves, so that the replay, which looks only at which copies
  // exist, always finds the n-file or the live file.
  int commit(const std::vector<Swap>& swaps) {
    // An old copy left by an earlier run (its live file stands beside it,
    // the database marked sound) goes before the journal begins.
    for (const Swap& s : swaps) {
      const std::string o = db_.path(recovery::copyName(s.live, 'o'));
      if (db_.fs.exists(o) && !db_.fs.remove(o)) throw Stop{"F002", o};
    }
    journal::JournalError error;
    auto j = journal::Journal::begin(db_.fs, db_.path(journal::kFileName), db_.lock, db_.code,
                                     static_cast<int16_t>(run_), &error);
    if (!j) throw Stop{error == journal::JournalError::cannotCreate ? "F002" : "F008", db_.path(journal::kFileName)};
    // Every old copy stays until the last file is in: a move that fails
    // part-way (a file that another user holds open cannot be moved) moves
    // the files already swapped back, and the run stops with the old files
    // live. A crash while they move back leaves the journal's steps and
    // n-files for the replay, which swaps every one of them in.
    size_t swapped = 0;
    for (; swapped < swaps.size(); ++swapped) {
      if (!swapIn(*j, swaps[swapped])) break;
    }
    if (swapped < swaps.size()) {
      const std::string failed = db_.path(swaps[swapped].live);
      bool back = moveBack(swaps[swapped]);
      while (back && swapped > 0) back = moveBack(swaps[--swapped]);
      if (back && j->close()) throw Stop{"F002", failed};
      j->abandon();  // the next opening swaps the n-files in
      written_.clear();
      report_("F008", failed, {});
      return -1;
    }
    for (const Swap& s : swaps) {
      const std::string o = db_.path(recovery::copyName(s.live, 'o'));
      if (!db_.fs.remove(o)) {
        j->abandon();  // every new file is in: the replay removes the old copies
        written_.clear();
        report_("F008", o, {});
        return -1;
      }
    }
    if (!j->close()) {
      written_.clear();
      report_("F008", db_.path("fdef.def"), {});
      return -1;
    }
    written_.clear();
    return 1;
  }
  // The journal-first swap of one file: the live file moves to its o-name
  // and the n-file takes the live name.
  bool swapIn(journal::Journal& j, const Swap& s) {
    const std::string live = db_.path(s.live), n = db_.path(recovery::copyName(s.live, 'n')),
                      o = db_.path(recovery::copyName(s.live, 'o'));
    const auto step = [&](char state) {
      const uint8_t data = static_cast<uint8_t>(state);
      return j.overwriteFirst(s.field, s.kind, static_cast<int16_t>(s.level - 1), 0, std::span(&data, 1));
    };
    if (!step('o')) return false;
    if (db_.fs.exists(o) && !db_.fs.remove(o)) return false;
    if (!db_.fs.rename(live, o, false)) return false;
    if (!db_.fs.rename(n, live, false)) return false;
    return step('n');
  }
  // Undoes whatever part of swapIn was done: the new file back to its
  // n-name, the old copy back to the live name.
  bool moveBack(const Swap& s) {
    const std::string live = db_.path(s.live), n = db_.path(recovery::copyName(s.live, 'n')),
                      o = db_.path(recovery::copyName(s.live, 'o'));
    if (!db_.fs.exists(o)) return db_.fs.exists(live);  // never moved
    if (db_.fs.exists(live) && !db_.fs.exists(n) && !db_.fs.rename(live, n, false)) return false;
    return db_.fs.rename(o, live, false);
  }

  Reorganisation run_;
  const update::Database& db_;
  DatabaseFolder folder_;
  ReorganisationHost& host_;
  const update::Report& report_;
  std::vector<std::string> written_;  // live names whose n-files this run wrote
};

}  // namespace

std::vector<IndexFile> keyIndexFiles(const definition::Definition& definition) {
  std::vector<IndexFile> out;
  const bool positions = keepsWordPositions(definition);
  for (const definition::FieldEntry& f : definition.fields) {
    std::vector<int> levels;
    if (f.type == kStructure) {
      for (size_t m = 1; m <= f.subFields.size() && m <= 255 && !f.subFields[m - 1].name.empty(); ++m)
        levels.push_back(static_cast<int>(m));
    } else {
      levels.push_back(0);
    }
    for (int level : levels) {
      const std::string label = level == 0 ? f.name : f.subFields[level - 1].name;
      const size_t keyLength = keyindex::keyLength(f, level);
      if (keyLength == 0) continue;
      for (int kind : {keyindex::kValueKey, keyindex::kWordKey}) {
        IndexFile ix;
        ix.name = keyindex::keyIndexFileName(f.number, level, kind);
        ix.label = label;
        if (positions && keyindex::keepsAdjacency(f.type, level, kind))
          ix.adjacency = keyindex::adjacencyFileName(f.number, level);
        ix.keyLength = keyLength;
        ix.field = static_cast<int16_t>(f.number);
        ix.level = static_cast<int16_t>(level);
        ix.kind = kind == keyindex::kWordKey ? journal::kWordIndex : journal::kKeyIndex;
        out.push_back(std::move(ix));
      }
    }
  }
  return out;
}

int analizza(Reorganisation run, const DatabaseFolder& db, ReorganisationHost& host, const update::Report& report,
             Figures* out) {
  try {
    Analysis a(db, host);
    switch (run) {
      case Reorganisation::pools: *out = a.pools(); break;
      case Reorganisation::keys: *out = a.keys(); break;
      case Reorganisation::adjacency: *out = a.adjacency(); break;
      case Reorganisation::texts: *out = a.texts(); break;
    }
    if (out->used > out->total) out->used = out->total;  // postings or blocks that two keys share
    return 1;
  } catch (const Stop& s) {
    report(s.code, s.name, {});
  } catch (const std::bad_alloc&) {
    report("G001", "", {});
  }
  return 0;
}

int ristruttura(Reorganisation run, const update::Database& db, indexing::IndexingHost& indexingHost,
                ReorganisationHost& host, const update::Report& report, RunFigures* out) {
  if (!update::settleUnfinishedUpdates(db, indexingHost, report)) return 0;
  Run r(run, db, host, report);
  try {
    return r.go(out);
  } catch (const Stop& s) {
    report(s.code, s.name, {});
  } catch (const std::bad_alloc&) {
    report("G001", "", {});
  }
  try {
    r.removeCopies();
  } catch (const Stop&) {
    // Left for the next run, which removes them first.
  }
  return 0;
}

}  // namespace tolmeris::maintenance
