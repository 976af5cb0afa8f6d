#include "tolmeris/file_system.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace tolmeris {

bool flushTogether(std::span<File* const> files) {
  std::vector<File*> live;
  for (File* f : files) {
    if (f && std::find(live.begin(), live.end(), f) == live.end()) live.push_back(f);
  }
  std::vector<char> flushed(live.size(), 0);
  std::vector<std::thread> helpers;
  size_t here = 0;  // the files from here on are flushed on this thread
  if (live.size() > 1 && std::all_of(live.begin(), live.end(), [](File* f) { return f->flushesConcurrently(); })) {
    try {
      for (here = 1; here < live.size(); ++here) helpers.emplace_back([&, here] { flushed[here] = live[here]->flush(); });
    } catch (const std::system_error&) {
      // No more threads: the rest are flushed here.
    }
    flushed[0] = live[0]->flush();
  }
  for (size_t i = here; i < live.size(); ++i) flushed[i] = live[i]->flush();
  for (std::thread& t : helpers) t.join();
  return std::all_of(flushed.begin(), flushed.end(), [](char ok) { return ok != 0; });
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
      if (createError) *createError = error == FileError::none ? FileError::io : error;
      return false;
    }
    if (!bytes.empty() && !file->write(0, bytes.data(), bytes.size())) return false;
    if (!file->flush()) return false;
  }
  return fs.rename(work, path, true);
}

}  // namespace tolmeris
