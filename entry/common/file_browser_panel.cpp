/*
 * Lists folders, files and drives in one list box and opens what is double-clicked. The shared
 * state is BrowserPanel: its mask, a folder with a pattern, decides what riempiBrowserFile lists,
 * and its window and control ids must be set before the other functions can find their controls. A
 * double click on a folder or drive, or a new file type, makes a new mask and lists again, going
 * back to the old mask when the listing fails. The item data holds the kind of entry, on which
 * opening, drawing and fileSelezionato rely.
 */
#include "tolmeris/entry/file_browser_panel.h"

#include <windows.h>
// This needs windows.h before it.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "file_browser.h"
#include "tolmeris/entry/field_drawing.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::entry {

// The chosen line goes whole to cambiaTipo. Three lines carry *.DOC, so a pattern does not
// identify its line.
const char* const kBrowserTypes[kBrowserTypeCount] = {
    "File BITMAP (*.BMP)",      "File CALS (*.CAL)",       "File GEM IMG (*.IMG)",    "File Halo CUT (*.CUT)",
    "File IFF (*.IFF)",         "File IOCA (*.ICA)",       "Microsoft Paint MSP (*.MSP)", "File PSD (*.PSD)",
    "Photo CD (*.PCD)",         "File PICT (*.PCT)",       "File GIF (*.GIF)",        "File TIFF (*.TIF)",
    "File JPEG (*.JPG)",        "File TARGA (*.TGA)",      "File DCX (*.DCX)",        "File EPS (*.EPS)",
    "File WMF (*.WMF)",         "File WPG (*.WPG)",        "File PCX (*.PCX)",        "Documento Word (*.DOC)",
    "Testo ASCII (*.TXT)",      "Rich Text Format (*.RTF)", "Windows Write (*.WRI)",  "Word Perfect (*.DOC)",
    "WordStar (*.DOC)",         "All (*.*)"};

