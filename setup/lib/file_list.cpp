/*
 * Parses the media's list in one pass, with the current disk number carried from each disk line to
 * the file lines below it. The text is cut into views first, and names are copied only when a file
 * is accepted. The first bad line ends the parse with an error and its line number, and the files
 * gathered so far are dropped, so a caller gets either the whole table or none of it.
 */
#include "file_list.h"

#include <charconv>

namespace tolmeris::setup {

namespace {

// Lines are ended by any run of CR and LF bytes, so there are no empty lines.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Skipping the whole run of line ends makes CR LF count once. It also means that blank lines
    // are not counted in the line numbers reported.
    at = text.find_first_not_of("\r\n", end);
    if (at == std::string_view::npos) break;
  }
  return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Decimal with optional leading blanks and sign, trailing blanks allowed.
bool parseSize(std::string_view text, int32_t* out) {
  size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  size_t end = text.size();
  while (end > at && isBlank(text[end - 1])) --end;
  // Blanks or a sign without digits are not a number.
  if (at == end) return false;
  int64_t value = 0;
  auto [stop, ec] = std::from_chars(text.data() + at, text.data() + end, value);
  // The digits must reach the end of the field, so "12x" is refused.
  if (ec != std::errc() || stop != text.data() + end) return false;
  if (negative && value != 0) return false;  // a file has no negative size
  // The value is read in 64 bits so that one such as 3000000000 is recognised as too large instead
  // of wrapping.
  if (value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool isSafeMediaName(std::string_view name) {
  if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
  if (name.find(':') != std::string_view::npos) return false;
  size_t at = 0;
  // The bound includes name.size() so that a trailing separator yields one last, empty step:
  // "sub\" is refused, as is "a\\b" with its doubled separator.
  while (at <= name.size()) {
    size_t end = name.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = name.size();
    std::string_view step = name.substr(at, end - at);
    if (step == ".." || step.empty()) return false;
    at = end + 1;
  }
  return true;
}

FileList parseFileList(std::string_view text) {
  FileList list;
  auto fail = [&](FileListError error, size_t line) {
    list.files.clear();
    list.error = error;
    list.line = line;
    return list;
  };
  const auto lines = splitLines(text);
  if (lines.empty()) return fail(FileListError::empty, 1);
  // The first line is empty when the text begins with a line end, so that is tested before its
  // first character is read.
  if (lines[0].empty() || lines[0][0] != '#') return fail(FileListError::noFirstDiskLine, 1);
  int32_t disk = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!line.empty() && line[0] == '#') {
      size_t comma = line.find(',');
      int32_t number = 0;
      // The number must fill the space between "#" and the comma: "#2,x" gives disk 2, while "#
      // 2,x" is refused because from_chars skips no blanks.
      auto [stop, ec] = std::from_chars(line.data() + 1, line.data() + (comma == std::string_view::npos ? line.size() : comma), number);
      if (comma == std::string_view::npos || ec != std::errc() || stop != line.data() + comma || number < 1)
        return fail(FileListError::badDiskLine, i + 1);
      disk = number;
      // The line after a disk line is read at once as a file line.
      if (i + 1 >= lines.size() || (!lines[i + 1].empty() && lines[i + 1][0] == '#'))
        return fail(FileListError::missingFileLine, i + 2);
      continue;
    }
    // The first comma ends the name, so a name cannot contain one, and a further comma makes the
    // size invalid.
    size_t comma = line.find(',');
    if (comma == std::string_view::npos || comma == 0) return fail(FileListError::badFileLine, i + 1);
    std::string_view name = line.substr(0, comma);
    if (name.size() > kMaxMediaNameLength) return fail(FileListError::nameTooLong, i + 1);
    if (!isSafeMediaName(name)) return fail(FileListError::badPath, i + 1);
    int32_t size = 0;
    if (!parseSize(line.substr(comma + 1), &size)) return fail(FileListError::badSize, i + 1);
    // Tested before the entry is added, so exactly kMaxMediaFiles files are accepted and the next
    // one is refused.
    if (list.files.size() >= kMaxMediaFiles) return fail(FileListError::tooManyFiles, i + 1);
    list.files.push_back(MediaFile{std::string(name), size, disk});
  }
  return list;
}

}  // namespace tolmeris::setup
