// The list of what the installer made, written beside dravost.exe so that the
// uninstaller removes those things and nothing else: every file it installed
// with its size and write time, every folder it created, and the modules it
// registered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::setup {

inline constexpr std::string_view kInstalledListName = "dravost.lst";

struct InstalledFile {
  std::string path;
  uint64_t size = 0;
  uint64_t writeTime = 0;  // 100-ns units since 1601, as the file system keeps it
};

struct InstalledList {
  std::vector<InstalledFile> files;
  std::vector<std::string> folders;  // in the order they were made (parents first)
  std::vector<std::string> modules;  // registered modules
};

// One line per entry: "F\t<size>\t<time>\t<path>", "D\t<path>", "R\t<path>",
// after the first line "TOLMERIS-INSTALLED 1".
std::string formatInstalledList(const InstalledList& list);
// Nothing when the text is not such a list (a damaged list removes nothing).
std::optional<InstalledList> parseInstalledList(std::string_view text);

}  // namespace tolmeris::setup
