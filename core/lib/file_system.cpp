/*
 * Flushes several files at once, reads a whole file into a string under a size limit, and replaces
 * a file's content. Replacement writes and flushes a work file, lets go of it at the end of the
 * inner scope, and only then renames it over the target. While the work path differs from the
 * target, a failure before the rename leaves the old content in place.
 */
#include "tolmeris/file_system.h"

#include <algorithm>

namespace tolmeris {

bool flushTogether(std::span<File* const> files) {
  bool flushed = true;
  std::vector<File*> done;
  for (File* f : files) {
    if (!f || std::find(done.begin(), done.end(), f) != done.end()) continue;
    done.push_back(f);
    // flush() stands left of && so that one failure does not keep the remaining files from being
    // flushed.
    flushed = f->flush() && flushed;
  }
  return flushed;
}

bool readWholeFile(FileSystem& fs, const std::string& path, std::string* out, size_t limit, FileError* error) {
  auto file = fs.open(path, OpenMode::read, Share::readWrite, error);
  if (!file) return false;
  uint64_t size = 0;
  if (!file->size(&size) || size > limit) {
    if (error) *error = FileError::io;
    return false;
  }
  out->assign(static_cast<size_t>(size), '\0');
  if (size && !file->readExact(0, out->data(), out->size())) {
    if (error) *error = FileError::io;
    return false;
  }
  return true;
}

bool replaceFileContent(FileSystem& fs, const std::string& path, std::string_view bytes,
                        std::string_view workSuffix) {
  return replaceFileContentVia(fs, path, path + std::string(workSuffix), bytes);
}

bool replaceFileContentVia(FileSystem& fs, const std::string& path, const std::string& work, std::string_view bytes,
                           FileError* createError) {
  if (createError) *createError = FileError::none;
  {
    FileError error = FileError::none;
    auto file = fs.open(work, OpenMode::createAlways, Share::none, &error);
    if (!file) {
      // createError stays none when a later write or flush fails, so a caller can tell those from
      // a failed creation.
      if (createError) *createError = error == FileError::none ? FileError::io : error;
      return false;
    }
    if (!bytes.empty() && !file->write(0, bytes.data(), bytes.size())) return false;
    if (!file->flush()) return false;
  }
  return fs.rename(work, path, true);
}

}  // namespace tolmeris
