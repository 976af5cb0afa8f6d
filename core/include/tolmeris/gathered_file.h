// A file that an update reads and patches in many small places, seen
// through memory so that each place costs no call into the system of its
// own (under Wine every read and write is a round trip to its server):
// - `prefetch` reads the places the update will need, sorted, neighbours
//   closer than a gap read together, as few reads as their positions allow;
//   reads inside what was fetched are answered from memory, others go to
//   the file;
// - writes are held and reach the file at `flush` (or before a read or cut
//   that needs them), sorted by place: each run of writes that touch or
//   overlap becomes one write, and so does a run whose gaps lie inside a
//   region the caller declared `bridgeable` (bytes it journalled whole, so
//   that writing them again with their own values is covered) and fetched.
//
// The file must be the caller's alone while the view is in use (opened
// without sharing, under the database lock): what was fetched is never read
// again. Writes keep the order in which they were made where they overlap.
// Nothing reaches the file before the held writes are given to it, so a
// caller that needs a write on disk before another file's calls `flush`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris {

class GatheredFile final : public File {
 public:
  using Region = std::pair<uint64_t, uint64_t>;  // [from, to)

  explicit GatheredFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  ~GatheredFile() override;  // held writes are given to the file (their failure is lost: flush first)

  // Reads the parts of `regions` not fetched yet, regions closer than `gap`
  // bytes read as one (the bytes between them kept too); a region is cut at
  // the file's end. False on a read that fails (nothing kept of it).
  bool prefetch(std::span<const Region> regions, uint64_t gap);
  // Regions whose bytes a run of writes may carry unchanged between two
  // patches (see above).
  void bridgeable(std::span<const Region> regions);

  bool read(uint64_t offset, void* data, size_t size, size_t* got) override;
  bool write(uint64_t offset, const void* data, size_t size) override;
  // The file's length as first asked, or the end of the last write past it.
  bool size(uint64_t* out) override;
  bool truncate(uint64_t size) override;
  // Gives the held writes to the file, then flushes it.
  bool flush() override;

  // Gives the held writes to the file without flushing it.
  bool writeHeld();
  // The fetched bytes at [offset, offset + size), or null when not all of
  // them were fetched; valid until the next prefetch, write or cut.
  const uint8_t* fetched(uint64_t offset, size_t size) const;
  // The calls that reached the file (for the tests and the benchmarks).
  int fileReads() const { return fileReads_; }
  int fileWrites() const { return fileWrites_; }

 private:
  void keep(uint64_t offset, std::string bytes);
  bool bridged(uint64_t from, uint64_t to) const;
  bool fileSize();

  struct Held {
    uint64_t at;
    std::string bytes;
  };
  std::unique_ptr<File> file_;
  std::map<uint64_t, std::string> fetched_;  // by offset, never overlapping, with the held writes applied
  std::map<uint64_t, uint64_t> bridges_;     // from -> to, merged
  std::vector<Held> held_;                   // in the order written
  bool sized_ = false;
  uint64_t size_ = 0;      // of the file with the held writes
  uint64_t onDisk_ = 0;    // of the file as given its writes
  int fileReads_ = 0, fileWrites_ = 0;
};

}  // namespace tolmeris
