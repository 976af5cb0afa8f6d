// The library's entry routine: the two window classes of its dialogs, made
// from this module and known to it alone, and the digits-only edit.
#include <windows.h>

#include "ascora.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::ascora {

HINSTANCE module = nullptr;

// The system edit's procedure, which the digits-only edit passes on to.
WNDPROC editProcedure = nullptr;

namespace {

bool registerClasses(HINSTANCE instance) {
  WNDCLASSA key{};
  key.style = CS_HREDRAW | CS_VREDRAW;
  key.lpfnWndProc = KeyWndProc;
  key.cbWndExtra = static_cast<int>(3 * sizeof(LONG_PTR));
  key.hInstance = instance;
  key.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  key.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  key.lpszClassName = kKeyClass;
  if (!RegisterClassA(&key)) return false;

  WNDCLASSA numeric{};
  if (!GetClassInfoA(nullptr, "edit", &numeric)) {
    UnregisterClassA(kKeyClass, instance);
    return false;
  }
  editProcedure = numeric.lpfnWndProc;
  numeric.lpfnWndProc = ClasseNumericaWndProc;
  numeric.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
  numeric.hInstance = instance;
  numeric.lpszClassName = kNumericClass;
  if (!RegisterClassA(&numeric)) {
    UnregisterClassA(kKeyClass, instance);
    return false;
  }
  return true;
}

}  // namespace

}  // namespace tolmeris::ascora

// The edit that takes digits only: control characters and "0" to "9" pass,
// any other character beeps.
extern "C" LRESULT WINAPI ClasseNumericaWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using tolmeris::ascora::editProcedure;
  const HGLOBAL session = tolmeris::ascora::state.session;
  return tolmeris::win::guardSubclass(editProcedure, window, message, wParam, lParam, session, [&]() -> LRESULT {
    if (message == WM_CHAR && wParam >= 32 && (wParam < '0' || wParam > '9')) {
      MessageBeep(0);
      return 0;
    }
    if (!editProcedure) return DefWindowProcA(window, message, wParam, lParam);
    return CallWindowProcA(editProcedure, window, message, wParam, lParam);
  });
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  using namespace tolmeris::ascora;
  if (reason == DLL_PROCESS_ATTACH) {
    module = instance;
    return registerClasses(instance) ? TRUE : FALSE;
  }
  if (reason == DLL_PROCESS_DETACH) {
    UnregisterClassA(kNumericClass, instance);
    UnregisterClassA(kKeyClass, instance);
  }
  return TRUE;
}
