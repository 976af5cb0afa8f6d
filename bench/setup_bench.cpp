// The setup programs' file work on the build's media: every file of `flist`
// copied as the installer copies it (LZ32, written beside and moved over),
// then removed as dravost removes it from the installer's list. Prints the copy
// rate and the times of the copy and of the removal, for a few rounds.
//   setup_bench MEDIA_FOLDER [ROUNDS]   (MEDIA_FOLDER: build\win64\media)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "file_list.h"
#include "install_files.h"
#include "install_plan.h"
#include "uninstall_plan.h"

using namespace tolmeris::setup;

// Reads the file list from the media folder, then in each round installs those files under a
// temporary folder and uninstalls them again, timing the two halves apart. The list named made
// joins them: the copy is given it to fill and planUninstall works from it. Each round starts with
// an empty one, and the medians over the rounds give the printed figures.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: setup_bench MEDIA_FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::string media = withFinalBackslash(argv[1]);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string text;
  HANDLE file = CreateFileA((media + "flist").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  // The comma operator prints the message and then returns 1 as the exit status.
  if (file == INVALID_HANDLE_VALUE) return std::printf("no flist in %s\n", media.c_str()), 1;
  text.resize(GetFileSize(file, nullptr));
  DWORD got = 0;
  ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr);
  CloseHandle(file);
  FileList list = parseFileList(text);
  if (list.error != FileListError::none) return std::printf("flist refused at line %zu\n", list.line), 1;
  const double megabytes = double(totalBytes(list.files)) / 1e6;

  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::vector<double> copies, removals;
  for (int round = 0; round < rounds; ++round) {
    // The process number keeps two runs at the same time out of each other's folders; rounds of
    // one run share the same root.
    const std::string root = std::string(temp) + "setup_bench_" + std::to_string(GetCurrentProcessId()) + "\\";
    SetupFolders folders{media, root + "Programmi\\", root + "Dati\\"};
    InstalledList made;
    auto start = tolmeris::bench::Clock::now();
    for (const auto& entry : list.files)
      if (copyMediaFile(nullptr, copyStep(folders, entry), entry.disk, &made) == CopyResult::failed)
        return std::printf("copy failed\n"), 1;
    makeFoldersFor(folders.database + "car\\x", &made);
    copies.push_back(tolmeris::bench::seconds(start));

    // Planning counts as removal time, including the look at the files on disk made through the
    // callback.
    start = tolmeris::bench::Clock::now();
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    InstallPaths paths{withoutFinalBackslash(folders.program), withoutFinalBackslash(folders.database),
                       withoutFinalBackslash(folders.database)};
    // The plan compares nothing by itself with the disk here: it asks the callback, which reports
    // whether a path exists, its size, its write time and whether it is a folder.
    auto plan = planUninstall(paths, made, windows, [](const std::string& path) {
      FileNow now;
      now.exists = fileStateNow(path, &now.size, &now.writeTime, &now.isFolder);
      return now;
    });
    // Files go before folders because RemoveDirectoryA removes only an empty folder; for the same
    // reason the plan has to list inner folders before outer ones.
    for (const auto& path : plan.deleteFiles) DeleteFileA(path.c_str());
    for (const auto& folder : plan.removeFolders) RemoveDirectoryA(folder.c_str());
    removals.push_back(tolmeris::bench::seconds(start));
    // The root is removed after the clock is read, so it is not counted, and it goes only if both
    // folders under it are gone.
    RemoveDirectoryA(root.c_str());
  }
  const tolmeris::bench::Times copy(copies), removal(removals);
  std::printf("media: %zu files, %.1f MB\n", list.files.size(), megabytes);
  // Each round copies the same bytes, so the rate is the total over the median time: 120 MB in 1.5
  // s is 80.0 MB/s.
  std::printf("copy    median %.3f s   max %.3f s   rate %.1f MB/s (median)\n", copy.median(), copy.max(),
              megabytes / copy.median());
  std::printf("removal median %.3f s   max %.3f s   (%d rounds)\n", removal.median(), removal.max(), rounds);
  return 0;
}
