// The sort of a result window's records by a field (command 249,
// "SelCampoSort"): the values written as sort records, ordered by the
// external sort ranvel, and read back as the window's new order.
#include <windows.h>

#include <string>
#include <vector>

#include "frame.h"
#include "maintenance.h"
#include "ranvel.h"
#include "record_sort.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"

namespace tolmeris::maintenance {

using frame::program;
using win::Locked;

namespace {

constexpr char kSortLibrary[] = "ranvel.dll";

// The fields are a copy made while the database was held, so the dialog and the sort can use them
// after its release.
struct SortChoice {
  std::vector<definition::FieldEntry> fields;
  int field = 0;  // the chosen field's number
};

// The sort library's work file, in the user's local folder.
std::string sortWorkPath() { return win::readSession(program.session).localRoot + "\\" + kSortWorkFile; }

}  // namespace

// Ends with the chosen field's number, or with 0 when the user cancels or no field can be sorted;
// the caller goes on with positive values alone.
INT_PTR CALLBACK SelCampoSort(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    SortChoice* choice = win::dialogParam<SortChoice>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG: {
        HWND list = GetDlgItem(dialog, IDC_SORT_FIELDS);
        for (const definition::FieldEntry& f : choice->fields) {
          if (isSortable(f.type)) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
        }
        // Without a sortable field there is nothing to choose, so the dialog closes as soon as it
        // opens.
        if (SendMessageA(list, LB_GETCOUNT, 0, 0) <= 0) {
          win::messageBeep();
          EndDialog(dialog, 0);
          return TRUE;
        }
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        SetFocus(list);
        // FALSE keeps Windows from moving the focus away from the list, where it was just set.
        return FALSE;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
          HWND list = GetDlgItem(dialog, IDC_SORT_FIELDS);
          const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
          if (selected == LB_ERR) {
            win::messageBeep();
            return TRUE;
          }
          char name[64] = {};
          // LB_GETTEXT takes no buffer size, so the length is checked first: 63 characters and the
          // terminator fit, 64 do not. A longer name leaves `name` empty.
          if (SendMessageA(list, LB_GETTEXTLEN, selected, 0) < static_cast<LRESULT>(sizeof name))
            SendMessageA(list, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(name));
          // The row index cannot be used on `fields`, since unsortable fields are left out of the
          // list; the name leads back to the number.
          for (const definition::FieldEntry& f : choice->fields) {
            if (f.name == name) choice->field = f.number;
          }
          EndDialog(dialog, choice->field);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  });
}

// Writes the sort records of the window's result and sorts them: 1 sorted,
// 0 failed, -1 stopped.
LONG ordinaListaRecord(const definition::Definition& definition, size_t position, HWND window) {
  std::vector<int32_t> records;
  {
    Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
    if (!w) return 0;
    // Positions run from 1 to `count`, and takeDocMem turns each into its record number in the
    // window's present order.
    for (int32_t i = 1; i <= w->count; ++i) records.push_back(takeDocMem(nullptr, i, w->result, w->order, program.session));
  }
  const win::SessionSnapshot s = win::readSession(program.session);
  char folder[32];
  // Database code 7 gives a folder named tolm_007.
  wsprintfA(folder, "\\tolm_%03d\\", static_cast<int>(s.databaseCode));
  const std::string pntPath = s.databaseRoot + folder + records::kPntFile;
  const std::string textPath = s.databaseRoot + folder + records::kTextFile;
  FileError error = FileError::none;
  auto pnt = HeldDatabase::win32Files().open(pntPath, OpenMode::read, Share::read, &error);
  // The text file is tried only after the first one has opened, so `error` belongs to the file
  // that failed, and the message below can name it.
  auto text = pnt ? HeldDatabase::win32Files().open(textPath, OpenMode::read, Share::read, &error) : nullptr;
  if (!pnt || !text) {
    // A busy file ends the sort without F002.
    if (error != FileError::busy) messErrore("F002", (pnt ? textPath : pntPath).c_str(), program.session);
    return 0;
  }
  SortStatus status = SortStatus::ok;
  {
    win::LoadedLibrary ranvel(kSortLibrary, program.session);
    if (!ranvel) return 0;
    auto open = ranvel.get<PFN_apriFileSort>("apriFileSort");
    auto write = ranvel.get<PFN_scriviFileSort>("scriviFileSort");
    auto close = ranvel.get<PFN_chiudiFileSort>("chiudiFileSort");
    // All three functions must be there before the work file is opened, otherwise an opened file
    // could not be closed.
    if (!open || !write || !close) return 0;
    HANDLE work = open(1, program.session, program.frame, nullptr);
    if (!work) return 0;
    int32_t failed = 0;
    // The records are passed to the library piece by piece. A write that does not return 1 is
    // reported back as failed, and escapePressed lets the user stop the run.
    status = writeSortRecords(
        *pnt, *text, definition, position, records,
        [&](std::string_view piece) {
          return write(piece.data(), static_cast<LONG>(piece.size()), work, program.session, nullptr) == 1;
        },
        escapePressed, &failed);
    // Closed before `status` is looked at, so the work file is closed on each of the outcomes
    // below, and before the sort opens it.
    const bool closed = close(work, program.session, nullptr) == 1;
    // The user's stop is told apart from a failure by -1. Any other bad status is reported against
    // the text file.
    if (status == SortStatus::stopped) {
      messErrore("Q070", "", program.session);
      return -1;
    }
    if (status != SortStatus::ok) {
      messErrore("F003", textPath.c_str(), program.session);
      return 0;
    }
    if (!closed) return 0;
  }
  win::LoadedLibrary ranvel(kSortLibrary, program.session);
  if (!ranvel) return 0;
  auto sortFile = ranvel.get<PFN_sort>("sort");
  if (!sortFile) return 0;
  const std::string path = sortWorkPath();
  // The file is sorted onto itself, and leggiListaOrdinata later reads the same path. The
  // library's result is passed on, so the caller tests for a value above 0.
  return sortFile(path.c_str(), path.c_str(), 0, 0, 0, 1, program.session, nullptr);
}

