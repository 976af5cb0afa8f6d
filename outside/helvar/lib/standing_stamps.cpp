/*
 * Keeps file stamps for each database folder for as long as the definition's stamp there is
 * unchanged. begin() picks the folder of the running query and drops what an older definition
 * left; stamp() then answers from that folder's map or asks `take`. Without a settled definition
 * nothing is kept and each call goes to `take`.
 */
#include "standing_stamps.h"

namespace tolmeris::query {

void StandingStamps::begin(const std::string& folder, const FileStamp* definition) {
  folder_ = folder;
  current_ = nullptr;
  if (!definition || !definition->settled || folder.empty()) {
    // What was kept belongs to a definition that no longer stands.
    folders_.erase(folder);
    return;
  }
  // Clearing comes before the reference is taken, as it would leave `f` and `current_` dangling.
  if (!folders_.count(folder) && folders_.size() >= kFolders) folders_.clear();
  Folder& f = folders_[folder];
  if (!(f.definition == *definition)) {
    f.files.clear();
    f.definition = *definition;
  }
  current_ = &f;
}

bool StandingStamps::stands(const std::string& folder, const FileStamp& definition) const {
  auto it = folders_.find(folder);
  return definition.settled && it != folders_.end() && it->second.definition == definition;
}

bool StandingStamps::inFolder(const std::string& path) const {
  return path.size() > folder_.size() && path.compare(0, folder_.size(), folder_) == 0 &&
         path.find_first_of("\\/", folder_.size()) == std::string::npos;
}

bool StandingStamps::stamp(const std::string& path, FileStamp* out, const Take& take) {
  const bool keep = current_ && inFolder(path);
  if (keep) {
    if (auto it = current_->files.find(path); it != current_->files.end()) {
      *out = it->second;
      return true;
    }
  }
  if (!take(path, out)) return false;
  if (keep && out->settled && !out->recent) current_->files[path] = *out;
  return true;
}

}  // namespace tolmeris::query
