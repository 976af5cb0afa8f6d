// A scan of A4 pages at 300 dpi (2480 x 3508, 24-bit) through the main
// program's scanner road and our stand-in source manager: the time from one
// page's transfer to the next page's arrival at the image target (the
// source's making of the page, its transfer and the hand-over with 1024),
// and the first page's time from the scan's start. Under Wine:
//   twain_bench [pages]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "frame.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/twain_stand_in.h"

namespace {

using tolmeris::bench::Clock;

std::vector<Clock::time_point> arrivals;
size_t pageBytes = 0;

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == tolmeris::frame::kScannedPictureMessage && wParam) {
    arrivals.push_back(Clock::now());
    pageBytes = GlobalSize(reinterpret_cast<HGLOBAL>(wParam));
    GlobalFree(reinterpret_cast<HGLOBAL>(wParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 8;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string script = std::string(temp) + "twain_bench_script.txt";
  if (FILE* out = std::fopen(script.c_str(), "wb")) {
    std::fprintf(out, "size 2480 3508\npages");
    for (int i = 0; i < pages; ++i) std::fprintf(out, " XFERDONE");
    std::fprintf(out, "\n");
    std::fclose(out);
  }
  SetEnvironmentVariableA(tolmeris::twain::kScriptVariable, script.c_str());
  WNDCLASSA c{};
  c.lpfnWndProc = TargetProc;
  c.cbWndExtra = tolmeris::entry_window::kExtraBytes;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = "TwainBenchWindow";
  RegisterClassA(&c);
  HWND windows[3];
  for (HWND& w : windows)
    w = CreateWindowExA(0, c.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, c.hInstance, nullptr);
  SetWindowLongPtrA(windows[0], tolmeris::entry_window::kImageField, reinterpret_cast<LONG_PTR>(windows[1]));
  SetWindowLongPtrA(windows[1], tolmeris::entry_window::kImageField, reinterpret_cast<LONG_PTR>(windows[2]));
  const auto start = Clock::now();
  const LONG result = tolmeris::frame::acquisisciTwain(windows[0], windows[0]);
  const double whole = tolmeris::bench::ms(start);
  std::vector<double> steps;
  for (size_t i = 1; i < arrivals.size(); ++i) steps.push_back(tolmeris::bench::ms(arrivals[i] - arrivals[i - 1]));
  std::printf("twain_bench: %d pages of 2480 x 3508 x 24 bits asked, %zu arrived (%zu bytes each), result %ld\n", pages,
              arrivals.size(), pageBytes, static_cast<long>(result));
  if (!arrivals.empty()) std::printf("first page from the scan's start  %.1f ms\n", tolmeris::bench::ms(arrivals[0] - start));
  tolmeris::bench::report("page transfer to 1024 handled", steps);
  std::printf("whole scan  %.1f ms\n", whole);
  for (HWND w : windows) DestroyWindow(w);
  DeleteFileA(script.c_str());
  return arrivals.size() == static_cast<size_t>(pages) ? 0 : 1;
}
