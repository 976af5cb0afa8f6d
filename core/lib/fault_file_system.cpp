/*
 * Wraps another file system and makes it fail on cue. Changes pass through allow(), which counts
 * them and refuses either the one numbered failAt_ or everything from crashAt_ on. With losePower_
 * set, each FaultFile also records per path what its changes replace, and a flush empties that
 * record. The crash then plays back what is left, to return the files to their last flushed
 * content.
 */
#include <algorithm>
#include <optional>

#include "tolmeris/file_system.h"

namespace tolmeris {

namespace {

class FaultFile : public File {
 public:
  FaultFile(FaultInjectingFileSystem& fs, std::unique_ptr<File> inner, std::string path, bool failWrites)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)), failWrites_(failWrites) {
    // The crash undoes changes through this handle where there is one, as an open with Share::none
    // could refuse a second.
    if (fs_.losesPower()) fs_.tracked(path_).open = inner_.get();
  }
  ~FaultFile() override {
    if (fs_.losesPower()) fs_.tracked(path_).open = nullptr;
  }

  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    if (fs_.crashed()) return false;
    return inner_->read(offset, data, size, got);
  }
  bool write(uint64_t offset, const void* data, size_t size) override {
    // A path listed for failing writes is refused before allow(), so such a write does not advance
    // the count.
    if (failWrites_ || !fs_.allow()) return false;
    // A write of 100 bytes puts down its first 50 and still reports failure; those 50 are
    // remembered, so a later power loss can take them back.
    if (fs_.halvesNextWrite()) {
      remember(offset, size / 2);
      inner_->write(offset, data, size / 2);
      return false;
    }
    remember(offset, size);
    return inner_->write(offset, data, size);
  }
  bool size(uint64_t* out) override { return !fs_.crashed() && inner_->size(out); }
  bool truncate(uint64_t size) override {
    if (failWrites_ || !fs_.allow()) return false;
    uint64_t old = 0;
    // Cutting 100 bytes to 60 saves the 40 bytes from offset 60. Growing saves no bytes, only the
    // size to go back to.
    if (inner_->size(&old) && size < old) remember(size, old - size);
    else remember(old, 0);
    return inner_->truncate(size);
  }
  bool flush() override {
    if (!fs_.allow()) return false;
    if (!inner_->flush()) return false;
    // Only a flush that succeeded makes the changes lasting, so the undo list is dropped after it.
    if (fs_.losesPower()) fs_.tracked(path_).unflushed.clear();
    return true;
  }

 private:
  // Keeps what a change of [offset, offset + size) replaces, for a power loss.
  void remember(uint64_t offset, size_t size) {
    if (!fs_.losesPower()) return;
    FaultInjectingFileSystem::Undo undo{offset, {}, 0};
    inner_->size(&undo.oldSize);
    // Bytes past the old end have nothing to restore: of 20 bytes written at 90 in a file of 100,
    // ten are saved and oldSize takes care of the rest.
    if (offset < undo.oldSize) {
      const uint64_t n = std::min<uint64_t>(size, undo.oldSize - offset);
      undo.before.resize(static_cast<size_t>(n));
      size_t got = 0;
      inner_->read(offset, undo.before.data(), undo.before.size(), &got);
      undo.before.resize(got);
    }
    fs_.tracked(path_).unflushed.push_back(std::move(undo));
  }

  FaultInjectingFileSystem& fs_;
  std::unique_ptr<File> inner_;
  std::string path_;
  bool failWrites_;
};

bool creates(OpenMode mode) {
  return mode == OpenMode::createNew || mode == OpenMode::createAlways || mode == OpenMode::openOrCreate;
}

}  // namespace

FaultInjectingFileSystem::~FaultInjectingFileSystem() = default;

FaultInjectingFileSystem::Tracked& FaultInjectingFileSystem::tracked(const std::string& path) {
  for (auto& t : tracked_) {
    if (t->path == path) return *t;
  }
  tracked_.push_back(std::make_unique<Tracked>());
  tracked_.back()->path = path;
  return *tracked_.back();
}

// An entry with an open handle stays, since a crash still has to undo through that handle.
void FaultInjectingFileSystem::forget(const std::string& path) {
  std::erase_if(tracked_, [&](const std::unique_ptr<Tracked>& t) { return t->path == path && !t->open; });
}

// The undo list follows the content to its new name; what was recorded for a replaced target goes
// first.
void FaultInjectingFileSystem::moveTracking(const std::string& from, const std::string& to) {
  forget(to);
  for (auto& t : tracked_) {
    if (t->path == from) t->path = to;
  }
}

void FaultInjectingFileSystem::loseUnflushedWrites() {
  for (auto& t : tracked_) {
    if (t->unflushed.empty()) continue;
    std::unique_ptr<File> reopened;
    File* file = t->open;
    if (!file) {
      reopened = inner_.open(t->path, OpenMode::readWrite, Share::readWrite, nullptr);
      file = reopened.get();
    }
    if (!file) continue;
    // Newest first, since each undo expects the state that its own change left. The truncate
    // follows the write, because writing back can only lengthen a file, not cut off what was
    // added.
    for (auto it = t->unflushed.rbegin(); it != t->unflushed.rend(); ++it) {
      if (!it->before.empty()) file->write(it->offset, it->before.data(), it->before.size());
      file->truncate(it->oldSize);
    }
    file->flush();
    t->unflushed.clear();
  }
}

bool FaultInjectingFileSystem::allow() {
  if (crashed_) return false;
  ++count_;
  // The count has already gone up here: with crashAt_ at 3, the call that brings it to 3 is
  // refused and so are all later ones, while failAt_ at 3 refuses that one call. A crashAt_ of 0
  // means no crash.
  if (crashAt_ && count_ >= crashAt_) {
    crashed_ = true;
    if (losePower_) loseUnflushedWrites();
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
  // A new or emptied file loses its old content only once it is flushed.
  std::optional<Undo> emptied;
  // The old content must be read before the inner open empties the file, and it is recorded only
  // if that open succeeds. A path that could not be read goes back to an empty file, not to a
  // missing one.
  if (losePower_ && (mode == OpenMode::createAlways || mode == OpenMode::createNew)) {
    std::string before;
    if (readWholeFile(inner_, path, &before)) emptied = Undo{0, before, before.size()};
    else emptied = Undo{0, {}, 0};
  }
  auto inner = inner_.open(path, mode, share, error);
  if (!inner) return nullptr;
  if (emptied) tracked(path).unflushed.push_back(std::move(*emptied));
  const bool failWrites = mode != OpenMode::read && failingWrites_.count(path) != 0;
  return std::make_unique<FaultFile>(*this, std::move(inner), path, failWrites);
}

bool FaultInjectingFileSystem::rename(const std::string& from, const std::string& to, bool replace) {
  if (held_.count(from) || held_.count(to) || refusedFrom_.count(from) || refusedTo_.count(to)) return false;
  if (!allow() || !inner_.rename(from, to, replace)) return false;
  if (losePower_) moveTracking(from, to);
  return true;
}

bool FaultInjectingFileSystem::remove(const std::string& path) {
  if (held_.count(path)) return false;
  if (!allow() || !inner_.remove(path)) return false;
  if (losePower_) forget(path);
  return true;
}

bool FaultInjectingFileSystem::exists(const std::string& path) { return !crashed_ && inner_.exists(path); }

bool FaultInjectingFileSystem::makeDirectory(const std::string& path) {
  return allow() && inner_.makeDirectory(path);
}

}  // namespace tolmeris
