// The restore of records from the deletion log: command 216, the choice of
// the record ("RestoreRecord" beside a record window, "RestoreDoc" without
// one), the list of its versions ("RestoreList") and a version's text
// ("VisRestore").
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame.h"
#include "maintenance.h"
#include "ranvel.h"
#include "record_restore.h"
#include "refolio.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/text_codec.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/whole_file.h"

namespace tolmeris::maintenance {

using frame::program;
using win::Locked;

namespace {

// Ten digits are as many as the largest 32-bit record number has (2147483647), so this limit cuts
// no valid number short.
constexpr size_t kNumberLimit = 10;

// The versions shown in "RestoreList" and the one chosen.
struct VersionChoice {
  // A version is known by its index here: the rows' lParam and `chosen` both hold it. Sorting the
  // list on screen moves rows, not these elements.
  std::vector<VersioneLog> versions;
  // Parallel to `versions`: index i means the same version in all three vectors. fillVersionList
  // fills both, and compareRows sorts by them.
  std::vector<std::string> operations, dates;
  // An index into `versions`, not a row number; it stays -1 until OK is pressed with a row
  // selected.
  int chosen = -1;
  int sortColumn = 0;
};

// The buffer starts zeroed, so an id without a string gives an empty text; a string longer than
// 255 characters is cut.
std::string resourceString(UINT id) {
  char text[256] = {};
  LoadStringA(program.resources, id, text, sizeof text);
  return text;
}

// The log's versions of `record`, or nullopt after its message (none when
// the user gave up waiting; "F003" with its path for a damaged log). A
// database without a log has no versions.
std::optional<std::vector<VersioneLog>> versionsOf(HWND owner, const std::string& logPath, LONG record) {
  // An empty list makes ripristinaRecord show Q063, whereas nullopt makes it stop without a
  // further message.
  if (GetFileAttributesA(logPath.c_str()) == INVALID_FILE_ATTRIBUTES) return std::vector<VersioneLog>{};
  const win::WholeFile log = win::readWholeFile(owner, logPath, program.session);
  if (!log) return std::nullopt;
  bool damaged = false;
  auto versions =
      cercaVersioniLog({reinterpret_cast<const uint8_t*>(log.bytes.data()), log.bytes.size()}, record, &damaged);
  // A damaged log is named, not taken for one without this record's versions.
  if (damaged) {
    messErrore("F003", logPath.c_str(), program.session);
    return std::nullopt;
  }
  return versions;
}

// The sort of the key work file through ranvel and the merge through
// refolio, both loaded by name.
int sortAndMerge(const maintenance::MergeRequest& request) {
  const std::string& sortPath = request.sortPath;
  {
    // The inner block ends the use of ranvel before refolio is loaded.
    win::LoadedLibrary ranvel("ranvel.dll", program.session);
    if (!ranvel) return -1;
    auto sortFile = ranvel.get<PFN_sort>("sort");
    // The same path is passed twice, so the sorted keys end up in the file they came from, where
    // the merge expects them. A missing function or a result below 1 stops here with -1, before
    // the merge can run on unsorted keys.
    if (!sortFile || sortFile(sortPath.c_str(), sortPath.c_str(), 0, 0, 0, 1, program.session, nullptr) < 1) return -1;
  }
  // Both function pointers point into this library, so the object has to outlive the two calls
  // below.
  win::LoadedLibrary refolio("refolio.dll", program.session);
  if (!refolio) return -1;
  auto setInfo = refolio.get<PFN_setInfoRestore>("setInfoRestore");
  auto merge = refolio.get<PFN_shortGenKey>("shortGenKey");
  if (!setInfo || !merge) return -1;
  setInfo(program.frame, program.session);
  // The library's positional order: the record, then the database's next record.
  return merge(program.frame, nullptr, program.session, request.record, request.nextRecord, 1);
}

}  // namespace

// Refreshes the active record window after a restore, but just when it is showing the restored
// record: with record 12 on screen and 40 restored, nothing is redrawn.
void mostraRecordRipristinato(HWND, LONG record) {
  HWND window = activeRecordWindow();
  if (!window) return;
  const BYTE* bitmap = nullptr;
  LONG shown = 0;
  {
    // The values are copied out in this scope, so the window's data is no longer locked when
    // aggiornaFinestraRecord runs.
    Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
    if (!w) return;
    // A window holds a position in its result, not a record number. takeDocMem translates it
    // through the result and its order, so a sorted window is compared by the record it really
    // shows.
    shown = takeDocMem(nullptr, w->position, w->result, w->order, program.session);
    bitmap = w->result;
  }
  if (shown == record) frame::aggiornaFinestraRecord(window, record, bitmap);
}

// Asks for the record, then hands its number to ripristinaRecord in a global block. Both dialogs
// answer with the number itself or with -1 for Cancel; "RestoreRecord" also answers 0, which
// stands for the current record.
void ripristinaRecordComando(HWND frameWindow) {
  {
    // Without a session or with database code 0 the command ends silently, before any
    // authorization test or dialog.
    Locked<SessioneDB> s(program.session);
    if (!s || s->databaseCode == 0) return;
  }
  if (frame::testAutorizzazioneComando(2, TRUE) <= 0 || !frame::definitionChecked(frameWindow)) return;
  HWND window = activeRecordWindow();
  INT_PTR chosen = -1;
  if (window) {
    if (frame::verificaFinestraRisultato(frameWindow, window, program.session, 0, frame::nextRecordNumber()) < 1)
      return;
    chosen = DialogBoxParamA(program.resources, "RestoreRecord", frameWindow, RestoreRecordProc, 0);
    // The 0 must be replaced here, because the test further down takes 0 as no choice. With record
    // 57 current, the dialog gives 0 and `chosen` becomes 57.
    if (chosen == 0) {
      chosen = frame::recordCorrenteSessione(frameWindow);
      if (chosen <= 0) return;
    }
  } else {
    chosen = DialogBoxParamA(program.resources, "RestoreDoc", frameWindow, RestoreDocProc, 0);
  }
  // Reached with a value below 1 after Cancel or when the dialog could not be opened (-1).
  if (chosen <= 0) {
    MessageBeep(0);
    return;
  }
  // ripristinaRecord takes its record number as a 32-bit value in a global block. This function
  // keeps ownership and frees the block after the call, whatever the result.
  HGLOBAL request = win::allocBlock(sizeof(int32_t));
  if (!request) {
    messErrore("G001", "", program.session);
    return;
  }
  {
    Locked<int32_t> r(request);
    if (r) *r.get() = static_cast<int32_t>(chosen);
  }
  // A result of 0 or -1 means nothing was restored, and then the window is left as it is.
  const LONG restored = ripristinaRecord(request);
  GlobalFree(request);
  if (restored > 0) mostraRecordRipristinato(frameWindow, static_cast<LONG>(chosen));
}

// Finds the record's versions, lets the user choose when there are several, and restores the
// chosen one through the overload that works on the held database. Returns -1 when memory fails, 0
// when there is no record, no version or no choice, and otherwise that overload's result, where 1
// is success. The choice comes before holdDatabase, so an open dialog does not keep the database
// held.
LONG ripristinaRecord(HGLOBAL request) {
  LONG record = 0;
  {
    Locked<int32_t> r(request);
    if (!r) return -1;
    record = *r.get();
  }
  // A request of 0 asks for the session's current record; if there is none either, the function
  // ends with 0 and no message.
  if (record == 0) record = frame::recordCorrenteSessione(program.frame);
  if (record <= 0) return 0;
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  std::string logPath;
  {
    HGLOBAL name = componiNomeFile(deletion_log::kFileName, program.session);
    if (!name) {
      messErrore("G001", "", program.session);
      return -1;
    }
    // The text is copied into the string before the block that componiNomeFile returned is freed;
    // the caller owns that block.
    logPath = win::blockText(name);
    GlobalFree(name);
  }
  auto versions = versionsOf(program.frame, logPath, record);
  // The reason has already been shown, or the user gave up, so no message is added here.
  if (!versions) return 0;
  if (versions->empty()) {
    messErrore("Q063", "", program.session);
    return 0;
  }
  // Copied before the vector is moved from below. With a single version this is the answer, and no
  // list is shown.
  VersioneLog version = versions->front();
  if (versions->size() > 1) {
    VersionChoice choice;
    // After this move `versions` must not be read again; the chosen version is taken from
    // `choice.versions`.
    choice.versions = std::move(*versions);
    // Both conditions are needed: OK as the dialog's answer and a valid index. If `chosen` is 2,
    // versions[2] is restored, whichever row it stood in after sorting.
    if (DialogBoxParamA(program.resources, "RestoreList", program.frame, RestoreListProc,
                        reinterpret_cast<LPARAM>(&choice)) != IDOK ||
        choice.chosen < 0)
      return 0;
    version = choice.versions[static_cast<size_t>(choice.chosen)];
  }
  // Set again, because the list dialog may have changed the cursor in between.
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  bool gaveUp = false;
  // From here to unlockDB the database is held. There is no return in between once `held` is
  // valid, and a new one would have to release it first.
  auto held = holdDatabase(program.frame, &gaveUp);
  if (!held) return 0;  // the user gave up waiting: nothing restored
  Restored restored;
  // The arguments select the overload that does the restore. It receives sortAndMerge as a
  // callback, which finds the work file's path in its request, and it fills `restored`.
  const int result =
      maintenance::ripristinaRecord(held->database(), messageHost(), record, held->nextRecord, version,
                                    held->localFolder + "\\fsortind.ind", sortAndMerge, messageReport(), &restored);
  // The session's count of live records changes on success alone, and before the database is
  // released.
  if (result == 1) {
    Locked<SessioneDB> s(program.session);
    if (s) s->liveRecords = restored.liveRecords;
  }
  // Runs for success and failure alike: first the lock inside `held`, then the session's unlockDB,
  // the same order as in ordinaRecordComando.
  held->lock.reset();
  unlockDB(program.session);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  // Shown after the release, so a message waiting for its answer does not keep the database held.
  if (result == 1) messErrore("Q076", "", program.session);
  return result;
}

// Ends with 0 for the current record, the typed number for another one, or -1 for Cancel.
INT_PTR CALLBACK RestoreRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_RESTORE_CURRENT, IDC_RESTORE_BY_NUMBER, IDC_RESTORE_CURRENT);
        SendDlgItemMessageA(dialog, IDC_RESTORE_NUMBER, EM_LIMITTEXT, kNumberLimit, 0);
        // Matches the radio button checked at the start; the field opens when the choice by number
        // is clicked.
        EnableWindow(GetDlgItem(dialog, IDC_RESTORE_NUMBER), FALSE);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_RESTORE_CURRENT:
          case IDC_RESTORE_BY_NUMBER:
            // Either button leads here, so the field follows the state of the by-number button and
            // not which of the two was clicked.
            EnableWindow(GetDlgItem(dialog, IDC_RESTORE_NUMBER), win::isChecked(dialog, IDC_RESTORE_BY_NUMBER));
            return TRUE;
          case IDOK: {
            // When typedRecordNumber gives no number, neither branch ends the dialog, and the
            // entry can be corrected.
            if (win::isChecked(dialog, IDC_RESTORE_CURRENT)) {
              EndDialog(dialog, 0);
            } else if (const auto n = frame::typedRecordNumber(dialog, IDC_RESTORE_NUMBER, kTypedRecord)) {
              EndDialog(dialog, *n);
            }
            return TRUE;
          }
          case IDCANCEL:
            // Cancel needs a value of its own, since 0 already means the current record.
            EndDialog(dialog, -1);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

