// Command 248: the result sets of two session windows (folders A and B)
// combined by union, intersection or the complement of A, shown in A's
// result window, B's, or a new session.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "result_combination.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// The operation and the destination: program-wide, the ids of the chosen
// radio buttons, reset at each opening.
int chosenOperation = IDC_OPBOOL_UNION;
int chosenDestination = IDC_OPBOOL_IN_A;

// The result window of a session that may be combined (a query session with
// a live record window), or nullptr.
HWND combinableResult(HWND session) {
  if (!session || !IsWindow(session)) return nullptr;
  Locked<DatiSessione> d(datiFinestra(session));
  if (!d || d->kind == kFolderSession) return nullptr;
  return recordWindowData(d->resultWindow) ? d->resultWindow : nullptr;
}

int32_t sessionDatabase(HWND session) {
  Locked<DatiSessione> d(datiFinestra(session));
  return d ? d->database : 0;
}

// The set of a result window at its own size.
std::vector<uint8_t> windowSet(HWND window) {
  Locked<DatiFinestraRecord> d(recordWindowData(window));
  if (!d || !d->result) return {};
  return std::vector<uint8_t>(d->result, d->result + d->resultSize);
}

Combination operationOf(int id) {
  if (id == IDC_OPBOOL_INTERSECTION) return Combination::intersection;
  if (id == IDC_OPBOOL_COMPLEMENT) return Combination::complement;
  return Combination::unionOf;
}

void fillFolders(HWND dialog) {
  HWND a = GetDlgItem(dialog, IDC_OPBOOL_FOLDER_A);
  HWND b = GetDlgItem(dialog, IDC_OPBOOL_FOLDER_B);
  for (HWND session : finestreSessioni()) {
    if (!combinableResult(session)) continue;
    char title[100] = {};
    GetWindowTextA(session, title, sizeof title);
    // Each line keeps its session's handle: titles alike in their first
    // characters still name their own window.
    win::addComboItem(a, title, reinterpret_cast<LPARAM>(session));
    win::addComboItem(b, title, reinterpret_cast<LPARAM>(session));
  }
  SendMessageA(a, CB_SETCURSEL, 0, 0);
  SendMessageA(b, CB_SETCURSEL, 0, 0);
}

void enableFolderB(HWND dialog, bool on) {
  EnableWindow(GetDlgItem(dialog, IDC_OPBOOL_FOLDER_B), on);
  EnableWindow(GetDlgItem(dialog, IDC_OPBOOL_IN_B), on);
  // "Folder B" cannot receive a complement: A takes its place.
  if (!on && win::isChecked(dialog, IDC_OPBOOL_IN_B)) {
    win::setChecked(dialog, IDC_OPBOOL_IN_B, false);
    win::setChecked(dialog, IDC_OPBOOL_IN_A, true);
    chosenDestination = IDC_OPBOOL_IN_A;
  }
}

HWND selectedSession(HWND dialog, int id) {
  HWND combo = GetDlgItem(dialog, id);
  const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return nullptr;
  return reinterpret_cast<HWND>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

struct Folders {
  HWND a;
  HWND b;
};

// Makes `session` the frame's active one, as choosing it from the Window menu does.
void activateSession(HWND session) {
  disattivaFiglio(session);
  attivaFiglio(session);
  SendMessageA(session, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(program.frame), 0);
}

}  // namespace

INT_PTR CALLBACK OpBoolProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    Folders* chosen = win::dialogParam<Folders>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        chosenOperation = IDC_OPBOOL_UNION;
        chosenDestination = IDC_OPBOOL_IN_A;
        fillFolders(dialog);
        CheckRadioButton(dialog, IDC_OPBOOL_UNION, IDC_OPBOOL_COMPLEMENT, chosenOperation);
        CheckRadioButton(dialog, IDC_OPBOOL_IN_A, IDC_OPBOOL_IN_NEW, chosenDestination);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_OPBOOL_UNION:
          case IDC_OPBOOL_INTERSECTION:
          case IDC_OPBOOL_COMPLEMENT:
            chosenOperation = LOWORD(wParam);
            enableFolderB(dialog, chosenOperation != IDC_OPBOOL_COMPLEMENT);
            return TRUE;
          case IDC_OPBOOL_IN_A:
          case IDC_OPBOOL_IN_B:
          case IDC_OPBOOL_IN_NEW:
            chosenDestination = LOWORD(wParam);
            return TRUE;
          case IDOK:
            if (chosen) {
              chosen->a = selectedSession(dialog, IDC_OPBOOL_FOLDER_A);
              chosen->b = selectedSession(dialog, IDC_OPBOOL_FOLDER_B);
            }
            EndDialog(dialog, 1);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}

