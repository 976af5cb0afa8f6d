#include "folder_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tolmeris::frame {

namespace {

constexpr std::string_view kFolderExtension = ".car";
constexpr std::string_view kStagedSuffix = ".new";
constexpr std::string_view kWorkSuffix = ".tmp";
// A folder file is never larger than its count and 99 records of the longest name.
constexpr size_t kLargestFolderFile = 2 + kMostFolderTexts * (kFolderRecordHeader + kLongestCompanionName);
constexpr size_t kLargestText = size_t{256} << 20;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

bool forbiddenInName(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

// A name the platform takes as it stands for a file of the folder: it may not
// begin or end with a dot or a blank either, as the platform drops trailing
// ones (".. " would name the parent folder).
bool plainFileName(std::string_view name) {
  if (name.empty()) return false;
  for (const char edge : {name.front(), name.back()}) {
    if (edge == '.' || edge == ' ') return false;
  }
  return std::none_of(name.begin(), name.end(), forbiddenInName);
}

bool deviceName(std::string_view name) {
  for (const char* device : {"con", "prn", "aux", "nul"}) {
    if (sameLetters(name, device)) return true;
  }
  if (name.size() == 4 && isDigit(name[3]) && name[3] != '0') {
    return sameLetters(name.substr(0, 3), "com") || sameLetters(name.substr(0, 3), "lpt");
  }
  return false;
}

// The decimal number at the start of `text` (0 when none), clamped far below int's end.
int leadingNumber(std::string_view text) {
  int n = 0;
  for (char c : text) {
    if (!isDigit(c)) break;
    n = std::min(n * 10 + (c - '0'), 100000000);
  }
  return n;
}

std::string folderFile(const std::string& directory, std::string_view name) {
  return directory + std::string(name) + std::string(kFolderExtension);
}

std::string committedFile(const std::string& directory, std::string_view name) {
  return folderFile(directory, name) + std::string(kStagedSuffix);
}

std::string workFile(const std::string& directory, std::string_view name) {
  return folderFile(directory, name) + std::string(kWorkSuffix);
}

std::string stagedCompanion(const std::string& directory, std::string_view name, size_t index) {
  return directory + companionName(name, index) + std::string(kStagedSuffix);
}

void removeIfThere(FileSystem& fs, const std::string& path) {
  if (fs.exists(path)) fs.remove(path);
}

// Takes away the staged companions of a save that never committed. Only
// under the folder's claim (see `Claim`).
void removeStaged(FileSystem& fs, const std::string& directory, std::string_view name) {
  for (size_t i = 0; i < kMostFolderTexts; ++i) removeIfThere(fs, stagedCompanion(directory, name, i));
}

// The folder's work file held open, shared with nobody, while a save stages
// and commits or a settle or deletion changes the folder's files: another
// program cannot have it then, and leaves the folder alone. Released, the
// work file is removed (a save's own has been moved away by its commit).
class Claim {
 public:
  // Another program holds a claim for the moment of a save or a settle: a
  // busy work file is tried again for about half a second.
  Claim(FileSystem& fs, std::string work, OpenMode mode) : fs_(fs), work_(std::move(work)) {
    for (int tries = 0; tries < 25; ++tries) {
      FileError error = FileError::none;
      file_ = fs.open(work_, mode, Share::none, &error);
      if (file_ || error != FileError::busy) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Claim() {
    if (!file_) return;
    file_.reset();
    removeIfThere(fs_, work_);
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  explicit operator bool() const { return file_ != nullptr; }
  File& file() { return *file_; }
  // Closes the work file, keeping it, so that it can be moved.
  void close() { file_.reset(); }

 private:
  FileSystem& fs_;
  std::string work_;
  std::unique_ptr<File> file_;
};

// Writes the whole of `bytes` into a new, open file and flushes it.
bool writeFlushed(File& file, std::string_view bytes) {
  if (!bytes.empty() && !file.write(0, bytes.data(), bytes.size())) return false;
  return file.flush();
}

// Writes a new file whole and flushed; false when any step failed (what was
// made is left to the caller's clean-up). *created says whether it could be opened.
bool writeWhole(FileSystem& fs, const std::string& path, std::string_view bytes, bool* created) {
  auto file = fs.open(path, OpenMode::createAlways, Share::none);
  *created = file != nullptr;
  return file && writeFlushed(*file, bytes);
}

}  // namespace

std::string companionName(std::string_view folder, size_t index) {
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%02u", static_cast<unsigned>(index % 100));
  return std::string(folder) + ".t" + digits;
}

std::string storedCaption(std::string_view caption) {
  std::string kept(caption.substr(0, kFolderCaptionKept));
  kept.resize(kFolderCaptionField, ' ');
  return kept;
}

std::string encodeFolderFile(std::string_view folder, const std::vector<std::string>& captions) {
  if (captions.empty()) return {};
  const size_t count = std::min(captions.size(), kMostFolderTexts);
  char digits[8];
  std::snprintf(digits, sizeof(digits), count < 10 ? "0%u" : "%2u", static_cast<unsigned>(count));
  std::string out(digits, 2);
  for (size_t i = 0; i < count; ++i) {
    const std::string name = companionName(folder, i);
    const size_t length = name.size() + 1;
    out += storedCaption(captions[i]);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>((length >> 8) & 0xFF);
    out += name;
    out += '\0';
  }
  return out;
}

FolderRead decodeFolderFile(std::string_view bytes) {
  FolderRead read;
  if (bytes.size() < 2) {
    read.damaged = !bytes.empty();
    return read;
  }
  const char high = bytes[0], low = bytes[1];
  if (!isDigit(low) || !(isDigit(high) || high == ' ')) {
    read.damaged = true;
    return read;
  }
  const size_t count = static_cast<size_t>((high == ' ' ? 0 : high - '0') * 10 + (low - '0'));
  size_t at = 2;
  for (size_t i = 0; i < count; ++i) {
    if (bytes.size() - at < kFolderRecordHeader) {
      read.damaged = true;
      return read;
    }
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const size_t length = header[30] | (size_t{header[31]} << 8);
    if (length == 0 || length > kLongestCompanionName || bytes.size() - at - kFolderRecordHeader < length) {
      read.damaged = true;
      return read;
    }
    std::string_view caption = bytes.substr(at, kFolderCaptionField);
    while (!caption.empty() && caption.back() == ' ') caption.remove_suffix(1);
    std::string_view name = bytes.substr(at + kFolderRecordHeader, length);
    name = name.substr(0, name.find('\0'));
    if (const size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot + 4);
    if (!plainFileName(name)) {
      read.damaged = true;
      return read;
    }
    read.entries.push_back({std::string(caption), std::string(name)});
    at += kFolderRecordHeader + length;
  }
  read.damaged = at != bytes.size();
  return read;
}

bool isCompanionOf(std::string_view companion, std::string_view folder) {
  if (folder.empty() || companion.size() != folder.size() + 4) return false;
  return sameLetters(companion.substr(0, folder.size() + 2), std::string(folder) + ".t") &&
         isDigit(companion[folder.size() + 2]) && isDigit(companion[folder.size() + 3]);
}

NameCheck checkFolderName(std::string_view typed, std::string_view sessionPrefix, std::string* trimmed) {
  trimmed->clear();
  if (typed.empty()) return NameCheck::empty;
  if (!sessionPrefix.empty()) {
    const std::string reserved = " " + std::string(sessionPrefix.substr(0, sessionPrefix.size() - 1));
    if (typed.substr(0, reserved.size()) == reserved) return NameCheck::refused;
  }
  const size_t first = typed.find_first_not_of(' ');
  if (first == std::string_view::npos) return NameCheck::refused;
  const std::string_view name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
  const bool bad = std::any_of(name.begin(), name.end(), [](char c) {
    return forbiddenInName(c) || c == '-' || c == '.';
  });
  if (bad || deviceName(name)) return NameCheck::refused;
  trimmed->assign(name);
  return NameCheck::ok;
}

std::string folderNameOfCaption(std::string_view caption) {
  return std::string(caption.substr(0, caption.find(" - ")));
}

int nextFolderNumber(const std::vector<std::string>& captions, std::string_view prefix) {
  int highest = 0;
  for (const std::string& caption : captions) {
    if (caption.size() > prefix.size() && caption.compare(0, prefix.size(), prefix) == 0) {
      highest = std::max(highest, leadingNumber(std::string_view(caption).substr(prefix.size())));
    }
  }
  return highest + 1;
}

int nextTextNumber(const std::vector<std::string>& captions) {
  int highest = 0;
  for (const std::string& caption : captions) {
    const size_t blank = caption.rfind(' ');
    if (blank != std::string::npos) highest = std::max(highest, leadingNumber(std::string_view(caption).substr(blank + 1)));
  }
  return highest + 1;
}

std::string joinDisplayLines(const std::vector<DisplayLine>& lines, GroupBreak rule) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      const int32_t before = lines[i - 1].group, now = lines[i].group;
      if (rule == GroupBreak::onChange ? now != before : now > before) text += "\r\n";
    }
    text += lines[i].text;
  }
  return text;
}

namespace {

// Settles a folder whose work file the caller holds.
FolderOutcome settleClaimed(FileSystem& fs, const std::string& directory, std::string_view name) {
  const std::string committed = committedFile(directory, name);
  if (!fs.exists(committed)) {
    removeStaged(fs, directory, name);
    // Companions without their folder file are what a deletion left.
    if (!fs.exists(folderFile(directory, name))) {
      for (size_t i = 0; i < kMostFolderTexts; ++i) removeIfThere(fs, directory + companionName(name, i));
    }
    return {};
  }
  std::string bytes;
  if (!readWholeFile(fs, committed, &bytes, kLargestFolderFile)) return {FolderStatus::unfinished, committed};
  const FolderRead read = decodeFolderFile(bytes);
  const size_t count = read.entries.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string staged = stagedCompanion(directory, name, i);
    if (fs.exists(staged) && !fs.rename(staged, directory + companionName(name, i), true)) {
      return {FolderStatus::unfinished, staged};
    }
  }
  // Whatever this folder's companions beyond the new count are, they are stale.
  for (size_t i = count; i < kMostFolderTexts; ++i) {
    removeIfThere(fs, stagedCompanion(directory, name, i));
    const std::string stale = directory + companionName(name, i);
    if (fs.exists(stale) && !fs.remove(stale)) return {FolderStatus::unfinished, stale};
  }
  const std::string live = folderFile(directory, name);
  if (!fs.rename(committed, live, true)) return {FolderStatus::unfinished, live};
  return {};
}

}  // namespace

