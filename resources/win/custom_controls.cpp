#include "custom_controls.h"

#include <new>

#include "measure_step.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/window_guard.h"

namespace {

// The system classes' procedures, kept when the classes are registered.
WNDPROC g_listBoxProc = nullptr;
WNDPROC g_numericEditProc = nullptr;
WNDPROC g_measureEditProc = nullptr;
unsigned g_registered = 0;

struct ClassEntry {
  unsigned flag;
  const char* name;
  const char* systemClass;
  WNDPROC procedure;
  WNDPROC* kept;
};

const ClassEntry kClasses[] = {
    {tolmeris::resources::kListControl, tolmeris::resources::kListClass, "listbox", ListWndProc, &g_listBoxProc},
    {tolmeris::resources::kNumericControl, tolmeris::resources::kNumericClass, "edit", TestoWndProc,
     &g_numericEditProc},
    {tolmeris::resources::kMeasureControl, tolmeris::resources::kMeasureClass, "edit", scrollValoreWndProc,
     &g_measureEditProc},
};

bool registerClass(HINSTANCE instance, const ClassEntry& entry) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExA(nullptr, entry.systemClass, &wc)) return false;
  *entry.kept = wc.lpfnWndProc;
  wc.lpfnWndProc = entry.procedure;
  wc.hInstance = instance;
  wc.lpszClassName = entry.name;
  // The system classes are global; ours stay local to the set's module, so
  // that two sets loaded together (the definition program loads a main set
  // and a definition set) never clash over a name.
  wc.style &= ~CS_GLOBALCLASS;
  return RegisterClassExA(&wc) != 0;
}

void stepField(HWND window, bool up) {
  char text[15] = {};  // the field's text is read up to 14 characters
  GetWindowTextA(window, text, sizeof text);
  try {
    const std::string stepped = tolmeris::resources::stepMeasure(text, GetDlgCtrlID(window), up);
    SetWindowTextA(window, stepped.c_str());
  } catch (const std::bad_alloc&) {
    // No memory for the new text: the field keeps its value.
  }
}

// The guard of the controls' procedures: the resource sets show no
// messages, so a failure beeps and the system class answers.
template <typename Handler>
LRESULT guardControl(WNDPROC base, HWND window, UINT message, WPARAM wParam, LPARAM lParam, Handler&& handler) {
  return tolmeris::win::guardSubclassWith(
      base, window, message, wParam, lParam, [] { tolmeris::win::messageBeep(); }, handler);
}

}  // namespace

namespace tolmeris::resources {

bool registerControlClasses(HINSTANCE instance, unsigned classes) {
  unsigned last = 0;
  for (const ClassEntry& entry : kClasses) {
    if (classes & entry.flag) last = entry.flag;
  }
  for (const ClassEntry& entry : kClasses) {
    if (!(classes & entry.flag)) continue;
    if (!registerClass(instance, entry)) {
      if (entry.flag == last) win::messageBeep();
      unregisterControlClasses(instance);
      return false;
    }
    g_registered |= entry.flag;
  }
  return true;
}

void unregisterControlClasses(HINSTANCE instance) {
  for (const ClassEntry& entry : kClasses) {
    if (g_registered & entry.flag) UnregisterClassA(entry.name, instance);
  }
  g_registered = 0;
}

}  // namespace tolmeris::resources

// Every key-down is kept from the list box, so the keyboard never moves the
// selection; Delete removes the selected line.
LRESULT CALLBACK ListWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return guardControl(g_listBoxProc, window, message, wParam, lParam, [&]() -> LRESULT {
    if (message == WM_KEYDOWN) {
      if (wParam == VK_DELETE) {
        // With no selection the list box answers LB_ERR, which deletes nothing.
        const LRESULT selected = SendMessageA(window, LB_GETCURSEL, 0, 0);
        SendMessageA(window, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
      }
      return 0;
    }
    return CallWindowProcA(g_listBoxProc, window, message, wParam, lParam);
  });
}

// Digits and control characters (Backspace, the clipboard keys) get through;
// any other character is dropped with a beep.
LRESULT CALLBACK TestoWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return guardControl(g_numericEditProc, window, message, wParam, lParam, [&]() -> LRESULT {
    if (message == WM_CHAR && !(wParam < 32 || (wParam >= '0' && wParam <= '9'))) {
      tolmeris::win::messageBeep();
      return 0;
    }
    return CallWindowProcA(g_numericEditProc, window, message, wParam, lParam);
  });
}

// A measure: Up and Down (and the characters with their codes, '&' and '(',
// which are then typed as well) step the value through a vertical-scroll
// message posted to the field.
LRESULT CALLBACK scrollValoreWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return guardControl(g_measureEditProc, window, message, wParam, lParam, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE: {
        const LRESULT created = CallWindowProcA(g_measureEditProc, window, message, wParam, lParam);
        if (created != -1) {
          SetWindowTextA(window, tolmeris::resources::measureField(GetDlgCtrlID(window)).initialText);
        }
        return created;
      }
      case WM_KEYDOWN:
      case WM_CHAR:
        if (wParam == VK_UP)
          PostMessageA(window, WM_VSCROLL, SB_LINEUP, 0);
        else if (wParam == VK_DOWN)
          PostMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
        break;
      case WM_VSCROLL:
        if (LOWORD(wParam) == SB_LINEUP || LOWORD(wParam) == SB_LINEDOWN)
          stepField(window, LOWORD(wParam) == SB_LINEUP);
        break;
      default:
        break;
    }
    return CallWindowProcA(g_measureEditProc, window, message, wParam, lParam);
  });
}
