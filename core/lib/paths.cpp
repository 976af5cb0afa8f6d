/*
 * Builds the Windows paths of database folders and files from a root and a numeric code, and takes
 * paths and settings apart again. The builders all go through withCode and only join text; none
 * looks at the disk or checks the root for a closing backslash.
 */
#include "tolmeris/paths.h"

#include <cstdio>

namespace tolmeris {

namespace {

// The code is padded to three digits but not cut: 7 gives "007" and 1234 stays "1234".
std::string withCode(std::string_view root, const char* folderPrefix, int code) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", code);
  std::string out(root);
  out += folderPrefix;
  out += digits;
  return out;
}

}  // namespace

std::string databaseFolder(std::string_view databaseRoot, int code) {
  return withCode(databaseRoot, "\\tolm_", code);
}

std::string databaseFileName(std::string_view databaseRoot, int code, std::string_view file) {
  std::string out = databaseFolder(databaseRoot, code);
  out += '\\';
  out += file;
  return out;
}

std::string localFileName(std::string_view localRoot, int code, std::string_view file) {
  std::string out = withCode(localRoot, "\\TOLM_", code);
  out += '\\';
  out += file;
  return out;
}

std::string localDatabaseFolder(std::string_view localRoot, int code) {
  return withCode(localRoot, "\\tolm_", code);
}

std::string systemFileName(std::string_view databaseRoot, std::string_view file) {
  return databaseFileName(databaseRoot, 0, file);
}

// Lists each folder from the outermost down, as needed to create them in turn: "c:\a\b" gives
// "c:\a" and "c:\a\b". For a network path the server and the share are passed over.
std::vector<std::string> folderLevels(std::string_view path) {
  std::vector<std::string> levels;
  size_t i = 0;
  size_t skip = 1;  // the drive part "c:"
  if (path.substr(0, 2) == "\\\\") {
    i = 2;
    skip = 2;  // "\\server\share"
  } else {
    while (i < path.size() && path[i] == '\\') ++i;
  }
  // Pass over the parts that are not folders of their own.
  for (size_t k = 0; k < skip && i < path.size(); ++k) {
    size_t next = path.find('\\', i);
    i = next == std::string_view::npos ? path.size() : next + 1;
  }
  while (i < path.size()) {
    size_t next = path.find('\\', i);
    size_t end = next == std::string_view::npos ? path.size() : next;
    // Doubled or closing backslashes make empty parts, which would repeat a level.
    if (end > i) levels.emplace_back(path.substr(0, end));
    i = end + 1;
  }
  return levels;
}

// The first matching line wins, in upper or lower case. A line with nothing behind the prefix is
// passed over, and the value keeps its blanks as they stand.
std::optional<std::string> localRootFromBatchFile(std::string_view content) {
  static constexpr std::string_view kPrefix = "set tolmeris=";
  static constexpr size_t kLineLimit = 512;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (line.size() > kLineLimit) line = line.substr(0, kLineLimit);
    if (line.size() > kPrefix.size()) {
      bool match = true;
      for (size_t k = 0; k < kPrefix.size() && match; ++k) {
        char c = line[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        match = c == kPrefix[k];
      }
      if (match) return std::string(line.substr(kPrefix.size()));
    }
    start = end;
    // A CR LF pair counts as one line end, and either alone does too.
    if (start < content.size() && content[start] == '\r') ++start;
    if (start < content.size() && content[start] == '\n') ++start;
  }
  return std::nullopt;
}

}  // namespace tolmeris
