// Feeds arbitrary bytes to the external sort as its input, with the chunk,
// merge memory and key taken from the first bytes: the sort either gives the
// records in the key rule's order, or fails on a damaged input, and in both
// cases leaves no file of its own behind.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "external_sort.h"
#include "sort_test_records.h"

namespace {

using namespace tolmeris;

// Files in memory, so that each input runs in microseconds.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share, FileError* error) override {
    auto it = files_.find(path);
    const bool exists = it != files_.end();
    if ((mode == OpenMode::read || mode == OpenMode::readWrite) && !exists) return refuse(error);
    if (mode == OpenMode::createNew && exists) return refuse(error);
    if (!exists || mode == OpenMode::createAlways) files_[path] = std::make_shared<std::string>();
    return std::make_unique<MemoryFile>(files_[path]);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    auto it = files_.find(from);
    if (it == files_.end() || (!replace && files_.count(to))) return false;
    auto content = it->second;
    files_.erase(it);
    files_[to] = content;
    return true;
  }
  bool remove(const std::string& path) override { return files_.erase(path) == 1; }
  bool exists(const std::string& path) override { return files_.count(path) == 1; }
  bool makeDirectory(const std::string&) override { return true; }

  std::map<std::string, std::shared_ptr<std::string>> files_;

 private:
  class MemoryFile : public File {
   public:
    explicit MemoryFile(std::shared_ptr<std::string> data) : data_(std::move(data)) {}
    bool read(uint64_t offset, void* out, size_t size, size_t* got) override {
      *got = offset < data_->size() ? std::min<size_t>(size, data_->size() - static_cast<size_t>(offset)) : 0;
      if (*got) std::memcpy(out, data_->data() + offset, *got);
      return true;
    }
    bool write(uint64_t offset, const void* data, size_t size) override {
      if (data_->size() < offset + size) data_->resize(static_cast<size_t>(offset + size));
      if (size) std::memcpy(data_->data() + offset, data, size);
      return true;
    }
    bool size(uint64_t* out) override {
      *out = data_->size();
      return true;
    }
    bool truncate(uint64_t size) override {
      data_->resize(static_cast<size_t>(size));
      return true;
    }
    bool flush() override { return true; }

   private:
    std::shared_ptr<std::string> data_;
  };

  static std::unique_ptr<File> refuse(FileError* error) {
    if (error) *error = FileError::notFound;
    return nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  sorting::SortSettings settings;
  settings.chunkBytes = 276 + size_t(data[0]) * 8;
  settings.mergeMemory = data[1] & 1 ? 1 : uint64_t(1) << 20;
  settings.keyOffset = data[2] % 8;
  settings.keyLength = data[3] % 12;
  settings.runFolder = "runs";
  settings.separator = '/';
  const std::string input(reinterpret_cast<const char*>(data) + 4, size - 4);

  MemoryFileSystem fs;
  fs.files_["in"] = std::make_shared<std::string>(input);
  const sorting::SortReport report = sorting::sortFile(fs, "in", "out", settings);

  std::vector<std::string> records;
  bool whole = true;
  try {
    records = sorting::test::parseRecords(input);
    for (const std::string& r : records) whole = whole && r.size() <= 274;
  } catch (...) {
    whole = false;
  }
  if (whole != (report.result == sorting::SortResult::sorted)) std::abort();
  if (whole) {
    if (sorting::test::parseRecords(*fs.files_.at("out")) !=
        sorting::test::expectedOrder(records, settings.keyOffset, settings.keyLength)) {
      std::abort();
    }
    if (fs.files_.size() != 2) std::abort();
  } else {
    if (report.failure.problem != sorting::SortProblem::badInput || fs.files_.size() != 1) std::abort();
  }
  return 0;
}
