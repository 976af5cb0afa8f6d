// The entry of the Windows test programs. Once every case has run and its
// report is written, the program ends at once: a test program whose cases
// left a printer job, a console helper or a library's thread behind would
// otherwise wait in its exit under Wine, and the test runner with it.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Unbuffered: a run that the test runner stops at its time limit still
  // shows what it had reported.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
