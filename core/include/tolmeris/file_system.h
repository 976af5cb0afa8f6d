// The file interface of the format and algorithm code. Code that reads or
// writes the suite's files takes a FileSystem, so that the same code runs on
// Win32 files in the product, on POSIX files in native tests, and on a
// fault-injecting wrapper that fails or stops at a chosen operation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris {

enum class FileError { none, notFound, busy, denied, io, crashed };

enum class OpenMode {
  read,          // existing file, read only
  readWrite,     // existing file
  createNew,     // fails when the file exists
  createAlways,  // created or truncated
  openOrCreate,  // existing file, or a new empty one
};

// Which other opens a handle tolerates while it is open.
enum class Share { none, read, readWrite };

class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes at `offset`; `*got` says how many came (fewer at
  // the end of the file). False on an I/O error.
  virtual bool read(uint64_t offset, void* data, size_t size, size_t* got) = 0;
  virtual bool write(uint64_t offset, const void* data, size_t size) = 0;
  virtual bool size(uint64_t* out) = 0;
  virtual bool truncate(uint64_t size) = 0;
  // Makes what was written durable before the caller goes on.
  virtual bool flush() = 0;

  // Reads exactly `size` bytes or fails.
  bool readExact(uint64_t offset, void* data, size_t size) {
    size_t got = 0;
    return read(offset, data, size, &got) && got == size;
  }
};

// A file that is only read: writes and cuts are refused, and a flush has
// nothing to make durable.
class ReadOnlyFile : public File {
 public:
  bool write(uint64_t, const void*, size_t) override { return false; }
  bool truncate(uint64_t) override { return false; }
  bool flush() override { return true; }
};

// Flushes every file of `files` once (null entries and repeats passed
// over), the caller needing no order among them: an update gathers its
// files' flushes here, after all of their writes. Every file is flushed
// even when one fails; true when every flush succeeded. (Flushing them on
// threads of their own was tried: under Wine it made the lock's hold longer.)
bool flushTogether(std::span<File* const> files);

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share = Share::readWrite,
                                     FileError* error = nullptr) = 0;
  // Moves `from` over `to`; with `replace` an existing `to` is replaced in one step.
  virtual bool rename(const std::string& from, const std::string& to, bool replace) = 0;
  virtual bool remove(const std::string& path) = 0;
  virtual bool exists(const std::string& path) = 0;
  // Creates one folder; true also when it exists already.
  virtual bool makeDirectory(const std::string& path) = 0;
};

// Reads a whole file, refusing one larger than `limit` bytes.
bool readWholeFile(FileSystem& fs, const std::string& path, std::string* out, size_t limit = SIZE_MAX,
                   FileError* error = nullptr);

// Writes `bytes` as the new content of `path` without ever leaving it
// half-written: the bytes go to `path` + `workSuffix`, are flushed, and the
// work file is moved over the live one. On failure the live file is as it was.
bool replaceFileContent(FileSystem& fs, const std::string& path, std::string_view bytes,
                        std::string_view workSuffix = ".tmp");
// The same through a work file named in full (a format that names its own
// work file). When the work file cannot be created, *createError (when given)
// says why (busy: another user holds it, or the user gave up waiting for it);
// it is FileError::none when the failure came later, or there was none.
bool replaceFileContentVia(FileSystem& fs, const std::string& path, const std::string& work, std::string_view bytes,
                           FileError* createError = nullptr);

#ifndef _WIN32
std::unique_ptr<FileSystem> makePosixFileSystem();
#endif

// Wraps another file system and counts its changing operations (writes,
// truncations, flushes, creations, renames, removals, new folders). A test
// runs an update once to count them, then again with a fault at each one:
// - failAt(k): operation k reports an I/O error and does nothing; the
//   operations after it proceed;
// - crashAt(k): operation k and everything after it do nothing and fail, as
//   if the machine had stopped there.
// With losePowerOnCrash(), the crash also takes back every write that was not
// flushed yet, as a power loss does to what the disk had only in its cache:
// the files are left as they were at their last flush.
// Beside the counted faults, faults of one kind that refused operations do
// not count:
// - halfWriteAt(n): the n-th write (writes alone counted) puts down the first
//   half of its bytes and fails, as a full disk does; later writes proceed;
// - failWritesTo(path): writes and truncations of `path`, opened for writing,
//   fail, as on a full disk;
// - refuseMovesTo(path), refuseMovesFrom(path): a rename onto, or away from,
//   `path` fails;
// - hold(path): `path` can be neither moved (from or to) nor removed, as a
//   file held open by another user on Windows; release(path) ends that.
class FaultInjectingFileSystem : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& inner) : inner_(inner) {}
  ~FaultInjectingFileSystem() override;

  void failAt(uint64_t k) { failAt_ = k; }
  void crashAt(uint64_t k) { crashAt_ = k; }
  void losePowerOnCrash(bool on = true) { losePower_ = on; }
  void halfWriteAt(uint64_t n) { halfWriteAt_ = n; }
  void failWritesTo(const std::string& path) { failingWrites_.insert(path); }
  void refuseMovesTo(const std::string& path) { refusedTo_.insert(path); }
  void refuseMovesFrom(const std::string& path) { refusedFrom_.insert(path); }
  void hold(const std::string& path) { held_.insert(path); }
  void release(const std::string& path) { held_.erase(path); }
  uint64_t operations() const { return count_; }
  bool crashed() const { return crashed_; }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override;
  bool rename(const std::string& from, const std::string& to, bool replace) override;
  bool remove(const std::string& path) override;
  bool exists(const std::string& path) override;
  bool makeDirectory(const std::string& path) override;

  // True when the next changing operation may go ahead; counts it.
  bool allow();
  // Counts a write; true when it is the one that halfWriteAt() chose.
  bool halvesNextWrite() { return ++writes_ == halfWriteAt_; }

  // What a write is about to replace, kept until the file is flushed.
  struct Undo {
    uint64_t offset;
    std::string before;  // the bytes that were there (up to the old end)
    uint64_t oldSize;
  };
  // The unflushed writes of one file, newest last, and the handle it is open
  // with (none when closed: a power loss then reopens it by name).
  struct Tracked {
    std::string path;
    File* open = nullptr;
    std::vector<Undo> unflushed;
  };
  Tracked& tracked(const std::string& path);
  void forget(const std::string& path);
  void moveTracking(const std::string& from, const std::string& to);
  bool losesPower() const { return losePower_; }

 private:
  void loseUnflushedWrites();

  FileSystem& inner_;
  uint64_t count_ = 0;
  uint64_t failAt_ = 0;
  uint64_t crashAt_ = 0;
  std::atomic<bool> crashed_{false};  // read by the files' readers on any thread
  bool losePower_ = false;
  uint64_t writes_ = 0;
  uint64_t halfWriteAt_ = 0;
  std::set<std::string> failingWrites_;
  std::set<std::string> refusedTo_;
  std::set<std::string> refusedFrom_;
  std::set<std::string> held_;
  std::vector<std::unique_ptr<Tracked>> tracked_;
};

}  // namespace tolmeris
