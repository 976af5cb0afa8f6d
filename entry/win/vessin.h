// vessin.dll, the data-entry library: its library-wide state and the public
// functions of each of its files.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "entry_session.h"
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
// Sets the scroll range from the lowest box.
void setScrollRange(HWND window, const EntrySession& session, const FieldSlot* slots);

// ---- entry_window.cpp: the form window
// The entered-records store of the open form (nullptr when none is open).
fdati::Store* entryStore();

// ---- entry_commands.cpp: the form's commands
// Private messages of the form window.
inline constexpr UINT kEntryDeleteMessage = 3344;
inline constexpr UINT kEntryPrintMessage = 3354;
inline constexpr UINT kEntryGoToMessage = 3356;
inline constexpr UINT kEntryIndexingEndedMessage = 3357;
inline constexpr UINT kEntryNextFieldMessage = 3361;
inline constexpr UINT kEntryControlKeyMessage = 3362;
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
// The open database's field table as the store of entered records takes it.
std::vector<definition::FieldEntry> entryFieldTable();

// ---- value_collection.cpp: collection of typed values
int leggiValoreCampo(HWND editor, HGLOBAL entrySession);

}  // namespace tolmeris::entry

extern "C" {
LONG WINAPI dataEntry(HWND frame, HGLOBAL session);
INT_PTR CALLBACK DataEntryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ChildEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The questions before a stored record is rewritten or deleted (OK 1,
// Cancel 0) and the go-to box (the record number, 0 on Cancel).
INT_PTR CALLBACK VuoiModifica(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DelDocEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VaiEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}
