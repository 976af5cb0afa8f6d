// A record's picture as the user waits for it: from the images button to the
// picture shown in the picture window, for a 3000 x 2000 JPEG and a 24-bit
// BMP of the same size, and one zoom step of the picture tools on the BMP.
//
//   picture_bench [--runs N]
//
// What the button runs is measured: the record's names read from an image
// index, the picture's road (GEAR32SD reads the file and renders it into the
// rows of a new image record), and the picture drawn scaled and centred into a window of the picture
// window's view size, flushed to the screen. The zoom step draws the picture
// 30 % larger into a window of the maximised tools' size. Run under Wine
// (tools/wine-run build/win64/bin/picture_bench.exe).
//
// Targets under Wine: the picture shown under 400 ms, a zoom step under 100 ms.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "image_names.h"
#include "tolmeris/pictures/picture_geometry.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/picture_road.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;
// The picture window's view at its first size, and the tools over a screen.
constexpr int kViewWidth = 220;
constexpr int kViewHeight = 270;
constexpr int kToolsWidth = 1024;
constexpr int kToolsHeight = 738;

std::string tempFolder() {
  char path[MAX_PATH] = {};
  GetTempPathA(sizeof path, path);
  return path;
}

// A 24-bit bitmap file of bands of colour, so that the JPEG made of it is not trivial.
bool writeBmp(const std::string& path) {
  const uint32_t stride = (uint32_t(kWidth) * 3 + 3) & ~3u;
  std::vector<uint8_t> file(54 + size_t{stride} * kHeight);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + i] = uint8_t(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, uint32_t(file.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(kWidth), 4);
  put(22, uint32_t(kHeight), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = &file[54 + size_t{stride} * y];
    for (int x = 0; x < kWidth; ++x) {
      row[x * 3] = uint8_t(x / 12);
      row[x * 3 + 1] = uint8_t(y / 8);
      row[x * 3 + 2] = uint8_t((x + y) / 20);
    }
  }
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(f, file.data(), DWORD(file.size()), &written, nullptr) && written == file.size();
  CloseHandle(f);
  return ok;
}

HWND makeWindow(int width, int height) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.hInstance = GetModuleHandleA(nullptr);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  c.lpszClassName = "PictureBenchView";
  RegisterClassA(&c);
  HWND w = CreateWindowExA(0, c.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           c.hInstance, nullptr);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  return w;
}

struct Vistrel {
  HMODULE module = LoadLibraryA("vistrel.dll");
  PFN_displayDIB display = module ? reinterpret_cast<PFN_displayDIB>(GetProcAddress(module, "displayDIB")) : nullptr;
  ~Vistrel() {
    if (module) FreeLibrary(module);
  }
};

// User and system milliseconds of this thread so far.
double threadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto msOf = [](const FILETIME& t) {
    return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e4;
  };
  return msOf(kernel) + msOf(user);
}

