// The export of records (command 255, "EsportaRecDlgProc") and the save of
// the whole database in input format (command 264).
//
// Every writer writes into a work file beside the chosen one and moves it
// over only when the whole export is written: a full disk or the user's
// Esc leaves no part of an export that could be taken for a whole one.
#include <windows.h>
// These need windows.h before them.
#include <commdlg.h>

#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "maintenance.h"
#include "record_export.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::maintenance {

using frame::program;
using win::Locked;

namespace {

// The suffix is added to the full path, so the work file lies in the same folder and the final
// move stays on one volume: out.dat is first written as out.dat.tmp.
constexpr char kWorkSuffix[] = ".tmp";

// The dialog's answer (SceltaEsportazione).
struct ExportChoice {
  bool hasSource = false;  // a record window of the current database is active
  // These defaults describe a save of the whole database in input format. salvaFormatoInput passes
  // an untouched ExportChoice and depends on them.
  ExportFormat format = ExportFormat::input;
  int records = 1;  // 1 all, 2 the current record, 3 the session's records
  FreeSeparators separators;
};

std::string databaseFile(const char* name) {
  const win::SessionSnapshot s = win::readSession(program.session);
  char folder[32];
  wsprintfA(folder, "\\tolm_%03d\\", static_cast<int>(s.databaseCode));
  return s.databaseRoot + folder + name;
}

// "C:\data\x.dat" gives "C:\data", without the closing backslash; a name with no backslash gives
// an empty string.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Opens a database file for reading, writers kept out; nullptr after
// "F002" (nothing shown when the user gave up waiting).
std::unique_ptr<File> openForReading(const std::string& path) {
  FileError error = FileError::none;
  auto file = HeldDatabase::win32Files().open(path, OpenMode::read, Share::read, &error);
  if (!file && error != FileError::busy) messErrore("F002", path.c_str(), program.session);
  return file;
}

// The records of the active record window: all of its result, or the one
// shown.
std::vector<int32_t> windowRecords(bool currentOnly) {
  // The numbers are collected in the window's own sequence, by position from 1 to the count.
  // Without window data the list stays empty.
  std::vector<int32_t> out;
  Locked<DatiFinestraRecord> w(frame::datiFinestra(activeRecordWindow()));
  if (!w) return out;
  if (currentOnly) {
    out.push_back(takeDocMem(nullptr, w->position, w->result, w->order, program.session));
  } else {
    for (int32_t i = 1; i <= w->count; ++i) out.push_back(takeDocMem(nullptr, i, w->result, w->order, program.session));
  }
  return out;
}

// Writes the export into `path` through its work file: 1 written, 0 not
// (reported).
LONG writeExport(const std::string& path, const ExportChoice& choice) {
  auto held = holdDatabase(program.frame);
  if (!held) return 0;
  // The definition is copied so that the database can be given back before the writing, which may
  // take long. From there on the two files opened below, shared for reading only, keep writers
  // out.
  const definition::Definition definition = held->definition;
  held->lock.reset();
  unlockDB(program.session);

  auto pnt = openForReading(databaseFile(records::kPntFile));
  if (!pnt) return 0;
  auto text = openForReading(databaseFile(records::kTextFile));
  if (!text) return 0;
  FileSystem& fs = win::win32FileSystem();
  const std::string work = path + kWorkSuffix;
  // A work file left over from an earlier run is simply overwritten, and no other program can open
  // this one while it is being written.
  auto out = fs.open(work, OpenMode::createAlways, Share::none);
  if (!out) {
    // The message names the path the user chose, not the work file; a second one follows if the
    // folder itself cannot be found.
    messErrore("F002", path.c_str(), program.session);
    const std::string folder = folderOf(path);
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) messErrore("Q002", folder.c_str(), program.session);
    return 0;
  }
  bool ok = false;
  // Only the whole database in input format goes through the dump writer, which is given no stop
  // check. Every other combination goes through exportRecords.
  if (choice.format == ExportFormat::input && choice.records == 1) {
    // The whole database through the core's dump writer, as a rebuild writes it.
    const dump::DumpResult r = dump::writeRebuildDump(*pnt, *text, *out, definition);
    ok = r.status == dump::DumpStatus::ok;
    if (r.status == dump::DumpStatus::writeError) messErrore("F008", path.c_str(), program.session);
    if (r.status == dump::DumpStatus::readError || r.status == dump::DumpStatus::damagedText)
      messErrore("F003", databaseFile(records::kTextFile).c_str(), program.session);
  } else {
    ExportRequest request;
    request.format = choice.format;
    // For all records the request's list is left as it was created; the window is read only for
    // the current record (2) or the session's records (3).
    if (choice.records != 1) request.records = windowRecords(choice.records == 2);
    request.separators = choice.separators;
    // Passed as a function for the exporter to call, so that Escape can end a long export; it then
    // comes back as stopped.
    request.stopRequested = escapePressed;
    const ExportResult r = exportRecords(*pnt, *text, definition, request, *out);
    ok = r.status == ExportStatus::ok;
    switch (r.status) {
      case ExportStatus::ok: break;
      case ExportStatus::stopped: messErrore("Q070", "", program.session); break;
      case ExportStatus::readError:
      case ExportStatus::damagedText:
        messErrore("F003", databaseFile(records::kTextFile).c_str(), program.session);
        break;
      case ExportStatus::writeError: messErrore("F008", path.c_str(), program.session); break;
      case ExportStatus::noText: messErrore("Q037", "", program.session); break;
      case ExportStatus::tooManyRecords: messErrore("G004", "", program.session); break;
    }
  }
  // The file has to be closed first: Windows neither renames nor deletes a file that is open
  // without sharing.
  out.reset();
  // Until this move the chosen file has not been touched, so a failure further up leaves an
  // existing export as it was.
  if (ok && !fs.rename(work, path, true)) {
    messErrore("F008", path.c_str(), program.session);
    ok = false;
  }
  // Covers a failed write, a stop by the user and a failed move alike.
  if (!ok) fs.remove(work);
  return ok ? 1 : 0;
}

