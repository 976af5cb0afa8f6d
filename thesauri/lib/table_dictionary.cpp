#include "table_dictionary.h"

#include <algorithm>
#include <set>

#include "tolmeris/value_list.h"

namespace tolmeris::thesauri {

namespace {

// How often a move refused because another user holds the list is tried.
constexpr int kMoveTries = 20;

StoreResult openFailure(FileError error, const std::string& path) {
  return error == FileError::busy ? StoreResult::cancelled() : StoreResult::failure("F002", path);
}

bool readAll(File& file, std::string* out) {
  uint64_t size = 0;
  if (!file.size(&size) || size > value_list::kMaxBytes) return false;
  out->assign(static_cast<size_t>(size), '\0');
  return size == 0 || file.readExact(0, out->data(), out->size());
}

bool contains(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::vector<std::string> tableValues(std::string_view bytes, size_t width) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (std::string& v : value_list::values(bytes, width, {false, true, true})) {
    if (seen.insert(v).second) out.push_back(std::move(v));
  }
  return out;
}

std::optional<std::string> valueToAdd(std::string_view typed, size_t width, const std::vector<std::string>& listed) {
  typed = typed.substr(0, std::min(typed.size(), width));
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  if (typed.empty()) return std::nullopt;
  std::string value(typed);
  // A value the list's records cannot hold (a control byte, a "~") would
  // leave a list that no reader takes again: refused as a list reader
  // judges it.
  if (!value_list::isSound(value_list::record(value, width), width)) return std::nullopt;
  if (contains(listed, value)) return std::nullopt;
  return value;
}

std::string tableBytes(const std::vector<std::string>& values, size_t width) {
  std::string bytes;
  bytes.reserve(values.size() * width);
  for (const std::string& v : values) bytes += value_list::record(v, width);
  return bytes;
}

std::vector<std::string> valuesAddedSince(std::string_view before, std::string_view now, size_t width) {
  const std::vector<std::string> old = tableValues(before, width);
  const std::set<std::string> known(old.begin(), old.end());
  std::vector<std::string> added;
  for (std::string& v : tableValues(now, width)) {
    if (!known.count(v)) added.push_back(std::move(v));
  }
  return added;
}

StoreResult TableEdit::open(FileSystem& fs, const std::string& path, size_t width, TableEdit* out) {
  TableEdit edit;
  edit.fs_ = &fs;
  edit.path_ = path;
  edit.width_ = width;
  FileError error = FileError::none;
  edit.file_ = fs.open(path, OpenMode::openOrCreate, Share::none, &error);
  if (!edit.file_) return openFailure(error, path);
  if (!readAll(*edit.file_, &edit.read_) || !value_list::isSound(edit.read_, width))
    return StoreResult::failure("F003", path);
  edit.values_ = tableValues(edit.read_, width);
  *out = std::move(edit);
  return {};
}

bool TableEdit::removeFile() {
  file_.reset();
  if (!fs_->remove(path_) && fs_->exists(path_)) return false;
  read_.clear();
  values_.clear();
  return true;
}

StoreResult TableEdit::save(const std::vector<std::string>& values) {
  std::vector<std::string> list = values;
  // While the editor holds the list nobody appends to it: what it holds now
  // is what was read.
  if (file_ && !readAll(*file_, &read_)) return StoreResult::failure("F003", path_);
  // The working copy is this save's alone (another editor's save may run
  // beside it); it stands from here until it is moved over or removed.
  std::string work;
  {
    FileError error = FileError::none;
    if (!createOwnWorkFile(*fs_, path_, &work, &error)) return openFailure(error, work);
  }
  const auto fail = [&](StoreResult result) {
    fs_->remove(work);
    return result;
  };
  for (int attempt = 0; attempt < kMoveTries; ++attempt) {
    {
      FileError error = FileError::none;
      auto out = fs_->open(work, OpenMode::createAlways, Share::none, &error);
      if (!out) return fail(openFailure(error, work));
      const std::string bytes = tableBytes(list, width_);
      if ((!bytes.empty() && !out->write(0, bytes.data(), bytes.size())) || !out->flush())
        return fail(StoreResult::failure("F008", work));
    }
    file_.reset();
    // The list as it stands now: another user may have appended to it since
    // it was read (a missing list was deleted by Elimina, or never written).
    // A user who holds it is waited for here.
    std::string now;
    {
      FileError error = FileError::none;
      auto live = fs_->open(path_, OpenMode::read, Share::none, &error);
      if (live) {
        if (!readAll(*live, &now)) return fail(StoreResult::failure("F003", path_));
      } else if (error != FileError::notFound) {
        return fail(openFailure(error, path_));
      }
    }
    bool gained = false;
    for (std::string& v : valuesAddedSince(read_, now, width_)) {
      if (!contains(list, v)) {
        list.push_back(std::move(v));
        gained = true;
      }
    }
    read_ = std::move(now);
    if (gained) continue;  // written again with them, and looked at again
    // Refused while another user holds the list: that user may append
    // before letting it go, so the list is read again before the next try.
    if (fs_->rename(work, path_, true)) {
      values_ = std::move(list);
      return {};
    }
  }
  return fail(StoreResult::failure("F002", path_));
}

}  // namespace tolmeris::thesauri
