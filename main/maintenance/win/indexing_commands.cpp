// The indexing options of a database ("StopWord"), the choice of the data
// file to index (command 229 through avviaIndicizzazione) and the reset of
// the current database (command 263).
#include <windows.h>
// These need windows.h before them.
#include <commdlg.h>

#include <string>

#include "database_reset.h"
#include "frame.h"
#include "indexing_options.h"
#include "maintenance.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::maintenance {

using frame::program;
using win::Locked;

namespace {

// Both the block's allocation and nMaxFile take this size, so the file dialog cannot write past
// the end of the block.
constexpr size_t kDataFileNameSize = 2048;
// The position in this array is the option's number for toggle() and the index into checks(). A
// click on IDC_OPTIONS_DIGITS, for instance, is found at 2 and becomes toggle(2), so the order
// here has to match the one IndexingOptions uses.
constexpr int kOptionBoxes[] = {IDC_OPTIONS_STOPWORDS, IDC_OPTIONS_SHORT_WORDS, IDC_OPTIONS_DIGITS,
                                IDC_OPTIONS_POSITIONS, IDC_OPTIONS_CODED};

// The options as the session keeps them (the field table's first entry and
// the session block).
IndexingOptions sessionOptions() {
  // The defaults of IndexingOptions are the answer when the session cannot be locked; without a
  // field table only the three options kept there stay at their defaults.
  IndexingOptions o;
  Locked<SessioneDB> s(program.session);
  if (!s) return o;
  o.positions = static_cast<uint8_t>(s->wordPositions);
  o.coded = static_cast<uint8_t>(s->textsCoded);
  // The table's handle is read from the session block, so the session stays locked around this
  // second lock; the destructors release the two in reverse order.
  Locked<TabellaCampi> fields(s->fieldTable);
  if (fields) {
    o.stopWords = static_cast<uint8_t>(fields->stopWords);
    o.shortWords = static_cast<uint8_t>(fields->keyRuleFirst);
    o.digits = static_cast<uint8_t>(fields->keyRuleSecond);
  }
  return o;
}

// Changes memory only. fdef.def keeps its options until writeOptions runs, which lets the dialog
// undo its changes by calling this again with the earlier values.
void setSessionOptions(const IndexingOptions& o) {
  Locked<SessioneDB> s(program.session);
  if (!s) return;
  s->wordPositions = o.positions;
  s->textsCoded = o.coded;
  Locked<TabellaCampi> fields(s->fieldTable);
  if (fields) {
    fields->stopWords = o.stopWords;
    fields->keyRuleFirst = o.shortWords;
    fields->keyRuleSecond = o.digits;
  }
}

bool databaseIsOpen() {
  Locked<SessioneDB> s(program.session);
  // Code 0 means no database, and a session that cannot be locked gives the same answer.
  return s && s->databaseCode != 0;
}

// Lives from one dialog message to the next, so that Cancel can still reach the values read at
// WM_INITDIALOG.
struct OptionsState {
  IndexingOptions opened;
};

// Writes the options under the database lock, once earlier writers' work is
// settled; false after the message.
bool writeOptions(HWND dialog, IndexingOptions options) {
  // The lock's own wait and messages ("F002" unless the user gave up).
  auto held = holdDatabase(dialog);
  if (!held) return false;
  const update::Database db = held->database();
  // The && keeps the options from being written unless the settling succeeded. The call gets the
  // address of this function's own copy, and the session afterwards takes whatever that copy then
  // holds.
  bool written = update::settleUnfinishedUpdates(db, messageHost(), messageReport()) &&
                 writeIndexingOptions(*held->lock, &options);
  // The session takes what fdef.def now holds.
  if (written) setSessionOptions(options);
  if (!written) messErrore("F008", (held->folder + "fdef.def").c_str(), program.session);
  // The File only borrows the session's lock handle, so it is dropped before unlockDB gives the
  // lock up.
  held->lock.reset();
  unlockDB(program.session);
  return written;
}

}  // namespace

