#include "tolmeris/file_system.h"

namespace tolmeris {

namespace {

class FaultFile : public File {
 public:
  FaultFile(FaultInjectingFileSystem& fs, std::unique_ptr<File> inner) : fs_(fs), inner_(std::move(inner)) {}

  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    if (fs_.crashed()) return false;
    return inner_->read(offset, data, size, got);
  }
  bool write(uint64_t offset, const void* data, size_t size) override {
    return fs_.allow() && inner_->write(offset, data, size);
  }
  bool size(uint64_t* out) override { return !fs_.crashed() && inner_->size(out); }
  bool truncate(uint64_t size) override { return fs_.allow() && inner_->truncate(size); }
  bool flush() override { return fs_.allow() && inner_->flush(); }

 private:
  FaultInjectingFileSystem& fs_;
  std::unique_ptr<File> inner_;
};

bool creates(OpenMode mode) {
  return mode == OpenMode::createNew || mode == OpenMode::createAlways || mode == OpenMode::openOrCreate;
}

}  // namespace

bool FaultInjectingFileSystem::allow() {
  if (crashed_) return false;
  ++count_;
  if (crashAt_ && count_ >= crashAt_) {
    crashed_ = true;
    return false;
  }
  return count_ != failAt_;
}

std::unique_ptr<File> FaultInjectingFileSystem::open(const std::string& path, OpenMode mode, Share share,
                                                     FileError* error) {
  if ((creates(mode) && !allow()) || crashed_) {
    if (error) *error = crashed_ ? FileError::crashed : FileError::io;
    return nullptr;
  }
  auto inner = inner_.open(path, mode, share, error);
  if (!inner) return nullptr;
  return std::make_unique<FaultFile>(*this, std::move(inner));
}

bool FaultInjectingFileSystem::rename(const std::string& from, const std::string& to, bool replace) {
  return allow() && inner_.rename(from, to, replace);
}

bool FaultInjectingFileSystem::remove(const std::string& path) { return allow() && inner_.remove(path); }

bool FaultInjectingFileSystem::exists(const std::string& path) { return !crashed_ && inner_.exists(path); }

bool FaultInjectingFileSystem::makeDirectory(const std::string& path) {
  return allow() && inner_.makeDirectory(path);
}

}  // namespace tolmeris
