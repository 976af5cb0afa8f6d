// The media's file list `flist`: disk lines ("#n,...") and file lines
// ("name,size"), parsed into the table of files the installer copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::setup {

struct MediaFile {
  std::string name;  // relative to the setup folder, possibly with sub-folders
  int32_t size = 0;  // bytes
  int32_t disk = 0;
};

// Room grows by 100 entries up to this many file lines; a longer list is
// refused rather than cut.
constexpr size_t kMaxMediaFiles = 1000;
constexpr size_t kMaxMediaNameLength = 259;

enum class FileListError {
  none,
  noFirstDiskLine,  // the list does not begin with a disk line
  badDiskLine,      // "#" without a number and a comma
  missingFileLine,  // a disk line not followed by a file line
  badFileLine,      // no comma, or an empty name
  nameTooLong,
  badPath,  // absolute, with a drive, or with ".."
  badSize,  // not a number, negative, or beyond 32 bits
  tooManyFiles,
  empty,
};

struct FileList {
  std::vector<MediaFile> files;
  FileListError error = FileListError::none;
  size_t line = 0;  // the 1-based line where reading stopped, on error
};

FileList parseFileList(std::string_view text);

// A media name is a relative path inside the setup folder: not empty, no
// root, no drive, no ".." step.
bool isSafeMediaName(std::string_view name);

}  // namespace tolmeris::setup
