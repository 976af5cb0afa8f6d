// What the two setup programs share around their main window: the window
// class and window, the Italian texts of their string tables and their
// message boxes, the frame picture of their dialogs.
#pragma once

#include <windows.h>

#include <string>

#include "background.h"
#include "tolmeris/ids/setup_ids.h"
#include "tolmeris/win/dialog.h"

namespace tolmeris::setup {

// A text of the program's string table, with one %s or %d filled in.
std::string text(UINT id);
std::string textWith(UINT id, const std::string& insert);
std::string textWith(UINT id, int insert);
std::string textWith(UINT id, const std::string& insert, int number);

// A task-modal message box.
int messageBox(HWND owner, const std::string& message, UINT flags, const char* caption = "Tolmeris");

struct MainWindow {
  Background background;
  std::string pictureFolder;  // where tolmuser.bmp is looked for, with a final backslash
  int firstTile = 0;
  void (*run)(HWND window) = nullptr;  // command 300
};

// Registers the class (a failed registration beeps and returns 0), creates the
// 800 x 600 window centred, shows it maximised and runs its messages.
int runMainWindow(HINSTANCE instance, const char* className, const char* title, MainWindow* state);

// The common handling of the dialogs' frame picture: call first in a dialog
// procedure; it hides the frame on WM_INITDIALOG and paints it on WM_PAINT
// (true: the message is handled).
bool handleDialogFrame(HWND dialog, UINT message);

// Runs a dialog procedure's `handler` under the kit's guard: a failure says
// "Memoria insufficiente" and ends the dialog as cancelled.
template <typename Handler>
INT_PTR guardSetupDialog(HWND dialog, Handler&& handler) noexcept {
  return win::guardDialogWith(
      dialog, [dialog] { messageBox(dialog, text(IDS_SETUP_NO_MEMORY), MB_OK | MB_ICONSTOP); }, handler, IDCANCEL);
}

}  // namespace tolmeris::setup
