// The database maintenance of the main program: the deletion of records
// (commands 217 and 218 and the record window's delete) and their restore
// from the deletion log (command 216), the indexing options and the choice
// of the data file to index (229), the reset (263), the system stop-word
// list (261), the export (255) and the save in input format (264), the sort
// of a result (249), the reorganisation of the files (265-268), with their
// dialogs.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "record_browsing.h"
#include "record_deletion.h"
#include "tolmeris/definition_file.h"

namespace tolmeris::maintenance {

// ---- The database under the lock (maintenance_database.cpp)
// The current database as the lock holds it: its definition read through
// the lock's handle.
struct HeldDatabase {
  std::string folder;  // ends with '\'
  std::string localFolder;
  std::unique_ptr<File> lock;
  definition::Definition definition;
  int16_t code = 0;
  int codePage = 1252;
  int32_t nextRecord = 0;
  Database database() { return {win32Files(), folder, definition, *lock, code, codePage}; }
  static FileSystem& win32Files();
};
// Takes the database lock and reads the definition through it: the held
// database, or nullopt (the lock released again; *gaveUp when the user gave
// up waiting).
std::optional<HeldDatabase> holdDatabase(HWND owner, bool* gaveUp = nullptr);
// The same for a caller that took the lock itself (nullopt after "F003";
// the lock stays the caller's to release).
std::optional<HeldDatabase> holdLockedDatabase();
// Analyses the keys of record `record` of the current database before the
// lock is taken (update::prepareRemoval); false when it could not.
bool prepareDeletion(int32_t record, update::PreparedRemoval* out);
// Shows a message of the layer-1 code through the message service.
Report messageReport();
indexing::IndexingHost& messageHost();
// The record's text laid out as the record window shows it, at most 20,000
// characters; "" when it cannot be composed.
std::string recordTextForDialog(HWND dialog, const std::string& decodedText, LONG record);
// The messages of the maintenance dialogs that take a record number
// (frame::typedRecordNumber): "Q043" nothing typed, "Q068" no record.
inline constexpr RecordNumberMessages kTypedRecord{"Q043", "Q068"};
// Esc pressed since the last look (a long export or sort asks after each
// record): the keyboard's pending messages are taken out.
bool escapePressed();
// The font of the dialogs that show a record's text.
HFONT recordTextFont();
// The read-only text dialogs ("VIS_CANC", "VisRestore"): the record's text
// laid out in control IDC_VIS_TEXT, and their OK and Cancel.
void showRecordTextIn(HWND dialog, const std::string& decodedText, LONG record);
INT_PTR textDialogCommand(HWND dialog, WPARAM wParam);
// The record window of the frame's active session when it shows a result of
// the current database, else nullptr.
HWND activeRecordWindow();

// ---- Deletion (deletion_commands.cpp)
void cancellaRecordComando(HWND frame);
void cancellaRecordCartella(HWND frame);
void cancellaRecordMostrato(HWND recordWindow);
// Deletes record n of the current database: 1 deleted, 0 not.
LONG cancellaRecord(LONG record);
INT_PTR CALLBACK CancellaRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DelRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DelSessioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DelRecNumProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CANC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VIS_CANC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Restore (restore_commands.cpp)
void ripristinaRecordComando(HWND frame);
// The request block's first long is the record number (0: the record shown
// in the active record window). 1 restored, 0 nothing done, -1 failure.
LONG ripristinaRecord(HGLOBAL request);
void mostraRecordRipristinato(HWND window, LONG record);
INT_PTR CALLBACK RestoreRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RestoreDocProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RestoreListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VisRestoreProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Indexing options, data file, reset (indexing_commands.cpp)
INT_PTR CALLBACK StopWord(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The options dialog: 1 written, 0 cancelled (the options as they were).
LONG opzioniIndicizzazione(HWND owner);
// The data file to index, chosen by the user (the database and, for an
// empty one, its options first): a movable block of 2048 bytes holding its
// name, or 0.
HGLOBAL scegliFileDati();
void azzeraDatabaseComando(HWND frame);

// ---- The system stop-word list (stopword_commands.cpp)
INT_PTR CALLBACK StopwordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG leggiListaStopword(HWND dialog, int listId);
LONG salvaListaStopword(HWND dialog, int listId);
void stopwordComando(HWND frame);

// ---- Export and save in input format (export_commands.cpp)
INT_PTR CALLBACK EsportaRecDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG esportaComando(HWND frame);
// The whole database in input format into `fileName` (nullptr: DBASE.DAT in
// the user's folder of the database): 1 written, 0 not (reported).
LONG salvaFormatoInput(HWND owner, const char* fileName);
void salvaFormatoInputComando(HWND frame);

// ---- Sort of a result (sort_commands.cpp)
INT_PTR CALLBACK SelCampoSort(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ordinaRecordComando(HWND frame);

// ---- Reorganisation of the files (reorganisation_commands.cpp)
// Commands 265, 268, 266 and 267: the dialog's end code, 0 when it was not
// shown.
LONG ristrutturaStringheComando(HWND frame);
LONG ristrutturaIndiciComando(HWND frame);
LONG ristrutturaAdiacenzaComando(HWND frame);
LONG ristrutturaTestiComando(HWND frame);
INT_PTR CALLBACK RistrutturaDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RistrutturaIndexDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RistrutturaAdjDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RistrutturaTestiDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tolmeris::maintenance
