// The frame's commands: each asks the rights gate first, then runs the
// frame's own work or hands over to the feature library that carries it.
#include <windows.h>
// These need windows.h before them.
#include <shellapi.h>

#include <string>

#include "frame.h"
#include "maintenance.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

using PFN_FeatureCommand = LONG(WINAPI*)(HWND, HGLOBAL);

// A command that a feature library carries: its right (0: none asked),
// whether the definition is checked first, and the export called with the
// frame and the session, or the dialog run with the export as its procedure.
struct FeatureCommand {
  int id;
  int right;
  bool checked;
  const char* library;
  const char* exportName;
  const char* dialog;  // nullptr: a call with (frame, session)
};

// frameCommand searches this table before its switch, so an id listed here must not also be given
// a case there: the case would not be reached. A row with a dialog name needs an export that is a
// dialog procedure, and a row with nullptr needs one taking the frame and the session. The two are
// cast to different types in runFeature.
const FeatureCommand kFeatureCommands[] = {
    {CMD_INSERT_NEW, 4, true, "vessin.dll", "dataEntry", nullptr},
    {CMD_INPUT_FORM_DESIGN, 4, true, "vessin.dll", "dataEntryPos", nullptr},
    {CMD_SEARCH_PROFILE, 0, false, "silvane.dll", "CercaProfiliProc", "CercaProfili"},
    {CMD_MODIFY_PROFILE_LABEL, 0, false, "silvane.dll", "ModProfiliProc", "ModProfiliP"},
    {CMD_LINK_TO, 5, false, "tethra.dll", "link", nullptr},
    {CMD_SHOW_RECORD_LINKS, 0, false, "tethra.dll", "MostraLinkProc", "MostraLink"},
    {CMD_MODIFY_LINKS, 5, false, "tethra.dll", "modificaLink", nullptr},
    {CMD_DELETE_ALL_LINKS, 5, false, "tethra.dll", "eliminaTuttiLegami", nullptr},
    {CMD_HIERARCHIC_THESAURUS, 7, false, "lexara.dll", "thesauri", nullptr},
    {CMD_SYNONYM_THESAURUS, 7, false, "lexara.dll", "sinonimi", nullptr},
    {CMD_TABLE_DICTIONARY, 7, false, "lexara.dll", "SceltaTabProc", "SceltaTabBox2"},
    {CMD_THESAURI_LINKING, 6, false, "lexara.dll", "ImpThesProc", "ImpThesProc"},
    {CMD_PERMISSIONS, 7, false, "gardel.dll", "permissionDatabase", nullptr},
    {CMD_RESET_PERMISSIONS, 7, false, "gardel.dll", "resetPermission", nullptr},
};

// Code 0 stands for no database. A session that cannot be locked also counts as having none, so
// callers need no second test.
bool databaseCurrent() {
  Locked<SessioneDB> s(program.session);
  return s && s->databaseCode != 0;
}

// The steps run from cheap to costly: the right, then the definition check, then the loading of
// the library. A refused user therefore causes neither a refresh nor a load.
void runFeature(HWND frame, const FeatureCommand& c) {
  HGLOBAL session = program.session;
  // A right of 0 skips the gate altogether. For the others a result of zero or less is a refusal.
  if (c.right && testAutorizzazioneComando(c.right, TRUE) <= 0) return;
  if (c.checked && !definitionChecked(frame)) return;
  // The editing of links works on the record shown in the active folder
  // ("Q082" when the folder belongs to another database).
  if (c.id == CMD_MODIFY_LINKS) {
    // A record number below 1 leaves nothing to edit, so the command ends before the library is
    // loaded. The number goes into the session because the export receives just the frame and the
    // session.
    const LONG record = recordCorrenteSessione(frame);
    if (record < 1) return;
    Locked<SessioneDB> s(session);
    if (s) s->recordInHand = record;
  }
  // The procedure or function fetched below is code inside this library, so the object must stay
  // in scope until the dialog or the call has ended.
  win::LoadedLibrary library(c.library, session);
  if (!library) return;
  if (c.dialog) {
    auto procedure = library.get<DLGPROC>(c.exportName);
    if (procedure) {
      // DialogBoxParamA gives -1 when the dialog cannot be made. The test for a result above 0
      // keeps that, and a plain 0, from being taken for a memory handle.
      const INT_PTR result =
          DialogBoxParamA(program.resources, c.dialog, frame, procedure, reinterpret_cast<LPARAM>(session));
      // The recall dialog hands over the chosen search's block.
      if (c.id == CMD_SEARCH_PROFILE && result > 0) eseguiProfilo(frame, reinterpret_cast<HGLOBAL>(result));
    }
    return;
  }
  auto function = library.get<PFN_FeatureCommand>(c.exportName);
  if (function) function(frame, session);
}

