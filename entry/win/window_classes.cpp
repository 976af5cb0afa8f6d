// The library's load and unload: the platform's rich-edit library and the
// seventeen window classes of data entry. Classes whose windows the library
// does not open yet are registered now with procedures that leave every
// message to the default or base procedure.
#include <windows.h>

#include <iterator>

#include "image_field.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/win/window_guard.h"
#include "vessin.h"

namespace tolmeris::entry {

// The window procedures read this one object at each message, so attachLibrary fills in the base
// procedures here before any window of these classes can exist.
Library library;

// The order is a contract: attachLibrary registers by these indexes from first to last, and
// unregisterClasses undoes a count taken from the front. A name moved here must move in its table
// row too.
const char* const kClassNames[17] = {
    "ChildEntryClass",      "PosEntryClass",  "ImgEntryClass",     "ImgClass",        "DirClass",
    "DataEClass",           "DataFieldClass", "StrumentiImgClass", "EntryButton",     "EditEntryClass",
    "EditStructEntryClass", "myedit",         "EditNumEntryClass", "EditMultiStruct", "ListboxClass",
    "ListboxMultiClass",    "ListboxTab"};

namespace {

// One slot holds a pointer or handle, so the extra bytes follow the build: three slots are 24
// bytes in 64-bit code and 12 in 32-bit.
constexpr int kSlot = static_cast<int>(sizeof(LONG_PTR));
// CS_GLOBALCLASS lets other modules of the process create these windows without passing this
// library's instance.
constexpr UINT kOwnStyle = CS_VREDRAW | CS_HREDRAW | CS_GLOBALCLASS;

LRESULT CALLBACK ownDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, library.session,
                          [&] { return DefWindowProcA(window, message, wParam, lParam); });
}

// The base class's procedure, under the kit's guard.
LRESULT passOn(WNDPROC base, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The kit's guard wraps the call, and the base is reached through CallWindowProcA, as a
  // subclassed procedure must be. A null base falls back to the default procedure.
  return win::guardWindow(window, message, wParam, lParam, library.session, [&] {
    return base ? CallWindowProcA(base, window, message, wParam, lParam)
                : DefWindowProcA(window, message, wParam, lParam);
  });
}

LRESULT CALLBACK buttonDefault(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return passOn(library.baseButton, w, m, wp, lp);
}

struct OwnClass {
  const char* name;
  WNDPROC procedure;
  UINT style;
  int extra;
  int background;  // stock brush
};

struct DerivedClass {
  const char* name;
  const char* base;
  WNDPROC procedure;
  // Where registerDerived leaves the base's procedure. Rows with the same base share one pointer
  // and store the same value in it.
  WNDPROC* baseProcedure;
  int extra;  // -1: as the base
};

// The structure starts zeroed, so class bytes and menu stay empty. The stock brush, system icon
// and cursor are shared objects that need no release.
bool registerOwn(HINSTANCE instance, const OwnClass& c) {
  WNDCLASSA wc{};
  wc.style = c.style;
  wc.lpfnWndProc = c.procedure;
  wc.cbWndExtra = c.extra;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(c.background));
  wc.lpszClassName = c.name;
  return RegisterClassA(&wc) != 0;
}

bool registerDerived(HINSTANCE instance, const DerivedClass& c) {
  // The base's description is filled in here and then altered, so the derived class inherits its
  // style, cursor, brush and, with extra at -1, its window bytes.
  WNDCLASSA wc{};
  // The rich edit is a class of the rich-edit library, the others of the system.
  if (!GetClassInfoA(nullptr, c.base, &wc) && !(library.richEdit && GetClassInfoA(library.richEdit, c.base, &wc))) {
    return false;
  }
  *c.baseProcedure = wc.lpfnWndProc;
  wc.lpfnWndProc = c.procedure;
  // The class must belong to this library, since unregisterClasses looks it up by this instance.
  wc.hInstance = instance;
  wc.lpszClassName = c.name;
  wc.style |= CS_GLOBALCLASS;
  // The count replaces the base's own and is not added to it.
  if (c.extra >= 0) wc.cbWndExtra = c.extra;
  return RegisterClassA(&wc) != 0;
}

