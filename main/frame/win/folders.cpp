// Folders of text windows: the folder commands (new, open, save, save as,
// delete), the name dialogs, the save offered when a folder closes or its
// database is closed, the copy of a record or a text window into a folder
// (command 214) and of a whole query result through the progress box, and
// cut, copy and paste in the active text window.
#include <windows.h>

#include <string>
#include <vector>

#include "folder_file.h"
#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// What a name dialog is given and fills: the creation record of the folder
// window, and the session that "save as" saves.
struct NameRequest {
  ParametriFinestra parameters{};
  // When null, endName saves the active session window instead.
  HWND session = nullptr;
  LONG saved = 1;  // what the save of a "save as" gave: 0 after its failure's message
};

// The three dialogs share their code and differ in what OK does: newFolder removes a stored folder
// of the same name, name only hands the name back, and saveAs also carries out the save.
enum class NameDialog { newFolder, name, saveAs };

// Handed by address to the progress box. It lives on the caller's stack, which is enough because
// the box is modal.
struct ExportPair {
  HWND query;
  HWND folder;
  bool firstPaint = true;
};

// A text that is missing gives an empty string, and one beyond 255 characters is cut.
std::string resourceText(UINT id) {
  char text[256] = {};
  LoadStringA(program.resources, id, text, sizeof text);
  return text;
}

// GetWindowTextA counts the terminator in its size but not in its result. With most = 255 the
// buffer has 256 bytes, and the string then shrinks to the characters really copied.
std::string captionOf(HWND window, int most = 255) {
  std::string text(static_cast<size_t>(most) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(window, text.data(), most + 1)));
  return text;
}

std::string carDirectory() {
  return sessionText(&SessioneDB::localRoot) + "\\car\\";
}

// A window whose session data cannot be locked gives 0.
int32_t kindOf(HWND session) {
  Locked<DatiSessione> d(datiFinestra(session));
  return d ? d->kind : 0;
}

HWND activeSessionWindow() {
  return reinterpret_cast<HWND>(GetWindowLongPtrA(program.frame, kFrameActiveSession));
}

std::vector<HWND> folderSessions() {
  std::vector<HWND> folders;
  for (HWND session : finestreSessioni()) {
    if (kindOf(session) == kFolderSession) folders.push_back(session);
  }
  return folders;
}

// A Yes/No question with the text of message `code`; true for Yes. Without
// the text nothing is asked and the answer is No.
bool askMessage(HWND owner, const char* code, const std::string& insert, UINT icon) {
  HGLOBAL composed = errore(code, insert.c_str(), program.session);
  if (!composed) return false;
  const std::string text = win::blockText(composed);
  // The composed block belongs to this function. It is freed once its text has been copied into
  // the string, before the question is shown.
  GlobalFree(composed);
  win::noteMessageCode(code, insert.c_str(), "");
  return win::showMessageBox(owner, text.c_str(), win::kProductCaption, MB_YESNO | icon) == IDYES;
}

// Reports what went wrong with a folder's files; true when nothing did.
bool reported(const FolderOutcome& outcome) {
  // Several causes share a message: F002 for a file that could not be opened, read or made, F003
  // for damaged content, F008 for a write that failed or did not finish. A caller for whom a
  // missing folder is no error has to sort that status out first, as eliminaCartella does.
  switch (outcome.status) {
    case FolderStatus::ok:
      return true;
    case FolderStatus::missing:
    case FolderStatus::unreadable:
    case FolderStatus::uncreatable:
      messErrore("F002", outcome.path.c_str(), program.session);
      return false;
    case FolderStatus::damaged:
      messErrore("F003", outcome.path.c_str(), program.session);
      return false;
    case FolderStatus::unwritable:
    case FolderStatus::unfinished:
      messErrore("F008", outcome.path.c_str(), program.session);
      return false;
    case FolderStatus::tooMany:
      messErrore("Q070", "", program.session);
      return false;
  }
  return false;
}

class WaitCursor {
 public:
  WaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
  ~WaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }
};

// Reaching the limit already counts as full, so the question must be asked before a text is added.
bool folderFull(HWND folder) {
  return finestreTesto(folder).size() >= kMostFolderTexts;
}

