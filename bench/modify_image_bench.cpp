// The modification window's image field as the user waits for it, in
// carvix.dll's own window: a 3000 x 2000 JPEG shown in the picture view
// (read by the imaging library, turned into the view's bitmap, painted
// fitted), and a step to the next of two 1000 x 1000 JPEGs (the name stored,
// the next picture read and painted).
//
//   modify_image_bench [--runs N]
//
// Run under Wine (tools/wine-run build/win64/bin/modify_image_bench.exe).
// Targets: the large picture shown under 500 ms, the next picture under 200 ms.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "database_builder.h"
#include "picture_files.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

constexpr int kCode = 7;
constexpr int kImageBox = 102;
using PFN_ModificaProc = LONG(WINAPI*)(HWND, HGLOBAL);

// A JPEG of width x height in bands of colour (so that it does not pack to nothing).
bool writeJpeg(const std::string& path, int width, int height) {
  const std::string bmp = path + ".bmp";
  test::writeBytes(bmp, test::bmpFile(width, height, [](int x, int y) {
                     return RGB(uint8_t(x / 12), uint8_t(y / 8), uint8_t((x + y) / 20));
                   }));
  LONG image = -1;
  const bool ok = gearLoad(bmp.c_str(), &image) == 0 && gearSave(image, path.c_str(), 0) == 0;
  if (image != -1) gearFree(image);
  DeleteFileA(bmp.c_str());
  return ok;
}

int argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1500; ++i) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

struct Series {
  std::vector<double> wall, cpu;
};

// One command to the field, and the view painted: its wall and process CPU time.
void timeCommand(HWND field, HWND view, int command, Series& into) {
  const auto start = Clock::now();
  const double cpu = bench::processCpuSeconds();
  SendMessageA(field, WM_COMMAND, command, 0);
  RedrawWindow(view, nullptr, nullptr, RDW_UPDATENOW);
  SendMessageA(view, WM_NULL, 0, 0);  // the paint is done on the window's thread
  into.wall.push_back(ms(start));
  into.cpu.push_back((bench::processCpuSeconds() - cpu) * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argument(argc, argv, "--runs", 10);
  test::TempDir dir;
  const std::string big = dir.file("big.jpg"), first = dir.file("p1.jpg"), second = dir.file("p2.jpg");
  if (!writeJpeg(big, 3000, 2000) || !writeJpeg(first, 1000, 1000) || !writeJpeg(second, 1000, 1000)) {
    std::printf("cannot write the pictures in %s\n", dir.path().c_str());
    return 1;
  }
  test::FixtureDatabase db;
  db.code = kCode;
  db.name = "Atti";
  db.fields = {test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Immagini", "IMM", kImage, 240)};
  db.records = {{{"Legge quadro", big + "|" + first + "|" + second}}};
  test::writeFixtureDatabase(dir.path(), db);
  definition::Definition d = test::fixtureDefinition(db);
  for (auto& item : d.layout->items)
    if (item.kind == kImage) item.width = 360, item.height = 260;
  test::writeFile(databaseFileName(dir.path(), kCode, "fdef.def"), definition::writeDefinition(d));
  test::Session session;
  session.setDatabaseRoot(dir.path());
  session.setLocalRoot(dir.file("local"));
  session.setDatabaseCode(kCode);
  session.setLanguage(kLanguageItalian);
  HMODULE resources = LoadLibraryA("pelith.dll");
  HMODULE carvix = LoadLibraryA("carvix.dll");
  auto modifica = carvix ? reinterpret_cast<PFN_ModificaProc>(reinterpret_cast<void*>(GetProcAddress(carvix, "ModificaProc")))
                         : nullptr;
  if (!resources || !modifica) {
    std::printf("pelith.dll or carvix.dll is missing\n");
    return 1;
  }
  {
    win::Locked<SessioneDB> s(session.handle());
    s->resourceLibrary = resources;
    s->recordInHand = 1;
    std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
    std::snprintf(s->databaseName, sizeof s->databaseName, "Atti");
  }
  initLib(nullptr, GetModuleHandleA(nullptr), session.handle());
  if (leggiInfo(nullptr, session.handle()) != 1) {
    std::printf("the database cannot be opened\n");
    return 1;
  }
  test::MessageLog quiet;
  Series shown, paged;
  bool driven = false;
  std::atomic<bool> returned{false};
  std::thread driver([&] {
    HWND frame = nullptr;
    waitFor([&] { return returned || ((frame = test::findOwnWindow("Tolmeris - Modifica record")) && IsWindowVisible(frame)); });
    HWND record = frame ? FindWindowExA(frame, nullptr, "ChildModClass", nullptr) : nullptr;
    HWND field = record ? GetDlgItem(record, kImageBox) : nullptr;
    HWND view = field ? FindWindowExA(field, nullptr, "ImgMClass", nullptr) : nullptr;
    if (view) {
      driven = true;
      for (int i = 0; i < runs; ++i) {
        timeCommand(field, view, IDC_IMAGE_FIRST, shown);  // the large JPEG, from the list's start
        SendMessageA(field, WM_COMMAND, IDC_IMAGE_NEXT, 0);  // the first of the two
        timeCommand(field, view, IDC_IMAGE_NEXT, paged);     // the next of the two
      }
    }
    if (frame) PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
  });
  const auto start = Clock::now();
  const double cpuStart = bench::processCpuSeconds();
  const std::string loadBefore = bench::machineLoad();
  modifica(nullptr, session.handle());
  returned = true;
  driver.join();
  if (!driven) {
    std::printf("the modification window's image field did not come\n");
    return 1;
  }
  std::printf("modification window's image field, %d runs, load before %s\n", runs, loadBefore.c_str());
  bench::report("3000 x 2000 JPEG shown, wall", shown.wall);
  bench::report("3000 x 2000 JPEG shown, CPU", shown.cpu);
  bench::report("next 1000 x 1000 JPEG, wall", paged.wall);
  bench::report("next 1000 x 1000 JPEG, CPU", paged.cpu);
  std::printf("whole run: %.2f s wall, %.2f s CPU, load after %s\n", bench::seconds(start),
              bench::processCpuSeconds() - cpuStart, bench::machineLoad().c_str());
  FreeLibrary(carvix);
  FreeLibrary(resources);
  return 0;
}