LONG combinaRisultati(int operation, int destination, HWND folderA, HWND folderB) {
  const Combination op = operationOf(operation);
  if (op == Combination::complement && destination == IDC_OPBOOL_IN_B) destination = IDC_OPBOOL_IN_A;
  // A folder closed meanwhile (or never listed) ends the command quietly.
  const HWND resultA = combinableResult(folderA);
  const HWND resultB = op == Combination::complement ? nullptr : combinableResult(folderB);
  if (!resultA || (op != Combination::complement && !resultB)) return 0;
  const int32_t databaseA = sessionDatabase(folderA);
  if (op != Combination::complement && sessionDatabase(folderB) != databaseA) {
    messErrore("Q069", "", program.session);
    return 0;
  }
  bool current = false;
  {
    Locked<SessioneDB> s(program.session);
    current = s && s->databaseCode == databaseA && s->databaseName[0] != '\0';
  }
  if (!current && attivaDatabaseSessione(datiFinestra(folderA)) <= 0) return 0;
  LONG change = 0;
  if (!definitionChecked(program.frame, &change)) return 0;
  const int32_t next = nextRecordNumber();
  if (verificaFinestraRisultato(program.frame, resultA, program.session, change, next) < 1) return 0;
  if (resultB && verificaFinestraRisultato(program.frame, resultB, program.session, change, next) < 1) return 0;
  if (!IsWindow(resultA) || (resultB && !IsWindow(resultB))) return 0;

  const std::vector<uint8_t> setA = windowSet(resultA);
  const std::vector<uint8_t> setB = resultB ? windowSet(resultB) : std::vector<uint8_t>{};
  std::vector<uint8_t> combined;
  int64_t count = 0;
  const auto dropDeleted = [](std::span<uint8_t> set) { return togliRecordCancellati(set.data(), set.size()) > 0; };
  switch (combineResults(op, {setA, databaseA}, {setB, databaseA}, next, dropDeleted, &combined, &count)) {
    case CombineStatus::done:
      break;
    case CombineStatus::differentDatabases:
      messErrore("Q069", "", program.session);
      return 0;
    case CombineStatus::empty:
      messErrore("Q056", "", program.session);
      return 0;
    case CombineStatus::dropFailed:
      return 0;
  }

  // The destination's session becomes the active one; a new folder is a
  // new session window.
  const HWND destinationSession = destination == IDC_OPBOOL_IN_B ? folderB : folderA;
  if (destination != IDC_OPBOOL_IN_NEW) activateSession(destinationSession);
  BYTE* set = nullptr;
  LONG record = 0;
  {
    Locked<SessioneDB> s(program.session);
    if (!s || !s->currentResult) return 0;
    set = s->currentResult;
    const size_t room = std::min(win::committedFrom(set), results::bitmapSize(s->nextRecord));
    std::memcpy(set, combined.data(), std::min(room, combined.size()));
    record = takeDocMem(nullptr, 1, set, nullptr, program.session);
  }
  if (record < 1) return 0;
  if (destination == IDC_OPBOOL_IN_NEW) {
    finestraUsata = 0;
  } else {
    finestraUsata = 1;
    impostaRisultatoFinestra(destination == IDC_OPBOOL_IN_B ? resultB : resultA, set);
  }
  return creaFinestraRecord(record, 0, set, 1);
}

void operazioniBooleane(HWND frame) {
  Folders chosen{};
  if (DialogBoxParamA(program.resources, "OpBool", frame, OpBoolProc, reinterpret_cast<LPARAM>(&chosen)) != 1) return;
  combinaRisultati(chosenOperation, chosenDestination, chosen.a, chosen.b);
}

}  // namespace tolmeris::frame