// The database comes first, then the right, then the definition check, which may read the
// definition again.
void examineDatabase(HWND frame) {
  if (!databaseCurrent()) return;
  if (testAutorizzazioneComando(6, TRUE) <= 0 || !definitionChecked(frame)) return;
  win::LoadedLibrary altoren("altoren.dll", program.session);
  if (!altoren) return;
  auto procedure = altoren.get<DLGPROC>("SuperTolmProc");
  if (!procedure) return;
  // The procedure gets the address of this local pair as its start parameter. That holds because
  // DialogBoxParamA returns only after the dialog has ended, so the pair outlives its use. The
  // order of the two fields is part of the agreement with the library.
  struct {
    HGLOBAL session;
    HINSTANCE instance;
  } pair{program.session, program.instance};
  DialogBoxParamA(program.resources, "SuperUser", frame, procedure, reinterpret_cast<LPARAM>(&pair));
}

void standardQuery(HWND frame, int command) {
  // The toolbar's query refines the result on show without asking the gate.
  LONG change = 1;
  // For the two menu queries definitionChecked replaces the starting 1 with what testVariazioni
  // found. The toolbar's query skips the whole test, so openQueryFrontEnd gets the 1 unchanged.
  if (command != CMD_TOOLBAR_QUERY && (testAutorizzazioneComando(1, TRUE) <= 0 || !definitionChecked(frame, &change)))
    return;
  openQueryFrontEnd(frame, command, change);
}

void openDatabase(HWND frame) {
  // Results other than 1, such as a cancel or a dialog that could not be made, leave without
  // reading a definition.
  if (DialogBoxParamA(program.resources, "Database", frame, DatabaseProc, 0) != 1) return;
  if (leggiInfo(frame, program.session) <= 0) {
    // Nothing of a database that cannot be read is kept or shown.
    Locked<SessioneDB> s(program.session);
    // Clearing the code is what makes databaseCurrent() false. The name goes with it so that the
    // two do not disagree.
    if (s) {
      s->databaseName[0] = '\0';
      s->databaseCode = 0;
    }
    return;
  }
  databaseBecameCurrent();
}

}  // namespace

// Joins the test for changes to the refresh. A negative result from testVariazioni ends it with
// *change untouched. Otherwise *change is written before the refresh, so it is set even when the
// refresh then fails and the answer is false.
bool definitionChecked(HWND frame, LONG* change) {
  LONG count = 0;
  const LONG changed = testVariazioni(frame, program.session, &count);
  if (changed < 0) return false;
  if (change) *change = changed;
  return databaseRefreshed(frame, changed, count);
}

