// The editor of the system's stop-word list tolm_000\stopword.ths
// (command 261, "StopwordProc").
#include <windows.h>

#include <string>
#include <vector>

#include "frame.h"
#include "maintenance.h"
#include "stopword_list.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::maintenance {

using frame::program;

namespace {

std::string stopWordPath() {
  return win::readSession(program.session).databaseRoot + "\\tolm_000\\" + kStopWordFile;
}

// 1253 is the Windows code page for Greek and 1252 the one for Western European languages. The
// check of a new word and the saved file use the same choice.
int sessionCodePage() { return win::readSession(program.session).language == kLanguageGreek ? 1253 : 1252; }

// The list box is the only store of the words while the dialog is open, so both the check of a new
// word and the save read it back from here.
std::vector<std::string> listWords(HWND list) {
  std::vector<std::string> words;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, i, 0);
    // LB_GETTEXTLEN answers LB_ERR, which is negative, on failure; such an entry is left out.
    if (length < 0) continue;
    // LB_GETTEXT also writes a terminating zero, so the buffer is one longer: "and" needs 4
    // characters and is cut back to 3.
    std::string word(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(word.data()));
    word.resize(static_cast<size_t>(length));
    words.push_back(word);
  }
  return words;
}

}  // namespace

// Fills the list box from the file and returns 1 whether or not the file could be read.
LONG leggiListaStopword(HWND dialog, int listId) {
  win::WholeFile file = win::readWholeFile(dialog, stopWordPath(), program.session);
  // A list that cannot be read starts empty (the message shown).
  if (!file) return 1;
  for (const std::string& word : readStopWords(file.bytes))
    SendDlgItemMessageA(dialog, listId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(word.c_str()));
  return 1;
}

// Writes the list box's words to the file and returns their number. A failed write gives 0, the
// same value as a saved empty list.
LONG salvaListaStopword(HWND dialog, int listId) {
  const std::vector<std::string> words = listWords(GetDlgItem(dialog, listId));
  const std::string path = stopWordPath();
  // Written beside and moved over: a failed write leaves the list as it was.
  if (!replaceFileContent(win::win32FileSystem(), path, stopWordFile(words, sessionCodePage()))) {
    messErrore("F002", path.c_str(), program.session);
    return 0;
  }
  return static_cast<LONG>(words.size());
}

// Adding and removing change the list box alone. The file is written on OK, and Cancel drops the
// changes.
INT_PTR CALLBACK StopwordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        leggiListaStopword(dialog, IDC_STOPWORD_LIST);
        SendDlgItemMessageA(dialog, IDC_STOPWORD_EDIT, EM_LIMITTEXT, 20, 0);
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_STOPWORD_ADD: {
            const std::string typed = win::controlText(dialog, IDC_STOPWORD_EDIT);
            // An empty field is ignored without a beep.
            if (typed.empty()) return TRUE;
            std::string word;
            // The word goes into the list in the form checkNewStopWord returns in `word`, not as
            // typed. A refused word stays in the edit field, so that it can be corrected.
            if (checkNewStopWord(listWords(GetDlgItem(dialog, IDC_STOPWORD_LIST)), typed, sessionCodePage(),
                                 &word) != NewStopWord::added) {
              win::messageBeep();
              return TRUE;
            }
            SendDlgItemMessageA(dialog, IDC_STOPWORD_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(word.c_str()));
            win::setControlText(dialog, IDC_STOPWORD_EDIT, "");
            return TRUE;
          }
          case IDC_STOPWORD_REMOVE: {
            const LRESULT selected = SendDlgItemMessageA(dialog, IDC_STOPWORD_LIST, LB_GETCURSEL, 0, 0);
            // With no row selected LB_GETCURSEL gives LB_ERR, and nothing is deleted.
            if (selected != LB_ERR) SendDlgItemMessageA(dialog, IDC_STOPWORD_LIST, LB_DELETESTRING, selected, 0);
            return TRUE;
          }
          case IDOK:
            SetCursor(LoadCursorA(nullptr, IDC_WAIT));
            salvaListaStopword(dialog, IDC_STOPWORD_LIST);
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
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

// The authorization test comes first, so a user without it does not see the editor. The dialog
// does its own saving, so its result is not needed here.
void stopwordComando(HWND frameWindow) {
  if (frame::testAutorizzazioneComando(7, TRUE) <= 0) return;
  DialogBoxParamA(program.resources, "StopwordProc", frameWindow, StopwordProc, 0);
}

}  // namespace tolmeris::maintenance