// The names of the record, as the picture window reads them from the index.
std::string firstName(const std::string& index) {
  HANDLE f = CreateFileA(index.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  pictures::ImageNamesReader reader(1);
  uint8_t buffer[2048];
  DWORD got = 0;
  while (!reader.complete() && ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) reader.feed({buffer, got});
  reader.finish();
  CloseHandle(f);
  return reader.names().empty() ? std::string() : std::string(reader.names()[0]);
}

// From the button to the picture on the screen; false when the road failed.
bool showPicture(const std::string& index, HWND view, const Vistrel& vistrel, double* elapsed, double* cpu) {
  const auto start = Clock::now();
  const double cpuStart = threadCpuMs();
  const std::string name = firstName(index);
  const auto loaded = win::loadPictureRecord(name.c_str());
  if (loaded.failure != win::PictureRoadFailure::None) return false;
  const auto placed =
      pictures::centreInView({int32_t(loaded.width), int32_t(loaded.height)}, {kViewWidth, kViewHeight});
  HDC dc = GetDC(view);
  const bool drawn = placed && vistrel.display(dc, loaded.record, placed->at.x, placed->at.y, placed->size.width,
                                               placed->size.height) != 0;
  GdiFlush();
  ReleaseDC(view, dc);
  *elapsed = ms(start);
  *cpu = threadCpuMs() - cpuStart;
  win::freePictureRecord(loaded.record);
  return drawn;
}

// The road's steps one by one, where the time of the button goes: the
// file read by GEAR32SD, its rows rendered into a new image record, the
// picture drawn fitted. False when a step failed.
struct StepTimes {
  std::vector<double> read, rendered, drawn;
  std::vector<double> readCpu, renderedCpu, drawnCpu;
};

bool timeSteps(const std::string& file, HWND view, const Vistrel& vistrel, StepTimes& steps) {
  auto start = Clock::now();
  double cpu = threadCpuMs();
  LONG image = -1;
  if (gearLoad(file.c_str(), &image) != 0) return false;
  steps.read.push_back(ms(start));
  steps.readCpu.push_back(threadCpuMs() - cpu);
  start = Clock::now();
  cpu = threadCpuMs();
  const auto loaded = win::pictureRecordOf(image);
  gearFree(image);
  steps.rendered.push_back(ms(start));
  steps.renderedCpu.push_back(threadCpuMs() - cpu);
  if (loaded.failure != win::PictureRoadFailure::None) return false;
  start = Clock::now();
  cpu = threadCpuMs();
  const auto placed = pictures::centreInView({kWidth, kHeight}, {kViewWidth, kViewHeight});
  HDC dc = GetDC(view);
  const bool drawn = placed && vistrel.display(dc, loaded.record, placed->at.x, placed->at.y, placed->size.width,
                                               placed->size.height) != 0;
  GdiFlush();
  ReleaseDC(view, dc);
  steps.drawn.push_back(ms(start));
  steps.drawnCpu.push_back(threadCpuMs() - cpu);
  win::freePictureRecord(loaded.record);
  return drawn;
}

int argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argument(argc, argv, "--runs", 10);
  const std::string folder = tempFolder();
  const std::string bmp = folder + "picture_bench.bmp", jpg = folder + "picture_bench.jpg";
  const std::string bmpIndex = folder + "picture_bench_bmp.ind", jpgIndex = folder + "picture_bench_jpg.ind";
  if (!writeBmp(bmp)) {
    std::printf("cannot write %s\n", bmp.c_str());
    return 1;
  }
  LONG image = -1;
  if (gearLoad(bmp.c_str(), &image) != 0 || gearSave(image, jpg.c_str(), 0) != 0) {
    std::printf("cannot write %s\n", jpg.c_str());
    return 1;
  }
  gearFree(image);
  for (const auto& [index, name] : {std::pair{bmpIndex, bmp}, std::pair{jpgIndex, jpg}}) {
    HANDLE f = CreateFileA(index.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string line = name + "\r\n";
    DWORD written = 0;
    if (f != INVALID_HANDLE_VALUE) WriteFile(f, line.data(), DWORD(line.size()), &written, nullptr), CloseHandle(f);
  }
  const Vistrel vistrel;
  if (!vistrel.display) {
    std::printf("vistrel.dll or its displayDIB is missing\n");
    return 1;
  }
  HWND view = makeWindow(kViewWidth, kViewHeight);
  std::printf("a %d x %d picture, %d runs each\n", kWidth, kHeight, runs);
  for (const auto& [what, index] : {std::pair{"shown, 24-bit BMP", bmpIndex}, std::pair{"shown, JPEG", jpgIndex}}) {
    std::vector<double> times, cpuTimes;
    for (int i = 0; i < runs; ++i) {
      double t = 0, cpu = 0;
      if (!showPicture(index, view, vistrel, &t, &cpu)) {
        std::printf("%s: the picture was not shown\n", what);
        return 1;
      }
      times.push_back(t);
      cpuTimes.push_back(cpu);
    }
    bench::report(what, times);
    bench::report((std::string(what) + ", CPU").c_str(), cpuTimes);
  }
  for (const auto& [what, file] : {std::pair{"BMP", bmp}, std::pair{"JPEG", jpg}}) {
    StepTimes steps;
    for (int i = 0; i < runs; ++i)
      if (!timeSteps(file, view, vistrel, steps)) {
        std::printf("%s: a step of the road failed\n", what);
        return 1;
      }
    const std::string prefix = std::string("  ") + what + ", ";
    const struct {
      const char* step;
      std::vector<double>& wall;
      std::vector<double>& cpu;
    } lines[] = {{"read", steps.read, steps.readCpu},
                 {"rendered into the record", steps.rendered, steps.renderedCpu},
                 {"drawn fitted", steps.drawn, steps.drawnCpu}};
    for (const auto& line : lines) {
      bench::report((prefix + line.step).c_str(), line.wall);
      bench::report((prefix + line.step + ", CPU").c_str(), line.cpu);
    }
  }
  DestroyWindow(view);

  // One zoom step on the BMP in the tools: the picture 30 % larger, drawn.
  const auto loaded = win::loadPictureRecord(bmp.c_str());
  if (loaded.failure != win::PictureRoadFailure::None) {
    std::printf("%s was not loaded\n", bmp.c_str());
    return 1;
  }
  HWND tools = makeWindow(kToolsWidth, kToolsHeight);
  const pictures::Size natural{int32_t(loaded.width), int32_t(loaded.height)};
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    pictures::ToolView state;
    const auto start = Clock::now();
    pictures::zoomIn(state);
    const pictures::Size shown = pictures::displayedSize(natural, state);
    const pictures::Point at = pictures::placeInTools(shown, {kToolsWidth, kToolsHeight}, state);
    HDC dc = GetDC(tools);
    const bool drawn = vistrel.display(dc, loaded.record, at.x, at.y, shown.width, shown.height) != 0;
    GdiFlush();
    ReleaseDC(tools, dc);
    times.push_back(ms(start));
    if (!drawn) {
      std::printf("the zoomed picture was not drawn\n");
      return 1;
    }
  }
  bench::report("one zoom step (BMP)", times);
  DestroyWindow(tools);
  win::freePictureRecord(loaded.record);
  for (const std::string& f : {bmp, jpg, bmpIndex, jpgIndex}) DeleteFileA(f.c_str());
  return 0;
}