// Reads the sorted order back into the window: 1, or -1 (the window keeps
// its previous order when the file cannot be read).
LONG leggiListaOrdinata(HWND window) {
  const win::WholeFile file = win::readWholeFile(program.frame, sortWorkPath(), program.session);
  if (!file) return -1;
  // Stays locked to the end of the function, so the count that is checked and the order that is
  // replaced belong to the same state.
  Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
  if (!w) return -1;
  std::vector<int32_t> order;
  // The new order must have an entry for each position. With a count of 200 and 199 records read,
  // the file is refused and the old order stays.
  if (!readSortedRecords(file.bytes, static_cast<size_t>(w->count), &order) || order.size() != static_cast<size_t>(w->count)) {
    messErrore("F003", sortWorkPath().c_str(), program.session);
    return -1;
  }
  // GlobalBlock owns the memory until release(), so an early return leaves nothing allocated.
  win::GlobalBlock list(win::allocBlock(order.size() * sizeof(results::VoceListaDocumenti)));
  if (!list) {
    messErrore("G001", "", program.session);
    return -1;
  }
  {
    Locked<results::VoceListaDocumenti> entries(list.get());
    if (!entries) return -1;
    std::copy(order.begin(), order.end(), entries.get());
  }
  // The old order goes only now that the new one is complete. It may be null, and ownership of the
  // new block passes to the window's data.
  if (w->order) GlobalFree(w->order);
  w->order = list.release();
  return 1;
}

// Copies the field list, asks for a field, then sorts through ordinaListaRecord and
// leggiListaOrdinata and reloads the record on screen.
void ordinaRecordComando(HWND frameWindow) {
  bool otherDatabase = false;
  HWND window = frame::finestraRisultatoCorrente(program.frame, &otherDatabase);
  // This message alone does not end the command; a missing window does.
  if (otherDatabase) messErrore("Q082", "", program.session);
  if (!window) return;
  if (!frame::definitionChecked(frameWindow)) return;
  if (frame::verificaFinestraRisultato(frameWindow, window, program.session, 0, frame::nextRecordNumber()) < 1) return;
  SortChoice choice;
  {
    // Held just long enough to copy the fields, so the database is free while the user chooses.
    auto held = holdDatabase(frameWindow);
    if (!held) return;
    choice.fields = held->definition.fields;
    held->lock.reset();
    unlockDB(program.session);
  }
  if (DialogBoxParamA(program.resources, "SelCampoSort", frameWindow, SelCampoSort, reinterpret_cast<LPARAM>(&choice)) <= 0)
    return;
  // `position` is the index in the list, which can differ from the field's number: with fields
  // numbered 1, 2 and 5, choosing 5 gives position 2.
  size_t position = 0;
  while (position < choice.fields.size() && choice.fields[position].number != choice.field) ++position;
  if (position == choice.fields.size()) return;
  // A definition made for the sort: just the fields and the coded-texts option are filled in.
  definition::Definition definition;
  definition.fields = choice.fields;
  definition.setOptionByte(definition::kTextsCoded, static_cast<uint8_t>(win::readSession(program.session).textsCoded));
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // The file is read back only after a successful sort, since && stops at the first failure.
  if (ordinaListaRecord(definition, position, window) > 0 && leggiListaOrdinata(window) > 0) {
    LONG record = 0;
    const BYTE* bitmap = nullptr;
    {
      Locked<DatiFinestraRecord> w(frame::datiFinestra(window));
      if (w) {
        // The position is unchanged but may now mean another record: if position 3 was record 12
        // and is now record 40, record 40 must be loaded.
        record = takeDocMem(nullptr, w->position, w->result, w->order, program.session);
        bitmap = w->result;
      }
    }
    InvalidateRect(window, nullptr, TRUE);
    if (record > 0) frame::aggiornaFinestraRecord(window, record, bitmap);
  }
  SetCursor(previous);
}

}  // namespace tolmeris::maintenance
