// The record list of a result: command 222 over the active record window's
// result, and the result dialog's list over the session's current result.
// The fields are chosen in "SelCampo", the rows in "ListaDoc"; the chosen
// rows become the result that the record window shows from its first record.
#include <windows.h>

#include "frame.h"
#include "record_display.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {

namespace {

// The fields chosen and the rows listed: 1 when OK made the chosen rows the
// session's current result.
LONG runList(HWND recordWindow, int32_t mode) {
  const INT_PTR chosen = DialogBoxParamA(program.resources, "SelCampo", program.frame, display::SelCampoProc,
                                         reinterpret_cast<LPARAM>(program.session));
  if (chosen == -1) {
    messErrore("Q029", "", program.session);
    return 0;
  }
  if (chosen == 0) return 0;
  win::GlobalBlock columns(reinterpret_cast<HGLOBAL>(chosen));
  display::ParametriListaDoc parameters{program.session, columns.get(), mode, recordWindow};
  return DialogBoxParamA(program.resources, "ListaDoc", program.frame, display::ListaDocProc,
                         reinterpret_cast<LPARAM>(&parameters)) == 1
             ? 1
             : 0;
}

}  // namespace

void listaRecordComando() {
  bool other = false;
  const HWND window = finestraRisultatoCorrente(program.frame, &other);
  if (!window) return;
  if (other) {
    messErrore("Q082", "", program.session);
    return;
  }
  LONG count = 0;
  const LONG changed = testVariazioni(program.frame, program.session, &count);
  if (changed < 0 || !databaseRefreshed(program.frame, changed, count)) return;
  if (verificaFinestraRisultato(program.frame, window, program.session, changed, nextRecordNumber()) < 1) return;
  if (runList(window, 0) != 1) return;
  mostraRisultatoCorrente(window);
}

LONG elencoRisultato() {
  if (runList(nullptr, 1) != 1) return 0;
  return consegnaRisultato(1, 1);
}

}  // namespace tolmeris::frame