LOGFONTA sessionFont() {
  Locked<SessioneDB> s(program.session);
  return s ? s->queryFont : LOGFONTA{};
}

HWND newFolderWindow(const std::string& name) {
  ParametriFinestra parameters{};
  parameters.kind = kFolderSession;
  // A name too long for the field is cut to fit, with its terminator.
  lstrcpynA(parameters.name, name.c_str(), sizeof parameters.name);
  return creaFinestraSessione(parameters);
}

// Makes a text window of `kind` in `folder` holding `text`.
HWND addText(HWND folder, uint16_t kind, const std::string& text, const LOGFONTA& font, bool quiet = false) {
  ParametriFinestra parameters{};
  parameters.kind = kind;
  parameters.font = font;
  // The length leaves out the terminator.
  parameters.textLength = static_cast<int32_t>(text.size());
  parameters.text = win::newText(text);
  if (!parameters.text) {
    messErrore("G001", "", program.session);
    return nullptr;
  }
  return creaFinestraTesto(folder, parameters, false, quiet);
}

// A text marked here makes salvaCartellaAllaChiusura offer a save when its folder closes.
void markModified(HWND textWindow) {
  Locked<DatiTesto> d(reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(textWindow, kChildDataSlot)));
  if (d) d->modified = 1;
}

// Saves the text windows of `folder` under `name`: 1, or 0 after the failure's message.
LONG saveTexts(const std::string& typed, HWND folder) {
  const std::string name = folderNameOfCaption(typed);
  std::vector<FolderText> texts;
  for (HWND w : finestreTesto(folder)) texts.push_back({captionOf(w, static_cast<int>(kFolderCaptionKept)), testoFinestraTesto(w)});
  // The window takes the new name only after the files were written. A failed save leaves the old
  // caption, which still names what is stored.
  if (!reported(saveFolder(win::win32FileSystem(), carDirectory(), name, texts))) return 0;
  SetWindowTextA(folder, name.c_str());
  return 1;
}

// ---- The name dialogs

// The folder open under `name` closes without a question (mode 1): what is
// stored under its name is being replaced.
void closeOpenFolder(const std::string& name, int mode) {
  // Any other mode leaves open windows alone. The test of the kind matters too: a query session
  // may carry the same title and must not be destroyed.
  if (mode != 1) return;
  if (HWND open = finestraDaTitolo(name.c_str()); open && kindOf(open) == kFolderSession) DestroyWindow(open);
}

// EndDialog only marks the dialog as ended; it goes away after its procedure returns. The save
// below therefore finishes before DialogBoxParamA gives control back, and the caller can read
// request->saved at once.
void endName(HWND dialog, NameRequest* request, NameDialog which, const std::string& name) {
  request->parameters.kind = kFolderSession;
  lstrcpynA(request->parameters.name, name.c_str(), sizeof request->parameters.name);
  EndDialog(dialog, 1);
  if (which == NameDialog::saveAs) {
    WaitCursor wait;
    request->saved = salvaCartella(name, request->session ? request->session : activeSessionWindow());
  }
}

void nameOk(HWND dialog, NameRequest* request, NameDialog which) {
  std::string typed = win::controlText(dialog, IDC_FOLDER_NAME);
  // The edit control's limit applies to typing, not to a name put there by SetDlgItemTextA, so the
  // length is cut here as well.
  if (typed.size() > kLongestFolderName) typed.resize(kLongestFolderName);
  if (typed.empty()) {
    win::messageBeep();
    return;
  }
  std::string name;
  if (checkFolderName(typed, resourceText(IDS_SESSION_PREFIX), &name) != NameCheck::ok) {
    messErrore("Q060", "", program.session);
    return;
  }
  // A folder saved under its own name is not an open namesake to close; a
  // stored folder of that name is still replaced only after "S081".
  const bool itself = request->session && captionOf(request->session) == name;
  // Mode 1 makes an open window of that name count as taken and lets it be closed. Saving the
  // folder "Rome" from its own window gives mode 0, so that window is not destroyed before its
  // texts are saved. Otherwise "save as" follows its caller's mode, and the other dialogs use 1.
  const int mode = itself ? 0 : which == NameDialog::saveAs ? request->parameters.mode : 1;
  if (verificaNomeCartella(name, mode) == 0) {
    // A No leaves the dialog open, so another name can be typed.
    if (!askMessage(dialog, "S081", name, MB_ICONINFORMATION | MB_SYSTEMMODAL)) return;
    // A name taken for a save: the save replaces the stored folder only as
    // it commits, and deleting it first would lose it to a save that then
    // fails (or to a copy given up). A new empty folder replaces it now.
    if (which == NameDialog::newFolder)
      eliminaCartella(name, mode);
    else
      closeOpenFolder(name, mode);
  }
  endName(dialog, request, which, name);
}