INT_PTR CALLBACK RestoreDocProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // Ten digits, as beside a record window: a number cut short would name
  // another record. Cancel ends the dialog with -1.
  win::RecordNumberAsk ask =
      frame::databaseRecordAsk(IDC_RESTORE_DOC_NUMBER, static_cast<int>(kNumberLimit), kTypedRecord);
  ask.cancelled = -1;
  return win::recordNumberDialog(dialog, message, wParam, program.session, ask);
}

namespace {

// The callback of LVM_SORTITEMS. `first` and `second` are the rows' lParam values, that is version
// indices, and `data` is the VersionChoice. After a click on the date heading, rows carrying 2 and
// 0 are compared by dates[2] and dates[0].
int CALLBACK compareRows(LPARAM first, LPARAM second, LPARAM data) {
  const auto* choice = reinterpret_cast<const VersionChoice*>(data);
  const auto& texts = choice->sortColumn == 0 ? choice->operations : choice->dates;
  return confrontaVersioni(texts[static_cast<size_t>(first)], texts[static_cast<size_t>(second)], choice->sortColumn);
}

// The version of the selected row, or -1.
int selectedVersion(HWND list) {
  // Starting from -1 makes the search include the first row.
  const LRESULT row = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  if (row < 0) return -1;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = static_cast<int>(row);
  if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return -1;
  // The row number is no use once the list is sorted: row 0 may carry version 2, and then 2 is
  // returned.
  return static_cast<int>(item.lParam);
}

// Fills the columns, the two text vectors and the rows. False means that Escape was pressed or a
// row could not be added; the message has been shown, and RestoreListProc closes the dialog.
bool fillVersionList(HWND dialog, HWND list, VersionChoice& choice) {
  RECT box{};
  GetClientRect(list, &box);
  const int half = (box.right - box.left) / 2;
  for (int column = 0; column < 2; ++column) {
    std::string heading = resourceString(column == 0 ? IDS_RESTORE_OPERATION : IDS_RESTORE_DATE);
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.cx = half;
    c.pszText = heading.data();
    c.iSubItem = column;
    SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&c));
  }
  // Both texts exist for every version before the first row goes in, so the loop below can index
  // them freely.
  for (size_t i = 0; i < choice.versions.size(); ++i) {
    const VersioneLog& v = choice.versions[i];
    // Every kind other than kDeleted is shown as a modification.
    choice.operations.push_back(
        resourceString(v.kind == deletion_log::kDeleted ? IDS_RESTORE_DELETE : IDS_RESTORE_MODIFY));
    choice.dates.push_back(versionDate(v.stamp));
  }
  for (size_t i = 0; i < choice.versions.size(); ++i) {
    MSG pending;
    // The dialog's message loop does not run during this loop, so the queue is polled once per
    // row. A key other than Escape is taken out of the queue and dropped.
    if (PeekMessageA(&pending, dialog, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) && pending.wParam == VK_ESCAPE) {
      messErrore("Q070", "", program.session);
      return false;
    }
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = choice.operations[i].data();
    // The link from a row back to its version; selectedVersion and compareRows depend on it.
    item.lParam = static_cast<LPARAM>(i);
    // The list is created with LVS_SORTASCENDING, so `iItem` is a wish and the returned row is the
    // real place. If version 1 sorts before version 0, it lands in row 0, and its date must go
    // there too.
    const LRESULT row = SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (row < 0) {
      messErrore("S089", "", program.session);
      return false;
    }
    LVITEMA date{};
    // LVM_SETITEMTEXTA takes the row from wParam, so the subitem and the text are all it needs
    // here.
    date.iSubItem = 1;
    date.pszText = choice.dates[i].data();
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&date));
  }
  return true;
}

}  // namespace

