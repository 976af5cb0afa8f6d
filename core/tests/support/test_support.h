// Helpers shared by the test programs of every folder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::test {

// The file system of the platform the test runs on (POSIX natively, Win32 under Wine).
FileSystem& platformFileSystem();

// The path separator of the platform's file names.
char separator();

// A folder of the platform's build tree, from a path the test runner passes
// in the environment (TOLMERIS_BINARY_DIR, TOLMERIS_SOURCE_DIR): under Wine the
// Unix path is given as a Windows name on drive Z:.
std::string buildPath(const char* variable, const std::string& below = "");

// A new empty folder for one test, removed with everything in it at the end.
// Under Wine it lies on the short test drive T: when there is one, since the
// suite's older file calls refuse names of 128 characters or more.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + separator() + name; }

 private:
  std::string path_;
};

// The little-endian bytes of 32-bit numbers, one after another.
std::string longs(std::initializer_list<int32_t> values);

// Writes a whole file (test fixtures only).
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A read-only file over bytes held in memory (fuzz targets and small tests).
class MemoryFile : public ReadOnlyFile {
 public:
  explicit MemoryFile(std::string bytes) : data_(std::move(bytes)) {}
  bool read(uint64_t offset, void* out, size_t size, size_t* got) override;
  bool size(uint64_t* out) override {
    *out = data_.size();
    return true;
  }

 private:
  std::string data_;
};

// A file in memory that counts the reads made of it and fails them on demand.
class CountingFile final : public File {
 public:
  explicit CountingFile(std::string bytes) : inner_(std::move(bytes)) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    ++reads;
    if (failing) return false;
    return inner_.read(offset, data, size, got);
  }
  bool write(uint64_t, const void*, size_t) override { return false; }
  bool size(uint64_t* out) override {
    ++sizes;
    return inner_.size(out);
  }
  bool truncate(uint64_t) override { return false; }
  bool flush() override { return true; }

  int reads = 0, sizes = 0;
  bool failing = false;

 private:
  MemoryFile inner_;
};

}  // namespace tolmeris::test
