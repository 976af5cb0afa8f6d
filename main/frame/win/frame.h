// The main program's frame: start-up and shutdown, the frame window and its
// private messages, the rights gate, opening databases, the menu and toolbar
// states and the query settings. Built as a static library so that the tests
// run its steps in their own process; tolmeris.exe adds only its entry point.
#pragma once

#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "folder_file.h"
#include "menu_states.h"
#include "record_browsing.h"
#include "tolmeris/option_chain.h"
#include "tolmeris/query_services.h"
#include "tolmeris/query_terms.h"
#include "tolmeris/record_store.h"
#include "tolmeris/record_window.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/record_number_dialog.h"

namespace tolmeris::display {
struct RigaVisualizzazione;
}  // namespace tolmeris::display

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
  bool recordNumberShown = false;  // command 223: the record windows show the record number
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
// The definition is read again when another user changed it; false stops the
// command. `change`, when given, gets the change code (0 read again, 1 unchanged).
bool definitionChecked(HWND frame, LONG* change = nullptr);
// Brings the session in line with the change code and count that
// testVariazioni gave (refreshDatabase); false when it cannot, and then, if
// the definition could not be read again, the frame shows no current database.
bool databaseRefreshed(HWND window, LONG changed, LONG count);
// The database selected in the toolbar's list made the session's current one
// and its definition read: the list item (*read false when the definition
// could not be read), or CB_ERR when nothing is selected.
LRESULT selectComboDatabase(HWND owner, bool* read);
void databaseComboChanged(HWND frame);

// ---- Indexing of new records (indexing_start.cpp)
// Indexes the data file named by `name` (a movable block, handed on to the
// indexing library) into the current database; posts 0xD1D to `requester`
// when records were indexed. 1 done, 0 failed or cancelled.
LONG avviaIndicizzazione(HWND owner, HGLOBAL name, HWND requester);

// ---- The rights gate and the database menu
LONG testAutorizzazioneComando(LONG operation, BOOL showMessage);
// Every right, 1 to 7, asked of the gate silently in one pass.
Rights dirittiComandi();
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
// Command 237: the display font of the active session's windows (font_command.cpp).
void sceltaFontFinestre(HWND frame);

// ---- database_information.cpp: command 273, the dates and totals of every database
void informazioniDatabase(HWND frame);

