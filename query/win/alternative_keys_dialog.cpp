// The alternative keys "OrChiavi": keys of one or more fields collected one
// by one, typed or picked from a field's key list, and joined into one OR
// term.
#include <windows.h>

#include "alternative_keys.h"
#include "ascora.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::ascora {

namespace {

// Field types that take no alternative keys.
bool offered(int type) {
  // True means the field is offered. The switch names the exceptions, so a type not listed here is
  // offered by default.
  switch (type) {
    case 3: case 5: case 12: case 13: case 15: case 16: case 17: case 18: case 21: case 22: case 24:
      return false;
    default:
      return true;
  }
}

// Gives 1 for the span box, 2 for the extended one and 0 for neither. Should both be checked, 1
// wins, but the handler of the extended box clears and disables the plain one to keep them apart.
int ownSpanMode(HWND dialog) {
  if (win::isChecked(dialog, IDC_OC_SPAN)) return 1;
  if (win::isChecked(dialog, IDC_OC_EXTENDED_SPAN)) return 2;
  return 0;
}

const definition::FieldEntry* chosenField(HWND dialog) {
  const LPARAM i = win::selectedListData(GetDlgItem(dialog, IDC_OC_FIELDS));
  // A negative or out-of-range value counts as no field, and callers must test for nullptr. The
  // pointer refers into state.fields, so it holds only while that vector is unchanged.
  if (i < 0 || static_cast<size_t>(i) >= state.fields.size()) return nullptr;
  return &state.fields[static_cast<size_t>(i)];
}

void resetKey(HWND dialog) {
  const definition::FieldEntry* f = chosenField(dialog);
  const std::string start = f ? f->code + "=" : std::string();
  HWND edit = GetDlgItem(dialog, IDC_OC_KEY);
  SetWindowTextA(edit, start.c_str());
  // Equal start and end place the caret behind the prefix without selecting it, so typing
  // continues after "TIT=" (position 4) instead of replacing it.
  SendMessageA(edit, EM_SETSEL, start.size(), static_cast<LPARAM>(start.size()));
}

void fieldChosen(HWND dialog) {
  const definition::FieldEntry* f = chosenField(dialog);
  const int t = f ? f->type : 0;
  // Only these types can use the span boxes.
  const bool words = t == 1 || t == 2 || (t >= 26 && t <= 31);
  HWND span = GetDlgItem(dialog, IDC_OC_SPAN);
  HWND extended = GetDlgItem(dialog, IDC_OC_EXTENDED_SPAN);
  // Disabling a box does not uncheck it, and ownSpanMode looks only at the check. Without this
  // step a span chosen for a word field would carry over to a field that has none.
  if (!words) {
    win::setChecked(dialog, IDC_OC_SPAN, false);
    win::setChecked(dialog, IDC_OC_EXTENDED_SPAN, false);
  }
  EnableWindow(extended, words);
  EnableWindow(span, words && !win::isChecked(dialog, IDC_OC_EXTENDED_SPAN));
  // Choosing a field discards whatever was typed in the key edit and starts again with the new
  // code.
  resetKey(dialog);
}

void addLine(HWND dialog, const std::string& line) {
  HWND lines = GetDlgItem(dialog, IDC_OC_LINES);
  // The search starts at -1 to cover the whole list. LB_ERR means no line matches even when case
  // is ignored, so the line is new and the loop can be skipped.
  if (SendMessageA(lines, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(line.c_str())) !=
      LB_ERR) {
    // LB_FINDSTRINGEXACT ignores case: a line differing only in it is added.
    const LRESULT count = SendMessageA(lines, LB_GETCOUNT, 0, 0);
    // All lines are compared, because the search reports just one match and that may be the case
    // variant. With "NOM=Rossi" listed, "NOM=ROSSI" is added but a second "NOM=Rossi" is dropped.
    for (LRESULT i = 0; i < count; ++i)
      if (win::listItemText(lines, i) == line) return;
  }
  win::addListItem(lines, line);
}

void addTyped(HWND dialog) {
  const KeyLine k = alternativeKeyLine(win::controlText(dialog, IDC_OC_KEY), ownSpanMode(dialog), fieldLookup());
  if (k.beep) MessageBeep(0);
  if (k.refused) messErrore(k.refused->code.c_str(), k.refused->insert.c_str(), state.session);
  // The beep and the message do not decide the outcome, the line does. When it is empty the typed
  // text stays in the edit for correction.
  if (k.line.empty()) return;
  addLine(dialog, k.line);
  resetKey(dialog);
  // With the focus back in the edit, Enter adds the next key instead of closing the dialog, as
  // IDOK depends on the focus.
  SetFocus(GetDlgItem(dialog, IDC_OC_KEY));
}

void keyList(HWND dialog) {
  const definition::FieldEntry* f = chosenField(dialog);
  if (!f) return;
  // The request lives on this stack frame and is passed by address. That works because
  // DialogBoxParamA returns only once the key list has closed, and the code block is freed after
  // that.
  KeyListRequest request{win::newText(f->code), ownSpanMode(dialog)};
  if (!request.code) {
    messErrore("G001", "", state.session);
    return;
  }
  const win::SessionSnapshot s = win::readSession(state.session);
  const auto picked = reinterpret_cast<HGLOBAL>(
      DialogBoxParamA(s.resources, "GetListaChiaviQuery", dialog, GetListaChiavi, reinterpret_cast<LPARAM>(&request)));
  GlobalFree(request.code);
  if (!picked) return;
  addLine(dialog, pickedKeyLine(f->code, ownSpanMode(dialog), win::blockText(picked)));
  GlobalFree(picked);
}

void finish(HWND dialog) {
  HWND lines = GetDlgItem(dialog, IDC_OC_LINES);
  std::vector<std::string> all;
  const LRESULT count = SendMessageA(lines, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) all.push_back(win::listItemText(lines, i));
  // Finishing with no lines gives the same result as cancelling.
  if (all.empty()) {
    EndDialog(dialog, 0);
    return;
  }
  const auto term = alternativeKeysTerm(all, fieldLookup());
  // Without a term the dialog stays open and the collected lines are kept.
  if (!term) {
    messErrore("S003", "", state.session);
    return;
  }
  HGLOBAL block = win::newText(term->display);
  if (!block) {
    messErrore("G001", "", state.session);
    return;
  }
  // The result has two parts: the display form travels in the block, the query form through the
  // shared state. The state is written only once the block exists, so a failed allocation leaves
  // the previous query untouched.
  state.alternativeQuery = term->query;
  EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

INT_PTR onInit(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_OC_FIELDS);
  // Each item carries its index in state.fields, because skipped types shift the rows. With types
  // 1, 3 and 1, rows 0 and 1 carry 0 and 2.
  for (size_t i = 0; i < state.fields.size(); ++i)
    if (offered(state.fields[i].type)) win::addComboItem(combo, state.fields[i].code, static_cast<LPARAM>(i));
  if (SendMessageA(combo, CB_GETCOUNT, 0, 0) <= 0) {
    // Posted rather than sent, so the parent handles it from its message queue and not in the
    // middle of this dialog's initialisation.
    PostMessageA(GetParent(dialog), WM_COMMAND, kNoFieldForAlternativeKeys, 0);
    EndDialog(dialog, 0);
    return TRUE;
  }
  SendMessageA(GetDlgItem(dialog, IDC_OC_LINES), LB_SETHORIZONTALEXTENT, 2000, 0);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  win::setChecked(dialog, IDC_OC_SPAN, false);
  win::setChecked(dialog, IDC_OC_EXTENDED_SPAN, false);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the boxes and the key prefix for the first field are
  // set up by this call.
  fieldChosen(dialog);
  SetFocus(GetDlgItem(dialog, IDC_OC_KEY));
  // FALSE keeps the focus set above; with TRUE the dialog manager would move it to its own default
  // control.
  return FALSE;
}

}  // namespace

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

