// vessin.dll, the data-entry library: its library-wide state and the public
// functions of each of its files.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "entry_session.h"
#include "tolmeris/entry/date_parts.h"
#include "tolmeris/definition_file.h"

namespace tolmeris::fdati {
class Store;
}

namespace tolmeris::entry {

// The state of the loaded library: one entry dialog at a time.
struct Library {
  HINSTANCE instance = nullptr;
  HMODULE richEdit = nullptr;
  HWND frame = nullptr;
  HGLOBAL session = nullptr;  // the main program's SessioneDB
  HINSTANCE frameInstance = nullptr;
  HWND dialog = nullptr;
  HGLOBAL entrySession = nullptr;  // the EntrySession of the open dialog
  HWND entryWindow = nullptr;
  int fieldTypeCount = 19;
  HMENU cellMenu = nullptr;
  WNDPROC baseButton = nullptr, baseRichEdit = nullptr, baseEdit = nullptr, baseListBox = nullptr;
};
extern Library library;

// ---- vessin_main.cpp / window_classes.cpp: load and unload
// Loads the rich-edit library and registers the seventeen classes with
// `instance`; false (nothing left registered or loaded) when one fails.
bool attachLibrary(HINSTANCE instance);
void detachLibrary();
// The class names, in the order of registration.
extern const char* const kClassNames[17];

// ---- entry_dialog.cpp: the entry dialog and its session block
int creaSessioneEntry();
void liberaSessioneEntry(HWND dialog, HGLOBAL entrySession);
// The language resource library of the session.
HINSTANCE resourceLibrary();

// ---- entry_toolbar.cpp: the toolbar, its counter and tooltips
HWND creaToolbarEntry(HWND dialog, BYTE state, BYTE indexState);
int mostraContatore(HGLOBAL entrySession);
void testoSuggerimentoEntry(HWND dialog, NMHDR* request, WPARAM id);

// ---- form_slots.cpp: the form laid out from the definition
int caricaLayoutEntry(HWND window, HGLOBAL entrySession);
int disegnaCampiEntry(HWND window, HGLOBAL entrySession, HDC dc);
int prossimoCampo(HGLOBAL entrySession, int direction);
int slotSottoPunto(HWND window, int x, int y, HGLOBAL entrySession);
void invalidaBottoneLista(FieldSlot slot);
// Places the entry window in the right three quarters of the dialog's client
// area below the toolbar.
void placeEntryWindow(HWND window);

// ---- entry_window.cpp: the form window
// The entered-records store of the open form (nullptr when none is open).
fdati::Store* entryStore();

// ---- entry_commands.cpp: the form's commands
// Private messages of the form window.
inline constexpr UINT kEntryDeleteMessage = 3344;
inline constexpr UINT kEntryPrintMessage = 3354;
inline constexpr UINT kEntryGoToMessage = 3356;
inline constexpr UINT kEntryIndexingEndedMessage = 3357;
// Handles a command or private message of the form window; false for the
// others.
bool entryCommand(HWND window, UINT message, WPARAM wParam, LRESULT* result);
// Whether the form may close: true unless a new record holds values and the
// user keeps it ("E026" answered Cancel).
bool closeWithQuestion(HWND window);
// The record's rules checked (controllaRecord): 0 it passes, the number of
// fields listed in "ErrorBox", -1 failed (message shown).
int controllaRecord(HWND owner);
// The entry settings (TolmData.ind, made when missing): each box's
// previous-value flag and default text, the default also as its value. 1, or
// 0 after a message.
int apriTolmData(HWND owner);

// ---- workflow_form.cpp: the session's workflow step on the form
// Every slot editable without a current step (1); with one, the access of
// each from fsteps.dat and the step's layout from fsteps.out
// (caricaLayoutIter), the boxes ordered anew. 0 when no workflow applies
// (the message said why: "E016", "E017"), -1 on failure ("F002", "F003",
// "E018", "E019", or a wait given up).
int caricaIter(HWND window, HGLOBAL entrySession);
int caricaLayoutIter(HWND window, HGLOBAL entrySession);

// ---- settings_dialogs.cpp: the entry settings' dialogs
// A click at (x, y) on a field's caption shows the field's help text: 1 when
// the box was shown (the click is done), 0 when the form takes the click
// (no caption there, or no help text: a beep).
int mostraAiutoCampo(HWND window, int x, int y);
// The automatic naming of new pictures read from fdef.def into the session
// (none kept when it is off): 1, or 0 after its message ("F002", "F003") or a
// wait given up. liberaParamImmagini frees what was kept.
int leggiParamImmagini(HWND owner);
void liberaParamImmagini(HGLOBAL entrySession);
// The open database's field table as the store of entered records takes it.
std::vector<definition::FieldEntry> entryFieldTable();

// ---- file_browser.cpp: the file and drive browser beside the form
// From the browser's list to the browser: a file dragged out and released
// (lParam: the point, in the list's coordinates).
inline constexpr UINT kBrowserDropMessage = 3358;
// The browser panel in the left quarter of `window`'s parent below its
// toolbar, kept in `window`'s first window word; `enabled` 0 disables its
// controls (the designer). 1, or -1 after "Q088".
int creaBrowserFile(HWND window, int enabled);
// A file of the browser's list released over the form: shown in the image
// field when the cursor is over its box (the load's result; 0 nothing done),
// or made the value of the text-file (".txt" names only) or object field
// under the cursor (1 taken, 0 nothing done, -1 failed).
int lasciaSuImmagine(HWND browser, const std::string& name);
int lasciaSuCampo(HWND browser, const std::string& name);
LRESULT CALLBACK DirWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListboxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- value_collection.cpp: collection of typed values
int leggiValoreCampo(HWND editor, HGLOBAL entrySession);
// The slot whose box `editor` is: by control id, or the box window that holds
// the editor in its first window word; kNoSlot when none.
int32_t slotOfEditor(HWND editor, const EntrySession& session, const FieldSlot* slots);

// ---- value_dialogs.cpp: the value dialogs of the fields not typed into
// Whether a field of `type` takes its value from a dialog built here.
bool hasValueDialog(int type);
// Opens the value dialog of slot `index` (owned by `owner`) unless the slot
// is read-only (a read-only structure shows its grid), then shows in the
// current editor what the field now holds: 1 when a dialog was shown.
int apriValoreCampo(HWND owner, int32_t index);
// After a value dialog: the focus back to `editor` when the form has more
// than one box, else the editor's value collected, no field current and
// the editor gone.
void dopoDialogoValore(HWND editor);
// A click on the editor of a field whose value comes from a dialog: the
// dialog (1), or the editor made read-only for a read-only field (0).
int apriDialogoCampo(HWND editor);

// ---- field_editors.cpp: the editor of the current field and its drop list
// What the drop list under a list field's editor (kListaValori) tells the form.
inline constexpr LPARAM kDropListDelete = 3360;
// Editors to the form: Tab (Shift: back), and a character typed with Ctrl.
inline constexpr UINT kNextFieldMessage = 3361;
inline constexpr UINT kControlCharacterMessage = 3362;
// The day, month and year parts of a date editor: tolmeris/entry/date_parts.h.
// Leave the current editor (its value collected; 0 when refused) and make
// the editor of the session's current slot; the second is the creation of
// the user's moves between fields.
int creaEditorCampo(HWND form, HGLOBAL entrySession);
int creaEditorCampoDlg(HWND form, HGLOBAL entrySession);
// Fill the current drop list from the field's value file ft%d.tab (and, for
// the table-multi types, the field's values above a separator row).
void riempiListaTabella(int slotIndex, HWND form);
int riempiListaTabellaMulti(int slotIndex, HWND form);
// The drop lists of the table types keep no rows of their own (LBS_NODATA):
// their procedures answer LB_GETTEXT, LB_GETTEXTLEN and LB_GETITEMDATA from
// the rows the editor keeps, select by a typed character as a list of
// strings does, and let the rows go on WM_NCDESTROY. False when `list` is
// not the current such list or `message` none of these.
bool answerValueListRow(HWND list, UINT message, WPARAM index, LPARAM lParam, LRESULT* result);
// The procedure of the single-value table list (a "listbox" window): its
// rows answered as above, the rest passed to the list box.
LRESULT CALLBACK valueListProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when no item of `list` equals `text` (letter case ignored).
int valoreAssenteLista(const char* text, HWND list);
// Enter in a list field's editor: the typed value joins the list.
int aggiungiValoreLista(HWND editor, HGLOBAL entrySession);
// The form's share of the editors: Tab (3361), clicks on fields, the drop
// list's notifications and drawing. False for other messages.
bool gestisciEditoriForm(HWND form, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Places the current editor and its drop list on their slot's box again
// (after the form scrolled).
void ricollocaEditore();
// The form's values were replaced (another record shown, the form emptied):
// the editor left is dropped without collecting its text, which belongs to
// the values replaced, and the current slot's editor is made anew.
void ricreaEditoreCorrente(HWND form);

// ---- record_print.cpp: the printing of entered records
// `OpzioniStampa`: what the options dialog "StampaProc" asks, with the
// form's current record and record count given to it.
struct OpzioniStampa {
  int32_t first = 0, last = 0;
  bool pageBreak = true;  // a page per record, else `blankLines` between records
  bool names = true;      // the field names in the left column
  bool heading = true;    // "record " and the number above each record
  int linesBetween = 1;
  int charsPerLine = 70;
  int blankLines = 0;
  int32_t current = 0, count = 0;
};
// `stampaRecord`: the options asked, the records of the range printed, the
// form back on its record: 1, or 0 when cancelled, stopped or failed (after
// its message).
int stampaRecord(HWND window);
// `vaiARecord` (entry_commands.cpp): the form on record `number` (count + 1
// a new record); when it shows it already, the current editor's text is
// collected. 1, or -1 when it failed.
int vaiARecord(HWND window, int32_t number);
// `caricaRecordStampa` (entry_commands.cpp): the form's slots given record
// `number` for a print run. A stored record other than the shown one is
// loaded without being shown (no editor made, no painting: the run shows
// nothing of it); the form is shown again whole by the next `vaiARecord`,
// even to the record it held. Any other number goes through `vaiARecord`.
// 1, or -1 when it failed.
int caricaRecordStampa(HWND window, int32_t number);

}  // namespace tolmeris::entry

extern "C" {
LONG WINAPI dataEntry(HWND frame, HGLOBAL session);
// The form designer (form_designer.cpp): the dialog over the work area, its
// surface, a box's properties (the slot index as parameter) and the
// question as it closes (Yes 1, No 0).
LONG WINAPI dataEntryPos(HWND frame, HGLOBAL session);
INT_PTR CALLBACK DataEntryPosProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PosEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProprietaCasella(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SalvaPos(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DataEntryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ChildEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The questions before a stored record is rewritten or deleted (OK 1,
// Cancel 0) and the go-to box (the record number, 0 on Cancel).
INT_PTR CALLBACK VuoiModifica(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DelDocEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VaiEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The options of a print run (record_print.cpp).
INT_PTR CALLBACK StampaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The entry settings of the session's database, each in its modal dialog
// owned by `owner`: the fields that propose the previous record's value, the
// default values, the help texts. 1 when the dialog was shown, else 0.
LONG WINAPI stessiDati(HWND owner, HGLOBAL session);
LONG WINAPI datiDefault(HWND owner, HGLOBAL session);
LONG WINAPI delucidazioni(HWND owner, HGLOBAL session);
INT_PTR CALLBACK Duplica(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK Default(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK Messaggi(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The value dialogs (value_dialogs.cpp), each with the field's slot index as
// its parameter; ListaLinkProc takes the head of a link list and ends with
// the head of what is left.
INT_PTR CALLBACK RifNormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LinkNormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ListaLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgListProcSpec(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RangeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DizionarioProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StrutturaProcE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StrutturaVisProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The editor classes' procedures (editor_procs.cpp).
LRESULT CALLBACK EditEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListboxMultiWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListboxTabWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DataFieldWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DataEWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditStructEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditMultiStructWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MyEditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditNumEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}
