/*
 * Runs a setup program's main window and supplies its texts, message boxes and dialog frame. The
 * caller's MainWindow travels through CreateWindowExA into the window's user data, where the
 * window procedure finds it for each later message. Creation loads the background and posts a
 * command to the window itself; the message loop then delivers it and calls the caller's `run`.
 * Destroying the window ends the loop and with it runMainWindow, so the MainWindow must live until
 * that returns.
 */
#include "setup_window.h"

#include <ole2.h>

#include <string_view>

#include "tolmeris/ids/setup_ids.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::setup {

std::string text(UINT id) {
  char buffer[1024] = {};
  // An unknown id leaves the zeroed buffer as it is and gives an empty string; a text longer than
  // 1023 bytes is cut.
  LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
  return buffer;
}

namespace {

// Replaces the first `mark` only; a pattern without it comes back unchanged.
std::string fill(std::string pattern, std::string_view mark, const std::string& insert) {
  size_t at = pattern.find(mark);
  if (at != std::string::npos) pattern.replace(at, mark.size(), insert);
  return pattern;
}

}  // namespace

std::string textWith(UINT id, const std::string& insert) { return fill(text(id), "%s", insert); }

std::string textWith(UINT id, int insert) { return fill(text(id), "%d", std::to_string(insert)); }

std::string textWith(UINT id, const std::string& insert, int number) {
  // With "A" and 3, the pattern "%s: %d" becomes "A: %d" and then "A: 3".
  return fill(fill(text(id), "%s", insert), "%d", std::to_string(number));
}

int messageBox(HWND owner, const std::string& message, UINT flags, const char* caption) {
  return MessageBoxA(owner, message.c_str(), caption, flags | MB_TASKMODAL);
}

namespace {

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for the messages that arrive before WM_CREATE has stored the pointer, hence the checks of
  // `state` below.
  auto* state = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // A failure says so and closes the window: the program ends with it.
  auto failed = [window] {
    messageBox(window, text(IDS_SETUP_NO_MEMORY), MB_OK | MB_ICONSTOP);
    DestroyWindow(window);
  };
  return win::guardWindowWith(window, message, wParam, lParam, failed, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE: {
        state = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        if (FAILED(OleInitialize(nullptr))) {
          MessageBeep(MB_ICONHAND);
          // Refuses the creation: CreateWindowExA then returns null and runMainWindow returns 0.
          return -1;
        }
        caricaSfondo(window, &state->background, state->pictureFolder, state->firstTile);
        // Posted, not sent, so that `run` starts only after creation is over and messages are
        // being dispatched.
        PostMessageA(window, WM_COMMAND, IDM_SETUP_RUN, 0);
        return 0;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDM_SETUP_RUN && state && state->run) {
          state->run(window);
          return 0;
        }
        break;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (state) disegnaDIB(window, dc, state->background);
        EndPaint(window, &paint);
        return 0;
      }
      case WM_DESTROY:
        OleUninitialize();
        // Ends the message loop; the 0 becomes runMainWindow's result.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

}  // namespace

int runMainWindow(HINSTANCE instance, const char* className, const char* title, MainWindow* state) {
  WNDCLASSA windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = mainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = className;
  if (!RegisterClassA(&windowClass)) {
    MessageBeep(MB_ICONHAND);
    return 0;
  }
  const int width = 800, height = 600;
  // The place the window takes when restored, since it is first shown maximised. On a 1920 x 1080
  // screen x is 560 and y is 240.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExA(WS_EX_OVERLAPPEDWINDOW, className, title,
                                WS_OVERLAPPEDWINDOW, x, y,
                                width, height, nullptr, nullptr, instance, state);
  if (!window) return 0;
  ShowWindow(window, SW_SHOWMAXIMIZED);
  UpdateWindow(window);
  MSG msg;
  // Stops on WM_QUIT (0) and also on an error (-1), which a plain test for non-zero would take for
  // a message.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

bool handleDialogFrame(HWND dialog, UINT message) {
  if (message == WM_INITDIALOG) {
    hideDialogFrame(dialog);
    // LoadIconA with a null instance gives a shared system icon, which nobody has to destroy.
    SendDlgItemMessageA(dialog, IDC_SETUP_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION))), 0);
  } else if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    paintDialogFrame(dialog, dc);
    EndPaint(dialog, &paint);
    return true;
  }
  // WM_INITDIALOG comes here too, so the dialog procedure still does its own initialisation after
  // the frame is hidden.
  return false;
}

}  // namespace tolmeris::setup
