// The main program's frame: start-up and shutdown, the frame window and its
// private messages, the rights gate, opening databases, the menu and toolbar
// states and the query settings. Built as a static library so that the tests
// run its steps in their own process; tolmeris.exe adds only its entry point.
#pragma once

#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "menu_states.h"
#include "tolmeris/query_services.h"
#include "tolmeris/sessione.h"

namespace tolmeris::frame {

// What the program keeps for its whole run.
struct ProgramState {
  HWND frame = nullptr;
  HINSTANCE instance = nullptr;
  HINSTANCE resources = nullptr;  // the language resource library
  HGLOBAL session = nullptr;      // the session block
  HMENU menu = nullptr;           // "MainMenu"
  HFONT toolbarFont = nullptr;
  HWND toolbar = nullptr;
  HWND combo = nullptr;
  HWND ddeServer = nullptr;
  HWND splash = nullptr;
  HIMAGELIST toolbarImages = nullptr;
};
extern ProgramState program;

// Private messages of the frame.
inline constexpr UINT kQueryResultMessage = 0x401;
inline constexpr UINT kIndexNewRecordsMessage = 0xD03;
inline constexpr UINT kIndexingEndedMessage = 0xD1D;
inline constexpr UINT kIndexFixedFileMessage = 0xD06;
inline constexpr UINT kIndexFixedDefaultMessage = 0xD07;
inline constexpr UINT kBroadcastMessage = 0xD08;
inline constexpr UINT kStartQueryServerMessage = 0xD0C;
inline constexpr UINT kNextServerQueryMessage = 0xD16;
inline constexpr UINT kFieldEditorMessage1 = 0xD23;
inline constexpr UINT kFieldEditorMessage2 = 0xD26;

// Slots of the frame's window longs (pointer-sized).
inline constexpr int kFrameActiveSession = 0;
inline constexpr int kFrameSessionCount = static_cast<int>(sizeof(LONG_PTR));
inline constexpr int kFrameSessionList = static_cast<int>(2 * sizeof(LONG_PTR));

inline constexpr char kFrameClass[] = "DBaseClass";
inline constexpr char kFrameTitle[] = "Tolmeris - Information Management System";
inline constexpr char kGardelFile[] = "gardel.dll";

// ---- Start-up and shutdown
// The whole life of the program from its entry point: the exit code.
int runProgram(HINSTANCE instance, LPSTR commandLine, int show);
BOOL registraClassi(HINSTANCE instance);
BOOL creaFrame(HINSTANCE instance);
BOOL inizializzaSessione();
void rilasciaSessione();
BOOL avvioProgramma(HWND frame);
void chiudiDatabase(HWND first, HWND second);

// ---- The frame window
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void frameCommand(HWND frame, int id);
// The definition is read again when another user changed it; false stops the command.
bool definitionChecked(HWND frame);
void databaseComboChanged(HWND frame);

// ---- Indexing of new records (indexing_start.cpp)
// Indexes the data file named by `name` (a movable block, handed on to the
// indexing library) into the current database; posts 0xD1D to `requester`
// when records were indexed. 1 done, 0 failed or cancelled.
LONG avviaIndicizzazione(HWND owner, HGLOBAL name, HWND requester);

// ---- The rights gate and the database menu
LONG testAutorizzazioneComando(LONG operation, BOOL showMessage);
LONG apriDatabaseMenu();

// ---- Opening databases: the list of databases opened in this run
struct DatabaseAperto {
  char name[24];
  int32_t code;
  int32_t kind;
  HGLOBAL previous;
  HGLOBAL next;
};
INT_PTR CALLBACK DatabaseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void aggiungiDatabaseAperto(HGLOBAL session, const char* name);
HGLOBAL cercaDatabaseId(HGLOBAL first, int32_t code);
HGLOBAL cercaDatabaseNome(HGLOBAL first, const char* name);
void chiudiTuttiDatabase();
// Records the current database in the list and the File menu, its item checked.
void recordOpenedDatabase();
// After a database became current: combo, option descriptor, menu states.
void databaseBecameCurrent();
// Command 201: closes the current database.
void closeCurrentDatabase();

// ---- Menu and toolbar states
BOOL creaToolbarFrame(HWND frame, HFONT font);
void testoSuggerimentoFrame(HWND window, NMHDR* notification, UINT id);
LONG aggiornaMenu(HWND frame);
void menuSenzaDatabase();
void applyStates(const std::vector<StateChange>& changes);
void sizeToolbar(HWND frame);

// ---- Query settings: the option descriptors and option.dat
struct DescrittoreOpzioni {
  char database[24];
  char listField[32];
  int32_t reserved[5];
  int32_t distance;
  int32_t caseFlag;
  HGLOBAL next;
};
LONG leggiOpzioni(HGLOBAL session);
LONG scriviOpzioni(HGLOBAL descriptor);
void liberaDatabase(HGLOBAL head);
HGLOBAL cercaDatabase(const char* name, HGLOBAL head);
INT_PTR CALLBACK ImpDBProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG impostazioniQuery();

// ---- Small windows
INT_PTR CALLBACK BenvenutoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK WaitProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void messaggioTitolo(const char* text);

// ---- The query road: the search-mode flags, the standard query dialog
// (query_dialog.cpp), the result dialog (query_result.cpp), the query log
// (query_log_file.cpp), query texts (query_text_run.cpp) and the hand-over to the record windows (result_handoff.cpp)
extern RaffinaRicerca raffinaRicerca;
extern CercaInFinestra cercaInFinestra;
extern FinestraUsata finestraUsata;
// The search mode that the three flags make; `none` for any other combination.
enum class SearchMode { none, newSearch, refine, withinWindow };
SearchMode searchMode();
// For a search within the active result window: marks the window used and
// copies its set; false when there is no such window.
bool takeActiveWindowSet(std::vector<uint8_t>* set);
// Commands 244, 245 and 705, after the gate: the search mode set, the query
// front end that the session's settings choose.
void openQueryFrontEnd(HWND frame, int command);
INT_PTR CALLBACK Query1BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The fields of the open database in order, each structure field followed by
// its sub-fields.
struct QueryField {
  std::string code;
  std::string name;
  int32_t type;
  bool subField;
};
std::vector<QueryField> sessionQueryFields();
LONG riempiListaCampiQuery(HWND list);
LONG controllaSintassiQuery(const char* translated, HWND dialog);
LONG controllaOperandiQuery(const char* translated, HWND dialog);
HGLOBAL costruisciAlberoQuery(const char* translated, HWND dialog);
void liberaAlberoQuery();
LONG eseguiQueryBool(const char* typed, HGLOBAL root);
LONG inserisciTestoQuery(HWND dialog, const char* text);
HGLOBAL quotaChiave(HGLOBAL key);
LONG mostraRisultatiRicerca(WPARAM refined);
// A query text from the query server (its line end taken off), run in the
// current search mode; the result is announced to the frame (query_text_run.cpp).
LONG eseguiQueryDDE(const char* received);
// The command line's view mode: the text of the block (freed here) is run
// and its result goes to the record windows from position 1.
LONG eseguiQuery(HGLOBAL text);
INT_PTR CALLBACK RisRicercaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG scriviLogQuery(const char* text, LONG append);
LONG scriviLogQueryBool(const char* typed, LONG refinement);
LONG togliUltimaQueryLog();
// Reads and deletes the log and appends its terms to the term chain at *head.
LONG leggiTerminiQuery(HGLOBAL* head);
LONG convertiTerminiQuery(HGLOBAL head);
void liberaTerminiQuery(HGLOBAL head);
// The set of the active result window, for a search within it; nullptr when
// there is none. Its size in *size.
uint8_t* insiemeFinestraAttiva(size_t* size);
// A result shown in the result dialog goes to the record windows from
// `position`: action 1 views it, action 2 lists it first.
LONG consegnaRisultato(LONG action, LONG position);

// Helpers on the session block.
std::string sessionText(HGLOBAL SessioneDB::*field);

}  // namespace tolmeris::frame
