// The entry point of tolmeris.exe.
#include <windows.h>

#include "frame.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  return tolmeris::frame::runProgram(instance, commandLine, show);
}
