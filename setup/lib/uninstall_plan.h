// What the uninstaller removes, decided without Windows from the install
// paths of the registry, the installer's list and the files as they are now.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installed_files.h"

namespace tolmeris::setup {

struct InstallPaths {
  std::string program;   // "path exe", without a final backslash
  std::string database;  // "path bd"
  std::string local;     // "path local"
};

enum class PathRefusal { none, empty, notAbsolute, root, systemFolder, unclearStep };

// A path written the one way the installer writes them: backslashes only, a
// colon only after the drive letter, no "." or ".." step, no step ending in a
// dot or a blank (which Windows would drop), no wildcard and no empty step.
// Any other spelling may name something else than it seems to and is left alone.
bool isPlainPath(std::string_view path);

// A folder the uninstaller may work in: a plain full path below a drive or
// share root, and not the Windows folder or one of its sub-folders.
PathRefusal refuseFolder(std::string_view folder, std::string_view windowsFolder);

// The folders whose installed files are checked before they go: the
// database folder and, when it is another one (compared without regard to
// case or a final backslash), the local folder.
std::vector<std::string> dataFolders(const InstallPaths& paths);

// Whether `path` lies inside `folder` (without regard to case).
bool isInside(std::string_view path, std::string_view folder);

struct FileNow {
  bool exists = false;
  bool isFolder = false;
  uint64_t size = 0;
  uint64_t writeTime = 0;
  bool linked = false;  // the path, or a folder on the way to it, is a symbolic link or a junction
};

struct UninstallPlan {
  PathRefusal refusal = PathRefusal::none;  // none: the plan may run
  std::vector<std::string> unregister;      // modules, before their files go
  std::vector<std::string> deleteFiles;
  std::vector<std::string> keptFiles;  // changed since installation, or no longer files
  std::vector<std::string> removeFolders;  // deepest first, each only once empty
};

// `now` tells how a listed path stands today. Files of the data folders go
// only when unchanged since installation; the program's own files go when
// they are still files. Nothing outside the list is touched, nothing outside
// the three folders, nothing spelled otherwise than plainly and nothing
// reached through a link. Folders go only when they are one of the three,
// lie inside one, or were made on the way to one.
UninstallPlan planUninstall(const InstallPaths& paths, const InstalledList& list, std::string_view windowsFolder,
                            const std::function<FileNow(const std::string&)>& now);

}  // namespace tolmeris::setup