FolderOutcome settleFolder(FileSystem& fs, const std::string& directory, std::string_view name) {
  // Without the claim another program is saving or settling the folder; it
  // finishes what it found.
  Claim claim(fs, workFile(directory, name), OpenMode::openOrCreate);
  if (!claim) return {};
  return settleClaimed(fs, directory, name);
}

FolderOutcome readFolder(FileSystem& fs, const std::string& directory, std::string_view name,
                         std::vector<FolderText>* texts) {
  texts->clear();
  if (FolderOutcome settled = settleFolder(fs, directory, name); settled.status != FolderStatus::ok) return settled;
  const std::string path = folderFile(directory, name);
  if (!fs.exists(path)) return {FolderStatus::missing, path};
  std::string bytes;
  FileError error = FileError::none;
  if (!readWholeFile(fs, path, &bytes, kLargestFolderFile, &error)) {
    return {error == FileError::none ? FolderStatus::damaged : FolderStatus::unreadable, path};
  }
  const FolderRead read = decodeFolderFile(bytes);
  for (const FolderEntry& entry : read.entries) {
    const std::string companion = directory + entry.companion;
    std::string text;
    if (!readWholeFile(fs, companion, &text, kLargestText)) return {FolderStatus::unreadable, companion};
    texts->push_back({entry.caption, std::move(text)});
  }
  if (read.damaged) return {FolderStatus::damaged, path};
  return {};
}

