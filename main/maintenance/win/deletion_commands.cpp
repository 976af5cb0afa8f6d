// The deletion of records: command 217 (the current record, every record of
// the result, or a record by its number), command 218 (the records of the
// result from the current one on, one confirmation each), the record
// window's delete, and their dialogs.
#include <algorithm>
#include <string>

#include "frame.h"
#include "maintenance.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::maintenance {

using frame::program;
using win::Locked;

namespace {

constexpr size_t kTitleLimit = 50;

// A longer title is cut at 50 characters, the last byte being kept for the zero. The buffer starts
// zeroed, so a window without a title gives an empty string, which DelSessioneProc answers with
// its fixed question.
std::string windowTitle(HWND window) {
  char title[kTitleLimit + 1] = {};
  GetWindowTextA(window, title, sizeof title);
  return title;
}

bool databaseOpen() {
  Locked<SessioneDB> s(program.session);
  return s && s->databaseCode != 0;
}

// The window's result without record n: its bit cleared, its order closed
// up, the record at the position shown again, or the window closed when no
// position is left.
void takeOutOfWindow(HWND window, LONG record) {
  // The window may have been closed while a dialog was up, so the handle is tested before its data
  // is asked for.
  if (!window || !IsWindow(window)) return;
  LONG shown = 0;
  const BYTE* bitmap = nullptr;
  bool close = false;
  {
    Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
    if (!w) return;
    // The bit and the order entry go before takeDocMem is called below: the lookup by position
    // must already see the result without the record.
    if (w->result) results::include({w->result, w->resultSize}, record, false);
    if (w->order) {
      // The number of entries comes from the block's size, not from the window's count.
      const size_t count = GlobalSize(w->order) / sizeof(results::VoceListaDocumenti);
      size_t kept = 0;
      {
        Locked<results::VoceListaDocumenti> list(w->order);
        if (list) {
          // Closes the gap in place and keeps the sequence: with 5, 9, 7 and record 9 taken out, 7
          // moves to the second place and kept ends at 2.
          for (size_t i = 0; i < count; ++i) {
            if (list.get()[i] != record) list.get()[kept++] = list.get()[i];
          }
        }
      }
      // The list's lock ended with the inner scope, so no pointer into the block outlives the
      // resize. If the resize fails the old handle stays in use, and an order left with no entries
      // is not resized at all.
      if (kept > 0 && kept < count) {
        if (HGLOBAL smaller = GlobalReAlloc(w->order, kept * sizeof(results::VoceListaDocumenti), GMEM_MOVEABLE))
          w->order = smaller;
      }
    }
    // At the last record the position steps back, elsewhere it stays and the next record slides
    // into it. Position 3 of 3 becomes 2 of 2; position 2 of 3 stays 2 and shows what was third;
    // position 1 of 1 becomes 0, which closes the window.
    if (w->position == w->count) w->position -= 1;
    if (w->position > 0) {
      w->count -= 1;
      shown = takeDocMem(nullptr, w->position, w->result, w->order, program.session);
      bitmap = w->result;
    } else {
      close = true;
    }
  }
  // The close and the redraw wait until the window data is unlocked, because SendMessageA runs the
  // window's own procedure before it returns.
  if (close) {
    SendMessageA(window, WM_CLOSE, 0, 0);
    return;
  }
  InvalidateRect(window, nullptr, TRUE);
  if (shown > 0) frame::aggiornaFinestraRecord(window, shown, bitmap);
}

// The run over the records of a result from `position` on, one question each.
void deleteRun(HWND window, LONG position, bool captureMouse) {
  // Stays true until "yes to all" is answered; from then on the run goes through the remaining
  // records without a question.
  bool asking = true;
  {
    Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
    if (!w) return;
    w->position = position;
  }
  // Deleting the last record closes the window, which ends the run here. The window must also
  // still be the active one, since cancellaRecord takes the record out of whichever window is
  // active.
  while (IsWindow(window) && activeRecordWindow() == window) {
    LONG count = 0, record = 0;
    const BYTE* bitmap = nullptr;
    {
      Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
      if (!w) return;
      // Count, record and bitmap are read afresh on each round because every deletion changes
      // them. The lock is held for this block only, not while the dialog is up or the record is
      // being deleted.
      count = w->count;
      if (position > count) break;
      w->position = position;
      record = takeDocMem(nullptr, position, w->result, w->order, program.session);
      bitmap = w->result;
    }
    // A position that yields no record number ends the run.
    if (record <= 0) break;
    frame::aggiornaFinestraRecord(window, record, bitmap);
    if (asking) {
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      // With the capture still on the frame, the dialog's buttons would get no mouse clicks; it is
      // given up for the question and taken again afterwards.
      if (captureMouse) ReleaseCapture();
      std::string title = windowTitle(window);
      const INT_PTR answer = DialogBoxParamA(program.resources, "DelSessioneProc", program.frame, DelSessioneProc,
                                             reinterpret_cast<LPARAM>(title.c_str()));
      if (captureMouse) SetCapture(program.frame);
      // The test for zero or less also catches a dialog that could not be opened.
      if (answer == IDCANCEL || answer <= 0) break;
      if (answer == IDC_DELETE_NO) {
        // Only a "no" moves the position on. After a deletion the next record already stands at
        // the same position: with records 5, 8, 9 from position 1, deleting 5 brings 8 to position
        // 1, "no" leads to position 2 with 9, and deleting 9 leaves a count of 1, so position 2 is
        // past the end and the run stops.
        ++position;
        continue;
      }
      if (answer == IDC_DELETE_YES_ALL) asking = false;
    }
    // One failed deletion ends the whole run, even after "yes to all", so its message is not
    // repeated for each remaining record.
    if (cancellaRecord(record) < 1) break;
  }
  if (IsWindow(window)) {
    Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
    if (w && w->position > 1) w->position -= 1;
  }
}

void showRecordText(HWND owner, LONG record) {
  DialogBoxParamA(program.resources, "VIS_CANC", owner, VIS_CANC, static_cast<LPARAM>(record));
}

// The next record number is still unused, so it is an exclusive bound: with 101 as the next
// number, 1 to 100 are in range.
bool inRange(LONG record) {
  return record >= 1 && record < frame::nextRecordNumber();
}

}  // namespace

