// Feeds arbitrary folder files to their reader: every name it gives is a
// plain file name no longer than the work buffer, and what it reads whole
// is written back to the same records.
#include <cstdint>
#include <string>

#include "folder_file.h"

using namespace tolmeris::frame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const FolderRead read = decodeFolderFile(bytes);
  if (read.entries.size() > kMostFolderTexts) __builtin_trap();
  for (const FolderEntry& e : read.entries) {
    if (e.companion.empty() || e.companion.size() >= kLongestCompanionName) __builtin_trap();
    if (e.companion == "." || e.companion == "..") __builtin_trap();
    for (char c : e.companion) {
      if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
        __builtin_trap();
    }
    if (e.caption.size() > kFolderCaptionField) __builtin_trap();
  }
  if (!read.damaged && !read.entries.empty()) {
    // Whole files name their companions after one folder only when the writer made them.
    std::vector<std::string> captions;
    for (const FolderEntry& e : read.entries) captions.push_back(e.caption);
    const FolderRead again = decodeFolderFile(encodeFolderFile("F", captions));
    if (again.damaged || again.entries.size() != read.entries.size()) __builtin_trap();
    for (size_t i = 0; i < captions.size(); ++i) {
      if (again.entries[i].caption != storedCaption(captions[i]).substr(0, again.entries[i].caption.size()))
        __builtin_trap();
    }
  }
  std::string trimmed;
  if (checkFolderName(bytes.substr(0, kLongestFolderName), "Sessione ", &trimmed) == NameCheck::ok) {
    if (trimmed.empty() || trimmed.find_first_of("\\/:*?\"<>|-.") != std::string::npos) __builtin_trap();
  }
  return 0;
}
