/*
 * Keeps files as strings in a map from path to shared bytes. Opening a path hands out a file
 * object that shares the string with the map, so what one handle writes is seen at once by the
 * others and by the map. Share modes are ignored, so no open is refused because of another handle.
 */
#include "memory_file_system.h"

#include <cstring>

namespace tolmeris::test {

namespace {

// Holding the bytes by shared pointer lets an open handle go on working after its path is removed
// or renamed.
class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<std::string> bytes, bool writable) : bytes_(std::move(bytes)), writable_(writable) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    *got = 0;
    // Reading at or past the end succeeds with no bytes. Near the end the count is cut: 4 bytes
    // asked at offset 8 of 10 give 2.
    if (offset >= bytes_->size()) return true;
    *got = static_cast<size_t>(std::min<uint64_t>(size, bytes_->size() - offset));
    std::memcpy(data, bytes_->data() + offset, *got);
    return true;
  }
  bool write(uint64_t offset, const void* data, size_t size) override {
    if (!writable_) return false;
    // A write beyond the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make
    // it 7 bytes long.
    if (bytes_->size() < offset + size) bytes_->resize(static_cast<size_t>(offset + size));
    if (size) std::memcpy(bytes_->data() + offset, data, size);
    return true;
  }
  bool size(uint64_t* out) override {
    *out = bytes_->size();
    return true;
  }
  bool truncate(uint64_t size) override {
    if (!writable_) return false;
    bytes_->resize(static_cast<size_t>(size));
    return true;
  }
  bool flush() override { return true; }

 private:
  std::shared_ptr<std::string> bytes_;
  bool writable_;
};

}  // namespace

std::unique_ptr<File> MemoryFileSystem::open(const std::string& path, OpenMode mode, Share, FileError* error) {
  auto it = files_.find(path);
  switch (mode) {
    case OpenMode::read:
    case OpenMode::readWrite:
      if (it == files_.end()) {
        if (error) *error = FileError::notFound;
        return nullptr;
      }
      return std::make_unique<MemoryFile>(it->second, mode == OpenMode::readWrite);
    case OpenMode::createNew:
      if (it != files_.end()) {
        if (error) *error = FileError::denied;
        return nullptr;
      }
      [[fallthrough]];
    case OpenMode::createAlways:
      if (it == files_.end()) it = files_.emplace(path, std::make_shared<std::string>()).first;
      // This clears the shared string itself, so handles opened earlier see the file emptied too.
      it->second->clear();
      return std::make_unique<MemoryFile>(it->second, true);
    case OpenMode::openOrCreate:
      if (it == files_.end()) it = files_.emplace(path, std::make_shared<std::string>()).first;
      return std::make_unique<MemoryFile>(it->second, true);
  }
  return nullptr;
}

bool MemoryFileSystem::rename(const std::string& from, const std::string& to, bool replace) {
  auto it = files_.find(from);
  if (it == files_.end() || (!replace && files_.count(to))) return false;
  // The pointer is copied first because erasing ends the iterator's life. Open handles stay with
  // the bytes under the new name.
  auto bytes = it->second;
  files_.erase(it);
  files_[to] = bytes;
  return true;
}

bool MemoryFileSystem::remove(const std::string& path) {
  return files_.erase(path) != 0;
}

}  // namespace tolmeris::test