HWND activeRecordWindow() {
  return frame::finestraRisultatoCorrente(program.frame);
}

// Sets the focus itself, so a dialog procedure calling this from WM_INITDIALOG has to return
// FALSE; with TRUE the dialog manager would set the focus again.
void showRecordTextIn(HWND dialog, const std::string& decodedText, LONG record) {
  SendDlgItemMessageA(dialog, IDC_VIS_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(recordTextFont()), FALSE);
  win::setControlText(dialog, IDC_VIS_TEXT, recordTextForDialog(dialog, decodedText, record));
  // The text is read from its start, nothing selected.
  SetFocus(GetDlgItem(dialog, IDOK));
}

// Ends a text dialog on either button. Escape and the window's close box arrive as IDCANCEL too.
INT_PTR textDialogCommand(HWND dialog, WPARAM wParam) {
  if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
  EndDialog(dialog, LOWORD(wParam));
  return TRUE;
}

// Returns 1 only when the record was deleted and 0 in all other cases; callers rely on this to
// stop a run, show the success message or keep their dialog open.
LONG cancellaRecord(LONG record) {
  if (record >= frame::nextRecordNumber() || record < 1) {
    messErrore("Q074", "", program.session);
    return 0;
  }
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // The record's keys are analysed before the lock; the deletion under it
  // takes them while the record is as it was.
  update::PreparedRemoval prepared;
  // A preparation that did not succeed does not stop the deletion: nullptr is passed in place of
  // the prepared keys.
  const bool isPrepared = prepareDeletion(record, &prepared);
  auto held = holdDatabase(program.frame);
  if (!held) return 0;
  Deleted deleted;
  const int result = maintenance::cancellaRecord(held->database(), messageHost(), record, held->nextRecord,
                                                 messageReport(), &deleted, nullptr, isPrepared ? &prepared : nullptr);
  // The session keeps its own count of live records, which is brought up to date while the
  // database is still held.
  if (result == 1) {
    Locked<SessioneDB> s(program.session);
    if (s) s->liveRecords = deleted.liveRecords;
  }
  // The database is given back before the window is touched, so neither the redraw nor a WM_CLOSE
  // handler runs while it is held.
  held->lock.reset();
  unlockDB(program.session);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (result != 1) return 0;
  takeOutOfWindow(activeRecordWindow(), record);
  return 1;
}