// Unregisters the first `count` classes of the table.
void unregisterClasses(HINSTANCE instance, size_t count) {
  for (size_t i = 0; i < count && i < std::size(kClassNames); ++i) UnregisterClassA(kClassNames[i], instance);
}

}  // namespace

bool attachLibrary(HINSTANCE instance) {
  library = Library{};
  library.instance = instance;
  // Loading comes first because this library registers the "RichEdit" class that a derived row
  // below copies.
  library.richEdit = LoadLibraryA("RICHED32.DLL");
  if (!library.richEdit) return false;
  // Rows follow kClassNames. The last one leaves out CS_GLOBALCLASS and asks for double clicks
  // instead.
  const OwnClass own[] = {
      {kClassNames[0], ChildEntryWndProc, kOwnStyle, entry_window::kExtraBytes, WHITE_BRUSH},
      {kClassNames[1], PosEntryWndProc, kOwnStyle, 2 * kSlot, WHITE_BRUSH},
      {kClassNames[2], ImgEntryWndProc, kOwnStyle, 3 * kSlot, LTGRAY_BRUSH},
      {kClassNames[3], ImgWndProc, kOwnStyle, kSlot, BLACK_BRUSH},
      {kClassNames[4], DirWndProc, kOwnStyle, 0, LTGRAY_BRUSH},
      {kClassNames[5], DataEWndProc, kOwnStyle, 0, WHITE_BRUSH},
      {kClassNames[6], DataFieldWndProc, kOwnStyle, 0, WHITE_BRUSH},
      {kClassNames[7], StrumentiImgWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, 3 * kSlot, LTGRAY_BRUSH},
  };
  const DerivedClass derived[] = {
      {kClassNames[8], "button", buttonDefault, &library.baseButton, 3 * kSlot},
      {kClassNames[9], "RichEdit", EditEntryWndProc, &library.baseRichEdit, -1},
      {kClassNames[10], "edit", EditStructEntryWndProc, &library.baseEdit, -1},
      {kClassNames[11], "edit", MyEditWndProc, &library.baseEdit, -1},
      {kClassNames[12], "edit", EditNumEntryWndProc, &library.baseEdit, -1},
      {kClassNames[13], "edit", EditMultiStructWndProc, &library.baseEdit, -1},
      {kClassNames[14], "listbox", ListboxWndProc, &library.baseListBox, -1},
      {kClassNames[15], "listbox", ListboxMultiWndProc, &library.baseListBox, -1},
      {kClassNames[16], "listbox", ListboxTabWndProc, &library.baseListBox, -1},
  };
  // Counts the classes registered so far across both tables, which makes it also the index of the
  // one being tried.
  size_t index = 0;
  bool ok = true;
  for (const OwnClass& c : own) {
    if (!registerOwn(instance, c)) {
      ok = false;
      break;
    }
    ++index;
  }
  // With ok already false the derived table is skipped, so index still names the class that was
  // refused.
  for (size_t i = 0; ok && i < std::size(derived); ++i) {
    ok = registerDerived(instance, derived[i]);
    if (ok) ++index;
  }
  if (ok) return true;
  // The first fourteen classes beep when refused; the three list boxes do not.
  if (index < 14) MessageBeep(0);
  // If the third class fails, index is 2 and just the first two are removed.
  unregisterClasses(instance, index);
  FreeLibrary(library.richEdit);
  // The system calls the entry routine with a detach after a refused attach, and the null keeps
  // detachLibrary from freeing the library twice.
  library.richEdit = nullptr;
  return false;
}

// Classes go before the rich-edit library, because one of them still relies on a base procedure
// whose code lives there.
void detachLibrary() {
  if (library.cellMenu) DestroyMenu(library.cellMenu);
  library.cellMenu = nullptr;
  unregisterClasses(library.instance, std::size(kClassNames));
  if (library.richEdit) FreeLibrary(library.richEdit);
  library.richEdit = nullptr;
}

}  // namespace tolmeris::entry