extern "C" INT_PTR WINAPI OrChiaviProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        return onInit(dialog);
      case WM_DRAWITEM:
        drawButton(dialog, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      case kKeyListFileMissing:
        messErrore("H007", "", state.session);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            // Enter in the key edit arrives as IDOK too, and there it means "add this key". With
            // the focus anywhere else, such as on the button just clicked, IDOK completes the
            // dialog.
            if (GetFocus() == GetDlgItem(dialog, IDC_OC_KEY))
              addTyped(dialog);
            else
              finish(dialog);
            return TRUE;
          case IDCANCEL:
            // The collected lines are lost and state.alternativeQuery keeps its earlier value.
            EndDialog(dialog, 0);
            return TRUE;
          case IDC_OC_ADD:
            addTyped(dialog);
            return TRUE;
          case IDC_OC_FIELDS:
            if (HIWORD(wParam) == CBN_SELCHANGE) fieldChosen(dialog);
            return TRUE;
          case IDC_OC_EXTENDED_SPAN: {
            const bool extended = tolmeris::win::isChecked(dialog, IDC_OC_EXTENDED_SPAN);
            // Cleared before being disabled, since ownSpanMode tests the plain box first and would
            // otherwise report 1 instead of 2.
            if (extended) tolmeris::win::setChecked(dialog, IDC_OC_SPAN, false);
            EnableWindow(GetDlgItem(dialog, IDC_OC_SPAN), !extended);
            return TRUE;
          }
          case IDC_OC_REMOVE: {
            HWND lines = GetDlgItem(dialog, IDC_OC_LINES);
            const LRESULT at = SendMessageA(lines, LB_GETCURSEL, 0, 0);
            // With no line selected there is nothing to delete, and LB_ERR must not be passed on
            // as an index.
            if (at != LB_ERR) SendMessageA(lines, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
            return TRUE;
          }
          case IDC_OC_REMOVE_ALL:
            SendDlgItemMessageA(dialog, IDC_OC_LINES, LB_RESETCONTENT, 0, 0);
            return TRUE;
          case IDC_OC_KEY_LIST:
            keyList(dialog);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}
