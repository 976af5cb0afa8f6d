// What a query found: the frame's answer to the query-result message counts
// the current result set, handles an empty result, and runs the dialog
// "RisRicerca" that views, lists, refines or drops the result.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// The dialog's answer: the chosen position (from 1) and the action.
struct SceltaRisultato {
  int32_t position;
  int32_t action;  // 1 view, 2 list
};
constexpr int32_t kActionView = 1;
constexpr int32_t kActionList = 2;

// The open dialog's state (one at a time: it is modal).
int64_t shownCount = 0;
int64_t chosenPosition = 1;
bool cancelled = false;  // the dialog ended by "Annulla" or by closing it

int64_t currentCount() {
  Locked<SessioneDB> s(program.session);
  if (!s || !s->currentResult) return 0;
  const size_t size = results::bitmapSize(s->nextRecord);
  return results::countRecords(std::span<const uint8_t>(s->currentResult, size), s->nextRecord - 1);
}

// Copies one result set of the session over the other.
void copySet(bool currentToPrevious) {
  Locked<SessioneDB> s(program.session);
  if (!s || !s->currentResult || !s->previousResult) return;
  const size_t size = results::bitmapSize(s->nextRecord);
  if (currentToPrevious)
    std::memcpy(s->previousResult, s->currentResult, size);
  else
    std::memcpy(s->currentResult, s->previousResult, size);
}

// A typed position: digits only, 1 to `count`; 0 for anything else.
int64_t typedPosition(HWND edit, int64_t count) {
  char text[10] = {};
  GetWindowTextA(edit, text, sizeof text);
  int64_t value = 0;
  if (text[0] == '\0') return 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
  }
  return value >= 1 && value <= count ? value : 0;
}

void endWith(HWND dialog, int64_t position, int32_t action) {
  HGLOBAL block = win::allocBlock(sizeof(SceltaRisultato));
  if (!block) {
    messErrore("G001", "", program.session);
    EndDialog(dialog, 0);
    return;
  }
  {
    Locked<SceltaRisultato> c(block);
    c->position = static_cast<int32_t>(position);
    c->action = action;
  }
  EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

void choosePosition(HWND dialog, int id) {
  CheckRadioButton(dialog, IDC_RESULT_FIRST, IDC_RESULT_RECORD, id);
  chosenPosition = id == IDC_RESULT_FIRST ? 1 : id == IDC_RESULT_LAST ? shownCount : 0;
}

}  // namespace

INT_PTR CALLBACK RisRicercaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        shownCount = currentCount();
        char text[24];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(shownCount));
        SetDlgItemTextA(dialog, IDC_RESULT_COUNT, text);
        choosePosition(dialog, IDC_RESULT_FIRST);
        SetFocus(GetDlgItem(dialog, IDC_RESULT_VIEW));
        return FALSE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_RESULT_FIRST:
          case IDC_RESULT_LAST:
            choosePosition(dialog, LOWORD(wParam));
            return TRUE;
          case IDC_RESULT_RECORD:
            choosePosition(dialog, IDC_RESULT_RECORD);
            SetFocus(GetDlgItem(dialog, IDC_RESULT_POSITION));
            return TRUE;
          case IDC_RESULT_POSITION:
            if (HIWORD(wParam) == EN_SETFOCUS) choosePosition(dialog, IDC_RESULT_RECORD);
            return TRUE;
          case IDC_RESULT_VIEW: {
            raffinaRicerca = 0;
            int64_t position = chosenPosition;
            if (position == 0) {
              position = typedPosition(GetDlgItem(dialog, IDC_RESULT_POSITION), shownCount);
              if (position == 0) {
                messErrore("Q068", "", program.session);
                return TRUE;
              }
            }
            endWith(dialog, position, kActionView);
            return TRUE;
          }
          case IDC_RESULT_LIST:
            raffinaRicerca = 0;
            endWith(dialog, chosenPosition, kActionList);
            return TRUE;
          case IDC_RESULT_CONTINUE:
            // The next query refines this result.
            EndDialog(dialog, 0);
            raffinaRicerca = 1;
            PostMessageA(program.frame, WM_COMMAND, CMD_TOOLBAR_QUERY, 0);
            return TRUE;
          case IDCANCEL:
            raffinaRicerca = 0;
            cancelled = true;
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      case WM_CLOSE:
        raffinaRicerca = 0;
        cancelled = true;
        EndDialog(dialog, 0);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

LONG mostraRisultatiRicerca(WPARAM refined) {
  // The standard dialog's query behind this result, for the way back to it.
  const std::string typed = takeShownQuery();
  const bool refinement = refined != 0 || raffinaRicerca > 0;
  const int64_t count = currentCount();
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  if (count > 0) {
    copySet(true);
  } else if (refined == 0 && raffinaRicerca < 1) {
    messErrore("Q054", "", program.session);
    raffinaRicerca = 0;
    finestraUsata = 0;
    return 0;
  } else {
    // A refinement that found nothing: the result before it is back.
    messErrore("Q055", "", program.session);
    if (!togliUltimaQueryLog()) return -1;
    copySet(false);
    if (currentCount() == 0) {
      messErrore("Q054", "", program.session);
      raffinaRicerca = 0;
      finestraUsata = 0;
      return 0;
    }
  }
  cancelled = false;
  const INT_PTR answer = DialogBoxParamA(program.resources, "RisRicerca", program.frame, RisRicercaProc, 0);
  if (answer == 0 || answer == -1) {
    raffinaRicerca = 0;
    // "Annulla" goes back to the standard query dialog with the query typed.
    if (answer == 0 && cancelled && !typed.empty()) riapriQuery1Box(typed);
    return 0;
  }
  win::GlobalBlock block(reinterpret_cast<HGLOBAL>(answer));
  SceltaRisultato choice{};
  {
    Locked<SceltaRisultato> c(block.get());
    if (c) choice = *c.get();
  }
  LONG result = refinement ? 1 : 0;
  if (choice.action == kActionView) {
    if (consegnaRisultato(choice.action, choice.position) < 0) result = -1;
  } else if (choice.action == kActionList) {
    if (elencoRisultato() < 0) result = -1;
  }
  raffinaRicerca = 0;
  return result;
}

}  // namespace tolmeris::frame