// ---- image_settings.cpp: commands 256 (how pictures are named) and 279 (data-entry settings)
int impostazioniImmagini(HWND frame);
int impostazioniInserimento(HWND frame);
INT_PTR CALLBACK InfoDBase(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Menu and toolbar states
BOOL creaToolbarFrame(HWND frame, HFONT font);
// The 16 x 16 images of a strip of the language library, or 0.
HIMAGELIST toolbarStrip(const char* name);
// The frame toolbar takes its pictures once the language library is loaded.
void setFrameToolbarImages();
void testoSuggerimentoFrame(HWND window, NMHDR* notification, UINT id);
LONG aggiornaMenu(HWND frame);
void menuSenzaDatabase();
void applyStates(const std::vector<StateChange>& changes);
void sizeToolbar(HWND frame);

// ---- Query settings: the option descriptors and option.dat
LONG leggiOpzioni(HGLOBAL session);
LONG scriviOpzioni(HGLOBAL descriptor);
void liberaDatabase(HGLOBAL head);
HGLOBAL cercaDatabase(const char* name, HGLOBAL head);
INT_PTR CALLBACK ImpDBProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG impostazioniQuery();

// ---- Session windows (sessions.cpp)
inline constexpr int kFrameLastOrdinal = kFrameSessionCount;  // the ordinal of the newest session
inline constexpr uint16_t kQuerySession = 10;
inline constexpr uint16_t kFolderSession = 40;
// The window slots of the sessions' children and the record window's kind
// mark are in tolmeris/record_window.h.
inline constexpr LONG_PTR kTextWindowMark = 2;

struct NodoSessione {
  HWND window;
  uint16_t kind;
  uint16_t ordinal;
  HGLOBAL previous;  // the newer neighbour
  HGLOBAL next;      // the older neighbour
};

// DatiSessione, a session window's data, is in tolmeris/record_window.h.
using ::DatiSessione;

struct ParametriFinestra {
  int32_t mode;
  char name[50];
  uint16_t kind;
  HGLOBAL text;
  int32_t textLength;
  LOGFONTA font;
};

LRESULT CALLBACK SessionWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HGLOBAL nuovoNodoSessione();
HGLOBAL primoNodoSessione(HWND window, uint16_t kind);
HGLOBAL aggiungiNodoSessione(HWND window, uint16_t kind);
HWND togliNodoSessione(HWND window);
HGLOBAL cercaNodoSessione(HWND window);
HWND finestraDaOrdinale(uint16_t ordinal);
HWND finestraDaTitolo(const char* title);
HWND creaFinestraSessione(ParametriFinestra parameters);
void disattivaFiglio(HWND window);
void attivaFiglio(HWND window);
HWND sessioneAttiva(HWND window);
HGLOBAL datiFinestra(HWND window);
void registraFinestraSessione(int kind, HWND window);
int32_t numeroDatabaseAttivo();
LONG recordCorrenteSessione(HWND frame);
void riordinaSessioni(HWND window);
void togliRecordDaRisultato(HWND recordWindow, LONG record);
// The fpnt.pnt entry of record n, opened through the file wait; false after
// "F002" or when the user gave up waiting.
// The session's next record number (records are 1 to it - 1).
int32_t nextRecordNumber();
bool leggiPuntatoreRecord(HWND owner, LONG record, records::RecordPnt* entry);
// Appends the stored text at `textOffset` to the database's deletion log as
// an entry of `kind` for `record`: 1, or -1 after its message (none when the
// user gave up waiting for a file).
LONG scriviLogCancellazione(WORD kind, LONG record, LONG textOffset, LONG textLength);

// The sessions in the order of the frame's list, newest first.
std::vector<HWND> finestreSessioni();
// Sent or posted to a text window: end its live edit.
inline constexpr UINT kEndTextEditMessage = 0xD22;

// ---- Text windows (text_windows.cpp)
// DatiTesto, a text window's data (slot 1; slot 0 holds kTextWindowMark).
struct DatiTesto {
  HGLOBAL text;        // the NUL-terminated text, owned by the window
  int32_t firstLine;   // the edit's first visible line when it was last closed
  int32_t firstChar;   // that line's character index in the text
  HWND edit;           // the live edit, or 0
  LOGFONTA font;
  COLORREF colour;
  int32_t modified;    // 1 once the text changed or the window was copied or moved in
  HFONT editFont;      // the live edit's font
};
LRESULT CALLBACK TextPopUpWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditExpWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool registraEditExp(HINSTANCE instance);
// Ends the live edit, its changed text kept: 1, or 0 after a memory failure.
LONG chiudiEditTesto(HWND window);
void togliFinestraTesto(HWND window);
HWND sessioneSottoPunto(int x, int y, HWND excluded);
void attivaDopoChiusura(HWND session);
int prossimoNumeroTesto(HWND session);
// A text window made in `session` from `parameters` (kind, text, font), its
// session's active child, recorded in the session's array; nullptr when it
// cannot be made. It takes over parameters.text in every case. A quiet one
// is made inactive, below the session's active child (a folder being opened).
HWND creaFinestraTesto(HWND session, const ParametriFinestra& parameters, bool minimised = false, bool quiet = false);
// The window's text, with what its live edit holds.
std::string testoFinestraTesto(HWND window);
bool finestraTestoModificata(HWND window);
// The text windows of a session in the order of its array.
std::vector<HWND> finestreTesto(HWND session);

// ---- Folders (folders.cpp)
// Commands 202-206, 211-213 and 214.
void comandoCartella(HWND frame, int command);
// -1 (blank name, "Q060"), 0 (an open session of that caption with mode 1,
// or a stored folder of that name) or 1.
int verificaNomeCartella(const std::string& name, int mode);
// Deletes a folder's files; with mode 1 the folder open under that name goes too.
void eliminaCartella(const std::string& name, int mode);
LONG elencaCartelle(HWND dialog, HWND list, const std::string& pattern);
// Saves a folder under `name`; a query session is first copied into a folder
// that the user chooses. 1, or 0 after a refusal or a failure.
LONG salvaCartella(const std::string& name, HWND session);
LONG apriCartella(const std::string& name);
LONG salvaCartellaAllaChiusura(HWND folder);
// Before database `database` closes: "S085" for each of its query sessions,
// Yes saving it as a folder.
void offriSalvataggioSessioni(int32_t database);
int prossimoNumeroCartella();
LONG esportaSessione(HWND dialog, HWND query, HWND folder);
LONG copiaInCartella(HWND window);
void inoltraAppunti(int command);
INT_PTR CALLBACK NewSessionNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SessionNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SalvaConNomeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ApriCartellaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CancCartellaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SelectSessionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EsportaDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- modify_commands.cpp ----
// Commands 215 and 280: the record chosen and handed to carvix. 215 gives
// the hand-off's result (after "Q075" when 1), 280 1 when carvix was called.
LONG modificaRecordComando(HWND frame);
LONG duplicaRecordComando(HWND frame);
// Hands `record` to carvix's ModificaProc; after a save, the journal's
// closing note, the record's text before and after in the deletion log, the
// lock given back and the record shown again where the active record window
// stands on it: 1, else 0. *carvixResult gets ModificaProc's own result (0
// when it was not called).
LONG consegnaModifica(HWND frame, LONG record, LONG* carvixResult = nullptr);
INT_PTR CALLBACK ModificaRecProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DuplicaRecProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK chiediRecordModifica(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG eliminaRecordDaRisultati(HWND recordWindow, LONG* record, LONG* textOffset, LONG* textLength);
// Closes the query sessions of database `code` (command 201).
void chiudiSessioniDatabase(int32_t code);
// The record windows of the sessions of database `code` in the order of the
// frame's window list, folders (kind 40) left out.
std::vector<HWND> finestreRecordDatabase(int32_t code);
// ---- layout_menu.cpp: commands 232-236 on the session's layout, and the
// record windows of the database shown again after a change of it.
void selezionaLayoutComando(HWND frame);
void modificaLayoutComando(HWND frame);
void eliminaLayoutComando(HWND frame);
void barraTitoloComando(HWND frame);
void intestazioneComando(HWND frame);
LONG aggiornaTuttiRecord(HWND frame, LONG change, LONG count);
// Command 233's end once its dialogs were answered: the session's layout
// saved in the user's layout file and every record window of the database
// shown again (`change`, `count`: the definition check's answer).
void salvaLayoutSessione(HWND frame, LONG change, LONG count);
// The program-wide number of sessions.
int32_t sessionCount();

// ---- The record window (record_window.cpp)
// DatiFinestraRecord, the record window's data, is in tolmeris/record_window.h.
// Window slots of a record window after the kind mark and the data.
inline constexpr int kRecordImageOffsetSlot = static_cast<int>(2 * sizeof(LONG_PTR));
inline constexpr int kRecordImageCountSlot = static_cast<int>(3 * sizeof(LONG_PTR));
inline constexpr int kRecordLinkSlot = static_cast<int>(4 * sizeof(LONG_PTR));

inline constexpr int kRecordToolbarId = 205;

// The re-use flag of the record windows is the query road's "window used" flag.
extern FinestraUsata finestraUsata;
inline FinestraUsata& mostraInFinestraAttiva = finestraUsata;
LRESULT CALLBACK QueryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG creaFinestraRecord(LONG record, LONG readTerms, const BYTE* bitmap, LONG position);
LONG aggiornaFinestraRecord(HWND window, LONG record, const BYTE* bitmap);
// The window's own set becomes a copy of `bitmap` (its count taken again),
// its position 1: 1, or 0 after "G001".
LONG impostaRisultatoFinestra(HWND window, const BYTE* bitmap);
// The display lines of the record a record window shows.
std::vector<DisplayLine> righeFinestraRecord(HWND window);
// The nodes of the rows a record window shows, from its first shown row down
// while they fit its text area (20 pixels from the top, 36 above the bottom).
std::vector<display::RigaVisualizzazione> righeVisibiliFinestra(HWND window);
// Record n composed for the record window's session: 1 with its lines, 0
// for a deleted record, -1 when it cannot be read (reported).
int righeRecord(HWND window, LONG record, std::vector<DisplayLine>* lines);
// What the window marks: the hits of its display list, each with the text of
// the node it stands in and that node's field; and the top row's group.
struct MarkedText {
  std::string row;
  size_t start;
  size_t length;
  std::string field;
};
std::vector<MarkedText> marksShown(HWND window);
int32_t topGroupShown(HWND window);
HWND creaToolbarRecord(HWND window);
void testoSuggerimento(HWND window, NMHDR* notification, UINT id);
void prossimoTermine(HWND window, DatiFinestraRecord* data);
void scorriConTasti(HWND window, DatiFinestraRecord* data, int key);
// A double click: opens the file named by the document field under the point.
void apriDocumentoRecord(HWND window, int x, int y);
// A copy of the node of one of `kinds` under the point (its text counting
// a few units wider to the right), or nullopt.
std::optional<display::RigaVisualizzazione> nodoCliccato(HWND window, int x, int y, std::span<const int32_t> kinds);
// A click on a structure field's name: "StrutturaProc" over the record
// shown. 1.
LONG apriStrutturaCampo(HWND window, int x, int y);
// The record window shows the session's current result from its first
// record, as record 1 of it: 1, or 0 when nothing could be shown.
LONG mostraRisultatoCorrente(HWND window);
// ---- Printing (record_print.cpp)
// Command 208: the active session's records ("StampaSessioneProc"), or the
// lines of its text window. 1 printed or handed over, 0 nothing done.
LONG stampaRecordComando(HWND frame);
// Command 209: the result's records as labels ("StampaEticBox"). 1 printed.
LONG stampaEtichetteComando(HWND frame);
INT_PTR CALLBACK StampaSessioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StampaEticBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The lines of a text window on the default printer: 1 printed, 0 not.
LONG stampaTestoFinestra(HWND window);
// ---- The record list (record_list_command.cpp)
// Command 222: the active record window's result listed; the chosen rows
// become the window's result, shown from its first record.
void listaRecordComando();
// The result dialog's list: the session's current result listed; the chosen
// rows shown in a record window from the first. 0 when nothing was chosen.
LONG elencoRisultato();
// ---- Links to another database (db_link_follow.cpp)
// A click on a line of a dblink field: its key searched in the linked
// database, which becomes current, and the first record found shown in the
// same window. 1 when the click was on no link or the link was followed
// (also when it found nothing, "Q053"); 0 when following failed. On every
// failure, and when nothing was found, the previous database is current again.
LONG seguiDbLink(HWND window, int x, int y);
// The linked database's result shown: the toolbar's database list, the
// case setting and the menus brought in line, the first record shown. 1.
LONG mostraRisultatoDbLink(HWND window);
LONG leggiPuntatoreImmagini(HWND window, LONG unused, LONG record);
LONG leggiPuntatoreLink(HWND window, LONG unused, LONG record);
// The link state of a record whose chain starts at `head` in pntlink.pnt:
// the head when it holds a valid link of kind 0, -1 when no entry is in use,
// -2 when entries are in use but none is a valid link of kind 0; -3 after a
// message that the file cannot be read.
LONG_PTR linkChainState(int32_t head);
// Reads the last query's terms from the query log into the session's list: 1, or 0 on failure.
LONG leggiTerminiSessione(HWND session);
LONG contaBitRecord(const BYTE* bitmap, size_t size);
void abilitaMenuFinestra(HWND window);
void abilitaMenuTesto();
void menuSessioneSenzaRisultato();
void disabilitaMenuFinestra(HWND window);
LONG attivaDatabaseSessione(HGLOBAL sessionData);
// The active session's result window when it is the session's active child
// and shows the open database; *otherDatabase tells a result of another one.
HWND finestraRisultatoCorrente(HWND frame, bool* otherDatabase = nullptr);
LONG verificaFinestraRisultato(HWND frame, HWND window, HGLOBAL session, LONG change, LONG nextRecord);
// The frame's keys for the active record window: Page Up, Page Down, End, Home and F5.
bool recordWindowKey(int key);

// ---- Record browsing and go-to (browse_dialogs.cpp)
INT_PTR CALLBACK scorriDatabase(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK vaiAlRecord(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK GoToRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HGLOBAL testoRecordScorri(HWND dialog, LONG* record, LONG direction);
// What a dialog that asks for a record of the database asks: the number
// typed in control `edit` (at most `limit` characters, 0: as the template
// has it) from 1 to the last record, with the dialog's messages.
win::RecordNumberAsk databaseRecordAsk(int edit, int limit, RecordNumberMessages messages);
// The record of the database typed into control `id` of a dialog, or
// nothing after the dialog's message (win::typedRecordNumber).
std::optional<int32_t> typedRecordNumber(HWND dialog, int id, RecordNumberMessages messages);
LONG togliRecordCancellati(BYTE* bitmap, size_t size);
void impostaScrollRisultato(HWND window, DatiFinestraRecord* data);

// ---- Boolean operations (boolean_dialog.cpp): command 248 and its dialog "OpBool"
INT_PTR CALLBACK OpBoolProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Combines the results of the session windows `folderA` and `folderB` by
// `operation` (IDC_OPBOOL_UNION, _INTERSECTION or _COMPLEMENT) and shows the
// combination in `destination` (IDC_OPBOOL_IN_A, _IN_B or _IN_NEW): the
// record window's answer, 0 when nothing was shown.
LONG combinaRisultati(int operation, int destination, HWND folderA, HWND folderB);
void operazioniBooleane(HWND frame);

// ---- The command line (command_line.cpp)
LONG leggiRigaComando(LPCSTR line);
void eseguiQueryRigaComando(const std::string& text);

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
// Commands 244, 245 and 705, after the gate and the definition check (its
// change code in `change`): the search mode set, the query front end that
// the session's settings choose.
void openQueryFrontEnd(HWND frame, int command, LONG change);
// The search mode of commands 244 and 245 (search_mode.cpp): with a result
// window on show the user chooses a new search or one within that window
// ("NewContinua"), and the window is brought in line with the database
// (`change` as verificaFinestraRisultato takes it); false stops the command.
bool sceltaModoRicerca(HWND frame, LONG change);
INT_PTR CALLBACK NuovaOContinua(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK Query1BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// key_list_dialog.cpp: the key list "GetListaChiavi" of a field; its
// parameter a text block with the field's code, its result a text block with
// the picked key, or 0.
INT_PTR CALLBACK GetListaChiaviProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The text of the standard dialog's query whose result is announced, once
// ("" when the result came from another front end).
std::string takeShownQuery();
// The standard query dialog opened again for a new search, holding `typed`.
void riapriQuery1Box(const std::string& typed);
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
// The query server (query_server.cpp), for a database of catalogue kind 0:
// 0xD0C starts utente.exe and opens the conversation unless one is open,
// then asks for a query; 0xD16 asks on the open conversation, or starts one.
void avviaServerQuery();
void richiestaQueryServer();
// The server's acknowledge, data and terminate (the sender in wParam).
void ackServerQuery(HWND sender, LPARAM lParam);
void datiServerQuery(HWND sender, LPARAM lParam);
void terminaServerQuery(HWND sender);
// The frame ends the open conversation (a result not refined, an empty or
// overlong text, the frame closing): the server is told, then forgotten.
void chiudiConversazioneServer();
// The command line's view mode: the text of the block (freed here) is run
// and its result goes to the record windows from position 1.
LONG eseguiQuery(HGLOBAL text);
// A saved search's recall block (freed here, with its engine text): its
// database made current and its text run; the result opens in a new session
// window (saved_search_run.cpp). The engine's answer, 0 on failure.
LONG eseguiProfilo(HWND window, HGLOBAL recall);
INT_PTR CALLBACK RisRicercaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG scriviLogQuery(const char* text, LONG append);
LONG scriviLogQueryBool(const char* typed, LONG refinement);
LONG togliUltimaQueryLog();
// The query log as it is, and written back so, for a search that found
// nothing or failed. A log that is there but could not be read is left
// alone when it is "written back" (never removed for want of its bytes).
struct SavedQueryLog {
  bool read = false;                // the log's state is known
  std::optional<std::string> bytes;  // nullopt: there was no log
};
SavedQueryLog salvaLogQuery();
void ripristinaLogQuery(const SavedQueryLog& saved);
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

// ---- The scanner (twain.cpp): commands 230 and 231 for a requesting window
// Messages sent to the requesting window (the owner) and to its image target.
inline constexpr UINT kScannedPictureMessage = WM_USER;  // wParam: the page's packed bitmap, or 0
inline constexpr UINT kScanEndedMessage = WM_USER + 1;
inline constexpr UINT kScanStateMessage = WM_USER + 2;  // wParam 1 scan started, 0 ended
struct StatoTwain;
LONG selezionaSorgenteTwain(HWND frame, HWND owner);
LONG acquisisciTwain(HWND parent, HWND owner);
// 1 when the open source took `message`: it is then neither translated nor dispatched.
LONG filtroTwain(MSG* message);
LONG trasferimentoTwain(StatoTwain& s);
LONG disabilitaSorgente(StatoTwain& s);
LONG chiudiSorgente(StatoTwain& s);
LONG chiudiGestoreSorgenti(StatoTwain& s);
// At the program's end: closes what a selection left open and unloads the manager.
void rilasciaTwain();
// The frame's client area tiled with "tolmSfondo" through vistrel (background.cpp).
void disegnaSfondo(HWND frame, HDC dc);

// Helpers on the session block.
std::string sessionText(HGLOBAL SessioneDB::*field);

}  // namespace tolmeris::frame
