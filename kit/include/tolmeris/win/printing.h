// Printing: the printers that the system profile names, the default printer's
// device context, and the abort dialog of a print job with its abort
// procedure. One print job at a time runs on the program's thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tolmeris::win {

// A value of the system profile ("windows"/"Device", "PrinterPorts"/<name>),
// read whole however long it is; "" when it is missing.
std::string profileValue(const char* section, const char* key);

// The keys of a profile section ("PrinterPorts": the installed printers).
std::vector<std::string> profileKeys(const char* section);

// A device context of the default printer ("windows"/"Device" as
// "device,driver,port"), with `mode` when given; nullptr without one.
HDC defaultPrinterDC(const DEVMODEA* mode = nullptr);

// A device context of the printer `name` of "PrinterPorts"; nullptr when the
// profile does not name it.
HDC namedPrinterDC(const char* name, const DEVMODEA* mode = nullptr);

// What the abort dialog shows: `title` in the control `titleControl` (none
// when 0); the focus on `cancelControl`, which (as Cancel and Escape do) asks
// the job to stop.
struct AbortDialogText {
  int titleControl = 0;
  std::string title;
  int cancelControl = IDCANCEL;
};

// The abort procedure: lets the abort dialog work while the printer driver
// spools; FALSE once the user asked to stop.
BOOL CALLBACK AbortProc(HDC dc, int code);
// The abort dialog's procedure; its parameter is an AbortDialogText.
INT_PTR CALLBACK AbortDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Starts watching a job: no stop asked yet, the abort procedure set on `dc`.
void watchPrintJob(HDC dc);
// Shows the modeless abort dialog `templateName` of `resources` over `owner`
// and disables the owner; false when it cannot be made.
bool showAbortDialog(HINSTANCE resources, const char* templateName, HWND owner, const AbortDialogText& text);
// What the abort dialog shows in `control` while the job runs.
void abortDialogStatus(int control, const char* text);
// Takes the abort dialog away and enables its owner again.
void closeAbortDialog();
// Whether the user asked the running job to stop.
bool printAborted();

}  // namespace tolmeris::win
