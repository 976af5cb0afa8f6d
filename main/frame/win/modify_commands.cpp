// Commands 215 (modify) and 280 (duplicate): the record chosen (the one the
// active record window shows, or one by its number) and handed to the
// modification library carvix; after a modification, the journal completed,
// the record's text before and after logged, the lock given back and the
// record shown again.
#include <windows.h>

#include <string>

#include "frame.h"
#include "record_browsing.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/modify_handoff.h"

namespace tolmeris::frame {

namespace {

using win::Locked;
using PFN_CarvixEntry = LONG(WINAPI*)(HWND, HGLOBAL);

// The dialog's choices: the shown record (-1), a record by its number (n), or none (0).
constexpr INT_PTR kShownRecord = -1;

void setRecordInHand(LONG record) {
  Locked<SessioneDB> s(program.session);
  if (s) s->recordInHand = record;
}

bool databaseCurrent() {
  Locked<SessioneDB> s(program.session);
  return s && s->databaseCode != 0;
}

// The messages of the dialogs that take a record number here: "Q043" for an
// empty text, "Q074" (outside the database) for any other that names no record.
constexpr RecordNumberMessages kTypedRecord{"Q043", "Q074"};

// "ModificaRecProc" and "DuplicaRecProc"; lParam: whether the shown record may be chosen.
INT_PTR sceltaRecord(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const bool shown = lParam != 0;
      SendDlgItemMessageA(dialog, IDC_MODIFY_NUMBER, EM_LIMITTEXT, 19, 0);
      EnableWindow(GetDlgItem(dialog, IDC_MODIFY_CURRENT), shown);
      CheckRadioButton(dialog, IDC_MODIFY_CURRENT, IDC_MODIFY_BY_NUMBER,
                       shown ? IDC_MODIFY_CURRENT : IDC_MODIFY_BY_NUMBER);
      EnableWindow(GetDlgItem(dialog, IDC_MODIFY_NUMBER), !shown);
      SetFocus(GetDlgItem(dialog, shown ? IDC_MODIFY_CURRENT : IDC_MODIFY_NUMBER));
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_MODIFY_CURRENT:
        case IDC_MODIFY_BY_NUMBER: {
          const bool byNumber = win::isChecked(dialog, IDC_MODIFY_BY_NUMBER);
          EnableWindow(GetDlgItem(dialog, IDC_MODIFY_NUMBER), byNumber);
          if (byNumber && LOWORD(wParam) == IDC_MODIFY_BY_NUMBER) SetFocus(GetDlgItem(dialog, IDC_MODIFY_NUMBER));
          return TRUE;
        }
        case IDOK: {
          if (win::isChecked(dialog, IDC_MODIFY_CURRENT)) {
            EndDialog(dialog, kShownRecord);
            return TRUE;
          }
          if (const auto record = typedRecordNumber(dialog, IDC_MODIFY_NUMBER, kTypedRecord))
            EndDialog(dialog, *record);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// The record window to offer the shown record of, after the result-window
// check; nullptr when there is none. *stop when the check refused.
HWND finestraOfferta(HWND frame, LONG change, bool* stop) {
  *stop = false;
  HWND window = finestraRisultatoCorrente(frame);
  if (!window) return nullptr;
  if (verificaFinestraRisultato(frame, window, program.session, change, nextRecordNumber()) < 1) {
    *stop = true;
    return nullptr;
  }
  return finestraRisultatoCorrente(frame);
}

LONG recordMostrato(HWND window) {
  Locked<DatiFinestraRecord> d(datiFinestra(window));
  return d ? d->record : 0;
}

// Steps 1-3 of both commands: a database, right 2, the definition in step.
bool comandoPermesso(HWND frame, LONG* change) {
  if (!databaseCurrent()) return false;
  if (testAutorizzazioneComando(2, TRUE) <= 0) return false;
  return definitionChecked(frame, change);
}

// Shows the modified record again where the active record window stands on it.
void mostraModifica(HWND frame, LONG record) {
  HWND window = finestraRisultatoCorrente(frame);
  if (!window) return;
  LONG position = 0, shown = 0;
  const BYTE* bitmap = nullptr;
  {
    Locked<DatiFinestraRecord> d(datiFinestra(window));
    if (!d) return;
    position = d->position;
    bitmap = d->result;
    shown = takeDocMem(nullptr, position, d->result, d->order, program.session);
  }
  if (shown != record) return;
  mostraInFinestraAttiva = 1;
  creaFinestraRecord(record, 1, bitmap, position);
}

}  // namespace

LONG consegnaModifica(HWND frame, LONG record, LONG* carvixResult) {
  // Rewritten, the text before and after the change logged inside the same
  // journalled update; the lock given back by the shared hand-off.
  const LONG saved = win::consegnaModifica(frame, program.session, record, carvixResult);
  SetFocus(frame);
  if (saved <= 0) return 0;
  mostraModifica(frame, record);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  return 1;
}

LONG modificaRecordComando(HWND frame) {
  LONG change = 0;
  if (!comandoPermesso(frame, &change)) return 0;
  bool stop = false;
  HWND window = finestraOfferta(frame, change, &stop);
  if (stop) return 0;
  LONG record = 0;
  if (window) {
    const INT_PTR choice = DialogBoxParamA(program.resources, "ModificaRecProc", frame, ModificaRecProc, 1);
    if (choice == 0) return 0;
    record = choice == kShownRecord ? recordMostrato(window) : static_cast<LONG>(choice);
    if (record <= 0) return 0;
    setRecordInHand(record);
  } else {
    record = static_cast<LONG>(DialogBoxParamA(program.resources, "ModificaProc", frame, chiediRecordModifica, 0));
    if (record <= 0) return 0;
    setRecordInHand(record);
  }
  const LONG result = consegnaModifica(frame, record);
  if (result >= 1) messErrore("Q075", "", program.session);
  return result;
}

LONG duplicaRecordComando(HWND frame) {
  LONG change = 0;
  if (!comandoPermesso(frame, &change)) return 0;
  bool stop = false;
  HWND window = finestraOfferta(frame, change, &stop);
  if (stop) return 0;
  const INT_PTR choice = DialogBoxParamA(program.resources, "DuplicaRecProc", frame, DuplicaRecProc,
                                         static_cast<LPARAM>(window != nullptr));
  if (choice == 0) {
    win::messageBeep();
    return 0;
  }
  const LONG record = choice == kShownRecord ? recordMostrato(window) : static_cast<LONG>(choice);
  if (record <= 0) return 0;
  setRecordInHand(record);
  win::callByName<PFN_CarvixEntry>(program.session, "carvix.dll", "DuplicaProc", frame, program.session);
  SetFocus(frame);
  return 1;
}

INT_PTR CALLBACK ModificaRecProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session,
                          [&]() -> INT_PTR { return sceltaRecord(dialog, message, wParam, lParam); });
}

INT_PTR CALLBACK DuplicaRecProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session,
                          [&]() -> INT_PTR { return sceltaRecord(dialog, message, wParam, lParam); });
}

// A number only: an empty box beeps, a number that names no record is
// refused and the box shows "0".
INT_PTR CALLBACK chiediRecordModifica(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  win::RecordNumberAsk ask = databaseRecordAsk(IDC_MODIFY_NUMBER, 19, {nullptr, kTypedRecord.refused});
  ask.refusedText = "0";
  return win::recordNumberDialog(dialog, message, wParam, program.session, ask);
}

}  // namespace tolmeris::frame
