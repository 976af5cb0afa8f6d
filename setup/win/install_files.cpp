/*
 * Puts the suite's folders and files on the disk and records what was done, so that it can be
 * undone later. One InstalledList passes through the steps: making folders adds those created,
 * copying adds the files written, and registration adds the modules that accepted it. Registration
 * walks the files noted by the copy, so it has to follow it, and writing the list comes last.
 * Folders that already existed and files that were kept are not added.
 */
#include "install_files.h"

#include <lzexpand.h>

#include <algorithm>

#include "setup_window.h"
#include "tolmeris/file_system.h"
#include "tolmeris/ids/setup_ids.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::setup {

namespace {

template <typename T>
void addOnce(std::vector<T>& list, const T& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// LZCopy expands compressed input and copies other files unchanged; its errors are negative. Both
// handles are closed before returning, because the caller then moves or deletes the destination.
bool copyThroughLz(const std::string& source, const std::string& destination) {
  OFSTRUCT sourceInfo{}, destinationInfo{};
  INT in = LZOpenFileA(const_cast<char*>(source.c_str()), &sourceInfo, OF_READ | OF_SHARE_DENY_WRITE);
  if (in < 0) return false;
  INT out = LZOpenFileA(const_cast<char*>(destination.c_str()), &destinationInfo, OF_CREATE | OF_WRITE);
  if (out < 0) {
    LZClose(in);
    return false;
  }
  LONG copied = LZCopy(in, out);
  LZClose(in);
  LZClose(out);
  return copied >= 0;
}

}  // namespace

// CreateDirectoryA makes one level at a time, so folderChain has to give the outer folders first.
// A null made is allowed and records nothing.
bool makeFoldersFor(const std::string& filePath, InstalledList* made) {
  for (const auto& folder : folderChain(filePath)) {
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
      // A folder that turns out to exist was not made here, so it is passed over without being
      // noted.
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    if (made) addOnce(made->folders, folder);
  }
  return true;
}

// On false the three outputs are left untouched. Size and time are each joined from two 32-bit
// halves: a high half of 1 and a low half of 0 give 4,294,967,296.
bool fileStateNow(const std::string& path, uint64_t* size, uint64_t* writeTime, bool* isFolder) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  *size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  *writeTime = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  *isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

void noteInstalled(const std::string& path, InstalledList* made) {
  InstalledFile file;
  bool isFolder = false;
  if (!fileStateNow(path, &file.size, &file.writeTime, &isFolder) || isFolder) return;
  file.path = path;
  auto same = std::find_if(made->files.begin(), made->files.end(),
                           [&](const InstalledFile& f) { return equalNoCase(f.path, path); });
  // Paths are compared without case, so installing C:\X.DLL after c:\x.dll refreshes the one entry
  // instead of adding a second.
  if (same != made->files.end())
    *same = file;
  else
    made->files.push_back(file);
}

CopyResult copyMediaFile(HWND owner, const CopyStep& step, int disk, InstalledList* made) {
  // OK looks for the source again, so the loop ends only when the file appears or the user
  // cancels.
  while (GetFileAttributesA(step.source.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (messageBox(owner, textWith(IDS_SETUP_NOT_FOUND, step.source, disk), MB_OKCANCEL, "Tolmeris - Setup") ==
        IDCANCEL)
      return CopyResult::cancelled;
  }
  if (!makeFoldersFor(step.destination, made)) {
    messageBox(owner, textWith(IDS_SETUP_CANNOT_COPY, step.destination), MB_OK | MB_ICONSTOP);
    return CopyResult::failed;
  }
  // A kept file returns before noteInstalled, so this run does not claim it as its own.
  if (keepsExistingFile(step) && GetFileAttributesA(step.destination.c_str()) != INVALID_FILE_ATTRIBUTES)
    return CopyResult::kept;
  // Written beside and moved over: a file in use (a running program) stays
  // as it was, and no installed file is ever half-written.
  const std::string work = step.destination + ".$$$";
  // The move is tried only after a complete copy, and the work file lies in the same folder, so
  // the move stays on one volume. If either fails, the work file is deleted.
  bool copied = copyThroughLz(step.source, work) &&
                MoveFileExA(work.c_str(), step.destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!copied) DeleteFileA(work.c_str());
  if (!copied) {
    messageBox(owner, textWith(IDS_SETUP_CANNOT_COPY, step.destination), MB_OK | MB_ICONSTOP);
    return CopyResult::failed;
  }
  noteInstalled(step.destination, made);
  return CopyResult::copied;
}

void registerModules(HWND owner, InstalledList* made) {
  for (const auto& file : made->files) {
    if (!endsWithNoCase(file.path, ".dll") && !endsWithNoCase(file.path, ".ocx")) continue;
    // Looked at without running it first: most modules do not register.
    HMODULE look = LoadLibraryExA(file.path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!look) continue;
    bool registers = GetProcAddress(look, "DllRegisterServer") != nullptr;
    // The first load must be released: otherwise LoadLibraryA would return the same mapping, whose
    // imports were not resolved and whose DllMain was not run.
    FreeLibrary(look);
    if (!registers) continue;
    HMODULE module = LoadLibraryA(file.path.c_str());
    auto entry = module ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                              reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")))
                        : nullptr;
    // A module that does not load the second time gets E_FAIL and is reported like one whose
    // registration failed.
    HRESULT result = entry ? entry() : E_FAIL;
    if (module) FreeLibrary(module);
    if (FAILED(result)) {
      messageBox(owner, textWith(IDS_SETUP_REGISTER_FAILED, file.path), MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    addOnce(made->modules, file.path);
  }
}

// The folder must end in a backslash, since the name is appended directly. The list is taken by
// value, so merging does not change the caller's copy.
bool writeInstalledList(const std::string& programFolder, InstalledList made) {
  auto fs = win::makeWin32FileSystem();
  const std::string path = programFolder + std::string(kInstalledListName);
  std::string previous;
  if (readWholeFile(*fs, path, &previous, 16 << 20)) {
    if (auto old = parseInstalledList(previous)) {
      // What an earlier installation made stays the installer's: its folders,
      // its modules, and the files this one kept (with the size and time they
      // had when installed, so that a file changed since then stays).
      InstalledList merged = *old;
      // New entries win over old ones for the same path. With a.dll and b.mdb in the old list and
      // only a.dll copied now, the result is the new a.dll and the old b.mdb.
      merged.files = made.files;
      for (const auto& file : old->files)
        if (std::none_of(made.files.begin(), made.files.end(),
                         [&](const InstalledFile& f) { return equalNoCase(f.path, file.path); }))
          merged.files.push_back(file);
      for (const auto& folder : made.folders) addOnce(merged.folders, folder);
      for (const auto& module : made.modules) addOnce(merged.modules, module);
      made = std::move(merged);
    }
  }
  return replaceFileContent(*fs, path, formatInstalledList(made));
}

}  // namespace tolmeris::setup
