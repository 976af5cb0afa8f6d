// The management of dictionaries: the list of thesauri of command 259, the
// list of synonym dictionaries of command 260 and the second set of entry points (new, open, delete, register for
// either kind), with their dialogs.
#include <windows.h>

#include <string>

#include "lexara.h"
#include "library_state.h"
#include "synonym_editor_dialog.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tree_editor.h"

using namespace tolmeris;
using namespace tolmeris::lexara;

namespace {

// What the list of thesauri ends with.
enum ListChoice : INT_PTR { kCancelled = 0, kNew = 1, kOpen = 2, kDelete = 3, kAdd = 4 };

// The entry chosen in a list box of dictionary names, as the current one.
bool chooseSelected(HWND dialog, int list, uint8_t kind) {
  HWND box = GetDlgItem(dialog, list);
  const LRESULT item = SendMessageA(box, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR) {
    messErrore("C007", "", state().session);
    return false;
  }
  makeCurrent(win::listItemText(box, item), kind, static_cast<int>(SendMessageA(box, LB_GETITEMDATA, item, 0)));
  return true;
}

// The list of one kind of dictionary: "ThesaurusProc" of the thesauri,
// "SinonimiProc" of the synonym dictionaries. A new name, or a dictionary of
// the list.
INT_PTR dictionaryListProc(HWND dialog, UINT message, WPARAM wParam, uint8_t kind) {
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        SendDlgItemMessageA(dialog, IDC_THS_NEW_NAME, EM_LIMITTEXT, thesaurus::kListNameBytes, 0);
        bool readable = true;
        fillNames(GetDlgItem(dialog, IDC_THS_LIST), readList(dialog, &readable), kind);
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_THS_LIST:
            if (HIWORD(wParam) != LBN_DBLCLK) return FALSE;
            [[fallthrough]];
          case IDC_THS_OPEN:
            if (chooseSelected(dialog, IDC_THS_LIST, kind)) EndDialog(dialog, kOpen);
            return TRUE;
          case IDC_THS_DELETE:
            if (chooseSelected(dialog, IDC_THS_LIST, kind)) EndDialog(dialog, kDelete);
            return TRUE;
          case IDC_THS_NEW:
          case IDC_THS_ADD: {
            const int r = registerTyped(dialog, IDC_THS_NEW_NAME, kind);
            if (r < 0) EndDialog(dialog, kCancelled);
            if (r > 0) EndDialog(dialog, LOWORD(wParam) == IDC_THS_NEW ? kNew : kAdd);
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, kCancelled);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

INT_PTR CALLBACK thesaurusListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return dictionaryListProc(dialog, message, wParam, thesaurus::kKindThesaurus);
}

INT_PTR CALLBACK synonymListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return dictionaryListProc(dialog, message, wParam, thesaurus::kKindSynonyms);
}

// A dictionary registered to be brought from elsewhere: its file is left for
// the user to place, under the name "S019" gives.
void leaveFileToPlace() {
  auto fs = files(state().owner);
  fs->remove(state().path);
  const std::string& path = state().path;
  const size_t slash = path.find_last_of('\\');
  messErrore("S019", path.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), state().session);
}

// Asks "S025" and deletes the current dictionary on Yes. -1 when the
// question's text cannot be built.
LONG deleteCurrent() {
  const std::string text = messageText("S025", state().name);
  if (text.empty()) return -1;
  if (win::showMessageBox(state().owner, text.c_str(), win::kProductCaption, MB_YESNO | MB_ICONQUESTION) == IDNO)
    return 1;
  auto fs = files(state().owner);
  reported(thesauri::removeDictionary(*fs, systemFolder(), state().name, state().kind));
  return 1;
}

INT_PTR runDialog(const char* templateName, DLGPROC procedure) {
  return DialogBoxParamA(resources(), templateName, state().owner, procedure, 0);
}

// Runs a list of dictionaries of either kind ("LeggiDizionari" or
// "LeggiDizionariDel"). True when one was chosen, which is then the current
// dictionary; otherwise `answer` is what the export returns: 0 when the list
// could not be read, 1 when the user cancelled.
bool chooseFromList(const char* templateName, LONG* answer) {
  const INT_PTR chosen = runDialog(templateName, LeggiDizionari);
  if (chosen == -1 || chosen == 0) {
    *answer = chosen == -1 ? 0 : 1;
    return false;
  }
  // The dialog hands back the chosen file's name in a block of its own.
  win::GlobalBlock fileName(reinterpret_cast<HGLOBAL>(chosen));
  state().path = systemFolder().file(win::blockText(fileName.get()));
  return true;
}

struct CallEnd {
  ~CallEnd() { endCall(); }
};

// Runs the body of an export as one call of the library: the caller's window,
// session and date (of the calls that pass one) held for its length, and its
// failure ended with `failed` and the message of the guard.
template <typename Body>
LONG exportCall(LONG failed, HWND owner, HGLOBAL session, HGLOBAL date, Body body) {
  return win::guardExport(failed, session, [&]() -> LONG {
    beginCall(owner, session, date);
    CallEnd end;
    return body();
  });
}

}  // namespace

