// Every benchmark ends with the line that makes its figures readable on a
// shared machine: the process's wall and CPU seconds and the machine's load
// while it ran (the load averages when it started and when it ended).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_timing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

// The three load averages, as the system (or, under Wine, its host) keeps
// them; "unknown" where they cannot be read.
std::string loadAverages() {
#ifdef _WIN32
  const char* path = "Z:\\proc\\loadavg";
#else
  const char* path = "/proc/loadavg";
#endif
  std::FILE* f = std::fopen(path, "r");
  if (!f) return "unknown";
  double one = 0, five = 0, fifteen = 0;
  const int read = std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(f);
  if (read != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// User and system seconds of this process so far.
void cpuSeconds(double* user, double* system) {
#ifdef _WIN32
  FILETIME created, exited, kernel, userTime;
  *user = *system = 0;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &userTime)) return;
  auto secondsOf = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  *user = secondsOf(userTime);
  *system = secondsOf(kernel);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  *user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  *system = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
#endif
}

struct RunReport {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::string startLoad = loadAverages();
  ~RunReport() {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double user = 0, system = 0;
    cpuSeconds(&user, &system);
    std::printf(
        "run: wall %.2f s, cpu %.2f s (user %.2f, system %.2f); load %s at the start, %s at the end; %u processors\n",
        wall, user + system, user, system, startLoad.c_str(), loadAverages().c_str(),
        std::thread::hardware_concurrency());
    std::fflush(stdout);
  }
};

const RunReport report;

}  // namespace

namespace tolmeris::bench {

double processCpuSeconds() {
  double user = 0, system = 0;
  cpuSeconds(&user, &system);
  return user + system;
}

std::string machineLoad() {
  return loadAverages();
}

}  // namespace tolmeris::bench
