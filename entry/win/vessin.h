// vessin.dll, the data-entry library: its library-wide state and the public
// functions of each of its files.
#pragma once

#include <windows.h>

#include <memory>

#include "entry_session.h"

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

// ---- value_collection.cpp: collection of typed values
int leggiValoreCampo(HWND editor, HGLOBAL entrySession);

}  // namespace tolmeris::entry

extern "C" {
LONG WINAPI dataEntry(HWND frame, HGLOBAL session);
INT_PTR CALLBACK DataEntryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ChildEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}