LONG WINAPI thesauri(HWND owner, HGLOBAL session) {
  return exportCall(0, owner, session, nullptr, [&]() -> LONG {
    switch (runDialog("ThesaurusProc", thesaurusListProc)) {
      case kNew:
        runDialog("CreaDict", DictProc);
        return 1;
      case kOpen:
        if (!openThesaurusForEditing()) return -1;
        runDialog("OpenDict", OpenDict);
        return 1;
      case kDelete:
        return deleteCurrent();
      case kAdd:
        leaveFileToPlace();
        return 1;
      default:
        return 1;
    }
  });
}

LONG WINAPI sinonimi(HWND owner, HGLOBAL session) {
  return exportCall(0, owner, session, nullptr, [&]() -> LONG {
    switch (runDialog("SinonimiProc", synonymListProc)) {
      case kNew:
      case kOpen:
        runSynonymEditor(state().owner, state().path);
        return 1;
      case kDelete:
        return deleteCurrent();
      case kAdd:
        leaveFileToPlace();
        return 1;
      default:
        return 1;
    }
  });
}

LONG WINAPI nuovoDict(HWND owner, HGLOBAL session, HGLOBAL date) {
  return exportCall(-1, owner, session, date, [&]() -> LONG {
    if (runDialog("DictNew", DictNewProc) != 1) return 1;
    if (state().kind == thesaurus::kKindThesaurus)
      runDialog("CreaDict", DictProc);
    else
      runSynonymEditor(state().owner, state().path);
    return 1;
  });
}

LONG WINAPI addDict(HWND owner, HGLOBAL session) {
  return exportCall(0, owner, session, nullptr, [&]() -> LONG {
    if (runDialog("DictAdd", DictNewProc) == 1) leaveFileToPlace();
    return 1;
  });
}

LONG WINAPI apriDict(HWND owner, HGLOBAL session, HGLOBAL date) {
  return exportCall(-1, owner, session, date, [&]() -> LONG {
    LONG answer = 0;
    if (!chooseFromList("LeggiDizionari", &answer)) return answer;
    if (state().kind != thesaurus::kKindThesaurus) {
      runSynonymEditor(state().owner, state().path);
      return 1;
    }
    if (!openThesaurusForEditing()) return -1;
    runDialog("OpenDict", OpenDict);
    return 1;
  });
}

LONG WINAPI cancellaDict(HWND owner, HGLOBAL session, HGLOBAL date) {
  return exportCall(-1, owner, session, date, [&]() -> LONG {
    LONG answer = 0;
    if (!chooseFromList("LeggiDizionariDel", &answer)) return answer;
    return deleteCurrent();
  });
}

INT_PTR CALLBACK DictNewProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, IDC_DICT_NAME, EM_LIMITTEXT, thesaurus::kListNameBytes, 0);
        CheckRadioButton(dialog, IDC_DICT_SYNONYMS, IDC_DICT_HIERARCHY, IDC_DICT_HIERARCHY);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: {
            const uint8_t kind =
                win::isChecked(dialog, IDC_DICT_SYNONYMS) ? thesaurus::kKindSynonyms : thesaurus::kKindThesaurus;
            const int r = registerTyped(dialog, IDC_DICT_NAME, kind);
            if (r != 0) EndDialog(dialog, r > 0 ? 1 : 0);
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

INT_PTR CALLBACK LeggiDizionari(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // The list read when the dialog starts, kept for the switch of kind.
  struct Listed {
    std::vector<thesauri::DictionaryEntry> entries;
  };
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    win::DialogState<Listed> listed(dialog, message);
    auto kindShown = [&] {
      return win::isChecked(dialog, IDC_DICT_SYNONYMS) ? thesaurus::kKindSynonyms : thesaurus::kKindThesaurus;
    };
    switch (message) {
      case WM_INITDIALOG: {
        bool readable = true;
        listed->entries = readList(dialog, &readable);
        if (!readable) {
          EndDialog(dialog, -1);
          return TRUE;
        }
        CheckRadioButton(dialog, IDC_DICT_SYNONYMS, IDC_DICT_HIERARCHY, IDC_DICT_HIERARCHY);
        fillNames(GetDlgItem(dialog, IDC_DICT_LIST), listed->entries, thesaurus::kKindThesaurus);
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_DICT_SYNONYMS:
          case IDC_DICT_HIERARCHY:
            if (HIWORD(wParam) != BN_CLICKED || !listed) return FALSE;
            fillNames(GetDlgItem(dialog, IDC_DICT_LIST), listed->entries, kindShown());
            return TRUE;
          case IDOK: {
            if (!chooseSelected(dialog, IDC_DICT_LIST, kindShown())) return TRUE;
            const std::string& path = state().path;
            HGLOBAL fileName = win::newText(path.substr(path.find_last_of('\\') + 1));
            if (!fileName) {
              messErrore("G001", "", state().session);
              EndDialog(dialog, 0);
              return TRUE;
            }
            EndDialog(dialog, reinterpret_cast<INT_PTR>(fileName));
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
