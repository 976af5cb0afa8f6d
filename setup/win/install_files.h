// The installer's work on files: folders made along a path, one media file
// copied with its disk prompts, the self-registering modules registered, and
// the list of what it made written beside dravost.exe.
#pragma once

#include <windows.h>

#include <string>

#include "install_plan.h"
#include "installed_files.h"

namespace tolmeris::setup {

// Makes the folders of `filePath` below its root, noting in `made` those it
// created. False when one cannot be made.
bool makeFoldersFor(const std::string& filePath, InstalledList* made);

// Notes `path` as installed, with its size and write time as they are now.
void noteInstalled(const std::string& path, InstalledList* made);
bool fileStateNow(const std::string& path, uint64_t* size, uint64_t* writeTime, bool* isFolder);

enum class CopyResult { copied, kept, cancelled, failed };

// Copies one media file (through LZ32, so compressed media expand), asking
// for the disk while the source is missing. A file of the database folder
// that is already there is kept (keepsExistingFile).
CopyResult copyMediaFile(HWND owner, const CopyStep& step, int disk, InstalledList* made);

// Calls DllRegisterServer of every installed module that exports it, notes
// the registered ones and reports the failures (which do not stop anything).
void registerModules(HWND owner, InstalledList* made);

// The installer's list beside dravost.exe, merged with the folders and
// modules of a list already there; written beside and moved over.
bool writeInstalledList(const std::string& programFolder, InstalledList made);

}  // namespace tolmeris::setup
