// plandor.exe: the definition program. One copy per machine; the main
// window's start-up asks the administrator's password.
#include <windows.h>

#include "plandor.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace tolmeris::plandor;
  // A second copy does nothing.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
  if (!mutex) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;
  }
  int status = 0;
  try {
    static Plandor app;
    app.instance = instance;
    if (registerClasses(instance)) {
      HWND window = CreateWindowA(kWindowClass, kTitlePrefix, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &app);
      if (window && !startPlandor(app, window)) {
        closePlandor(app);
        DestroyWindow(window);
        window = nullptr;
      }
      if (window) {
        ShowWindow(window, SW_SHOWMAXIMIZED);
        UpdateWindow(window);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
        status = static_cast<int>(msg.wParam);
      }
      closePlandor(app);
    }
  } catch (...) {
    // The program's outermost frame, where no window or dialog guard
    // stands: a failure of the start-up or of the loop itself ends the
    // program with status 1, its mutex released, rather than an abort.
    status = 1;
  }
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return status;
}
