// The library's entry: the classes of its record text windows and of its
// file list are registered when a process attaches and unregistered when it
// detaches, so that the library loads again cleanly.
#include <windows.h>

#include "tethra.h"

namespace tolmeris::tethra {

HINSTANCE instance = nullptr;
WNDPROC systemListboxProc = nullptr;
HGLOBAL librarySession = nullptr;

namespace {

bool registerClasses(HINSTANCE module) {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
  wc.hInstance = module;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // Pointer-sized slots: the window's state, and the viewer's history.
  wc.lpfnWndProc = RecordWndProc;
  wc.cbWndExtra = 2 * sizeof(LONG_PTR);
  wc.lpszClassName = kRecordClass;
  if (!RegisterClassA(&wc)) return false;
  wc.lpfnWndProc = LinkWndProc;
  wc.cbWndExtra = 3 * sizeof(LONG_PTR);
  wc.lpszClassName = kLinkClass;
  if (!RegisterClassA(&wc)) return false;
  // The file list: the system list box with the library's own procedure.
  WNDCLASSA list{};
  if (!GetClassInfoA(nullptr, "listbox", &list)) return false;
  systemListboxProc = list.lpfnWndProc;
  list.lpfnWndProc = ListboxLWndProc;
  list.hInstance = module;
  list.style |= CS_GLOBALCLASS;
  list.lpszClassName = kListboxClass;
  return RegisterClassA(&list) != 0;
}

void unregisterClasses(HINSTANCE module) {
  for (const char* name : {kRecordClass, kLinkClass, kListboxClass}) UnregisterClassA(name, module);
}

}  // namespace

}  // namespace tolmeris::tethra

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  using namespace tolmeris::tethra;
  if (reason == DLL_PROCESS_ATTACH) {
    instance = module;
    if (!registerClasses(module)) {
      MessageBeep(0);
      unregisterClasses(module);
      return FALSE;
    }
  } else if (reason == DLL_PROCESS_DETACH) {
    unregisterClasses(module);
  }
  return TRUE;
}
