// The pictures of data entry as the clerk waits for them, by mode:
//
//   image_field_bench next [--runs N] [--pictures N]
//   image_field_bench listing [--files 10000] [--runs 10]
//
// next: Next on an image field whose names are JPEG files of about 5 MB
// each: the name box committed, the next picture read through the picture
// road into the view, the view painted fitted. The field is the library's
// own window ("ImgEntryClass", in this process) on a form of one image slot.
// listing: the file browser beside the form listing a folder of that many
// pictures: entered by a double click, then listed again by a type change,
// each time with its CPU seconds beside its wall time.
// Run under Wine (tools/wine-run build/win64/bin/image_field_bench.exe next).
//
// Targets under Wine: Next under 400 ms; the listing under 500 ms.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "entry_session.h"
#include "image_field.h"
#include "tolmeris/entry/file_browser_panel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "value_nodes.h"
#include "vessin.h"

using namespace tolmeris;
using tolmeris::bench::Clock;

using bench::ms;
using bench::report;

namespace {

// Looks for the name at index 1 onward and takes the argument after it. The loop stops one short
// of the end, so a name given last without a value yields the fallback. The first match wins, and
// atoi turns text that is not a number into 0, not into the fallback.
int argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

// GetTempPathA ends the path with a backslash, which is why callers append a file name directly.
std::string tempFolder() {
  char path[MAX_PATH] = {};
  GetTempPathA(sizeof path, path);
  return path;
}

// A 24-bit bitmap file of width x height of noise over bands, so that its
// JPEG keeps most of its bytes (a photograph's, not a flat picture's).
bool writeNoisyBmp(const std::string& path, int width, int height, unsigned seed) {
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16,
  // while 3200 needs 9600 and gets no padding.
  const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
  // The pixels start at 54, after a 14-byte file header and a 40-byte info header. The vector
  // starts zeroed, so header fields not set below stay 0, which for the compression field means
  // plain RGB.
  std::vector<uint8_t> file(54 + size_t{stride} * size_t(height));
  // Stores the low n bytes of v in little-endian order: put(10, 54, 4) writes 36 00 00 00 in hex.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, uint32_t(file.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &file[54 + size_t{stride} * size_t(y)];
    for (int x = 0; x < width; ++x) {
      // One 32-bit draw supplies the noise of all three channels, a byte each. The casts keep the
      // low 8 bits, so a sum past 255 wraps: 200 + 100 is stored as 44.
      const uint32_t noise = random();
      row[x * 3] = uint8_t(x / 12 + (noise & 0xFF));
      row[x * 3 + 1] = uint8_t(y / 8 + ((noise >> 8) & 0xFF));
      row[x * 3 + 2] = uint8_t((x + y) / 20 + ((noise >> 16) & 0xFF));
    }
  }
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as failure too, since a truncated bitmap would spoil the JPEG made from
  // it.
  const bool ok = WriteFile(f, file.data(), DWORD(file.size()), &written, nullptr) && written == file.size();
  CloseHandle(f);
  return ok;
}