// Chooses the way to delete. Without a record window the CANC dialog asks for a number; with one,
// CancellaRecordProc returns 0 for cancel, -1 for every record of the result, -2 for the current
// one, or the typed record number itself.
void cancellaRecordComando(HWND frameWindow) {
  if (!frame::definitionChecked(frameWindow)) return;
  HWND window = activeRecordWindow();
  if (!window) {
    if (databaseOpen() && frame::testAutorizzazioneComando(2, TRUE) > 0)
      DialogBoxParamA(program.resources, "CANC", frameWindow, CANC, 0);
    return;
  }
  if (frame::testAutorizzazioneComando(2, TRUE) <= 0) return;
  if (frame::verificaFinestraRisultato(frameWindow, window, program.session, 0, frame::nextRecordNumber()) < 1) return;
  std::string title = windowTitle(window);
  const INT_PTR choice = DialogBoxParamA(program.resources, "CancellaRecordProc", frameWindow, CancellaRecordProc,
                                         reinterpret_cast<LPARAM>(title.c_str()));
  if (choice == 0) return;
  if (choice == -1) {
    // Starts at the first record whatever the window shows, and leaves the mouse capture alone.
    deleteRun(window, 1, false);
    return;
  }
  if (choice == -2) {
    // This path tests the authorisation a second time, because cancellaRecordMostrato can also be
    // called without this command before it.
    cancellaRecordMostrato(window);
    return;
  }
  // The number gets its own confirmation, where the record's text can be viewed first; 0 means
  // refused or out of range.
  if (DialogBoxParamA(program.resources, "DelRecNumProc", frameWindow, DelRecNumProc, static_cast<LPARAM>(choice)) !=
          0 &&
      cancellaRecord(static_cast<LONG>(choice)) == 1)
    messErrore("Q073", "", program.session);
}

void cancellaRecordCartella(HWND frameWindow) {
  HWND window = activeRecordWindow();
  if (!window) {
    messErrore("Q085", "", program.session);
    return;
  }
  if (frame::testAutorizzazioneComando(2, TRUE) <= 0) return;
  LONG position = 1;
  {
    Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
    if (!w) return;
    // A position below 1 is raised to 1, the first record.
    position = std::max(1, w->position);
  }
  // The frame holds the mouse during the run. deleteRun comes back here from all its exits, so the
  // one ReleaseCapture below matches this call.
  SetCapture(frameWindow);
  deleteRun(window, position, true);
  ReleaseCapture();
}

void cancellaRecordMostrato(HWND recordWindow) {
  HWND window = activeRecordWindow();
  // A null argument stands for the active window. Any other window must be the active one, or the
  // record would be deleted and a different window updated.
  if (!window || (recordWindow && recordWindow != window)) {
    messErrore("Q085", "", program.session);
    return;
  }
  if (frame::testAutorizzazioneComando(2, TRUE) <= 0) return;
  std::string title = windowTitle(window);
  const INT_PTR answer = DialogBoxParamA(program.resources, "DelRecordProc", program.frame, DelRecordProc,
                                         reinterpret_cast<LPARAM>(title.c_str()));
  if (answer == IDCANCEL || answer == IDC_DELETE_NO || answer <= 0) return;
  // The record is looked up after the answer, and the window data is unlocked again before
  // cancellaRecord, which locks it itself to take the record out.
  LONG record = 0;
  {
    Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
    if (!w) return;
    record = takeDocMem(nullptr, w->position, w->result, w->order, program.session);
  }
  if (record > 0) cancellaRecord(record);
}

INT_PTR CALLBACK CancellaRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_DELETE_ALL, IDC_DELETE_BY_NUMBER, IDC_DELETE_CURRENT);
        // Ten characters are enough for the largest 32-bit number, 2147483647.
        SendDlgItemMessageA(dialog, IDC_DELETE_NUMBER, EM_LIMITTEXT, 10, 0);
        EnableWindow(GetDlgItem(dialog, IDC_DELETE_NUMBER), FALSE);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_DELETE_ALL:
          case IDC_DELETE_CURRENT:
          case IDC_DELETE_BY_NUMBER:
            // The number box can be typed in only while its own button is chosen.
            EnableWindow(GetDlgItem(dialog, IDC_DELETE_NUMBER), win::isChecked(dialog, IDC_DELETE_BY_NUMBER));
            return TRUE;
          case IDOK: {
            if (win::isChecked(dialog, IDC_DELETE_ALL)) {
              EndDialog(dialog, -1);
            } else if (win::isChecked(dialog, IDC_DELETE_BY_NUMBER)) {
              // Without an accepted number the dialog stays open for another try.
              if (const auto n = frame::typedRecordNumber(dialog, IDC_DELETE_NUMBER, kTypedRecord))
                EndDialog(dialog, *n);
            } else {
              EndDialog(dialog, -2);
            }
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

namespace {

// The question dialogs: the caller's text under the question, or a message
// with it; each button ends the dialog with its id.
INT_PTR questionDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool session) {
  switch (message) {
    case WM_INITDIALOG: {
      // The pointer comes with WM_INITDIALOG only. It points into the caller's string, which lives
      // until the modal dialog returns, and the text is copied here.
      const char* title = reinterpret_cast<const char*>(lParam);
      std::string text = title ? title : "";
      if (session) {
        if (text.empty()) {
          char question[201] = {};
          LoadStringA(program.resources, IDS_DELETE_CURRENT_QUESTION, question, sizeof question);
          text = question;
        } else if (HGLOBAL composed = errore("W003", text.c_str(), program.session)) {
          text = win::blockText(composed);
          GlobalFree(composed);
        }
      } else {
        // A single deletion has no further records, so "yes to all" is greyed out.
        EnableWindow(GetDlgItem(dialog, IDC_DELETE_YES_ALL), FALSE);
      }
      win::setControlText(dialog, IDC_DELETE_QUESTION, text);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case IDC_DELETE_NO:
        case IDC_DELETE_YES_ALL:
          // The button's id is the dialog's result, which deleteRun and cancellaRecordMostrato
          // compare with the same ids.
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK DelRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session,
                          [&]() -> INT_PTR { return questionDialog(dialog, message, wParam, lParam, false); });
}

INT_PTR CALLBACK DelSessioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session,
                          [&]() -> INT_PTR { return questionDialog(dialog, message, wParam, lParam, true); });
}

