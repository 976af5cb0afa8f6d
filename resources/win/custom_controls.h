// The control classes that the dialog templates of the language sets use:
// "List" (a list box whose Delete key removes the selected line),
// "ClasseNumerica" (an edit field for digits) and "scrollValore" (an edit
// field holding a measure that the Up and Down keys step). Each is a local
// class of the set's module, made from the system class with its own window
// procedure, so templates run with the set's instance find it.
#pragma once

#include <windows.h>

extern "C" {
LRESULT CALLBACK ListWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TestoWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK scrollValoreWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

using PFN_ListWndProc = decltype(&ListWndProc);
using PFN_TestoWndProc = decltype(&TestoWndProc);
using PFN_scrollValoreWndProc = decltype(&scrollValoreWndProc);

namespace tolmeris::resources {

inline constexpr char kListClass[] = "List";
inline constexpr char kNumericClass[] = "ClasseNumerica";
inline constexpr char kMeasureClass[] = "scrollValore";

enum ControlClasses : unsigned {
  kListControl = 1,
  kNumericControl = 2,
  kMeasureControl = 4,
  kAllControls = kListControl | kNumericControl | kMeasureControl,
};

// Registers the chosen classes for `instance`, in the order List,
// ClasseNumerica, scrollValore. When one fails (the last with a beep), the
// ones already registered are unregistered again and the result is false.
bool registerControlClasses(HINSTANCE instance, unsigned classes);

// Unregisters what registerControlClasses registered; safe to call twice.
void unregisterControlClasses(HINSTANCE instance);

}  // namespace tolmeris::resources
