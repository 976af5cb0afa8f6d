// The image field of the entry form: the window of an image-type field, its
// picture view and name box.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::entry {

// A picture file dropped on the image field `campo` (the field's own window):
// the picture is loaded into the field's view and its full name shown in the
// name box. The result is the load's: greater than 0 when the picture is
// shown, 0 when nothing was done, -1 on a failure already told to the user.
int mostraImmagineLasciata(HWND campo, const std::string& path);

// The messages the main program's scanner hook sends to the field's view
// (extra long 4 of the field): a scanned page's packed bitmap (0: none), and
// the end of the transfer, when the page is named and written.
inline constexpr UINT kScannedImageMessage = WM_USER;
inline constexpr UINT kScanEndedImageMessage = WM_USER + 1;

// Reads the picture file `name` into the view: 1 shown (or an empty name),
// 0 or less on a failure already told ("F002" naming the file, "Q006",
// "G001", "G007").
int acquisisciImmagine(HWND view, const std::string& name);
// The view's picture freed (none afterwards).
void liberaImmagineFinestra(HWND view);
// Save step 1 of the form: the name box of the first image field stored into
// its list (and its picture written when the name's file is missing). 1.
int salvaCampoImmagine(HGLOBAL entrySession);
// The form shows another record: the image field of `form` shows the first
// name of its list (the new position when the list is empty).
void mostraPrimaImmagine(HWND form);
// A new name for a picture that has no file yet, into the field's name box:
// the database's next automatic name, or the one the user types. 1 named, 0
// none.
int nomeNuovaImmagine(HWND view);
// The scanned picture of the view written under a new name (the name asked
// again when its file exists): 1 written or nothing to write, 0 dropped.
int salvaImmagineConNome(HGLOBAL record, HWND view);
// The counter on the field's toolbar: the names the field holds, empty for none.
void aggiornaContatoreImmagini(HWND field);

}  // namespace tolmeris::entry

extern "C" {
LRESULT CALLBACK ImgEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StrumentiImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EditImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NomeImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NuovoNomeImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}
