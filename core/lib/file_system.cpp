#include "tolmeris/file_system.h"

namespace tolmeris {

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
  const std::string work = path + std::string(workSuffix);
  {
    auto file = fs.open(work, OpenMode::createAlways, Share::none);
    if (!file) return false;
    if (!bytes.empty() && !file->write(0, bytes.data(), bytes.size())) return false;
    if (!file->flush()) return false;
  }
  return fs.rename(work, path, true);
}

}  // namespace tolmeris