// Gives 0 when the attributes cannot be read, the same as for an empty file. The high half is
// widened before the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Empties this thread's message queue and returns without waiting for more.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Makes the JPEGs, builds the slot and session that the field works on, then times the Next
// command. The exit code is 0 when each run left a picture in the view.
int nextMode(int argc, char** argv) {
  const int runs = argument(argc, argv, "--runs", 20);
  const int count = argument(argc, argv, "--pictures", 4);
  const std::string folder = tempFolder();
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string bmp = folder + "image_field_bench.bmp";
    const std::string jpg = folder + "image_field_bench_" + std::to_string(i) + ".jpg";
    LONG image = -1;
    // The order matters: the bitmap must be on disk before it is loaded, and loaded before it can
    // be saved as a JPEG. The seed i + 1 gives each picture its own noise, the same on each start
    // of the bench.
    if (!writeNoisyBmp(bmp, 3200, 2400, unsigned(i + 1)) || gearLoad(bmp.c_str(), &image) != 0 ||
        gearSave(image, jpg.c_str(), 0) != 0) {
      std::printf("cannot write %s\n", jpg.c_str());
      return 1;
    }
    gearFree(image);
    DeleteFileA(bmp.c_str());
    names.push_back(jpg);
  }
  std::printf("%d JPEGs of 3200 x 2400, %.1f MB each (the first), %d runs\n", count,
              double(fileSize(names[0])) / 1e6, runs);

  // A form of one image slot, as the form layout makes it.
  if (!entry::attachLibrary(GetModuleHandleA(nullptr))) {
    std::printf("the entry library's classes could not be registered\n");
    return 1;
  }
  // Goes both into the slot's controlId and into the window's ID, so the two agree.
  constexpr int kSlotId = 100;
  HGLOBAL slots = win::allocBlock(sizeof(entry::FieldSlot));
  HGLOBAL session = win::allocBlock(sizeof(entry::EntrySession));
  {
    // The inner scope ends both Locked objects before the windows are created and the session is
    // put to use.
    win::Locked<entry::FieldSlot> s(slots);
    std::strcpy(s->name, "Immagini");
    s->type = kImage;
    s->controlId = kSlotId;
    s->length = 200;
    s->width = 400;
    s->height = 360;
    entry::appendValues(&s->value, names, 201);
    win::Locked<entry::EntrySession> e(session);
    e->slots = slots;
    e->slotCount = 1;
  }
  // Must be set before the field is created, because CreateWindowExA already runs the field's
  // window procedure.
  entry::library.entrySession = session;
  HWND form = CreateWindowExA(0, "STATIC", "image_field_bench", WS_POPUP | WS_VISIBLE, 0, 0, 420, 380, nullptr,
                              nullptr, nullptr, nullptr);
  HWND field = CreateWindowExA(WS_EX_WINDOWEDGE, "ImgEntryClass", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER,
                               0, 0, 400, 360, form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSlotId)),
                               GetModuleHandleA(nullptr), nullptr);
  if (!field) {
    std::printf("the image field could not be made\n");
    return 1;
  }
  // The view's handle is kept in the field's extra window bytes, one pointer in: at offset 8 in a
  // 64-bit build.
  HWND view = reinterpret_cast<HWND>(GetWindowLongPtrA(field, sizeof(LONG_PTR)));
  // Shows and paints the first picture before the timed loop, so this cost stays out of the
  // samples.
  SendMessageA(field, WM_COMMAND, IDC_IMAGE_SHOW_FIRST, 0);
  UpdateWindow(view);
  pump();

  std::vector<double> wall, cpu;
  int shown = 0, at = 0;
  // With 4 pictures, at goes 1, 2, 3 and then the field is sent back to the first, so 20 runs need
  // six returns, all outside the timed part.
  for (int i = 0; i < runs; ++i) {
    // From the last name Next reaches the new position: back to the first then.
    if (at == count - 1) {
      SendMessageA(field, WM_COMMAND, IDC_IMAGE_SHOW_FIRST, 0);
      UpdateWindow(view);
      pump();
      at = 0;
    }
    ++at;
    const double cpuBefore = bench::processCpuSeconds();
    const auto start = Clock::now();
    // SendMessageA returns after the command is handled, and UpdateWindow paints at once instead
    // of leaving WM_PAINT in the queue. GdiFlush then pushes out batched drawing calls, so the
    // sample covers the painting as well.
    SendMessageA(field, WM_COMMAND, IDC_IMAGE_NEXT, 0);
    UpdateWindow(view);
    GdiFlush();
    wall.push_back(bench::ms(start));
    cpu.push_back((bench::processCpuSeconds() - cpuBefore) * 1000.0);
    // A non-zero value at offset 0 of the view's window bytes counts as a picture shown. It is
    // read after the clock has stopped.
    if (GetWindowLongPtrA(view, 0)) ++shown;
    pump();
  }
  bench::report("Next, 5 MB JPEG shown", wall);
  bench::report("Next, 5 MB JPEG shown, CPU", cpu);
  std::printf("pictures shown: %d of %d\n", shown, runs);
  // The field goes with its parent form, so no window is left using the session when the values
  // and blocks are freed. The values go before the slot block that points to them.
  DestroyWindow(form);
  entry::library.entrySession = nullptr;
  {
    win::Locked<entry::FieldSlot> s(slots);
    entry::liberaListaValori(s->value);
  }
  GlobalFree(slots);
  GlobalFree(session);
  entry::detachLibrary();
  for (const std::string& name : names) DeleteFileA(name.c_str());
  return shown == runs ? 0 : 1;
}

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
    // Text alone is not enough: the item data tells a drive from a folder. The text comparison
    // ignores case.
    if (SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) != data || lstrcmpiA(item, text.c_str()) != 0)
      continue;
    // LB_SETCURSEL sends no notification, so the parent's WM_COMMAND is sent by hand after the
    // selection is in place.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SendMessageA(panel, WM_COMMAND, MAKEWPARAM(entry::kEntryBrowserIds.list, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
    return true;
  }
  return false;
}

