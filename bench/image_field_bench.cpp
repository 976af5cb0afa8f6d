// The pictures of data entry, by mode:
//   image_field_bench listing [--files 10000] [--runs 10]
//     the file browser beside the form listing a folder of that many
//     pictures: entered by a double click, then listed again by a type
//     change, each time with its CPU seconds beside its wall time.
// Under Wine (vessin's Win32 layer in this process).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "tolmeris/entry/file_browser_panel.h"
#include "vessin.h"

using namespace tolmeris;
using bench::ms;
using bench::report;

namespace {

int failed(const std::string& why) {
  std::fprintf(stderr, "image_field_bench: %s\n", why.c_str());
  return 1;
}

// A double click on the shown list's item `text` of `data`.
bool openItem(HWND panel, const std::string& text, LPARAM data) {
  HWND list = GetDlgItem(panel, entry::kEntryBrowserIds.list);
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char item[MAX_PATH] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) != data || lstrcmpiA(item, text.c_str()) != 0)
      continue;
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SendMessageA(panel, WM_COMMAND, MAKEWPARAM(entry::kEntryBrowserIds.list, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
    return true;
  }
  return false;
}

bool chooseType(HWND panel, const char* type) {
  HWND types = GetDlgItem(panel, entry::kEntryBrowserIds.types);
  const LRESULT at = SendMessageA(types, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(type));
  if (at == LB_ERR) return false;
  SendMessageA(types, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(entry::kEntryBrowserIds.types, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(types));
  return true;
}

int listing(int files, int runs) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  std::string root = std::string(temp) + "tolm_listing_bench";
  CreateDirectoryA(root.c_str(), nullptr);
  const std::string folder = root + "\\pictures";
  CreateDirectoryA(folder.c_str(), nullptr);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\foto%05d.bmp", (i * 7919) % files);
    HANDLE f = CreateFileA((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return failed("cannot write " + folder + name);
    CloseHandle(f);
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!entry::attachLibrary(instance)) return failed("the classes were not registered");
  HWND parent = CreateWindowExA(0, "STATIC", "bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1024, 768, nullptr,
                                nullptr, instance, nullptr);
  ShowWindow(parent, SW_SHOW);
  HWND panel = entry::creaPannelloBrowser(parent, 0, "DirClass", instance, true, nullptr);
  if (!panel) return failed("the browser was not made");
  // The walk to the folder's parent, then the folder itself, timed.
  if (!openItem(panel, std::string("-") + root[0] + "-", entry::kBrowserDrive)) return failed("no drive of " + root);
  size_t at = 3;
  while (at < root.size()) {
    const size_t end = root.find('\\', at);
    const std::string part = root.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!part.empty() && !openItem(panel, part, entry::kBrowserFolder)) return failed("no folder " + part);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::vector<double> entered, changed, cpuEntered, cpuChanged;
  for (int r = 0; r < runs; ++r) {
    double cpu = bench::processCpuSeconds();
    auto t = bench::Clock::now();
    if (!openItem(panel, "pictures", entry::kBrowserFolder)) return failed("no folder pictures");
    UpdateWindow(panel);
    entered.push_back(ms(t));
    cpuEntered.push_back(1000 * (bench::processCpuSeconds() - cpu));
    cpu = bench::processCpuSeconds();
    t = bench::Clock::now();
    chooseType(panel, r % 2 ? "File BITMAP (*.BMP)" : "All (*.*)");
    UpdateWindow(panel);
    changed.push_back(ms(t));
    cpuChanged.push_back(1000 * (bench::processCpuSeconds() - cpu));
    const LRESULT listed = SendDlgItemMessageA(panel, entry::kEntryBrowserIds.list, LB_GETCOUNT, 0, 0);
    if (listed < files) return failed("listed " + std::to_string(listed) + " of " + std::to_string(files));
    openItem(panel, "..", entry::kBrowserFolder);
  }
  std::printf("browser listing of a folder of %d files (goal: under 500 ms)\n", files);
  report("enter the folder (wall)", entered);
  report("enter the folder (CPU)", cpuEntered);
  report("change the type (wall)", changed);
  report("change the type (CPU)", cpuChanged);
  DestroyWindow(parent);
  entry::detachLibrary();
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\foto%05d.bmp", i);
    DeleteFileA((folder + name).c_str());
  }
  RemoveDirectoryA(folder.c_str());
  RemoveDirectoryA(root.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int files = 10000, runs = 10;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  if (mode == "listing") return listing(files > 0 ? files : 1, runs > 0 ? runs : 1);
  std::fprintf(stderr, "usage: image_field_bench listing [--files N] [--runs N]\n");
  return 2;
}