INT_PTR nameDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, NameDialog which) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    auto* request = win::dialogParam<NameRequest>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, IDC_FOLDER_NAME, EM_LIMITTEXT,
                            which == NameDialog::newFolder ? kLongestFolderName : 20, 0);
        if (which == NameDialog::saveAs && request) SetDlgItemTextA(dialog, IDC_FOLDER_NAME, request->parameters.name);
        return TRUE;
      case WM_COMMAND:
        // Without a request there is nowhere to put the name, so OK is then left unhandled.
        if (LOWORD(wParam) == IDOK && request) {
          nameOk(dialog, request, which);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        break;
      default:
        break;
    }
    return FALSE;
  });
}

// ---- The list dialogs

struct Deletions {
  // The names wait here until OK. Taking one off the list deletes no file, and Cancel drops them
  // all.
  std::vector<std::string> marked;
};

// An empty result means that nothing is selected. The buffer has one byte more than LB_GETTEXTLEN
// reports, because LB_GETTEXT writes the terminator as well.
std::string selectedText(HWND list) {
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) return {};
  std::string text(static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, at, 0)) + 1, '\0');
  text.resize(static_cast<size_t>(SendMessageA(list, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

void fillFolderList(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
  // The pattern limits the search to the .car files of the folder directory.
  elencaCartelle(dialog, list, carDirectory() + "*.car");
  SendMessageA(list, LB_SETCURSEL, 0, 0);
}

void markForDeletion(HWND dialog, Deletions* deletions) {
  HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) {
    win::messageBeep();
    return;
  }
  // The name must be read before the line is deleted, since the selection goes with it.
  deletions->marked.push_back(selectedText(list));
  SendMessageA(list, LB_DELETESTRING, at, 0);
  // Selecting the first line again lets the button be pressed repeatedly. Once the list is empty
  // nothing can be selected and the next press just beeps.
  SendMessageA(list, LB_SETCURSEL, 0, 0);
}

// ---- Copying into folders

bool exportOk(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) {
    win::messageBeep();
    EndDialog(dialog, -1);
    return true;
  }
  // The item data becomes the dialog's result unchanged, so whatever SelectSessionDlgProc stores
  // there is what querySessionIntoFolder and copiaInCartella receive.
  EndDialog(dialog, static_cast<INT_PTR>(SendMessageA(list, LB_GETITEMDATA, at, 0)));
  return true;
}

// True when the user asked the copy to stop: an Escape among the waiting
// keys, or a press of the left button on the box's Cancel button.
bool stopAsked(HWND dialog) {
  // The copy runs inside one message of the progress box, so nobody dispatches its input
  // meanwhile. This function takes the waiting keys and mouse messages itself and throws away
  // those that ask for no stop, so they do not act later.
  bool stop = false;
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) stop = true;
  }
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  while (PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    if (m.message != WM_LBUTTONDOWN || !cancel) continue;
    // The coordinates are signed: a low word of 0xFFFB means -5, not 65531. The cast to short
    // keeps points left of or above the window correct.
    POINT at{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
    // The point is relative to the window that got the message, and the button's rectangle is in
    // screen coordinates, so the point is converted before the two are compared.
    ClientToScreen(m.hwnd, &at);
    RECT r{};
    GetWindowRect(cancel, &r);
    if (PtInRect(&r, at)) stop = true;
  }
  return stop;
}