// Shows the versions in a list view made at run time and stores the selected index in the caller's
// VersionChoice. `choice` is tested for null before each use.
INT_PTR CALLBACK RestoreListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    VersionChoice* choice = win::dialogParam<VersionChoice>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG: {
        HWND placeholder = GetDlgItem(dialog, IDC_RESTORE_PLACEHOLDER);
        RECT box{};
        GetWindowRect(placeholder, &box);
        // GetWindowRect gives screen coordinates, but a child window is placed in its parent's
        // client coordinates. With the client origin at (100, 80), a corner at (110, 100) becomes
        // (10, 20). The count 2 converts both corners of the rectangle.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
        ShowWindow(placeholder, SW_HIDE);
        HWND list = CreateWindowExA(
            WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SORTASCENDING,
            box.left, box.top, box.right - box.left, box.bottom - box.top, dialog,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_RESTORE_LIST)), nullptr, nullptr);
        // The order of the tests keeps a null `choice` from being dereferenced. Any failure ends
        // with IDCANCEL, which ripristinaRecord takes as no choice.
        if (!list || !choice || !fillVersionList(dialog, list, *choice)) EndDialog(dialog, IDCANCEL);
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        return TRUE;
      }
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The sender and code are checked first, because lParam points to an NMLISTVIEW for this
        // notification but not for every other one.
        if (header->idFrom == IDC_RESTORE_LIST && header->code == LVN_COLUMNCLICK && choice) {
          // Must be set before the sort, as compareRows reads it to pick the texts.
          choice->sortColumn = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
          SendMessageA(header->hwndFrom, LVM_SORTITEMS, reinterpret_cast<WPARAM>(choice),
                       reinterpret_cast<LPARAM>(compareRows));
          return TRUE;
        }
        return FALSE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
          case IDC_RESTORE_VIEW: {
            // OK and View both need a selected row; without one the dialog beeps and stays open.
            const int chosen = selectedVersion(GetDlgItem(dialog, IDC_RESTORE_LIST));
            if (chosen < 0 || !choice) {
              MessageBeep(0);
              return TRUE;
            }
            if (LOWORD(wParam) == IDOK) {
              choice->chosen = chosen;
              EndDialog(dialog, IDOK);
            } else {
              // The pointer leads into `choice->versions`, which stays unchanged while this modal
              // dialog is open. Viewing selects nothing, so its result is ignored.
              DialogBoxParamA(program.resources, "VisRestore", dialog, VisRestoreProc,
                              reinterpret_cast<LPARAM>(&choice->versions[static_cast<size_t>(chosen)]));
            }
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

// Shows one version's text. A VersioneLog gives the text's offset and length in the log, so the
// file is read again for each view; lParam is used at WM_INITDIALOG alone.
INT_PTR CALLBACK VisRestoreProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        const auto* version = reinterpret_cast<const VersioneLog*>(lParam);
        std::string logPath;
        if (HGLOBAL name = componiNomeFile(deletion_log::kFileName, program.session)) {
          logPath = win::blockText(name);
          GlobalFree(name);
        }
        const win::WholeFile log = version ? win::readWholeFile(dialog, logPath, program.session) : win::WholeFile{};
        const std::string& stored = log.bytes;
        // The stored range must lie inside the file as it is now. With 1000 bytes, offset 900 and
        // length 150, the end would be 1050 and the dialog closes. Without the test, substr would
        // shorten the text or throw.
        if (!log || version->textOffset + static_cast<uint64_t>(version->length) > stored.size()) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        std::string text =
            stored.substr(static_cast<size_t>(version->textOffset), static_cast<size_t>(version->length));
        bool coded = false;
        {
          Locked<SessioneDB> s(program.session);
          coded = s && s->textsCoded == 1;
        }
        // finishText works on the copied text in place, with `coded` telling whether the session's
        // texts are coded. A failure is reported as a damaged log.
        if (records::finishText(&text, coded) != records::TextStatus::ok) {
          messErrore("F003", logPath.c_str(), program.session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        showRecordTextIn(dialog, text, version->record);
        return FALSE;  // the focus is set
      }
      case WM_COMMAND:
        return textDialogCommand(dialog, wParam);
    }
    return FALSE;
  });
}

}  // namespace tolmeris::maintenance
