// The question that the query commands ask while a result window is on show:
// a new search, or a search within the records of that window.
#include <windows.h>

#include "frame.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/question_dialog.h"

namespace tolmeris::frame {

// Each button ends the dialog with its answer; closing it is Annulla.
INT_PTR CALLBACK NuovaOContinua(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  static constexpr win::DialogAnswer kAnswers[] = {
      {IDC_NEWCONT_NEW, CMD_STANDARD_QUERY}, {IDC_NEWCONT_CONTINUE, IDC_NEWCONT_CONTINUE}, {IDCANCEL, 0}};
  return win::answerDialog(dialog, message, wParam, kAnswers);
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