namespace {

constexpr DWORD kPanelStyle = 0x56800000;  // visible child, clipping siblings and children, bordered
constexpr DWORD kListStyle = 0x54A00051;   // visible, bordered, scrolled, notify, owner-drawn, with strings
// The closing 3 in this style and the next is LBS_NOTIFY | LBS_SORT: both boxes sort their lines,
// while the shown list keeps the order of insertion. That is why names are sorted in the work list
// first.
constexpr DWORD kWorkListStyle = 0x40A00003;
constexpr DWORD kTypesStyle = 0x54A00003;

// Uses the index that LB_ADDSTRING returns to attach the kind. False means that the list box
// refused the line or ran out of memory.
bool add(HWND list, const std::string& text, LPARAM data) {
  const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (at == LB_ERR || at == LB_ERRSPACE) return false;
  SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return true;
}

// The names of `pattern`'s entries that `wanted` lists, sorted through the
// hidden work list, appended to the shown list with `data`.
bool listPass(const BrowserPanel& p, HWND shown, HWND work, const std::string& pattern, BrowserEntry wanted,
              LPARAM data) {
  SendMessageA(work, LB_RESETCONTENT, 0, 0);
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  // A pattern that matches nothing, or a folder that cannot be read, gives an empty pass and not a
  // failure; only a list box that refuses a line makes the result false.
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // In a do-while loop, continue jumps to the condition, so a skipped entry still moves the
      // search on.
      if (classificaVoce(found.dwFileAttributes, found.cFileName) != wanted) continue;
      const LRESULT at = SendMessageA(work, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(found.cFileName));
      if (at == LB_ERR || at == LB_ERRSPACE) {
        FindClose(find);
        return false;
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  (void)p;
  const LRESULT count = SendMessageA(work, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (!add(shown, win::listItemText(work, i), data)) return false;
  return true;
}

// The mask bounded to a path the system takes.
bool fitsPath(const std::string& mask) { return !mask.empty() && mask.size() < MAX_PATH; }

}  // namespace

// Places the panel in the left quarter of the parent, under the toolbar. A client area of 800 by
// 600 with a toolbar 30 high gives a panel 200 wide and 570 high, starting at y = 30. Without a
// toolbar `bar` stays zero and the panel starts at the top.
HWND creaPannelloBrowser(HWND parent, int toolbarId, const char* panelClass, HINSTANCE instance, bool enabled,
                         HGLOBAL session, RECT* placed) {
  RECT client{}, bar{};
  GetClientRect(parent, &client);
  if (HWND toolbar = GetDlgItem(parent, toolbarId)) GetWindowRect(toolbar, &bar);
  const RECT place{0, bar.bottom - bar.top, client.right / 4, client.bottom};
  if (placed) *placed = place;
  HWND panel = CreateWindowExA(WS_EX_CLIENTEDGE, panelClass, "", kPanelStyle, place.left, place.top,
                               place.right - place.left, place.bottom - place.top, parent, nullptr, instance, nullptr);
  if (!panel) {
    messErrore("Q088", "", session);
    return nullptr;
  }
  if (!enabled) {
    // Disables the controls that the panel already has when CreateWindowExA returns; the panel
    // itself stays enabled.
    for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      EnableWindow(child, FALSE);
  }
  SendMessageA(panel, WM_NCACTIVATE, 1, 0);
  return panel;
}

// True when the three list boxes exist and the first listing succeeded. On false `p` keeps its
// window and the bitmaps loaded so far, which liberaBrowser releases.
bool creaControlliBrowser(BrowserPanel& p, HWND panel, HINSTANCE instance, const char* listClass, HFONT font) {
  p.window = panel;
  RECT client{};
  GetClientRect(panel, &client);
  const int cw = client.right, ch = client.bottom;
  const auto make = [&](DWORD exStyle, const char* cls, DWORD style, int x, int y, int w, int h, int id) {
    HWND c = CreateWindowExA(exStyle, cls, "", style, x, y, w, h, panel,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (c && font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
  };
  // The heights are shares of the client height. With 400, the mask line takes 10 to 50, the list
  // 60 to 300 and the types 310 to 390.
  make(WS_EX_STATICEDGE, "static", 0x50000000, 10, 10, cw - 20, 3 * ch / 20 - 20, kBrowserMask);
  make(WS_EX_CLIENTEDGE, listClass, kListStyle, 10, 3 * ch / 20, cw - 20, 3 * ch / 5, p.ids.list);
  make(0, "listbox", kWorkListStyle, 10, 10, 70, 95, p.ids.workList);
  HWND types = make(WS_EX_CLIENTEDGE, "listbox", kTypesStyle, 10, 3 * ch / 4 + 10, cw - 20, ch / 4 - 20, p.ids.types);
  if (!GetDlgItem(panel, p.ids.list) || !GetDlgItem(panel, p.ids.workList) || !types) return false;
  for (const char* type : kBrowserTypes) SendMessageA(types, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
  // Found by its text because the box is sorted and the index is not known beforehand. Selecting
  // by message sends no LBN_SELCHANGE, so the first mask is set separately below.
  SendMessageA(types, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(kBrowserTypes[0]));
  p.file = LoadBitmapA(instance, "file");
  p.folder = LoadBitmapA(instance, "dir");
  p.drive = LoadBitmapA(instance, "drive");
  p.mask = kFirstBrowserMask;
  return riempiBrowserFile(p) == 1;
}

// Clears the handles as it deletes them, so a second call does nothing. With the window cleared, a
// later riempiBrowserFile finds no controls and returns -1.
void liberaBrowser(BrowserPanel& p) {
  for (HBITMAP* b : {&p.file, &p.folder, &p.drive}) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
  p.window = nullptr;
}

// Returns 1, or -1 on failure; missing list boxes are the one failure without a message. The mask
// line is rewritten after a failed listing too, so a caller that restores the old mask has to list
// again.
int riempiBrowserFile(BrowserPanel& p) {
  HWND shown = GetDlgItem(p.window, p.ids.list), work = GetDlgItem(p.window, p.ids.workList);
  if (!shown || !work) return -1;
  // Redrawing stays off while the list fills. There must be no return before it is turned on again
  // below, or the list would stay frozen.
  SendMessageA(shown, WM_SETREDRAW, FALSE, 0);
  SendMessageA(shown, LB_RESETCONTENT, 0, 0);
  // The order of the passes is the order on screen: folders, files, then drives. Folders need
  // their own mask, because a pattern such as *.BMP would leave out those without that ending.
  const bool listed = listPass(p, shown, work, mascheraCartelle(p.mask), BrowserEntry::folder, kBrowserFolder) &&
                      listPass(p, shown, work, p.mask, BrowserEntry::file, kBrowserFile);
  SendMessageA(work, LB_RESETCONTENT, 0, 0);
  int result = 1;
  if (!listed) {
    messErrore("G001", "", p.session);
    result = -1;
  } else {
    char roots[512] = {};
    const DWORD length = GetLogicalDriveStringsA(sizeof roots, roots);
    // Zero is a failure; a length above the buffer size means that the roots did not fit.
    if (length == 0 || length > sizeof roots) {
      messErrore("S012", "", p.session);
      result = -1;
    } else {
      // The roots lie one after another, each closed by a null, with an empty string at the end.
      // "C:\" is 3 characters long, so the step is 4 bytes.
      for (const char* root = roots; *root && result == 1; root += lstrlenA(root) + 1)
        if (!add(shown, voceUnita(root[0]), kBrowserDrive)) result = -1;
      if (result != 1) messErrore("G001", "", p.session);
    }
  }
  SendMessageA(shown, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(shown, nullptr, TRUE);
  const RECT heading{10, 5, 160, 40};
  InvalidateRect(p.window, &heading, TRUE);
  SetDlgItemTextA(p.window, kBrowserMask, p.mask.c_str());
  return result;
}

// Returns the shell's result for a file, 0 when the file's path is too long, and 1 in the other
// cases, even when a folder could not be entered.
int apriVoceBrowser(BrowserPanel& p) {
  HWND shown = GetDlgItem(p.window, p.ids.list);
  const LRESULT item = SendMessageA(shown, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR) return 1;
  const std::string text = win::listItemText(shown, item);
  const LPARAM data = SendMessageA(shown, LB_GETITEMDATA, static_cast<WPARAM>(item), 0);
  std::string next;
  if (data == kBrowserFile) {
    const std::optional<std::string> path = percorsoNelBrowser(p, text);
    if (!path) {
      win::messageBeep();
      return 0;
    }
    return apriConShell(p.window, *path);
  }
  if (data == kBrowserFolder) next = apriCartella(p.mask, text);
  // The drive letter is the middle one of three characters. A drive line of another length leaves
  // `next` empty, which fitsPath refuses with a beep.
  if (data == kBrowserDrive && text.size() == 3) next = apriUnita(p.mask, text[1]);
  if (data != kBrowserFolder && data != kBrowserDrive) return 1;
  // A folder whose path would pass what the system takes is not entered.
  if (!fitsPath(next)) {
    win::messageBeep();
    return 1;
  }
  // riempiBrowserFile reads the mask from the panel, so the new one has to be in place before the
  // listing and the old one kept aside for the way back.
  const std::string kept = p.mask;
  p.mask = next;
  if (riempiBrowserFile(p) != 1) {
    p.mask = kept;
    riempiBrowserFile(p);
  }
  return 1;
}

void cambiaTipoBrowser(BrowserPanel& p) {
  HWND types = GetDlgItem(p.window, p.ids.types);
  const LRESULT item = SendMessageA(types, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR) return;
  const std::string next = cambiaTipo(p.mask, win::listItemText(types, item));
  if (!fitsPath(next)) {
    win::messageBeep();
    return;
  }
  const std::string kept = p.mask;
  p.mask = next;
  if (riempiBrowserFile(p) != 1) {
    p.mask = kept;
    riempiBrowserFile(p);
  }
}

// Data that is none of the three kinds is itself taken as a bitmap handle, cut to its low 16 bits.
// Note the order of the parameters: file, drive, folder.
void disegnaVoceBrowser(const DRAWITEMSTRUCT& item, HBITMAP file, HBITMAP drive, HBITMAP folder) {
  const std::string text = win::listItemText(item.hwndItem, static_cast<LRESULT>(item.itemID)).substr(0, 100);
  HBITMAP picture = item.itemData == static_cast<ULONG_PTR>(kBrowserFolder) ? folder
                    : item.itemData == static_cast<ULONG_PTR>(kBrowserFile)  ? file
                    : item.itemData == static_cast<ULONG_PTR>(kBrowserDrive) ? drive
                                                                             : reinterpret_cast<HBITMAP>(
                                                                                   item.itemData & 0xFFFF);
  const RECT& r = item.rcItem;
  // With ETO_OPAQUE the empty string fills the whole rectangle with the background colour, wiping
  // what the item showed before.
  ExtTextOutA(item.hDC, r.left, r.top, ETO_OPAQUE, &r, "", 0, nullptr);
  if (picture) disegnaBitmap(item.hDC, picture, r.left + 2, r.top);
  TextOutA(item.hDC, r.left + 20, r.top, text.c_str(), static_cast<int>(text.size()));
  if (item.itemState & ODS_SELECTED) {
    RECT inner = r;
    // The inversion stays one pixel inside the item, leaving the outer line to the focus frame.
    InflateRect(&inner, -1, -1);
    InvertRect(item.hDC, &inner);
  }
  if (item.itemState & ODS_FOCUS) FrameRect(item.hDC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The return value says whether the message was handled, and `result` what the window procedure
// should answer. WM_COMMAND counts as handled even when no case applies.
bool messaggioBrowser(BrowserPanel& p, HWND panel, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_DESTROY:
      liberaBrowser(p);
      return true;
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
      *result = TRUE;
      return true;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Windows sends item -1 for an empty list, where there is no text to read and just the focus
      // to show.
      if (item.itemID == static_cast<UINT>(-1)) {
        disegnaFocusVoce(item);
      } else if (item.itemAction == ODA_DRAWENTIRE) {
        disegnaVoceBrowser(item, p.file, p.drive, p.folder);
      } else if (item.itemAction == ODA_SELECT) {
        disegnaSelezioneVoce(item);
      } else if (item.itemAction == ODA_FOCUS) {
        disegnaFocusVoce(item);
      }
      *result = TRUE;
      return true;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == p.ids.list && HIWORD(wParam) == LBN_DBLCLK) apriVoceBrowser(p);
      if (LOWORD(wParam) == p.ids.types && HIWORD(wParam) == LBN_SELCHANGE) cambiaTipoBrowser(p);
      return true;
    case WM_LBUTTONUP:
      SetWindowPos(panel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      return true;
    default:
      return false;
  }
}

// Empty without a selection or on a folder or drive. The result is the bare name;
// percorsoNelBrowser adds the folder.
std::optional<std::string> fileSelezionato(const BrowserPanel& p) {
  HWND shown = GetDlgItem(p.window, p.ids.list);
  const LRESULT item = SendMessageA(shown, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR || SendMessageA(shown, LB_GETITEMDATA, static_cast<WPARAM>(item), 0) != kBrowserFile) return {};
  return win::listItemText(shown, item);
}

std::optional<std::string> percorsoNelBrowser(const BrowserPanel& p, std::string_view name) {
  std::string path = percorsoVoce(p.mask, name);
  // MAX_PATH is 260 and counts the closing null, so 259 characters is the longest path accepted.
  if (path.size() >= MAX_PATH) return {};
  return path;
}

// With the environment variable set, the path is appended to that log and nothing is launched. The
// answer is then 33, because ShellExecuteA reports success with values above 32, and it stays 33
// if the log cannot be opened.
int apriConShell(HWND owner, const std::string& path) {
  if (const char* log = std::getenv("TOLMERIS_SHELL_OPEN_LOG"); log && *log) {
    if (FILE* f = std::fopen(log, "ab")) {
      std::fprintf(f, "%s\n", path.c_str());
      std::fclose(f);
    }
    return 33;
  }
  return static_cast<int>(reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", path.c_str(), nullptr, "c:\\",
                                                                  SW_SHOW)));
}

}  // namespace tolmeris::entry