bool chooseType(HWND panel, const char* type) {
  HWND types = GetDlgItem(panel, entry::kEntryBrowserIds.types);
  // Starting at -1 searches the whole list from its first item. A type that is not listed gives
  // false and leaves the selection alone.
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
    // 7919 is prime, so unless files is a multiple of it the product modulo files hits each number
    // once, out of order: with 10000 files the first are 0, 7919, 5838. The count check and the
    // deletion below rely on that.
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
  // Skips the drive part, such as "C:\". For "C:\Temp\tolm_listing_bench" the loop opens "Temp"
  // (positions 3 to 6), then the last part, where find gives npos and the walk ends.
  size_t at = 3;
  while (at < root.size()) {
    const size_t end = root.find('\\', at);
    const std::string part = root.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!part.empty() && !openItem(panel, part, entry::kBrowserFolder)) return failed("no folder " + part);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::vector<double> entered, changed, cpuEntered, cpuChanged;
  // Each pass starts in the parent folder and goes back there through "..", outside both timings.
  for (int r = 0; r < runs; ++r) {
    double cpu = bench::processCpuSeconds();
    auto t = bench::Clock::now();
    if (!openItem(panel, "pictures", entry::kBrowserFolder)) return failed("no folder pictures");
    UpdateWindow(panel);
    entered.push_back(ms(t));
    cpuEntered.push_back(1000 * (bench::processCpuSeconds() - cpu));
    cpu = bench::processCpuSeconds();
    t = bench::Clock::now();
    // Even runs choose all files and odd runs the bitmaps, so after the first pass the type
    // differs from the one before. The generated files match both.
    chooseType(panel, r % 2 ? "File BITMAP (*.BMP)" : "All (*.*)");
    UpdateWindow(panel);
    changed.push_back(ms(t));
    cpuChanged.push_back(1000 * (bench::processCpuSeconds() - cpu));
    const LRESULT listed = SendDlgItemMessageA(panel, entry::kEntryBrowserIds.list, LB_GETCOUNT, 0, 0);
    // Tests for fewer, not for unequal, because the list also holds entries that are not files,
    // such as "..".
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
  // RemoveDirectoryA takes only an empty folder, so the files go first, then the inner folder,
  // then its parent.
  RemoveDirectoryA(folder.c_str());
  RemoveDirectoryA(root.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "next") return nextMode(argc, argv);
  if (mode == "listing") {
    int files = 10000, runs = 10;
    // Steps by name and value pairs, so a repeated option takes its last value, unlike argument().
    for (int i = 2; i + 1 < argc; i += 2) {
      if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
      if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    }
    // Zero, negative and non-numeric values become 1, so there is at least one file to list and
    // one sample to report.
    return listing(files > 0 ? files : 1, runs > 0 ? runs : 1);
  }
  std::fprintf(stderr, "usage: image_field_bench next [--runs N] [--pictures N] | listing [--files N] [--runs N]\n");
  return 2;
}
