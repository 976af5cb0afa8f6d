// The layout commands of the menu: select (232), modify and save (233),
// delete (234), the title-bar field (235) and the print page header (236).
// After a change every record window of the database shows its record again
// through the new layout.
#include <windows.h>

#include <vector>

#include "record_display.h"
#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

int32_t openDatabaseCode() {
  Locked<SessioneDB> s(program.session);
  return s ? s->databaseCode : 0;
}

// The session brought in line with the database: false ends the command.
bool inLine(HWND frame, LONG* change, LONG* count) {
  *count = 0;
  *change = testVariazioni(frame, program.session, count);
  if (*change < 0) return false;
  return databaseRefreshed(frame, *change, *count);
}

// The session's layout read again from the layout files (after a cancel or a
// failed read).
void reloadLayout(HWND frame) {
  Locked<SessioneDB> s(program.session);
  if (s) leggiDefout(frame, s.get(), program.session);
}

INT_PTR runDialog(HWND frame, const char* name, DLGPROC procedure) {
  return DialogBoxParamA(program.resources, name, frame, procedure, reinterpret_cast<LPARAM>(program.session));
}

HGLOBAL sessionLayoutBlock() {
  Locked<SessioneDB> s(program.session);
  return s ? s->layout : nullptr;
}

void refreshAfterChange(HWND frame, LONG change, LONG count) {
  aggiornaTuttiRecord(frame, change, count);
}

}  // namespace

LONG aggiornaTuttiRecord(HWND frame, LONG change, LONG count) {
  for (HWND window : finestreRecordDatabase(openDatabaseCode())) {
    if (!IsWindow(window)) continue;
    if (verificaFinestraRisultato(frame, window, program.session, change, count) < 1) return 0;
    if (!IsWindow(window)) continue;
    LONG record = 0;
    const BYTE* bitmap = nullptr;
    {
      Locked<DatiFinestraRecord> d(datiFinestra(window));
      if (!d) continue;
      record = takeDocMem(nullptr, d->position, d->result, d->order, program.session);
      bitmap = d->result;
    }
    if (record < 1) continue;
    mostraInFinestraAttiva = 1;
    aggiornaFinestraRecord(window, record, bitmap);
    mostraInFinestraAttiva = 0;
  }
  return 1;
}

void salvaLayoutSessione(HWND frame, LONG change, LONG count) {
  // A save that fails still shows the layout in memory; the next reload
  // brings back the stored one.
  display::scriviLayout(program.session, frame, sessionLayoutBlock());
  refreshAfterChange(frame, change, count);
}

void selezionaLayoutComando(HWND frame) {
  LONG change = 0, count = 0;
  if (!openDatabaseCode() || !inLine(frame, &change, &count)) return;
  const INT_PTR source = runDialog(frame, "SelLayout", display::SelLayoutProc);
  if (source <= 0) {
    win::messageBeep();
    return;
  }
  if (display::leggiLayout(program.session, frame, sessionLayoutBlock(), static_cast<LONG>(source)) < 1) {
    reloadLayout(frame);
    return;
  }
  refreshAfterChange(frame, change, count);
}

void modificaLayoutComando(HWND frame) {
  LONG change = 0, count = 0;
  if (!openDatabaseCode() || !inLine(frame, &change, &count)) return;
  if (runDialog(frame, "PaginaProc", display::PaginaProc) != 1) return;
  // The editor and the naming work on the session's layout in place: a
  // cancel in either reads it back from the layout files.
  if (runDialog(frame, "Layout", display::LayoutProc) != 1 ||
      runDialog(frame, "StoreLayout", display::StoreLayoutProc) != 1) {
    reloadLayout(frame);
    return;
  }
  salvaLayoutSessione(frame, change, count);
}

void eliminaLayoutComando(HWND frame) {
  LONG change = 0, count = 0;
  if (!openDatabaseCode() || !inLine(frame, &change, &count)) return;
  if (runDialog(frame, "DelLayoutProc", display::DelLayoutProc) == 1) reloadLayout(frame);
  refreshAfterChange(frame, change, count);
}

void barraTitoloComando(HWND frame) {
  LONG change = 0, count = 0;
  if (!openDatabaseCode() || !inLine(frame, &change, &count)) return;
  if (runDialog(frame, "Caption", display::CaptionProc) != 1) return;
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  const LONG written = display::scriviBarraTitolo(program.session, frame);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (written > 0) refreshAfterChange(frame, change, count);
}

void intestazioneComando(HWND frame) {
  LONG change = 0, count = 0;
  if (!openDatabaseCode() || !inLine(frame, &change, &count)) return;
  runDialog(frame, "IntestazioneProc", display::IntestazioneProc);
}

}  // namespace tolmeris::frame
