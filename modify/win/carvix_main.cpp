// The library's entry: it loads the rich-edit library whose control the
// text editors extend, and registers the window classes of the modification
// window (global classes, since the resource library's templates name some);
// its exit takes them away again, so that the library loads again cleanly.
#include <windows.h>

#include <iterator>

#include "carvix.h"
#include "image_field.h"

namespace tolmeris::carvix {

Library library;

namespace {

// The classes that a later issue fills (the file browser) and the edit-based
// ones: they exist so that every class the form names can be made, and behave
// as plain windows or as their base control.
// No code of ours runs in them yet: nothing to guard.
LRESULT CALLBACK PlainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK EditBasedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return library.editProc ? CallWindowProcA(library.editProc, window, message, wParam, lParam)
                          : DefWindowProcA(window, message, wParam, lParam);
}

enum class Base { none, richEdit, edit, listbox };

struct WindowClass {
  const char* name;
  WNDPROC procedure;
  int extraSlots;  // pointer-sized window slots (own classes)
  int background;  // a stock brush (own classes)
  Base base;
  UINT extraStyle;
};

// In the order of registration: a failure among the first 12 beeps and
// fails the attach, one among the three list classes fails it silently.
const WindowClass kClasses[] = {
    {kChildModClass, ChildModWndProc, 2, WHITE_BRUSH, Base::none, 0},
    {"ImgModClass", ImgModWndProc, 3, LTGRAY_BRUSH, Base::none, 0},
    {"ImgMClass", ImgMWndProc, 1, BLACK_BRUSH, Base::none, 0},
    {"StrumentiImgClass", StrumentiImgWndProc, 3, LTGRAY_BRUSH, Base::none, CS_DBLCLKS},
    {"DirClass", DirWndProc, 0, LTGRAY_BRUSH, Base::none, 0},
    {kDataMClass, DataMWndProc, 0, WHITE_BRUSH, Base::none, 0},
    {kDataFieldMClass, DataFieldMWndProc, 0, WHITE_BRUSH, Base::none, 0},
    {kEditModClass, EditModWndProc, 0, 0, Base::richEdit, 0},
    {kEditStructModClass, EditStructModWndProc, 0, 0, Base::edit, 0},
    {"myedit", EditBasedWndProc, 0, 0, Base::edit, 0},
    {"EditMultiStruct", EditBasedWndProc, 0, 0, Base::edit, 0},
    {kEditNumClass, EditNumWndProc, 0, 0, Base::edit, 0},
    {"ListboxMClass", ListboxMWndProc, 0, 0, Base::listbox, 0},
    {kListboxMultiClass, ListboxMultiWndProc, 0, 0, Base::listbox, 0},
    {"ListboxTab", ListboxTabWndProc, 0, 0, Base::listbox, 0},
};
constexpr size_t kListClassesFrom = 12;

const char* baseName(Base base) {
  switch (base) {
    case Base::richEdit:
      return "RichEdit";
    case Base::edit:
      return "edit";
    case Base::listbox:
      return "listbox";
    default:
      return nullptr;
  }
}

bool registerOne(HINSTANCE instance, const WindowClass& entry) {
  WNDCLASSA c{};
  if (entry.base == Base::none) {
    c.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS | entry.extraStyle;
    c.lpfnWndProc = entry.procedure;
    c.cbWndExtra = static_cast<int>(entry.extraSlots * sizeof(LONG_PTR));
    c.hInstance = instance;
    c.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(entry.background));
    c.lpszClassName = entry.name;
    return RegisterClassA(&c) != 0;
  }
  if (!GetClassInfoA(nullptr, baseName(entry.base), &c)) return false;
  WNDPROC& kept = entry.base == Base::richEdit ? library.richEditProc
                  : entry.base == Base::edit   ? library.editProc
                                              : library.listboxProc;
  kept = c.lpfnWndProc;
  c.lpfnWndProc = entry.procedure;
  c.style |= CS_GLOBALCLASS;
  c.hInstance = instance;
  c.lpszClassName = entry.name;
  return RegisterClassA(&c) != 0;
}

void unregisterAll(HINSTANCE instance) {
  for (const WindowClass& entry : kClasses) UnregisterClassA(entry.name, instance);
}

bool attach(HINSTANCE instance) {
  library.module = instance;
  library.richEdit = LoadLibraryA("RICHED32.DLL");
  if (!library.richEdit) return false;
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    if (registerOne(instance, kClasses[i])) continue;
    if (i < kListClassesFrom) MessageBeep(0);
    unregisterAll(instance);
    FreeLibrary(library.richEdit);
    library.richEdit = nullptr;
    return false;
  }
  return true;
}

}  // namespace

}  // namespace tolmeris::carvix

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  using namespace tolmeris::carvix;
  if (reason == DLL_PROCESS_ATTACH) return attach(instance) ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) {
    unregisterAll(instance);
    if (library.richEdit) FreeLibrary(library.richEdit);
    library.richEdit = nullptr;
  }
  return TRUE;
}
