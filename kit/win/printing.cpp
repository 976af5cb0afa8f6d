/*
 * Opens printer device contexts from the Windows profile and lets the user stop a print job. A job
 * begins with watchPrintJob, which clears the stop flag and installs AbortProc; the abort dialog
 * may then be shown. During printing GDI calls AbortProc, which pumps messages so that the dialog
 * can receive its cancel click. That click sets g_userAbort, which makes AbortProc answer FALSE
 * and which printAborted reports to the caller.
 */
#include "tolmeris/win/printing.h"

#include "tolmeris/printer_profile.h"
#include "tolmeris/win/dialog.h"

namespace tolmeris::win {

namespace {

// The one job of the program's thread: its abort dialog (none while no job
// shows one), the dialog's owner, and whether the user asked it to stop.
HWND g_abortDialog = nullptr;
HWND g_abortOwner = nullptr;
bool g_userAbort = false;

constexpr size_t kProfileLimit = size_t(1) << 24;

}  // namespace

std::string profileValue(const char* section, const char* key) {
  std::string value(256, '\0');
  while (true) {
    const DWORD got = GetProfileStringA(section, key, "", value.data(), static_cast<DWORD>(value.size()));
    // A cut value gives size - 1, so 255 from a buffer of 256 is read again with 512. Doubling
    // ends once the size passes kProfileLimit, at 2^25, and the text is then taken as it came.
    if (got + 1 < value.size() || value.size() > kProfileLimit) {
      value.resize(got);
      return value;
    }
    value.resize(value.size() * 2);
  }
}

std::vector<std::string> profileKeys(const char* section) {
  std::string buffer(10000, '\0');
  while (true) {
    const DWORD got = GetProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()));
    // A list of names ends in two nulls, so a cut one gives size - 2, here 9998 at first. The null
    // after the count is kept for nomiDaLista.
    if (got < buffer.size() - 2 || buffer.size() > kProfileLimit) {
      buffer.resize(got + 1);
      return nomiDaLista(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Null when there is no default printer or the context cannot be made; otherwise the caller must
// delete it.
HDC defaultPrinterDC(const DEVMODEA* mode) {
  const auto standard = stampantePredefinita(profileValue("windows", "Device"));
  if (!standard || standard->driver.empty()) return nullptr;
  return CreateDCA(standard->driver.c_str(), standard->device.c_str(), standard->port.c_str(), mode);
}

HDC namedPrinterDC(const char* name, const DEVMODEA* mode) {
  if (!name || !*name) return nullptr;
  const std::string value = profileValue("PrinterPorts", name);
  if (value.empty()) return nullptr;
  const PortaStampante p = portaDaProfilo(value);
  return CreateDCA(p.driver.c_str(), name, p.port.c_str(), mode);
}

BOOL CALLBACK AbortProc(HDC, int) {
  MSG msg;
  while (!g_userAbort && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The dialog is modeless, so its messages are offered to it first; without this Tab and Esc
    // would not work in it.
    if (!g_abortDialog || !IsDialogMessageA(g_abortDialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return g_userAbort ? FALSE : TRUE;
}

INT_PTR CALLBACK AbortDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The parameter, a pointer, is read at WM_INITDIALOG only: the dialog
  // keeps the id of its cancel button instead. Only window calls, which
  // throw nothing: no guard is needed.
  switch (message) {
    case WM_INITDIALOG: {
      const auto* text = reinterpret_cast<const AbortDialogText*>(lParam);
      const int cancel = text ? text->cancelControl : IDCANCEL;
      dialogValue<int>(dialog, message, cancel);
      if (text && text->titleControl) SetDlgItemTextA(dialog, text->titleControl, text->title.c_str());
      SetFocus(GetDlgItem(dialog, cancel));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // IDCANCEL is accepted beside the dialog's own button because Esc sends it, whatever that
      // button's id.
      if (id != IDCANCEL && id != dialogValue<int>(dialog)) return FALSE;
      g_userAbort = true;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void watchPrintJob(HDC dc) {
  g_userAbort = false;
  SetAbortProc(dc, AbortProc);
}

bool showAbortDialog(HINSTANCE resources, const char* templateName, HWND owner, const AbortDialogText& text) {
  closeAbortDialog();
  // WM_INITDIALOG is handled inside this call, so `text` need not outlive it.
  g_abortDialog = CreateDialogParamA(resources, templateName, owner, AbortDlg, reinterpret_cast<LPARAM>(&text));
  if (!g_abortDialog) return false;
  ShowWindow(g_abortDialog, SW_SHOW);
  g_abortOwner = owner;
  if (owner) EnableWindow(owner, FALSE);
  return true;
}

void abortDialogStatus(int control, const char* text) {
  if (g_abortDialog) SetDlgItemTextA(g_abortDialog, control, text);
}

void closeAbortDialog() {
  if (!g_abortDialog) return;
  // The owner is enabled before the dialog goes: while it is disabled, Windows would activate some
  // other window instead.
  if (g_abortOwner) EnableWindow(g_abortOwner, TRUE);
  DestroyWindow(g_abortDialog);
  g_abortDialog = nullptr;
  g_abortOwner = nullptr;
}

bool printAborted() {
  return g_userAbort;
}

}  // namespace tolmeris::win