// Asks where a query session is saved and copies its records there: the
// folder and its name, or false when the user gave up or the copy failed.
bool querySessionIntoFolder(HWND query, HWND* folder, std::string* name) {
  // Three outcomes: -1 for giving up or a dialog that could not be made, 0 for a new folder whose
  // name is asked next, and anything else is the window of an open folder.
  const INT_PTR chosen =
      DialogBoxParamA(program.resources, "SelectSessionSaveDlgProc", program.frame, SelectSessionDlgProc, 0);
  if (chosen == -1) return false;
  if (chosen == 0) {
    NameRequest request;
    if (DialogBoxParamA(program.resources, "SessionName", program.frame, SessionNameProc,
                        reinterpret_cast<LPARAM>(&request)) != 1) {
      return false;
    }
    *name = request.parameters.name;
    *folder = newFolderWindow(*name);
    if (!*folder) return false;
  } else {
    *folder = reinterpret_cast<HWND>(chosen);
    *name = captionOf(*folder, static_cast<int>(kLongestFolderName));
  }
  ExportPair pair{query, *folder};
  // Only 1 counts as copied; a cancel before the start and a failed copy both give false.
  return DialogBoxParamA(program.resources, "EsportaDlgProc", program.frame, EsportaDlgProc,
                         reinterpret_cast<LPARAM>(&pair)) == 1;
}

// The check of a query session's database before its record is copied, as
// activating the session makes it.
bool sessionDatabaseReady(HWND session, HWND recordWindow) {
  // The order matters: testVariazioni and refreshDatabase work on the session's current database,
  // so the window's own database has to be made current first. The record window is checked last,
  // against the refreshed state.
  if (attivaDatabaseSessione(datiFinestra(session)) <= 0) return false;
  LONG count = 0;
  const LONG changed = testVariazioni(program.frame, program.session, &count);
  if (changed < 0 || refreshDatabase(program.frame, program.session, changed, count) <= 0) return false;
  return verificaFinestraRisultato(program.frame, recordWindow, program.session, changed, nextRecordNumber()) >= 1;
}

}  // namespace

// Gives -1 for an empty or blank name after its message, 0 for a name that is taken, and 1 for a
// free one.
int verificaNomeCartella(const std::string& name, int mode) {
  if (name.find_first_not_of(' ') == std::string::npos) {
    messErrore("Q060", "", program.session);
    return -1;
  }
  // In mode 1 an open window with that title is enough to take the name, even when no file has
  // been stored yet.
  if (mode == 1 && finestraDaTitolo(name.c_str())) return 0;
  return win::win32FileSystem().exists(carDirectory() + name + ".car") ? 0 : 1;
}

void eliminaCartella(const std::string& name, int mode) {
  const FolderOutcome outcome = deleteFolder(win::win32FileSystem(), carDirectory(), name);
  // A missing folder is no error here: in mode 1 the name may be taken by an open window that was
  // never saved.
  if (outcome.status != FolderStatus::missing) reported(outcome);
  // The folder open under that name goes without a question: its files are gone.
  closeOpenFolder(name, mode);
}

// Fills the list with the names behind the files that match. No match leaves the list empty and
// still gives 1.
LONG elencaCartelle(HWND, HWND list, const std::string& pattern) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // A directory whose name fits the pattern is not a folder file and is left out.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  for (const std::string& name : folderNamesFromFiles(files)) win::addListItem(list, name);
  return 1;
}

// A folder is saved under the given name. Any other session is first copied into a folder the user
// picks, and both the window and the name are replaced by that choice, so the given name then
// plays no part. Gives 0 when the user gives up or something fails.
LONG salvaCartella(const std::string& name, HWND session) {
  if (!session || !IsWindow(session)) return 0;
  std::string target = name;
  HWND folder = session;
  if (kindOf(session) != kFolderSession && !querySessionIntoFolder(session, &folder, &target)) return 0;
  return saveTexts(target, folder);
}