INT_PTR CALLBACK DelRecNumProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The parameter is the record's number.
  const auto record = win::dialogValue<LONG>(dialog, message, lParam);
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        // A number out of range ends the dialog with 0 before any question is put, and the caller
        // then deletes nothing.
        if (!inRange(record)) {
          messErrore("Q066", "", program.session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        if (HGLOBAL composed = errore("W003", std::to_string(record).c_str(), program.session)) {
          win::setControlText(dialog, IDC_DELETE_QUESTION, win::blockText(composed));
          GlobalFree(composed);
        }
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_DELETE_VIEW:
            showRecordText(dialog, record);
            return TRUE;
          case IDOK:
            EndDialog(dialog, 1);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

INT_PTR CALLBACK CANC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, IDC_CANC_NUMBER, EM_LIMITTEXT, 10, 0);
        EnableWindow(GetDlgItem(dialog, IDC_DELETE_VIEW), FALSE);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_CANC_NUMBER:
            // Viewing needs a number, so the button follows the text box on each change and is
            // grey while the box is empty.
            if (HIWORD(wParam) == EN_CHANGE)
              EnableWindow(GetDlgItem(dialog, IDC_DELETE_VIEW),
                           GetWindowTextLengthA(GetDlgItem(dialog, IDC_CANC_NUMBER)) > 0);
            return TRUE;
          case IDC_DELETE_VIEW: {
            // A number that names no record gets "Q066", whatever it lacks.
            int32_t n = 0;
            // checkRecordNumber reports a problem, so the negated result is the good case. Its
            // limit is the last usable number, hence the minus 1 that inRange does without.
            if (!checkRecordNumber(win::controlText(dialog, IDC_CANC_NUMBER), frame::nextRecordNumber() - 1,
                                   kTypedRecord, &n))
              showRecordText(dialog, n);
            else
              messErrore("Q066", "", program.session);
            return TRUE;
          }
          case IDOK: {
            const auto n = frame::typedRecordNumber(dialog, IDC_CANC_NUMBER, kTypedRecord);
            // Only a successful deletion closes the dialog; after a failed one the user can
            // correct the number or cancel.
            if (n && cancellaRecord(*n) == 1) {
              messErrore("Q073", "", program.session);
              EndDialog(dialog, *n);
            }
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

// Created on first use and then shared by all callers for as long as the program runs, so a dialog
// that uses it must not delete it.
HFONT recordTextFont() {
  static HFONT font = CreateFontA(15, 8, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_ROMAN, "Tms Rmn");
  return font;
}

INT_PTR CALLBACK VIS_CANC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        const LONG record = static_cast<LONG>(lParam);
        LONG length = 0;
        // There are three outcomes: null, the marker kDeletedRecord, or a block to be freed here.
        // The marker is compared before anything is locked or freed, as it stands for a state and
        // holds no text.
        HGLOBAL text = getTestoDoc(dialog, program.session, record, &length);
        if (!text) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        if (text == kDeletedRecord) {
          messErrore("Q074", "", program.session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        std::string stored;
        {
          Locked<char> t(text);
          // The copy is limited by the block's real size as well as by the reported length.
          if (t && length > 0) stored.assign(t.get(), std::min<size_t>(static_cast<size_t>(length), GlobalSize(text)));
        }
        GlobalFree(text);
        showRecordTextIn(dialog, stored, record);
        return FALSE;  // the focus is set
      }
      case WM_COMMAND:
        return textDialogCommand(dialog, wParam);
    }
    return FALSE;
  });
}

}  // namespace tolmeris::maintenance
