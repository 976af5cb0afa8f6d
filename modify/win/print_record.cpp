// The printing of the record as the modification or duplication window
// shows it (edited values included) on the default printer: the options
// dialog "StampaModificaProc", the modeless "AbortDlg" while the job runs,
// one line per field heading and value in the session's display font.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "carvix.h"
#include "record_print.h"
#include "tolmeris/field_types.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/printing.h"

namespace tolmeris::carvix {

namespace {

constexpr int kMargin = 80;  // device units left of and above the text

std::string typedText(HWND dialog, int control) {
  char text[16] = {};
  GetDlgItemTextA(dialog, control, text, sizeof text);
  return text;
}

// The display font of the session (the form's when the session has none),
// its height scaled from the screen to the printer.
HFONT printerFont(HDC printer) {
  LOGFONTA font{};
  {
    win::Locked<SessioneDB> s(library.session);
    if (s) font = s->queryFont;
  }
  if (!font.lfFaceName[0] && library.modify && library.modify->formFont)
    GetObjectA(library.modify->formFont, sizeof font, &font);
  if (!font.lfFaceName[0]) std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Arial");
  if (font.lfHeight == 0) font.lfHeight = -13;
  HDC screen = GetDC(nullptr);
  const int screenDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  font.lfHeight = MulDiv(font.lfHeight, GetDeviceCaps(printer, LOGPIXELSY), screenDpi > 0 ? screenDpi : 96);
  font.lfWidth = 0;
  return CreateFontIndirectA(&font);
}

void textAt(HDC dc, int x, int y, const std::string& text) {
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// `stampaPagineMod`: 1 everything printed, 0 stopped by the user or a page failed.
int stampaPagineMod(HDC dc, const OpzioniStampaMod& options, const std::string& recordText, int lineHeight,
                    int linesPerPage, int nameColumn) {
  const ModifySession* m = library.modify.get();
  if (!m) return 0;
  const std::vector<RigaStampa> lines = componiRigheStampaMod(m->slots, options);
  int first = 1;
  if (options.recordNumber) {
    textAt(dc, kMargin, kMargin + first * lineHeight, recordText);
    first += 2;
  }
  int page = 1;
  for (const RigaPosta& line : disponiRighe(lines, options, first, linesPerPage)) {
    if (win::printAborted()) return 0;
    if (line.page != page) {
      page = line.page;
      if (EndPage(dc) < 0 || StartPage(dc) < 0) return 0;
    }
    const int y = kMargin + line.line * lineHeight;
    if (options.headings) textAt(dc, kMargin, y, line.heading);
    textAt(dc, nameColumn + kMargin, y, line.text);
  }
  return win::printAborted() ? 0 : 1;
}

}  // namespace

int stampaRecordMod(HWND window) {
  ModifySession* m = library.modify.get();
  if (!m) return 0;
  OpzioniStampaMod options;
  HWND owner = library.frame ? library.frame : window;
  if (DialogBoxParamA(library.resources, "StampaModificaProc", owner, StampaModificaProc,
                      reinterpret_cast<LPARAM>(&options)) != IDOK)
    return 0;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  HDC dc = win::defaultPrinterDC();
  if (!dc) {
    SetCursor(previous);
    message("A101");
    return 0;
  }
  win::watchPrintJob(dc);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = "PrntFile text";
  if (StartDocA(dc, &info) <= 0) {
    SetCursor(previous);
    DeleteDC(dc);
    message("A102");
    return 0;
  }
  char number[64];
  std::snprintf(number, sizeof number, "%s%ld", resourceString(kRecordWordString).c_str(),
                static_cast<long>(m->record));
  win::AbortDialogText text{IDC_ABORT_TITLE, number, IDC_ABORT_CANCEL};
  // Owned by the window's frame, which it disables while the job runs: the
  // program's main window is already disabled under the frame.
  if (!win::showAbortDialog(library.resources, "AbortDlg", owner, text)) {
    AbortDoc(dc);
    DeleteDC(dc);
    SetCursor(previous);
    message("A103");
    return 0;
  }
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  HFONT font = printerFont(dc);
  HGDIOBJ before = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const int lineHeight = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  const int linesPerPage = std::max(1, GetDeviceCaps(dc, VERTRES) / lineHeight - 6);
  int widest = 0;
  for (const FieldSlot& slot : m->slots) {
    if (slot.type == kCaptionSlot) continue;
    SIZE size{};
    const std::string heading = slot.name + ":";
    GetTextExtentPoint32A(dc, heading.c_str(), static_cast<int>(heading.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  // A page the printer refuses ends the job unfinished and is said, never
  // taken for a printed record; the user's stop ends it without a word.
  const bool printed = StartPage(dc) > 0 && stampaPagineMod(dc, options, number, lineHeight, linesPerPage,
                                                           widest + 50) == 1;
  const bool ended = printed && EndPage(dc) > 0 && EndDoc(dc) > 0;
  if (!ended) AbortDoc(dc);
  if (before) SelectObject(dc, before);
  if (font) DeleteObject(font);
  win::closeAbortDialog();
  DeleteDC(dc);
  if (!ended && !win::printAborted()) message("A102");
  return ended ? 1 : 0;
}

}  // namespace tolmeris::carvix

using namespace tolmeris::carvix;

// The options of a printed record; the parameter is the OpzioniStampaMod to
// fill. OK ends with IDOK, Cancel with 0.
extern "C" INT_PTR WINAPI StampaModificaProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(
      dialog, library.session,
      [&]() -> INT_PTR {
        switch (msg) {
          case WM_INITDIALOG:
            tolmeris::win::dialogParam<OpzioniStampaMod>(dialog, msg, lParam);
            CheckDlgButton(dialog, IDC_PRINT_RECORD_NUMBER, BST_CHECKED);
            CheckDlgButton(dialog, IDC_PRINT_HEADINGS, BST_CHECKED);
            SetDlgItemTextA(dialog, IDC_PRINT_CHARS, "70");
            SetDlgItemTextA(dialog, IDC_PRINT_LINES, "1");
            return TRUE;
          case WM_COMMAND:
            switch (LOWORD(wParam)) {
              case IDOK: {
                OpzioniStampaMod* options = tolmeris::win::dialogParam<OpzioniStampaMod>(dialog);
                if (options) {
                  options->recordNumber = IsDlgButtonChecked(dialog, IDC_PRINT_RECORD_NUMBER) == BST_CHECKED;
                  options->headings = IsDlgButtonChecked(dialog, IDC_PRINT_HEADINGS) == BST_CHECKED;
                  options->charsPerLine = caratteriPerRiga(typedText(dialog, IDC_PRINT_CHARS));
                  options->linesBetween = righeTraCampi(typedText(dialog, IDC_PRINT_LINES));
                }
                EndDialog(dialog, IDOK);
                return TRUE;
              }
              case IDCANCEL:
                EndDialog(dialog, 0);
                return TRUE;
              default:
                return FALSE;
            }
          default:
            return FALSE;
        }
      },
      0);
}
