// The modification library carvix: a stored record shown in the database's
// entry form, each field with its editor. One modification runs at a time
// in a process: the library keeps its state for the length of one call.
//
// Files:
//   carvix_main.cpp     the library's entry: the rich-edit library, the window classes
//   modify_frame.cpp    ModificaProc, the frame dialog, its toolbar and tooltips
//   record_window.cpp   the record window: the form, clicks, keys, scrolling, commands
//   form_painting.cpp   the painting of the form (disegnaFormMod)
//   field_editors.cpp   the editor of the current field and taking its text back
//   range_dialog.cpp    the numeric range dialog RangeProc
//   value_dialogs.cpp   the value dialogs of law references, links and lists; their opener
//   date_editors.cpp    the date editors of the grid and the record window
//   save_dialog.cpp     the checks before a save, the error list and the save notice ModProc
//   duplicate_window.cpp DuplicaProc: the window as the duplication of a record, its save
//   print_record.cpp    the printing of the record as the form shows it
//   file_browser.cpp    the file browser beside the record and what is dropped from it
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "form_slots.h"
#include "tolmeris/record_store.h"

extern "C" {
LONG WINAPI ModificaProc(HWND owner, HGLOBAL session);
INT_PTR WINAPI ModificaWndProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI EditModWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI EditNumWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI RangeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI ModProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI ErrorModProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG WINAPI DuplicaProc(HWND owner, HGLOBAL session);
INT_PTR WINAPI DuplicaWndProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI SalvaDuplicaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI StampaModificaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI RifNormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI LinkNormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI ListaLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI DlgListProcSpec(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI DlgListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI DizionarioProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI StrutturaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI StrutturaVisProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace tolmeris::carvix {

using namespace modify;

// Window classes.
inline constexpr char kChildModClass[] = "ChildModClass";
inline constexpr char kEditModClass[] = "EditModClass";
inline constexpr char kEditNumClass[] = "EditNum";
inline constexpr char kDataFieldMClass[] = "DataFieldMClass";
inline constexpr char kDataMClass[] = "DataMClass";
inline constexpr char kEditStructModClass[] = "EditStructModClass";
inline constexpr char kListboxMultiClass[] = "ListboxMultiClass";

// Private messages and commands.
inline constexpr UINT kNextField = 0xBB8;  // from an editor: Tab (Shift: backwards)
inline constexpr UINT kValueDialogState = 0x402;
inline constexpr UINT kLongTextNotice = 0xD26;  // to the calling program's main window
inline constexpr UINT kAppendText = 0xD24;      // from the long-text editor: wParam, the text to append
inline constexpr UINT kCloseLongText = 0xD25;   // from the long-text editor: done with the current field
inline constexpr UINT kListDrop = 0xD27;       // from a list: a value dragged and released at lParam
inline constexpr UINT kTableDelete = 0xD28;     // notification of the value list: Delete in a table list
inline constexpr int kSaveCommand = 228;
inline constexpr int kSaveDuplicateCommand = 229;  // from the duplication frame to its record window
inline constexpr int kPrintCommand = 284;
inline constexpr int kAcquireSelect = 230;
inline constexpr int kAcquireRun = 231;
inline constexpr int kCloseCommand = 302;
inline constexpr int kValueList = 411;
inline constexpr int kToolbarId = 307;
inline constexpr UINT kToolbarBitmap = 308;  // the library's strip of the toolbar's pictures
inline constexpr UINT kDuplicateToolbarBitmap = 1507;  // the duplication window's strip
inline constexpr int kRecordLabel = 344;
inline constexpr int kRecordNumber = 501;
inline constexpr int kDayPart = 301;
inline constexpr int kMonthPart = 302;
inline constexpr int kYearPart = 303;
// Controls of the range dialog.
inline constexpr int kRangeName = 520;
inline constexpr int kRangeLower = 521;
inline constexpr int kRangeUpper = 522;
// Strings of the resource library.
inline constexpr UINT kRecordWordString = 13;

// ModifySession: the state of one modification window.
struct ModifySession {
  std::string caption;  // "Tolmeris - Modifica " and the database's name
  int32_t record = 0;
  records::RecordPnt loadedEntry;  // the record's fpnt.pnt entry when its text was loaded
  std::vector<FieldSlot> slots;
  std::vector<FormField> fields;  // the field table, automatic codes included
  int current = -1;
  int editorSlot = -1;        // the slot whose editor is open
  HWND editor = nullptr;      // the current field's editor (for dates: its frame)
  HWND valueList = nullptr;   // the list below it, when its type has one
  HFONT fieldFont = nullptr;  // the editors' font
  HFONT formFont = nullptr;
  HFONT captionFont = nullptr;  // "*" and the toolbar's labels
  COLORREF formColour = RGB(255, 255, 255);
  HBRUSH formBrush = nullptr;
  RECT form{};  // its bottom: what lies below is not shown
  int scroll = 0;
  bool hasImageField = false;
  bool duplicate = false;  // the record window was made in duplicate mode
  ~ModifySession();
};

// The library's state for the length of one ModificaProc.
struct Library {
  HINSTANCE module = nullptr;
  HMODULE richEdit = nullptr;
  HWND owner = nullptr;
  HGLOBAL session = nullptr;
  HINSTANCE ownerInstance = nullptr;
  HINSTANCE resources = nullptr;
  int32_t language = 100;
  std::unique_ptr<ModifySession> modify;
  HWND frame = nullptr;
  HWND recordWindow = nullptr;
  bool duplicating = false;  // the window runs as DuplicaProc's
  LONG lastSave = 0;
  HBRUSH greyBrush = nullptr;
  WNDPROC richEditProc = nullptr;
  WNDPROC editProc = nullptr;
  WNDPROC listboxProc = nullptr;
};
extern Library library;

// Shows a message of the suite by its code.
void message(const char* code, const std::string& insert = {}, const std::string& insert2 = {});
// A string of the session's resource library ("" when it has none).
std::string resourceString(UINT id);

// ---- modify_frame.cpp ----
bool creaToolbarMod(HWND frame);
// The toolbar of the modification (false) or duplication (true) window.
bool creaToolbar(HWND frame, bool duplicate);
// ModificaProc and DuplicaProc: the frame dialog run over `owner`.
LONG runFrame(HWND owner, HGLOBAL session, bool duplicate);
// The frame dialog's procedure in either mode.
INT_PTR frameProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool duplicate);

// ---- duplicate_window.cpp ----
bool creaToolbarDuplica(HWND frame);
// The save as a new record (command 229): the editor's text taken, the
// record's checks, then "ModProc" with SalvaDuplicaProc; a save closes the
// window, a refusal leaves it open with the current field's editor.
void salvaDuplicato(HWND window);

// ---- print_record.cpp ----
// `stampaRecordMod`: the record as the form shows it on the default printer: 1 printed, 0 not.
int stampaRecordMod(HWND window);

// ---- record_window.cpp ----
LRESULT CALLBACK ChildModWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void titoloRecordMod(HWND window);

// ---- save_dialog.cpp ----
// `controllaRecordMod`: the failures of the form's values against the
// definition's rules, listed in "ErrorBoxMod"; their number (0 none), -1
// when the rules could not be read.
int controllaRecordMod(HWND window);
// Reads the record's fpnt.pnt entry as the form loads it: 1, 0 deleted, -1 failed.
int leggiEntrataCaricata(ModifySession& m);
// The notice shown while a save runs: the first paint starts `save`, whose
// result ends the dialog (`failed` when it throws).
INT_PTR saveNotice(HWND dialog, UINT message, bool& paintDone, const std::function<INT_PTR()>& save, INT_PTR failed);

// ---- form_painting.cpp ----
void disegnaFormMod(HWND window, HDC dc);
// The list marker right of a normative-link slot.
void drawListMarker(HDC dc, int x, int y, bool holdsLinks);

// ---- field_editors.cpp ----
// Takes the open editor's text into its slot and opens the editor of the
// current slot: 1, or 0 when the open editor's text was refused (it keeps
// the focus). `openDialogs`: the value dialog of a type that has one opens.
int creaEditorCampoMod(HWND window, bool openDialogs);
// Takes the open editor's text into its slot: 1 taken (or nothing to take),
// 0 refused (a message was shown, the editor keeps the focus).
int registraEditorCampo();
// Whether the record holds an edit: a field's value, or what its open
// editor holds, differs from the value loaded (a text its field refuses
// counts as an edit). Changes nothing.
bool recordHoldsEdit();
// Ctrl+R in an editor of the record window: the record saved as the
// toolbar's button does. True when `character` was that key.
bool saveKey(WPARAM character);
// Destroys the open editor and its list.
void destroyEditor();
// Moves the open editor and its list with the form after a scroll.
void moveEditor(int dy, int formBottom);
// The open editor rebuilt from its slot's value, when the slot is current.
void rebuildEditor(HWND window);

// ---- value_dialogs.cpp ----
// `apriDialogoCampoMod`: the value dialog of the current field (law
// references, normative links, dictionaries, ranges, structures; a
// view-only structure its grid read-only), none for another view-only slot: true
// when one opened. The field's editor then shows what the dialog left.
bool apriDialogoCampoMod(HWND window);
// The list of the values of slot `index` (law references and links) in
// "ListProcMod", each removable: true when it opened.
bool apriListaValoriMod(HWND window, int index);
// The editor of a full-text field out of room: its text becomes the slot's;
// a text then too long for it is shown by its start, read-only.
void riprendiTestoEditorMod(HWND window);
// Appends `text` to the current full-text field's value and shows it.
void aggiungiTestoMod(HWND window, const char* text);
// From a current field holding a long text to the next accessible one.
void chiudiTestoLungoMod(HWND window);
LRESULT CALLBACK ListboxMultiWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The value list of a table list (7, 28): Delete asks its parent for
// `togliValoreTabella` (command kValueList, notification kTableDelete).
LRESULT CALLBACK ListboxTabWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// `togliValoreTabella`: the selected value of the current field's table
// list taken out of the field and the list, the editor emptied with the
// focus. Offered table values, the separator and a view-only field stay.
void togliValoreTabella();

// ---- date_editors.cpp ----
// The date editors: `DataMClass` (a date cell of the structure grid; Tab
// past its year goes to the dialog's next control) and `DataFieldMClass`
// (the record window's; Tab past its year to the next field), each making
// its three `EditStructModClass` parts as it is created.
LRESULT CALLBACK DataMWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DataFieldMWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A part of a date: Tab tells its frame (wParam the part, lParam 1 with
// Shift); in the record window Escape closes it and Ctrl+R saves.
LRESULT CALLBACK EditStructModWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A list whose values of data 2 may be dragged out: released, its parent
// hears kListDrop with the release point (the list's coordinates).
LRESULT CALLBACK ListboxMWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- file_browser.cpp ----
// `creaBrowserFile`: the browser in the left quarter of the record window's
// parent below its toolbar, kept in the record window's first window word,
// the record window moved to the three quarters beside it: 1, or -1 after
// "Q088".
int creaBrowserFile(HWND window);
LRESULT CALLBACK DirWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A file of the browser released over the record: `lasciaImmagine` shows it
// in the image field when the cursor is over that field's box (the load's
// result, 0 nothing done); `lasciaFileCampo` makes a lower-case ".txt" name
// the value of a text-file field, or adds a document once to an object
// field (1 taken, 0 nothing done).
int lasciaImmagine(HWND browser, const std::string& name);
int lasciaFileCampo(HWND browser, const std::string& name);
// The texts of the files dropped on text-file fields read for the save
// ("F002" naming a file that cannot be read: false, nothing saved).
bool leggiTestiLasciati(HWND owner);

}  // namespace tolmeris::carvix