void enableFreeControls(HWND dialog, bool free) {
  for (int id : {IDC_EXPORT_FIELD_SEPARATOR, IDC_EXPORT_NEW_LINE, IDC_EXPORT_OTHER})
    EnableWindow(GetDlgItem(dialog, id), free);
  // Disabled even when the free format is chosen, because the new line is selected again below;
  // choosing the other button is what enables this box.
  EnableWindow(GetDlgItem(dialog, IDC_EXPORT_RECORD_SEPARATOR), FALSE);
  // The separator's two buttons (ids not in order, so set one by one) start
  // again at the new line.
  CheckDlgButton(dialog, IDC_EXPORT_OTHER, BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_EXPORT_NEW_LINE, BST_CHECKED);
}

// The list is sorted, so an item's index says nothing about its format; the number stored with the
// item does. No selection, or a number outside 1 to 3, counts as the input format.
ExportFormat selectedFormat(HWND dialog) {
  const LRESULT item = SendDlgItemMessageA(dialog, IDC_EXPORT_FORMAT, CB_GETCURSEL, 0, 0);
  const LRESULT data = item == CB_ERR ? 1 : SendDlgItemMessageA(dialog, IDC_EXPORT_FORMAT, CB_GETITEMDATA, item, 0);
  return static_cast<ExportFormat>(data >= 1 && data <= 3 ? data : 1);
}

}  // namespace

