// The question that the query commands ask while a result window is on show:
// a new search, or a search within the records of that window.
#include <windows.h>

#include "frame.h"
#include "tolmeris/resource_ids.h"

namespace tolmeris::frame {

INT_PTR CALLBACK NuovaOContinua(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_CLOSE) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // Each button ends the dialog with its answer.
  const WORD button = LOWORD(wParam);
  if (button == IDC_NEWCONT_NEW)
    EndDialog(dialog, CMD_STANDARD_QUERY);
  else if (button == IDC_NEWCONT_CONTINUE)
    EndDialog(dialog, IDC_NEWCONT_CONTINUE);
  else if (button == IDCANCEL)
    EndDialog(dialog, 0);
  else
    return FALSE;
  return TRUE;
}

bool sceltaModoRicerca(HWND frame, LONG change) {
  const HWND result = finestraRisultatoCorrente(frame);
  if (!result) {
    raffinaRicerca = 0;
    cercaInFinestra = 0;
    finestraUsata = 0;
    return true;
  }
  switch (DialogBoxParamA(program.resources, "NewContinua", frame, NuovaOContinua, 0)) {
    case CMD_STANDARD_QUERY:
      raffinaRicerca = 0;
      cercaInFinestra = 0;
      finestraUsata = 0;
      break;
    case IDC_NEWCONT_CONTINUE:
      raffinaRicerca = 0;
      cercaInFinestra = 1;
      break;
    default:
      // Annulla, or a dialog that could not be shown.
      return false;
  }
  return verificaFinestraRisultato(frame, result, program.session, change, nextRecordNumber()) > 0;
}

}  // namespace tolmeris::frame
