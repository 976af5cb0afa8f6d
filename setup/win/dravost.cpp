// dravost.exe: removes what the installer put on the machine, and only that.
#include <windows.h>

#include <string>

#include "install_files.h"
#include "install_plan.h"
#include "registry.h"
#include "setup_window.h"
#include "tolmeris/ids/setup_ids.h"
#include "uninstall_plan.h"

namespace tolmeris::setup {
namespace {

// The state of one run: WinMain creates it, readPaths fills the paths from the registry, and the
// steps of uninstall read both members.
struct Uninstaller {
  RegistryRoots roots;
  InstallPaths paths;
};

// Points at WinMain's local state, because the functions run from the main window receive only its
// handle. It must be set before runMainWindow.
Uninstaller* uninstaller = nullptr;

INT_PTR CALLBACK warningProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return guardSetupDialog(dialog, [&]() -> INT_PTR {
    if (handleDialogFrame(dialog, message)) return TRUE;
    if (message == WM_INITDIALOG) {
      SetDlgItemTextA(dialog, IDC_UNINSTALL_TEXT, text(IDS_UNINSTALL_WARNING).c_str());
      return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    }
    return FALSE;
  });
}

// The install paths from the product key; "Errore nel registry" without
// the key or one of its three values.
bool readPaths(Uninstaller* state) {
  const std::string key(kProductKey);
  const auto L = RegistryRoot::localMachine;
  // The first value that cannot be read ends the chain, so on false the paths may be half filled;
  // WinMain then leaves without using them.
  if (readValue(state->roots, L, key, "path exe", &state->paths.program) &&
      readValue(state->roots, L, key, "path bd", &state->paths.database) &&
      readValue(state->roots, L, key, "path local", &state->paths.local))
    return true;
  messageBox(nullptr, text(IDS_SETUP_REGISTRY_ERROR), MB_OK | MB_ICONSTOP);
  return false;
}

// Whether the path or one of the folders on the way to it is a symbolic
// link or a junction: what lies behind one may be anything.
bool reachedThroughLink(const std::string& path) {
  // File attributes describe only the last part of a path, so the folders above it are asked as
  // well: c:\a\b\f.dll means c:\a, then c:\a\b, then the file.
  auto steps = folderChain(path);
  steps.push_back(path);
  for (const auto& step : steps) {
    DWORD attributes = GetFileAttributesA(step.c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a step that does not
    // exist would count as a link.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  }
  return false;
}

// Gives the Windows folder, or an empty string when the call fails, because the buffer starts
// zeroed.
std::string systemFolder() {
  char folder[MAX_PATH] = {};
  GetWindowsDirectoryA(folder, MAX_PATH);
  return folder;
}

bool removeKeys(HWND window) {
  const auto keys = uninstallKeys();  // Uninstall, product, family, App Paths, user's product, user's family, makers
  const auto& roots = uninstaller->roots;
  deleteKey(roots, keys[0]);
  // The product key is where readPaths finds the folders. If it cannot be deleted, the removal
  // stops while all the files are still in place.
  if (!deleteKey(roots, keys[1])) {
    messageBox(window, text(IDS_UNINSTALL_STOPPED), MB_OK | MB_ICONSTOP);
    return false;
  }
  // The loop relies on the order of uninstallKeys: indexes 2 to 5 pass false as the last argument,
  // and from index 6, the makers, it is true.
  for (size_t i = 2; i < keys.size(); ++i) deleteKeys(roots, {keys[i]}, i >= 6);
  return true;
}

// Modules are unregistered while their files still exist, and files go before folders because
// RemoveDirectoryA removes only empty ones. Single failures are passed over, so a folder with
// other content stays.
void removeFiles(const UninstallPlan& plan) {
  for (const auto& module : plan.unregister) {
    HMODULE library = LoadLibraryA(module.c_str());
    if (!library) continue;
    auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllUnregisterServer")));
    if (entry) entry();
    // Windows does not delete a module that is still loaded, so it is released before the
    // deletions below.
    FreeLibrary(library);
  }
  for (const auto& file : plan.deleteFiles) DeleteFileA(file.c_str());
  for (const auto& folder : plan.removeFolders) RemoveDirectoryA(folder.c_str());
}

bool removeShortcut(HWND window) {
  std::string programs;
  if (!readValue(uninstaller->roots, RegistryRoot::currentUser, std::string(kShellFoldersKey), "Programs",
                 &programs)) {
    messageBox(window, text(IDS_SETUP_REGISTRY_ERROR), MB_OK | MB_ICONSTOP);
    return false;
  }
  // A shortcut that is already gone is no failure; false means only that the Programs folder could
  // not be read.
  DeleteFileA((programs + "\\Tolmeris.lnk").c_str());
  return true;
}

// dravost itself goes when Windows next starts, a running program cannot
// delete its own file; then the folders the installer made that are still
// there, deepest first (one that holds the office's files stays).
void removeSelfLater(const std::string& program, const UninstallPlan& plan) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  DeleteFileA((program + "\\" + std::string(kInstalledListName)).c_str());
  // Delayed operations run in the order they were queued, so this file is queued before the
  // folders that must be empty by then.
  MoveFileExA(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  for (const auto& folder : plan.removeFolders)
    if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
      MoveFileExA(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

void uninstall(HWND window) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP_WELCOME), window, warningProc, 0) != IDOK) {
    DestroyWindow(window);
    return;
  }
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  const auto& paths = uninstaller->paths;
  // What may go is decided before anything goes.
  const std::string listPath = withoutFinalBackslash(paths.program) + "\\" + std::string(kInstalledListName);
  // Stays empty when the list is missing, is 16 MB or larger, or is read short, so these cases all
  // meet the single parseInstalledList check below.
  std::string bytes;
  HANDLE file = CreateFileA(listPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD size = GetFileSize(file, nullptr), got = 0;
    if (size != INVALID_FILE_SIZE && size < (16u << 20)) {
      bytes.resize(size);
      if (!ReadFile(file, bytes.data(), size, &got, nullptr) || got != size) bytes.clear();
    }
    CloseHandle(file);
  }
  auto list = parseInstalledList(bytes);
  if (!list) {
    messageBox(window, textWith(IDS_UNINSTALL_NO_LIST, listPath), MB_OK | MB_ICONSTOP);
    DestroyWindow(window);
    return;
  }
  const UninstallPlan plan = planUninstall(paths, *list, systemFolder(), [](const std::string& path) {
    FileNow now;
    now.exists = fileStateNow(path, &now.size, &now.writeTime, &now.isFolder);
    // Asked even when the path itself does not exist, since a folder above it may still be a link.
    now.linked = reachedThroughLink(path);
    return now;
  });
  if (plan.refusal != PathRefusal::none) {
    // The plan gives a reason but no folder, so the three are tested again and the first one
    // refused is named, in one message.
    for (const std::string* folder : {&paths.program, &paths.database, &paths.local})
      if (refuseFolder(*folder, systemFolder()) != PathRefusal::none) {
        messageBox(window, textWith(IDS_UNINSTALL_REFUSED, *folder), MB_OK | MB_ICONSTOP);
        break;
      }
    DestroyWindow(window);
    return;
  }
  // Files are touched only after the keys have gone. A failed shortcut does not hold back the
  // later steps, it only suppresses the final message.
  if (removeKeys(window)) {
    removeFiles(plan);
    bool shortcut = removeShortcut(window);
    removeSelfLater(withoutFinalBackslash(paths.program), plan);
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    if (shortcut) messageBox(window, text(IDS_UNINSTALL_DONE), MB_OK | MB_ICONINFORMATION);
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace tolmeris::setup

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace tolmeris::setup;
  Uninstaller state;
  uninstaller = &state;
  if (!readPaths(&state)) return 0;
  MainWindow window;
  // Removing and adding the backslash leaves exactly one, whichever way the registry value was
  // written.
  window.pictureFolder = withoutFinalBackslash(state.paths.program) + "\\";
  window.firstTile = IDB_UNINSTALLER_TILE_FIRST;
  window.run = uninstall;
  return runMainWindow(instance, "UninstalClass", "Tolmeris - Uninstall", &window);
}