LONG apriCartella(const std::string& name) {
  for (HWND session : finestreSessioni()) {
    // The captions of all session windows are compared, not just those of folders, so a name
    // already in use on the screen is refused.
    if (folderNameOfCaption(captionOf(session)) == name) {
      messErrore("S077", name.c_str(), program.session);
      return 0;
    }
  }
  const std::string directory = carDirectory();
  std::vector<FolderText> texts;
  const FolderOutcome outcome = readFolder(win::win32FileSystem(), directory, name, &texts);
  // A folder that is damaged, or has one unreadable file besides its .car file, still opens with
  // the texts that could be read. For "Rome", an unreadable Rome.car stops the opening, while
  // another unreadable file does not.
  const bool opened = outcome.status == FolderStatus::ok || outcome.status == FolderStatus::damaged ||
                      (outcome.status == FolderStatus::unreadable && outcome.path != directory + name + ".car");
  if (!opened) {
    reported(outcome);
    return 0;
  }
  HWND folder = newFolderWindow(name);
  if (!folder) return 0;
  aggiornaMenu(program.frame);
  const LOGFONTA font = sessionFont();
  HWND first = nullptr;
  for (const FolderText& t : texts) {
    HWND made = addText(folder, 2, t.text, font, true);
    // The first window that cannot be made ends the loop; the texts already shown stay.
    if (!made) break;
    if (!first) first = made;
  }
  if (first) {
    SendMessageA(first, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(program.frame), 0);
    abilitaMenuTesto();
  }
  // The problem is reported only now, after the readable texts are on show. The result is then 0
  // although the folder window exists, so 0 does not mean that nothing was opened.
  return reported(outcome) ? 1 : 0;
}

// Gives 1 when nothing was changed, when the user declined the save or gave up naming the folder,
// and when the save succeeded. It gives 0 after a save that failed.
LONG salvaCartellaAllaChiusura(HWND folder) {
  bool changed = false;
  for (HWND w : finestreTesto(folder)) changed = changed || finestraTestoModificata(w);
  if (!changed) return 1;
  if (win::askYesNo(program.frame, resourceText(IDS_SAVE_FOLDER_QUESTION).c_str()) != IDYES) return 1;
  const std::string caption = captionOf(folder, static_cast<int>(kLongestFolderName));
  const std::string prefix = resourceText(IDS_FOLDER_PREFIX);
  // The prefix followed by a digit marks a folder that still has its automatic name, such as the
  // prefix and "3", so a real name is asked for. The size is compared first so that the character
  // after the prefix exists.
  if (caption.size() > prefix.size() && caption.compare(0, prefix.size(), prefix) == 0 &&
      caption[prefix.size()] >= '0' && caption[prefix.size()] <= '9') {
    NameRequest request;
    request.session = folder;
    lstrcpynA(request.parameters.name, caption.c_str(), sizeof request.parameters.name);
    const INT_PTR named = DialogBoxParamA(program.resources, "SessionName", program.frame, SalvaConNomeProc,
                                          reinterpret_cast<LPARAM>(&request));
    // The dialog has already saved by the time it returns, so its outcome is read from the
    // request. A cancel counts as closing without saving.
    return named == 1 ? request.saved : 1;
  }
  return saveTexts(caption, folder);
}

// Asks once for each session of the given database that is not a folder. The result of a save is
// not looked at, so giving up on one session does not keep the next from being offered.
void offriSalvataggioSessioni(int32_t database) {
  for (HWND session : finestreSessioni()) {
    int32_t kind = 0, code = 0;
    {
      // The values are copied out so that the session's data is not locked while the question and
      // the save run.
      Locked<DatiSessione> d(datiFinestra(session));
      if (!d) continue;
      kind = d->kind;
      code = d->database;
    }
    if (kind == kFolderSession || code != database) continue;
    const std::string caption = captionOf(session);
    if (askMessage(program.frame, "S085", caption, MB_ICONQUESTION)) salvaCartella(caption, session);
  }
}

int prossimoNumeroCartella() {
  std::vector<std::string> captions;
  for (HWND folder : folderSessions()) captions.push_back(captionOf(folder));
  // The number depends on the captions of the folders open now, not on the stored files.
  return nextFolderNumber(captions, resourceText(IDS_FOLDER_PREFIX));
}