// Fills in the caller's ExportChoice on OK and ends with 1, or with 0 on cancel. A missing
// separator leaves the dialog open with the choice half filled, which does no harm: the next OK
// sets it again and a cancel makes the caller drop it.
INT_PTR CALLBACK EsportaRecDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    ExportChoice* choice = win::dialogParam<ExportChoice>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG: {
        // Without a record window there is neither a current record nor a result, so only the
        // whole database can be chosen.
        if (!choice->hasSource) {
          EnableWindow(GetDlgItem(dialog, IDC_EXPORT_CURRENT), FALSE);
          EnableWindow(GetDlgItem(dialog, IDC_EXPORT_SESSION), FALSE);
        }
        HWND combo = GetDlgItem(dialog, IDC_EXPORT_FORMAT);
        LRESULT input = 0;
        for (int id : {IDS_EXPORT_INPUT, IDS_EXPORT_DATA_ENTRY, IDS_EXPORT_FREE}) {
          char name[64] = {};
          LoadStringA(program.resources, id, name, sizeof name);
          // CB_ADDSTRING returns the place the sorted list gave the name, and the format number is
          // attached there. The number is the distance from the first string id plus 1, so the
          // three ids must stay consecutive and in this order.
          const LRESULT item = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
          SendMessageA(combo, CB_SETITEMDATA, item, id - IDS_EXPORT_INPUT + 1);
        }
        // The items are sorted: the input format is found by its data.
        for (LRESULT i = 0; i < 3; ++i) {
          if (SendMessageA(combo, CB_GETITEMDATA, i, 0) == 1) input = i;
        }
        SendMessageA(combo, CB_SETCURSEL, input, 0);
        // Setting the selection by message sends no CBN_SELCHANGE, so the free-format controls are
        // put in their starting state by hand.
        enableFreeControls(dialog, false);
        CheckDlgButton(dialog, IDC_EXPORT_ALL, BST_CHECKED);
        SendDlgItemMessageA(dialog, IDC_EXPORT_FIELD_SEPARATOR, EM_LIMITTEXT, 1, 0);
        SendDlgItemMessageA(dialog, IDC_EXPORT_RECORD_SEPARATOR, EM_LIMITTEXT, 1, 0);
        win::setControlText(dialog, IDC_EXPORT_FIELD_SEPARATOR, "~");
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_EXPORT_FORMAT:
            if (HIWORD(wParam) == CBN_SELCHANGE) enableFreeControls(dialog, selectedFormat(dialog) == ExportFormat::free);
            return TRUE;
          case IDC_EXPORT_OTHER:
            CheckDlgButton(dialog, IDC_EXPORT_NEW_LINE, BST_UNCHECKED);
            CheckDlgButton(dialog, IDC_EXPORT_OTHER, BST_CHECKED);
            EnableWindow(GetDlgItem(dialog, IDC_EXPORT_RECORD_SEPARATOR), TRUE);
            return TRUE;
          case IDC_EXPORT_NEW_LINE:
            CheckDlgButton(dialog, IDC_EXPORT_OTHER, BST_UNCHECKED);
            CheckDlgButton(dialog, IDC_EXPORT_NEW_LINE, BST_CHECKED);
            EnableWindow(GetDlgItem(dialog, IDC_EXPORT_RECORD_SEPARATOR), FALSE);
            return TRUE;
          case IDOK: {
            choice->format = selectedFormat(dialog);
            if (choice->format == ExportFormat::free) {
              const std::string field = win::controlText(dialog, IDC_EXPORT_FIELD_SEPARATOR);
              if (field.empty()) {
                messErrore("S078", "", program.session);
                return TRUE;
              }
              // Only the free format reads the separators; for the other two they keep their
              // defaults.
              choice->separators.field = field[0];
              if (win::isChecked(dialog, IDC_EXPORT_NEW_LINE)) {
                choice->separators.record = "\r\n";
              } else {
                const std::string record = win::controlText(dialog, IDC_EXPORT_RECORD_SEPARATOR);
                if (record.empty()) {
                  messErrore("S079", "", program.session);
                  return TRUE;
                }
                choice->separators.record = record.substr(0, 1);
              }
            }
            // With neither of the first two buttons checked, the session's records are meant.
            choice->records = win::isChecked(dialog, IDC_EXPORT_ALL) ? 1 : win::isChecked(dialog, IDC_EXPORT_CURRENT) ? 2 : 3;
            EndDialog(dialog, 1);
            return TRUE;
          }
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

LONG esportaComando(HWND frameWindow) {
  if (!frame::definitionChecked(frameWindow)) return 0;
  ExportChoice choice;
  // Decides whether the dialog offers the current record and the session's records.
  choice.hasSource = activeRecordWindow() != nullptr;
  if (DialogBoxParamA(program.resources, "EsportaRecDlgProc", frameWindow, EsportaRecDlgProc,
                      reinterpret_cast<LPARAM>(&choice)) != 1)
    return 1;
  // The buffer is both the proposed name and the answer. Only the input format proposes one, such
  // as \tolm_012\dbase.dat under the local root for database 12; otherwise it must begin with a
  // zero so that the save dialog opens without a name.
  char file[MAX_PATH] = {};
  if (choice.format == ExportFormat::input) {
    const win::SessionSnapshot s = win::readSession(program.session);
    wsprintfA(file, "%s\\tolm_%03d\\dbase.dat", s.localRoot.c_str(), static_cast<int>(s.databaseCode));
  }
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = frameWindow;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  // The question about replacing an existing file is put here, as writeExport replaces it without
  // asking.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetSaveFileNameA(&ofn)) return 0;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  const LONG written = writeExport(file, choice);
  SetCursor(previous);
  // Only success is announced here; writeExport has already shown the reason for a failure.
  if (written == 1) messErrore("G002", "", program.session);
  return 1;
}

// A null or empty name means the default dump file, whose path is composed from the session.
// Returns 1 when the file was written, else 0.
LONG salvaFormatoInput(HWND, const char* fileName) {
  if (!frame::definitionChecked(program.frame)) return 0;
  std::string path = fileName ? fileName : std::string();
  if (path.empty()) {
    HGLOBAL name = componiNomeFileLocal(dump::kFileName, program.session);
    if (!name) return 0;
    path = win::blockText(name);
    GlobalFree(name);
  }
  return writeExport(path, ExportChoice{});
}

void salvaFormatoInputComando(HWND frameWindow) {
  if (frame::testAutorizzazioneComando(6, TRUE) <= 0) return;
  // The save goes on even if this window cannot be created. UpdateWindow paints it at once, since
  // an ordinary WM_PAINT would wait until the command returns to the message loop.
  HWND wait = CreateWindowExA(0, "WaitClass", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 200, 100, 200, 100, frameWindow,
                              nullptr, program.instance, nullptr);
  if (wait) UpdateWindow(wait);
  // "G003" is the failure's message; the end of a save says "G002".
  const LONG saved = salvaFormatoInput(frameWindow, nullptr);
  if (wait) DestroyWindow(wait);
  // After a failed write this comes in addition to the particular message already shown by
  // writeExport.
  messErrore(saved == 1 ? "G002" : "G003", "", program.session);
}

}  // namespace tolmeris::maintenance
