// The file and drive browser panel ("DirClass") that data entry shows beside
// its form and the modification window beside its record: the mask over a
// list of folders, matching files and drives, the list of file types below,
// folders and drives walked by double click, a file opened by the shell, and
// a file dragged out of the list reported to the library that owns the
// panel. Both libraries make the panel the same way; only the ids of its
// lists and the list's class differ.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tolmeris::entry {

// The control that shows the mask.
inline constexpr int kBrowserMask = 540;
// The data of the shown list's items.
inline constexpr LPARAM kBrowserFolder = 1;
inline constexpr LPARAM kBrowserFile = 2;
inline constexpr LPARAM kBrowserDrive = 3;

struct BrowserPanelIds {
  int list;      // the shown list: folders, files, drives
  int workList;  // hidden, sorted: the names of one pass in order
  int types;     // the file types
};
inline constexpr BrowserPanelIds kEntryBrowserIds{1600, 1601, 1602};
inline constexpr BrowserPanelIds kModifyBrowserIds{600, 601, 604};

// The 26 lines of the type list, in the order they are added.
inline constexpr int kBrowserTypeCount = 26;
extern const char* const kBrowserTypes[kBrowserTypeCount];

// One panel's state; each library keeps one (one browser at a time).
struct BrowserPanel {
  HWND window = nullptr;
  BrowserPanelIds ids{};
  std::string mask;
  HBITMAP file = nullptr, folder = nullptr, drive = nullptr;
  HGLOBAL session = nullptr;  // the SessioneDB whose messages are shown
};

// Makes the panel as a child of `parent` in its left quarter below the
// parent's toolbar `toolbarId` (`placed` tells where), of `panelClass`,
// whose WM_CREATE calls creaControlliBrowser; with `enabled` false its mask,
// list and types are disabled. The panel is drawn active. nullptr when it
// could not be made ("Q088" shown).
HWND creaPannelloBrowser(HWND parent, int toolbarId, const char* panelClass, HINSTANCE instance, bool enabled,
                         HGLOBAL session, RECT* placed = nullptr);

// WM_CREATE of the panel: its children (the shown list of `listClass`, in
// `font`), the types with "File BITMAP (*.BMP)" selected, the bitmaps "file",
// "dir" and "drive" of `instance`, the first mask and the first listing.
// False when the listing could not be made (its message shown).
bool creaControlliBrowser(BrowserPanel& p, HWND panel, HINSTANCE instance, const char* listClass, HFONT font);
// WM_DESTROY: the bitmaps deleted, the state emptied.
void liberaBrowser(BrowserPanel& p);

// `riempiBrowserFile`: ".." and the folders, the files that match the mask,
// the drives; the mask shown. 1, or -1 ("S012" when no drive is reported).
int riempiBrowserFile(BrowserPanel& p);
// `apriVoceBrowser`: the selected item opened (a folder entered, ".." up, a
// drive's root, a file given to the shell's "open"). A mask that would pass
// MAX_PATH is refused with a beep and stays; a refill that fails lists the
// previous mask again. The shell's result for a file, else 1.
int apriVoceBrowser(BrowserPanel& p);
// The selected file type's extension put in the mask, the list refilled.
void cambiaTipoBrowser(BrowserPanel& p);

// The panel's messages that both libraries treat alike (creation and drop
// aside): WM_DESTROY's bitmaps, item height and drawing, the double click,
// the type change, a click raising the panel. True when handled.
bool messaggioBrowser(BrowserPanel& p, HWND panel, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// `disegnaVoceBrowser`: the item's bitmap by its data (folder, file, drive,
// or the data itself as a bitmap handle) at (left + 2, top), its text at
// (left + 20, top); a selected item inverted within 1 pixel, a focused one
// framed in black.
void disegnaVoceBrowser(const DRAWITEMSTRUCT& item, HBITMAP file, HBITMAP drive, HBITMAP folder);

// The selected item of the shown list when it is a file: its name.
std::optional<std::string> fileSelezionato(const BrowserPanel& p);
// The full path of file `name` listed under the mask, or nothing when it
// would pass MAX_PATH.
std::optional<std::string> percorsoNelBrowser(const BrowserPanel& p, std::string_view name);

// The shell's "open" of `path` (folder "c:\"). When the environment names a
// file in TOLMERIS_SHELL_OPEN_LOG the path is written there in its place: the
// seam through which tests see what would be opened.
int apriConShell(HWND owner, const std::string& path);

}  // namespace tolmeris::entry
