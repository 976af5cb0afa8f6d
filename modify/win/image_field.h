// The image field of the modification window: the window of an image-type
// field (ImgModClass) with its toolbar, counter, name box and picture view
// (ImgMClass); the image tools (image_tools.cpp); the dialogs that name a
// picture's file.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>

extern "C" {
LRESULT WINAPI ImgModWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI ModImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI NomeImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI NuovoNomeImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace tolmeris::carvix {

// Messages of the picture view, as the main program's scanner sends them: a
// packed bitmap (wParam) to show, then the shown picture to be saved under a
// new name.
inline constexpr UINT kViewTakeBitmap = WM_USER;
inline constexpr UINT kViewSaveWithName = WM_USER + 1;

// A picture file dropped on the image field `campo` (the field's own window):
// shown in the field's picture window, its full name put into the name box
// and stored into the current image (command 1504 to the field). The result
// is the load's: greater than 0 when the picture is shown, 0 when nothing was
// done, -1 on a failure already told to the user. The slot's modified flag
// is the caller's.
int lasciaImmagineSuCampo(HWND campo, const std::string& path);

// `mostraImmagineCampo`: the image field window over the first image slot of
// the form (made when the form is loaded), its first picture shown without
// messages. None when the form has no image field; false when it could not
// be made ("Q088").
bool mostraImmagineCampo(HWND recordWindow);
// The image field window, or none.
HWND imageFieldWindow();
// `confermaImmagineMod`: the name typed in the image field stored (command
// 1504) when the image slot is current: 1, or 0 when the name was refused.
int confermaImmagineMod();
// Moves the image field window with the form after a scroll.
void moveImageField(int dy, int formBottom);

// `caricaImmagineVista`: the picture of `file` shown in the picture view
// `view`: 1 shown, 0 or less not (the view is then empty). With `messages`
// a failure says why ("F002" with the file's name, "Q006", "G007", "G001").
int caricaImmagineVista(HWND view, const std::string& file, bool messages);

// The image tools on the view's picture (modal "ModifImgProc").
void apriStrumentiImmagine(HWND view);
// The window class of the tools' view.
LRESULT CALLBACK StrumentiImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The picture view's window class.
LRESULT CALLBACK ImgMWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A toolbar's tip (a TTN_NEEDTEXTA notification in `lParam`): the string of
// the resource library that `tips` pairs with the button's command; false for
// another notification or button.
bool toolbarTip(LPARAM lParam, std::initializer_list<std::pair<UINT_PTR, UINT>> tips);
// The image record a picture view holds, or none.
HGLOBAL recordOfView(HWND view);

}  // namespace tolmeris::carvix
