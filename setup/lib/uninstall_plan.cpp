/*
 * Sorts the listed modules, files and folders into what goes and what stays, after the three
 * install folders themselves have passed refuseFolder. If one of them fails, the plan comes back
 * with its lists empty and the reason in refusal. Paths are compared by spelling alone, so
 * isPlainPath has to pass before isInside is believed: a ".." step could otherwise lead out of a
 * folder that the text seems to lie in. The disk is seen through the callback now and nothing is
 * changed here.
 */
#include "uninstall_plan.h"

#include <algorithm>

#include "install_plan.h"

namespace tolmeris::setup {

// Judges spelling, not completeness: "", "c:" and "a\b" all pass, so callers must also check where
// the path lies.
bool isPlainPath(std::string_view path) {
  size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return false;
    at = path.size() > 2 && path[2] == '\\' ? 3 : 2;
  } else if (path.substr(0, 2) == "\\\\") {
    at = 2;
  } else if (!path.empty() && path[0] == '\\') {
    at = 1;
  }
  // The search starts after the drive colon, so a second colon, as in "c:\a:b", is refused.
  if (path.find_first_of("/:*?\"<>|", at) != std::string_view::npos) return false;
  while (at < path.size()) {
    size_t end = path.find('\\', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view step = path.substr(at, end - at);
    if (step.empty() || step.back() == '.' || step.back() == ' ') return false;
    at = end + 1;
    // In "c:\a\" the step "a" ends at 4 and the size is 5; without this check the loop would stop
    // there and accept the path.
    if (end + 1 == path.size()) return false;  // a final backslash leaves an empty step
  }
  return true;
}

PathRefusal refuseFolder(std::string_view folder, std::string_view windowsFolder) {
  std::string path = withoutFinalBackslash(std::string(folder));
  if (path.empty()) return PathRefusal::empty;
  bool drive = path.size() >= 2 && path[1] == ':';
  bool share = path.substr(0, 2) == "\\\\";
  if (!drive && !share) return PathRefusal::notAbsolute;
  if (!isPlainPath(path)) return PathRefusal::unclearStep;
  // "c:\" has lost its backslash by now and arrives as "c:", a root, while "c:a" depends on the
  // current folder of the drive.
  if (drive && (path.size() < 3 || path[2] != '\\')) return path.size() == 2 ? PathRefusal::root : PathRefusal::notAbsolute;
  // With a step added, folderChain lists the path itself unless it is a root: "\\server\share\x"
  // gives an empty chain.
  if (folderChain(path + "\\x").empty()) return PathRefusal::root;
  std::string windows = withoutFinalBackslash(std::string(windowsFolder));
  if (!windows.empty() && (equalNoCase(path, windows) || isInside(path, windows))) return PathRefusal::systemFolder;
  return PathRefusal::none;
}

std::vector<std::string> dataFolders(const InstallPaths& paths) {
  std::vector<std::string> folders{withoutFinalBackslash(paths.database)};
  std::string local = withoutFinalBackslash(paths.local);
  if (!local.empty() && !equalNoCase(local, folders.front())) folders.push_back(local);
  return folders;
}

bool isInside(std::string_view path, std::string_view folder) {
  // The final backslash keeps "c:\dati2" from counting as inside "c:\dati". The folder itself is
  // not inside either, as the path must be longer than the prefix.
  std::string prefix = withFinalBackslash(withoutFinalBackslash(std::string(folder)));
  return !prefix.empty() && path.size() > prefix.size() && startsWithNoCase(path, prefix);
}

UninstallPlan planUninstall(const InstallPaths& paths, const InstalledList& list, std::string_view windowsFolder,
                            const std::function<FileNow(const std::string&)>& now) {
  UninstallPlan plan;
  for (const std::string& folder : {paths.program, paths.database, paths.local}) {
    plan.refusal = refuseFolder(folder, windowsFolder);
    if (plan.refusal != PathRefusal::none) return plan;
  }
  const auto data = dataFolders(paths);
  auto inData = [&](const std::string& path) {
    return std::any_of(data.begin(), data.end(), [&](const std::string& f) { return isInside(path, f); });
  };
  auto ours = [&](const std::string& path) {
    return isPlainPath(path) && (inData(path) || isInside(path, paths.program));
  };
  for (const auto& module : list.modules) {
    if (!ours(module)) continue;
    FileNow state = now(module);
    if (state.exists && !state.linked) plan.unregister.push_back(module);
  }
  for (const auto& file : list.files) {
    if (!ours(file.path)) {
      plan.keptFiles.push_back(file.path);
      continue;
    }
    FileNow state = now(file.path);
    // A file that is already gone appears in neither list.
    if (!state.exists) continue;
    bool unchanged = state.size == file.size && state.writeTime == file.writeTime;
    // A changed file in a data folder is kept, but a changed program file still goes. When the
    // database folder lies inside the program folder, inData decides, so its files get the
    // stricter check.
    if (state.isFolder || state.linked || (inData(file.path) && !unchanged)) {
      plan.keptFiles.push_back(file.path);
      continue;
    }
    plan.deleteFiles.push_back(file.path);
  }
  const std::string installFolders[] = {paths.program, paths.database, paths.local};
  // The list has parents first, so walking it backwards meets the sub-folders first.
  for (auto folder = list.folders.rbegin(); folder != list.folders.rend(); ++folder) {
    // A folder the installer made is ours when it lies in one of the three
    // folders or is one of them (or a parent it made for them).
    if (refuseFolder(*folder, windowsFolder) != PathRefusal::none) continue;
    // The last test covers parents: with the database in "c:\dati\tolm", a listed "c:\dati"
    // qualifies because the install folder lies inside it.
    bool made = std::any_of(std::begin(installFolders), std::end(installFolders), [&](const std::string& f) {
      const std::string install = withoutFinalBackslash(f);
      return equalNoCase(*folder, install) || isInside(*folder, install) || isInside(install, *folder);
    });
    if (!made || now(*folder).linked) continue;
    plan.removeFolders.push_back(*folder);
  }
  // A sub-folder's path is longer than its parent's, so sorting by length puts it first even if
  // the list was out of order. Equal lengths keep the reversed order.
  std::stable_sort(plan.removeFolders.begin(), plan.removeFolders.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return plan;
}

}  // namespace tolmeris::setup