INT_PTR CALLBACK StopWord(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    win::DialogState<OptionsState> state(dialog, message);
    switch (message) {
      case WM_INITDIALOG: {
        // Taken before a box can be clicked, since each click changes the session at once.
        state->opened = sessionOptions();
        win::setControlText(dialog, IDC_OPTIONS_DATABASE, win::readSession(program.session).databaseName);
        const auto checks = state->opened.checks();
        for (size_t i = 0; i < checks.size(); ++i) CheckDlgButton(dialog, kOptionBoxes[i], checks[i] ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
      }
      case WM_COMMAND:
        for (int box = 0; box < 5; ++box) {
          if (LOWORD(wParam) == kOptionBoxes[box] && HIWORD(wParam) == BN_CLICKED) {
            // The session itself holds the choices in progress: a click reads them, flips one
            // option and puts them back, and OK writes what has gathered there.
            IndexingOptions o = sessionOptions();
            o.toggle(box);
            setSessionOptions(o);
            return TRUE;
          }
        }
        if (LOWORD(wParam) == IDOK) {
          // After a failed write the dialog stays open with the choices still in the session, so
          // the user can press OK again or cancel.
          if (writeOptions(dialog, sessionOptions())) EndDialog(dialog, 1);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          // Nothing written: what the boxes changed goes back.
          setSessionOptions(state->opened);
          EndDialog(dialog, 0);
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  });
}

LONG opzioniIndicizzazione(HWND owner) {
  // DialogBoxParamA returns -1 when the dialog cannot be created; the comparison turns that into
  // 0, the same as a cancel.
  return DialogBoxParamA(program.resources, "StopWord", owner, StopWord, 0) == 1 ? 1 : 0;
}

HGLOBAL scegliFileDati() {
  if (!databaseIsOpen()) {
    frame::frameCommand(program.frame, CMD_OPEN_DATABASE);
    // The open command's own result is not used: the session is asked again, and a database still
    // not open ends the choice.
    if (!databaseIsOpen()) return nullptr;
  }
  // A next number of 1 means no record has been numbered yet, so the options are settled before
  // the first indexing; from 2 on the dialog is skipped. Cancelling it also ends the choice of the
  // file.
  if (frame::nextRecordNumber() < 2 && opzioniIndicizzazione(program.frame) != 1) return nullptr;
  if (frame::testAutorizzazioneComando(3, TRUE) <= 0) return nullptr;
  const win::SessionSnapshot s = win::readSession(program.session);
  char folder[MAX_PATH + 16];
  // The starting folder: root "C:\base" and code 7 give "C:\base\tolm_007".
  wsprintfA(folder, "%s\\tolm_%03d", s.localRoot.c_str(), static_cast<int>(s.databaseCode));
  win::GlobalBlock name(win::allocBlock(kDataFileNameSize));
  if (!name) {
    messErrore("G001", "", program.session);
    return nullptr;
  }
  // Pairs of label and pattern, each ended by a zero; the literal's own final zero makes the
  // double zero that closes the list.
  static const char kFilter[] = "Tolmeris dati (*.DAT)\0*.dat\0All (*.*)\0*.*\0";
  bool chosen = false;
  {
    Locked<char> buffer(name.get());
    if (!buffer) return nullptr;
    // The dialog reads this buffer as its initial file name, so it has to start as an empty
    // string.
    buffer.get()[0] = '\0';
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = program.frame;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.get();
    ofn.nMaxFile = kDataFileNameSize;
    ofn.lpstrInitialDir = folder;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Zero covers a cancel as well as a failure of the dialog, and both end in nullptr.
    chosen = GetOpenFileNameA(&ofn) != 0;
  }
  // By now the inner scope has unlocked the block. release() passes it to the caller, who has to
  // free it; otherwise the destructor of `name` frees it.
  return chosen ? name.release() : nullptr;
}

void azzeraDatabaseComando(HWND frameWindow) {
  if (!databaseIsOpen()) return;
  if (frame::testAutorizzazioneComando(7, TRUE) <= 0 || !frame::definitionChecked(frameWindow)) return;
  // The bare code is the question's text if errore composes nothing.
  std::string question = "S083";
  if (HGLOBAL composed = errore("S083", "", program.session)) {
    // The text is copied into the string before the block holding it is freed.
    question = win::blockText(composed);
    GlobalFree(composed);
  }
  if (win::askYesNo(frameWindow, question.c_str()) != IDYES) return;
  // No window goes on showing a record of the emptied files.
  frame::chiudiSessioniDatabase(win::readSession(program.session).databaseCode);
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  auto held = holdDatabase(frameWindow);
  if (!held) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return;
  }
  ResetCounts counts;
  const int result = azzeraDatabase(held->database(), messageHost(), messageReport(), &counts);
  // Only a completed reset changes the session's record numbers; after another result they stay as
  // they were.
  if (result == 1) {
    Locked<SessioneDB> s(program.session);
    if (s) {
      s->nextRecord = counts.nextRecord;
      s->liveRecords = counts.liveRecords;
    }
  }
  held->lock.reset();
  unlockDB(program.session);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  // Shown after the unlock, so other users do not wait for the lock while this message is open.
  if (result == 1) messErrore("Q079", "", program.session);
}

}  // namespace tolmeris::maintenance