// Copies the records one by one as texts. It gives 1 also when it stopped early, at a full folder
// or at the user's wish, so that the part already copied is still saved: a stop after 12 of 40
// records keeps 12 texts. It gives 0 when a record, its lines or its window could not be had.
LONG esportaSessione(HWND dialog, HWND query, HWND folder) {
  HWND recordWindow = nullptr;
  {
    Locked<DatiSessione> d(datiFinestra(query));
    if (d) recordWindow = d->resultWindow;
  }
  int32_t count = 0;
  {
    Locked<DatiFinestraRecord> w(recordWindowData(recordWindow));
    if (!w) return 0;
    count = w->count;
  }
  const LOGFONTA font = sessionFont();
  bool stopped = false;
  // Positions in the result count from 1, so the last one is count itself.
  for (int32_t i = 1; i <= count; ++i) {
    if (folderFull(folder)) {
      stopped = true;
      break;
    }
    LONG record = 0;
    {
      // The window's data is locked anew for each record and released before the record is read
      // and its text window made.
      Locked<DatiFinestraRecord> w(recordWindowData(recordWindow));
      if (!w) return 0;
      record = takeDocMem(nullptr, i, w->result, w->order, program.session);
    }
    if (record <= 0) return 0;
    std::vector<DisplayLine> lines;
    const int read = righeRecord(recordWindow, record, &lines);
    if (read < 0) return 0;
    // A negative read has already ended the copy. A read of 0 adds no text, and the loop goes on
    // with the next record.
    if (read > 0 && !addText(folder, 1, joinDisplayLines(lines, GroupBreak::onChange), font)) return 0;
    SetDlgItemTextA(dialog, IDC_EXPORT_COUNT, (std::to_string(i) + " / " + std::to_string(count)).c_str());
    // After the last record nothing is asked, so a key pressed at that moment cannot make a
    // finished copy look like a stopped one.
    if (i < count && stopAsked(dialog)) {
      stopped = true;
      break;
    }
  }
  if (stopped) messErrore("Q070", "", program.session);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  return 1;
}

// Copies the window on show into a folder as a new text. A text window is copied into its own
// folder; a record goes into the folder chosen, or into a new one. Giving up the choice gives 1,
// since it is no failure.
LONG copiaInCartella(HWND window) {
  if (!window || !IsWindow(window)) return 0;
  const LONG_PTR mark = GetWindowLongPtrA(window, kChildKindSlot);
  if (mark != kRecordWindowMark && mark != kTextWindowMark) return 0;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  WaitCursor wait;
  const HWND source = GetParent(window);
  if (!datiFinestra(source)) return 0;
  std::string text;
  LOGFONTA font{};
  if (mark == kRecordWindowMark) {
    // The check comes before the lines are read, because it may change the current database and
    // read its definition again.
    if (!sessionDatabaseReady(source, window)) return 0;
    text = joinDisplayLines(righeFinestraRecord(window), GroupBreak::onGreater);
    Locked<DatiFinestraRecord> w(recordWindowData(window));
    if (w) font = w->font;
  } else {
    text = testoFinestraTesto(window);
    Locked<DatiTesto> d(reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(window, kChildDataSlot)));
    if (d) font = d->font;
  }
  HWND target = source;
  if (mark == kRecordWindowMark) {
    INT_PTR chosen = 0;
    // Without an open folder there is nothing to choose from. The dialog is skipped, and the 0
    // that stays in chosen leads to a new folder.
    if (!folderSessions().empty()) {
      chosen = DialogBoxParamA(program.resources, "SelectSessionDlgProc", program.frame, SelectSessionDlgProc, 0);
      if (chosen == -1) return 1;
    }
    // The new folder's name is the prefix with the next free number, the form that the save at
    // closing recognises as not yet named.
    target = chosen ? reinterpret_cast<HWND>(chosen)
                    : newFolderWindow(resourceText(IDS_FOLDER_PREFIX) + std::to_string(prossimoNumeroCartella()));
    if (!target) return 0;
  }
  if (folderFull(target)) {
    win::messageBeep();
    return 0;
  }
  // The source's mark is passed on as the kind of the new text window.
  HWND made = addText(target, static_cast<uint16_t>(mark), text, font);
  if (!made) return 0;
  // The copy exists only on the screen so far, so it is marked for the save question at closing.
  markModified(made);
  return 1;
}

// Cut, copy and paste act only on an active text window. The message is posted to its edit control
// after the data lock is released, so the work is done when the queue is next dispatched, not on
// return from here.
void inoltraAppunti(int command) {
  const HWND child = sessioneAttiva(nullptr);
  if (!child || GetWindowLongPtrA(child, kChildKindSlot) != kTextWindowMark) return;
  HWND edit = nullptr;
  {
    Locked<DatiTesto> d(reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(child, kChildDataSlot)));
    if (d) edit = d->edit;
  }
  if (!edit) return;
  const UINT message = command == CMD_CUT ? WM_CUT : command == CMD_COPY ? WM_COPY : WM_PASTE;
  PostMessageA(edit, message, 0, 0);
}