bool databaseRefreshed(HWND window, LONG changed, LONG count) {
  if (refreshDatabase(window, program.session, changed, count) > 0) return true;
  // A definition that could not be read again leaves the session without
  // its database: the toolbar's list and the commands say so at once, and
  // no later command runs on a database the session no longer has.
  if (!databaseCurrent()) {
    // CB_SETCURSEL with -1 empties the selection. A selection set by message sends no
    // CBN_SELCHANGE, so this does not start databaseComboChanged.
    if (program.combo) SendMessageA(program.combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    menuSenzaDatabase();
  }
  return false;
}

// Two answers come back. The return value is the list position, or CB_ERR when the session was not
// touched; *read tells whether the chosen database's definition could be read. A valid position
// with *read false is therefore possible, and callers must look at both.
LRESULT selectComboDatabase(HWND owner, bool* read) {
  *read = false;
  if (!program.combo) return CB_ERR;
  const LRESULT item = SendMessageA(program.combo, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return CB_ERR;
  char name[64] = {};
  // The length excludes the terminator, so 63 characters still fit the 64 bytes and 64 are
  // refused. CB_GETLBTEXT takes no buffer size, which is why the length has to be asked first.
  if (SendMessageA(program.combo, CB_GETLBTEXTLEN, item, 0) >= static_cast<LRESULT>(sizeof(name))) return CB_ERR;
  SendMessageA(program.combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(name));
  const LRESULT code = SendMessageA(program.combo, CB_GETITEMDATA, item, 0);
  {
    // The inner block releases the session before leggiInfo is called with the same handle.
    Locked<SessioneDB> s(program.session);
    if (!s) return CB_ERR;
    // The 21 counts the terminator: at most 20 characters of the name are kept.
    lstrcpynA(s->databaseName, name, 21);
    s->databaseCode = static_cast<int32_t>(code);
  }
  *read = leggiInfo(owner, program.session) > 0;
  return item;
}

void databaseComboChanged(HWND frame) {
  bool read = false;
  if (selectComboDatabase(frame, &read) == CB_ERR) return;
  if (!read) {
    SendMessageA(program.combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  databaseBecameCurrent();
}

namespace {

void toggleToolbar() {
  if (!program.toolbar || !program.menu) return;
  // The state is read before ShowWindow, because the check mark is worked out from what the
  // toolbar was: shown before means hidden and unchecked now.
  const bool shown = IsWindowVisible(program.toolbar);
  ShowWindow(program.toolbar, shown ? SW_HIDE : SW_SHOW);
  CheckMenuItem(program.menu, CMD_TOOLBAR, MF_BYCOMMAND | (shown ? MF_UNCHECKED : MF_CHECKED));
}

void startDefinitionProgram() {
  if (testAutorizzazioneComando(7, TRUE) <= 0) return;
  const std::string folder = sessionText(&SessioneDB::programFolder);
  // The trailing underscore keeps this local from hiding the global program, whose session the
  // error message below still needs.
  const std::string program_ = folder + "\\plandor.exe";
  STARTUPINFOA start{};
  start.cb = sizeof(start);
  PROCESS_INFORMATION process{};
  // The quotes keep a folder with spaces in one argument. The line is a std::string of its own
  // because CreateProcessA wants a command line in writable memory.
  std::string line = "\"" + program_ + "\"";
  if (CreateProcessA(program_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &start,
                     &process)) {
    // Closing the two handles does not end the new process. The frame neither waits for it nor
    // follows it, and keeping them open would leak them.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    messErrore("G007", "plandor.exe", program.session);
  }
}

// Command 223: the record windows show the record number beside their counter, or stop showing it.
void toggleRecordNumber() {
  program.recordNumberShown = !program.recordNumberShown;
  if (program.menu) {
    CheckMenuItem(program.menu, CMD_RECORD_NUMBER, MF_BYCOMMAND | (program.recordNumberShown ? MF_CHECKED : MF_UNCHECKED));
  }
  // The flag alone changes nothing on the screen. The active window is invalidated with its
  // background erased, so its next WM_PAINT draws it under the new setting.
  const HWND child = sessioneAttiva(nullptr);
  if (child) InvalidateRect(child, nullptr, TRUE);
}

// Commands 1000-1499: the session with that ordinal becomes the active one.
void activateSessionWindow(uint16_t ordinal) {
  // An ordinal without a window is ignored. Otherwise the window is first deactivated and then
  // activated, and last gets the mouse activation message with the frame as its top-level window,
  // as apriCartella sends it to a folder's first text.
  const HWND window = finestraDaOrdinale(ordinal);
  if (!window) return;
  disattivaFiglio(window);
  attivaFiglio(window);
  SendMessageA(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(program.frame), 0);
}

void help() {
  const std::string folder = sessionText(&SessioneDB::programFolder);
  const std::string file = folder + "\\tolmhelp.hlp";
  // The null verb leaves the choice of action to the shell's default for the file's type.
  ShellExecuteA(program.frame, nullptr, file.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}

}  // namespace

// Carries out one command by its id. Without a session block nothing runs, not even the exit
// command. The feature table is tried first, then the switch, and last the range of session
// windows; an id found in none of them is ignored.
void frameCommand(HWND frame, int id) {
  if (!program.session) return;
  for (const FeatureCommand& c : kFeatureCommands) {
    if (c.id == id) {
      runFeature(frame, c);
      return;
    }
  }
  switch (id) {
    case CMD_OPEN_DATABASE:
      openDatabase(frame);
      return;
    case CMD_CLOSE_DATABASE:
      closeCurrentDatabase();
      return;
    case CMD_EXIT:
      // Exit goes through WM_CLOSE, so it takes the same road as a close from the window's own
      // controls.
      SendMessageA(frame, WM_CLOSE, 0, 0);
      return;
    case CMD_TOOLBAR:
      toggleToolbar();
      return;
    case CMD_STANDARD_QUERY:
    case CMD_FREE_QUERY:
    case CMD_TOOLBAR_QUERY:
      // The id goes along because standardQuery treats the toolbar's query differently from the
      // other two.
      standardQuery(frame, id);
      return;
    case CMD_RESTORE_RECORDS:
      maintenance::ripristinaRecordComando(frame);
      return;
    case CMD_MODIFY_RECORD:
      modificaRecordComando(frame);
      return;
    case CMD_DUPLICATE_RECORD:
      duplicaRecordComando(frame);
      return;
    case CMD_DELETE_RECORD:
      maintenance::cancellaRecordComando(frame);
      return;
    case CMD_DELETE_FOLDER_RECORDS:
      maintenance::cancellaRecordCartella(frame);
      return;
    case CMD_GO_TO:
      // The gate is asked here, before the dialog is made.
      if (testAutorizzazioneComando(6, TRUE) > 0) {
        DialogBoxParamA(program.resources, "Scorri", frame, scorriDatabase, 0);
      }
      return;
    case CMD_RECORD_NUMBER:
      toggleRecordNumber();
      return;
    case CMD_FONT:
      sceltaFontFinestre(frame);
      return;
    case CMD_SAVE_AS_INPUT:
      if (databaseCurrent()) maintenance::salvaFormatoInputComando(frame);
      return;
    case CMD_IMPORT:
      avviaIndicizzazione(frame, nullptr, nullptr);
      return;
    case CMD_RESET_DATABASE:
      maintenance::azzeraDatabaseComando(frame);
      return;
    case CMD_REORGANISE_STRINGS:
      maintenance::ristrutturaStringheComando(frame);
      return;
    case CMD_REORGANISE_INDEXES:
      maintenance::ristrutturaIndiciComando(frame);
      return;
    case CMD_REORGANISE_ADJACENCY:
      maintenance::ristrutturaAdiacenzaComando(frame);
      return;
    case CMD_REORGANISE_TEXTS:
      maintenance::ristrutturaTestiComando(frame);
      return;
    case CMD_EXPORT:
      // The database is tested before the right, so without a database the gate is not asked at
      // all.
      if (databaseCurrent() && testAutorizzazioneComando(6, TRUE) > 0) maintenance::esportaComando(frame);
      return;
    case CMD_SORT:
      maintenance::ordinaRecordComando(frame);
      return;
    case CMD_EXAMINE_DATABASE:
      examineDatabase(frame);
      return;
    case CMD_STOPWORD_DICTIONARY:
      maintenance::stopwordComando(frame);
      return;
    case CMD_DEFINITION_PROGRAM:
      startDefinitionProgram();
      return;
    case CMD_QUERY_SETTINGS:
      impostazioniQuery();
      return;
    case CMD_BOOLEAN_OPERATIONS:
      operazioniBooleane(frame);
      return;
    case CMD_HELP:
      help();
      return;
    case CMD_ABOUT:
      DialogBoxParamA(program.resources, "AboutBox", frame, AboutProc, 0);
      return;
    case CMD_DATABASE_INFORMATION:
      informazioniDatabase(frame);
      return;
    case CMD_IMAGE_SETTINGS:
      impostazioniImmagini(frame);
      return;
    case CMD_DATA_ENTRY_SETTINGS:
      impostazioniInserimento(frame);
      return;
    case CMD_SELECT_LAYOUT:
      selezionaLayoutComando(frame);
      return;
    case CMD_MODIFY_LAYOUT:
      modificaLayoutComando(frame);
      return;
    case CMD_DELETE_LAYOUT:
      eliminaLayoutComando(frame);
      return;
    case CMD_TITLE_BAR:
      barraTitoloComando(frame);
      return;
    case CMD_PAGE_HEADER:
      intestazioneComando(frame);
      return;
    // Only the id arrives here, not the notification code, so a change of selection cannot be told
    // from other notices. databaseComboChanged does that work.
    case CMD_DATABASE_COMBO:
      return;
    case CMD_RECORD_LIST:
      listaRecordComando();
      return;
    case CMD_PRINT_RECORDS:
      stampaRecordComando(frame);
      return;
    case CMD_PRINT_LABELS:
      stampaEtichetteComando(frame);
      return;
    case CMD_NEW_FOLDER:
    case CMD_OPEN_FOLDER:
    case CMD_SAVE_FOLDER:
    case CMD_SAVE_FOLDER_AS:
    case CMD_DELETE_FOLDER:
    case CMD_CUT:
    case CMD_COPY:
    case CMD_PASTE:
    case CMD_COPY_SPECIAL:
      comandoCartella(frame, id);
      return;
    default:
      // Both ends of the range belong to it. The first id gives ordinal 0, the next one 1, and so
      // on.
      if (id >= CMD_FIRST_SESSION_WINDOW && id <= CMD_LAST_SESSION_WINDOW) {
        activateSessionWindow(static_cast<uint16_t>(id - CMD_FIRST_SESSION_WINDOW));
      }
      return;
  }
}

}  // namespace tolmeris::frame