FolderOutcome saveFolder(FileSystem& fs, const std::string& directory, std::string_view name,
                         const std::vector<FolderText>& texts) {
  if (texts.size() > kMostFolderTexts) return {FolderStatus::tooMany, folderFile(directory, name)};
  if (FolderOutcome settled = settleFolder(fs, directory, name); settled.status != FolderStatus::ok) return settled;
  // The work file is made first and held until the commit: a reader or saver
  // in another program leaves the staged companions alone meanwhile.
  Claim held(fs, workFile(directory, name), OpenMode::createAlways);
  if (!held) return {FolderStatus::uncreatable, folderFile(directory, name)};
  const auto failed = [&](FolderStatus status, std::string path) {
    removeStaged(fs, directory, name);
    return FolderOutcome{status, std::move(path)};
  };
  std::vector<std::string> captions;
  for (size_t i = 0; i < texts.size(); ++i) {
    bool created = false;
    if (!writeWhole(fs, stagedCompanion(directory, name, i), texts[i].text, &created)) {
      return failed(created ? FolderStatus::unwritable : FolderStatus::uncreatable,
                    directory + companionName(name, i));
    }
    captions.push_back(texts[i].caption);
  }
  if (!writeFlushed(held.file(), encodeFolderFile(name, captions))) {
    return failed(FolderStatus::unwritable, folderFile(directory, name));
  }
  held.close();
  if (!fs.rename(workFile(directory, name), committedFile(directory, name), true)) {
    // Not committed: what was staged goes (unless another program holds the
    // work file now, which then removes it itself).
    settleFolder(fs, directory, name);
    return {FolderStatus::unwritable, folderFile(directory, name)};
  }
  return settleFolder(fs, directory, name);
}

FolderOutcome deleteFolder(FileSystem& fs, const std::string& directory, std::string_view name) {
  settleFolder(fs, directory, name);
  const std::string path = folderFile(directory, name);
  Claim claim(fs, workFile(directory, name), OpenMode::openOrCreate);
  if (!claim) return {FolderStatus::unwritable, path};
  if (!fs.exists(path)) return {FolderStatus::missing, path};
  if (!fs.remove(path)) return {FolderStatus::unwritable, path};
  removeIfThere(fs, committedFile(directory, name));
  removeStaged(fs, directory, name);
  for (size_t i = 0; i < kMostFolderTexts; ++i) removeIfThere(fs, directory + companionName(name, i));
  return {};
}

std::vector<std::string> folderNamesFromFiles(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const std::string& file : files) {
    // The pattern's match of a longer extension is no folder file.
    if (file.size() < kFolderExtension.size() ||
        !sameLetters(std::string_view(file).substr(file.size() - kFolderExtension.size()), kFolderExtension))
      continue;
    const std::string name = file.substr(0, file.find('.'));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace tolmeris::frame
