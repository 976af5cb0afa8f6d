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
#include "tolmeris/entry/print_job.h"

namespace tolmeris::carvix {

namespace {

std::string typedText(HWND dialog, int control) {
  char text[16] = {};
  GetDlgItemTextA(dialog, control, text, sizeof text);
  return text;
}

// The display font of the session (the form's when the session has none).
LOGFONTA displayFont() {
  LOGFONTA font{};
  {
    win::Locked<SessioneDB> s(library.session);
    if (s) font = s->queryFont;
  }
  if (!font.lfFaceName[0] && library.modify && library.modify->formFont)
    GetObjectA(library.modify->formFont, sizeof font, &font);
  return font;
}

// `stampaPagineMod`: 1 everything printed, 0 stopped by the user or a page failed.
int stampaPagineMod(entry::PrintJob& job, const OpzioniStampaMod& options, const std::string& recordText,
                    int nameColumn) {
  const ModifySession* m = library.modify.get();
  if (!m) return 0;
  const std::vector<RigaStampa> lines = componiRigheStampaMod(m->slots, options);
  int first = 1;
  if (options.recordNumber) {
    if (!job.draw({1, first}, 0, recordText)) return 0;
    first += 2;
  }
  for (const RigaPosta& line : disponiRighe(lines, options, first, job.linesPerPage())) {
    const entry::PosizioneRiga at{line.page, line.line};
    if (options.headings && !job.draw(at, 0, line.heading)) return 0;
    if (!job.draw(at, nameColumn, line.text)) return 0;
  }
  return job.aborted() ? 0 : 1;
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
  char number[64];
  std::snprintf(number, sizeof number, "%s%ld", resourceString(kRecordWordString).c_str(),
                static_cast<long>(m->record));
  // Owned by the window's frame, which it disables while the job runs: the
  // program's main window is already disabled under the frame.
  entry::PrintJob job(owner, library.resources, library.session, number, displayFont());
  if (!job.ok()) return 0;
  int widest = 0;
  for (const FieldSlot& slot : m->slots)
    if (slot.type != kCaptionSlot) widest = std::max(widest, job.textWidth(slot.name + ":"));
  // A page the printer refuses ends the job unfinished and is said, never
  // taken for a printed record; the user's stop ends it without a word.
  return job.finish(stampaPagineMod(job, options, number, widest + 50) == 1) ? 1 : 0;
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