// The active session is read once at the start. The two save commands do nothing without one, and
// the clipboard commands find their own window.
void comandoCartella(HWND frame, int command) {
  const HWND session = activeSessionWindow();
  switch (command) {
    case CMD_NEW_FOLDER: {
      NameRequest request;
      request.parameters.kind = kFolderSession;
      if (DialogBoxParamA(program.resources, "NewSessionName", frame, NewSessionNameProc,
                          reinterpret_cast<LPARAM>(&request)) == 1 &&
          request.parameters.name[0]) {
        creaFinestraSessione(request.parameters);
      }
      return;
    }
    case CMD_OPEN_FOLDER: {
      const INT_PTR chosen = DialogBoxParamA(program.resources, "ApriCartella", frame, ApriCartellaProc, 0);
      // Covers both the 0 of a cancel and the -1 of a dialog that could not be made.
      if (chosen <= 0) return;
      HGLOBAL block = reinterpret_cast<HGLOBAL>(chosen);
      const std::string name = win::blockText(block);
      // ApriCartellaProc made this block to carry the name out of the dialog, and it is freed here
      // once the name is copied.
      GlobalFree(block);
      WaitCursor wait;
      apriCartella(name);
      return;
    }
    case CMD_SAVE_FOLDER: {
      if (!session) return;
      std::string name = captionOf(session, static_cast<int>(kLongestFolderName));
      const std::string prefix = resourceText(IDS_FOLDER_PREFIX);
      // Here the prefix alone is enough to ask for a name; the save at closing also wants a digit
      // after it. SessionNameProc only hands the name back, and the save follows below.
      if (name.compare(0, prefix.size(), prefix) == 0) {
        NameRequest request;
        request.session = session;
        if (DialogBoxParamA(program.resources, "SessionName", frame, SessionNameProc,
                            reinterpret_cast<LPARAM>(&request)) != 1) {
          return;
        }
        name = request.parameters.name;
      }
      WaitCursor wait;
      salvaCartella(name, session);
      return;
    }
    case CMD_SAVE_FOLDER_AS: {
      if (!session) return;
      if (kindOf(session) == kFolderSession) {
        NameRequest request;
        request.session = session;
        // With mode 1 another open folder of the chosen name counts as taken and is closed after a
        // Yes. The save itself happens inside the dialog, so its result needs no look here.
        request.parameters.mode = 1;
        lstrcpynA(request.parameters.name, captionOf(session).c_str(), sizeof request.parameters.name);
        DialogBoxParamA(program.resources, "SessionName", frame, SalvaConNomeProc, reinterpret_cast<LPARAM>(&request));
        return;
      }
      HWND result = nullptr;
      {
        Locked<DatiSessione> d(datiFinestra(session));
        if (d) result = d->resultWindow;
      }
      // A session that is not a folder can be saved only when its result window has data to copy.
      if (recordWindowData(result)) salvaCartella(captionOf(session), session);
      return;
    }
    case CMD_DELETE_FOLDER:
      DialogBoxParamA(program.resources, "CancCartella", frame, CancCartellaProc, 0);
      return;
    case CMD_COPY_SPECIAL: {
      // Nothing shown to copy: "Q085".
      const HWND child = sessioneAttiva(nullptr);
      const LONG_PTR mark = child ? GetWindowLongPtrA(child, kChildKindSlot) : 0;
      if (mark != kRecordWindowMark && mark != kTextWindowMark) {
        messErrore("Q085", "", program.session);
        return;
      }
      copiaInCartella(child);
      return;
    }
    case CMD_CUT:
    case CMD_COPY:
    case CMD_PASTE:
      inoltraAppunti(command);
      return;
    default:
      return;
  }
}

INT_PTR CALLBACK NewSessionNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return nameDialog(dialog, message, wParam, lParam, NameDialog::newFolder);
}

INT_PTR CALLBACK SessionNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return nameDialog(dialog, message, wParam, lParam, NameDialog::name);
}

INT_PTR CALLBACK SalvaConNomeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return nameDialog(dialog, message, wParam, lParam, NameDialog::saveAs);
}

INT_PTR CALLBACK ApriCartellaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        fillFolderList(dialog);
        return TRUE;
      case WM_COMMAND: {
        const bool chosen =
            LOWORD(wParam) == IDOK || (LOWORD(wParam) == IDC_FOLDER_LIST && HIWORD(wParam) == LBN_DBLCLK);
        if (chosen) {
          const std::string name = selectedText(GetDlgItem(dialog, IDC_FOLDER_LIST));
          // With nothing selected the dialog stays open.
          if (name.empty()) return TRUE;
          HGLOBAL block = win::newText(name);
          if (!block) messErrore("G001", "", program.session);
          // The dialog's result is the block's handle, which the caller must free. If the block
          // could not be made the result is 0, and the caller treats it like a cancel after the
          // message.
          EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        break;
      }
      default:
        break;
    }
    return FALSE;
  });
}

INT_PTR CALLBACK CancCartellaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    win::DialogState<Deletions> deletions(dialog, message);
    switch (message) {
      case WM_INITDIALOG:
        fillFolderList(dialog);
        return TRUE;
      case WM_COMMAND:
        if (!deletions) break;
        if (LOWORD(wParam) == IDC_FOLDER_DELETE ||
            (LOWORD(wParam) == IDC_FOLDER_LIST && HIWORD(wParam) == LBN_DBLCLK)) {
          markForDeletion(dialog, deletions.get());
          return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
          // The names are copied so that the loop does not depend on the dialog's state once the
          // dialog has been ended.
          const std::vector<std::string> marked = deletions->marked;
          EndDialog(dialog, 1);
          WaitCursor wait;
          // Mode 1 also closes an open folder window of that name, without a save question.
          for (const std::string& name : marked) eliminaCartella(name, 1);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        break;
      default:
        break;
    }
    return FALSE;
  });
}

// The result is a folder's window handle, 0 for a new folder or -1 for giving up. 0 is a real
// choice here, so a cancel must not end with it as it does in the other dialogs.
INT_PTR CALLBACK SelectSessionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(
      dialog, program.session,
      [&]() -> INT_PTR {
        switch (message) {
          case WM_INITDIALOG: {
            HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
            for (HWND folder : folderSessions()) {
              win::addListItem(list, captionOf(folder), reinterpret_cast<LPARAM>(folder));
            }
            // The entry for a new folder carries 0 as its data and is selected at the start, so a
            // plain OK makes a new folder.
            const LRESULT fresh = win::addListItem(list, resourceText(IDS_NEW_FOLDER_ENTRY), 0);
            SendMessageA(list, LB_SETCURSEL, fresh, 0);
            SetFocus(list);
            // FALSE tells the dialog manager that the focus was set here; TRUE would move it to
            // the first control.
            return FALSE;
          }
          case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == IDC_FOLDER_LIST && HIWORD(wParam) == LBN_DBLCLK)) {
              return exportOk(dialog);
            }
            if (LOWORD(wParam) == IDCANCEL) {
              EndDialog(dialog, -1);
              return TRUE;
            }
            break;
          default:
            break;
        }
        return FALSE;
      },
      -1);
}

INT_PTR CALLBACK EsportaDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    auto* pair = win::dialogParam<ExportPair>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        if (pair) {
          SetDlgItemTextA(dialog, IDC_EXPORT_WHAT,
                          (captionOf(pair->query) + "  >  " + captionOf(pair->folder)).c_str());
        }
        return TRUE;
      case WM_PAINT:
        // The copy starts at the first paint and by a posted message, so the box is on the screen
        // before the long work begins. The flag keeps later paints from starting it again.
        if (pair && pair->firstPaint) {
          pair->firstPaint = false;
          PostMessageA(dialog, WM_COMMAND, IDC_EXPORT_START, 0);
        }
        break;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDC_EXPORT_START && pair) {
          // The whole copy runs within this message, which is why esportaSessione has to look for
          // a stop itself through stopAsked.
          EndDialog(dialog, esportaSessione(dialog, pair->query, pair->folder) > 0 ? 1 : 0);
          return TRUE;
        }
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        break;
      default:
        break;
    }
    return FALSE;
  });
}

}  // namespace tolmeris::frame
