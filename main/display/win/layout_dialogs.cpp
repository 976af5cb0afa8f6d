// The layout commands' dialogs: page setup, the choice, saving and deletion
// of layouts, the title-bar field and the print page header, with the writes
// of the last two into the layout files.
#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "page_setup.h"
#include "record_display.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::display {

namespace {

using win::Locked;

bool exists(const std::string& path) {
  return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A layout file opened for writing alone through the waiting open: nullptr
// after "F002" or when the user gave up waiting (*cancelled).
std::unique_ptr<File> openExclusive(HWND owner, HGLOBAL session, const std::string& path, bool* cancelled) {
  *cancelled = false;
  // The exclusive share mode keeps the file to this handle until it is closed.
  // scriviIntestazioneCorrente counts on that: it first finds the entry's place in the file and
  // only afterwards writes there.
  const HFILE f = OpenFileWait(owner, path.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE, 0);
  // Giving up the wait is the user's own choice and brings no message, while a failed open is
  // reported. Callers see nullptr both ways and need *cancelled to tell the two apart.
  if (f == kWaitCancelled) {
    *cancelled = true;
    return nullptr;
  }
  if (f == HFILE_ERROR) {
    messErrore("F002", path.c_str(), session);
    return nullptr;
  }
  // The File takes over the handle, so resetting or dropping the returned pointer is what closes
  // the file and ends the exclusive hold.
  return win::adoptHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)));
}


std::string itemText(HWND list, LRESULT at) {
  // The length comes without the terminator, so a text of 5 characters gets a buffer of 6. Windows
  // may report more than the real length, hence the cut at the first zero below. A bad index gives
  // LB_ERR, which is -1, and an empty string.
  const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (n < 0) return "";
  std::string text(static_cast<size_t>(n) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

// The item whose text equals `text` exactly (the list's own search ignores
// case and wraps round: it stops when it comes back to its first find).
LRESULT findExact(HWND list, const std::string& text) {
  // Starting at -1 searches from the top. With "ABC" at 0 and "abc" at 1, looking for "abc" finds
  // 0, remembers it as first, rejects it by the exact comparison, then finds 1 and returns it. If
  // 1 did not match either, the next search would come back to 0 and end with -1.
  LRESULT first = -1, at = -1;
  while (true) {
    at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.c_str()));
    if (at < 0 || at == first) return -1;
    if (first < 0) first = at;
    if (itemText(list, at) == text) return at;
  }
}

std::string controlText(HWND dialog, int id, size_t limit) {
  // The extra byte is for the terminator, which GetDlgItemTextA counts in the size it is given.
  // Text beyond the limit is cut, so the limit should agree with the EM_LIMITTEXT set on the
  // control.
  std::string text(limit + 1, '\0');
  GetDlgItemTextA(dialog, id, text.data(), static_cast<int>(text.size()));
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

// The session's layout changed by `change`; false when it has none or
// memory runs out ("G001").
template <typename Change>
bool changeSessionLayout(HGLOBAL session, Change&& change) {
  // The change is made on a decoded copy, and the whole entry is then written back. If the store
  // fails, the caller's change exists only in that copy. A session without a layout gives false
  // with no message, and the change is not run.
  auto entry = layoutSessione(session);
  if (!entry) return false;
  change(*entry);
  if (impostaLayoutSessione(session, *entry)) return true;
  messErrore("G001", "", session);
  return false;
}

layout::PageHeader headerOf(const layout::LayoutEntry& entry) {
  return {layout::pageHeaderText(entry), entry.font, entry.colour};
}

}  // namespace

// Replaces the session's stored layout with the serialised entry. The block is resized on each
// call because the byte form need not keep its length. False means that the new layout was not
// stored; the message is left to the caller.
bool impostaLayoutSessione(HGLOBAL session, const layout::LayoutEntry& entry) {
  const std::string bytes = layout::writeEntry(entry);
  Locked<SessioneDB> s(session);
  if (!s) return false;
  HGLOBAL block = s->layout;
  if (block) {
    // When the reallocation fails, the old block remains valid and s->layout still points to it,
    // so the session keeps its former layout. On success the handle may be a different one and has
    // to be stored again.
    block = GlobalReAlloc(block, bytes.size(), GMEM_MOVEABLE);
  } else {
    block = win::allocBlock(bytes.size());
  }
  if (!block) return false;
  // The handle goes into the session before the block is locked, so the session owns the memory
  // even if the lock then fails.
  s->layout = block;
  Locked<char> p(block);
  if (!p) return false;
  std::memcpy(p.get(), bytes.data(), bytes.size());
  return true;
}

// ---- The title-bar code and the page header in the layout files

LONG scriviBarraTitolo(HGLOBAL session, HWND owner) {
  // Returns -1 only when the session has no layout or, by the first argument here, when the guard
  // has to answer. A file that could not be opened or written still gives 1, because the choice
  // already stands in the session.
  return win::guardExport(-1, session, [&]() -> LONG {
    const auto entry = layoutSessione(session);
    if (!entry) return -1;
    // Without the database's file neither file changes: the choice lasts for this session.
    const std::string database = nomeFileLayoutDatabase(session);
    bool cancelled = false;
    auto file = openExclusive(owner, session, database, &cancelled);
    if (!file) return 1;
    if (!layout::writeTitleCode(*file, entry->fieldCode)) {
      messErrore("F008", database.c_str(), session);
      return 1;
    }
    // The database's file is closed before the user's is opened. The second open may wait for
    // somebody else, and nobody should be kept out of the database's layouts in the meantime.
    file.reset();
    const std::string user = nomeFileLayoutUtente(session);
    // A user without a layout file of their own is a normal case and ends the work here with
    // success.
    if (!exists(user)) return 1;
    auto mine = openExclusive(owner, session, user, &cancelled);
    if (mine && !layout::writeTitleCode(*mine, entry->fieldCode)) messErrore("F008", user.c_str(), session);
    return 1;
  });
}

// Writes the session's header text, font and colour to the entries of one file through
// writePageHeaderAll. The values come from the session's layout, so a caller must store its
// changes there first. Returns 1 when written, and 0 for no layout, a failed or abandoned open, or
// a failed write.
LONG scriviIntestazioneFile(HGLOBAL session, HWND owner, const std::string& path) {
  return win::guardExport(0, session, [&]() -> LONG {
    const auto entry = layoutSessione(session);
    if (!entry) return 0;
    bool cancelled = false;
    auto file = openExclusive(owner, session, path, &cancelled);
    if (!file) return 0;
    if (!layout::writePageHeaderAll(*file, headerOf(*entry))) {
      messErrore("F008", path.c_str(), session);
      return 0;
    }
    return 1;
  });
}

LONG scriviIntestazioneTutti(HGLOBAL session, HWND owner) {
  // The database's file goes first, and a failure there leaves the user's file untouched. Each
  // file is opened and closed within its own call, so the two are not held together.
  if (scriviIntestazioneFile(session, owner, nomeFileLayoutDatabase(session)) < 1) return 0;
  const std::string user = nomeFileLayoutUtente(session);
  return exists(user) ? scriviIntestazioneFile(session, owner, user) : 1;
}

// Writes the header to a single entry, the one that belongs to the session's layout. The user's
// file is tried first, but its default entry can refer back to the database's file, in which case
// the work moves there. Returns 1 only after the write and the flush have both succeeded.
LONG scriviIntestazioneCorrente(HGLOBAL session, HWND owner) {
  return win::guardExport(0, session, [&]() -> LONG {
    const auto entry = layoutSessione(session);
    if (!entry) return 0;
    std::string path = nomeFileLayoutUtente(session);
    if (!exists(path)) path = nomeFileLayoutDatabase(session);
    bool cancelled = false;
    auto file = openExclusive(owner, session, path, &cancelled);
    if (!file) return 0;
    // Only the head of the default entry is read, which is enough to learn which file holds the
    // layout in use.
    uint8_t record[layout::kHeadReadSize] = {};
    if (!file->readExact(layout::kDefaultEntryOffset, record, sizeof record)) {
      messErrore("F003", path.c_str(), session);
      return 0;
    }
    // The constant is an offset in the file, whereas the buffer begins at the default entry, hence
    // the subtraction. The comparison of paths prevents the database's file from being closed and
    // opened again when it is already the one in hand.
    if (record[layout::kUseDatabaseLayout - layout::kDefaultEntryOffset] == layout::kSourceDatabaseFile &&
        path != nomeFileLayoutDatabase(session)) {
      // The user's file must be let go before path and file are reused: the next open may wait,
      // and the user's file is no longer needed.
      file.reset();
      path = nomeFileLayoutDatabase(session);
      file = openExclusive(owner, session, path, &cancelled);
      if (!file) return 0;
    }
    // The entry of the session's layout by its name; the one that the file's
    // current record points at only when the file holds no such name.
    bool ioError = false;
    const auto target = layout::pageHeaderEntry(*file, entry->name, &ioError);
    if (!target) {
      messErrore("F003", path.c_str(), session);
      return 0;
    }
    // The flush is part of the test so that an error that shows only when buffered data goes out
    // is reported as a failed write too. It is not tried after a failed write.
    if (!layout::writePageHeaderAt(*file, *target, headerOf(*entry)) || !file->flush()) {
      messErrore("F008", path.c_str(), session);
      return 0;
    }
    return 1;
  });
}

// ---- Page setup "PaginaProc" (parameter: the session)

namespace {

// The order is shared by the values in showPage, the array read at OK and the members of Pagina.
// Changing it in one place alone would put a margin into another's field.
constexpr int kPageFields[] = {IDC_PAGE_WIDTH, IDC_PAGE_HEIGHT, IDC_PAGE_TOP,
                               IDC_PAGE_BOTTOM, IDC_PAGE_LEFT,  IDC_PAGE_RIGHT};

void showPage(HWND dialog, const Pagina& page, bool zeroKeepsDefault) {
  const int32_t values[] = {page.width, page.height, page.top, page.bottom, page.left, page.right};
  // The first two values are the sheet's width and height and the other four the margins; each
  // group has its own conversion to centimetres. The default button passes false for
  // zeroKeepsDefault, so that a zero replaces what was in the field.
  for (size_t i = 0; i < 6; ++i) {
    if (values[i] == 0 && zeroKeepsDefault) continue;  // the spin field shows its own default
    const std::string text = i < 2 ? centimetriPagina(values[i]) : centimetriMargine(values[i]);
    SetDlgItemTextA(dialog, kPageFields[i], text.c_str());
  }
}

void checkOrientation(HWND dialog, bool portrait) {
  CheckRadioButton(dialog, IDC_PAGE_PORTRAIT, IDC_PAGE_LANDSCAPE, portrait ? IDC_PAGE_PORTRAIT : IDC_PAGE_LANDSCAPE);
  HWND picture = GetDlgItem(dialog, IDC_PAGE_PICTURE);
  RECT r;
  if (picture && GetWindowRect(picture, &r)) {
    // A RECT is two POINTs, so the count of 2 maps both corners from screen to dialog coordinates.
    // The area is invalidated in the dialog and not in the picture control, because paintPage
    // draws on the dialog's own surface.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(dialog, &r, TRUE);
  }
}

// The page picture: a sheet upright or lying, its lines of text, centred on
// the place the template keeps for it.
void paintPage(HWND dialog) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even if the picture control is missing. Without them the area
  // would stay invalid and WM_PAINT would keep coming.
  HDC dc = BeginPaint(dialog, &ps);
  HWND picture = GetDlgItem(dialog, IDC_PAGE_PICTURE);
  RECT r;
  if (picture && GetWindowRect(picture, &r)) {
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const bool portrait = IsDlgButtonChecked(dialog, IDC_PAGE_PORTRAIT) == BST_CHECKED;
    // These are half sizes around the centre: an upright sheet is 22 by 32 pixels, a lying one 32
    // by 22. With h = 16 the lines run from cy - 12 to cy + 12 in steps of 3, which makes 9; with
    // h = 11 they start at cy - 7 and make 5.
    const int w = portrait ? 11 : 16, h = portrait ? 16 : 11;
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, cx - w, cy - h, cx + w, cy + h);
    for (int y = cy - h + 4; y < cy + h - 3; y += 3) {
      MoveToEx(dc, cx - w + 4, y, nullptr);
      LineTo(dc, cx + w - 4, y);
    }
    // The objects found in the device context are put back before EndPaint gives it up. The pen
    // and brush used here are stock objects and need no deletion.
    SelectObject(dc, pen);
    SelectObject(dc, brush);
  }
  EndPaint(dialog, &ps);
}

}  // namespace

// Loads a text from the session's resource library. The result is empty when the session cannot be
// locked, has no library or the library lacks the string; a text longer than 511 characters is
// cut.
std::string resourceString(HGLOBAL session, UINT id) {
  HINSTANCE resources = nullptr;
  {
    // The inner block limits the lock to copying the handle, so the session is not held locked
    // while the string is loaded.
    Locked<SessioneDB> s(session);
    if (s) resources = s->resourceLibrary;
  }
  char text[512] = {};
  if (resources) LoadStringA(resources, id, text, sizeof text);
  return text;
}

// Shows the session's page measures and stores the edited ones at OK. Orientation and default
// buttons change only the controls, so Cancel has nothing to undo. The dialog ends with 1 when the
// layout was stored, otherwise with 0.
INT_PTR CALLBACK PaginaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HGLOBAL session = win::dialogParam<void>(dialog, message, lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        const auto entry = layoutSessione(session);
        if (!entry) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        for (int id : kPageFields) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 14, 0);
        checkOrientation(dialog, layout::orientation(*entry) == 0);
        showPage(dialog,
                 {entry->pageWidth, entry->pageHeight, entry->topMargin, entry->bottomMargin, entry->leftMargin,
                  entry->rightMargin},
                 true);
        SetFocus(GetDlgItem(dialog, IDC_PAGE_TOP));
        // FALSE tells Windows that the focus has been set here; TRUE would move it to the first
        // control of the template. The other dialogs that call SetFocus at their start do the
        // same.
        return FALSE;
      }
      case WM_PAINT:
        paintPage(dialog);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_PAGE_PORTRAIT:
          case IDC_PAGE_LANDSCAPE:
            checkOrientation(dialog, LOWORD(wParam) == IDC_PAGE_PORTRAIT);
            return TRUE;
          case IDC_PAGE_DEFAULT:
            showPage(dialog, kPaginaPredefinita, false);
            checkOrientation(dialog, true);
            return TRUE;
          case IDOK: {
            int32_t v[6];
            // The limit of 14 matches the EM_LIMITTEXT given to these fields at the start, so
            // nothing the user could type is cut off here.
            for (size_t i = 0; i < 6; ++i) v[i] = decimiDi(controlText(dialog, kPageFields[i], 14));
            const Pagina page{v[0], v[1], v[2], v[3], v[4], v[5]};
            const AreaTestoPagina area = areaTesto(page);
            // The text area must fit on the page, and each value must fit the 16 bits it is stored
            // in. Without the range check 70000 would be stored as 4464. On failure the dialog
            // stays open with the user's entries as they were.
            const bool fits = area.fits() && std::all_of(v, v + 6, [](int32_t x) { return x >= 0 && x <= 0xFFFF; });
            if (!fits) {
              messErrore("Q050", "", session);
              return TRUE;
            }
            const bool portrait = IsDlgButtonChecked(dialog, IDC_PAGE_PORTRAIT) == BST_CHECKED;
            const bool stored = changeSessionLayout(session, [&](layout::LayoutEntry& e) {
              e.pageWidth = static_cast<uint16_t>(page.width);
              e.pageHeight = static_cast<uint16_t>(page.height);
              e.topMargin = static_cast<uint16_t>(page.top);
              e.bottomMargin = static_cast<uint16_t>(page.bottom);
              e.leftMargin = static_cast<uint16_t>(page.left);
              e.rightMargin = static_cast<uint16_t>(page.right);
              // The size of the text area is stored beside the measures it was worked out from.
              // Code that changes the page or its margins must set these two words again as well.
              e.word302 = static_cast<uint16_t>(area.width);
              e.word304 = static_cast<uint16_t>(area.height);
              layout::setOrientation(e, portrait ? 0 : 1);
            });
            EndDialog(dialog, stored ? 1 : 0);
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}

// ---- "SelLayout": the session's layout chosen among the database's and the user's

INT_PTR CALLBACK SelLayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HGLOBAL session = win::dialogParam<void>(dialog, message, lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      // An empty or failed list ends the dialog with -1, which the caller can tell from the 0 of a
      // cancelled choice.
      if (riempiListaLayout(session, dialog, IDC_LAYOUT_LIST, 1) < 1) EndDialog(dialog, -1);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const bool ok = LOWORD(wParam) == IDOK || (LOWORD(wParam) == IDC_LAYOUT_LIST && HIWORD(wParam) == LBN_DBLCLK);
    if (ok) {
      HWND list = GetDlgItem(dialog, IDC_LAYOUT_LIST);
      const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
      if (at < 0) return TRUE;
      const std::string name = itemText(list, at);
      // The item's data, attached when the list was filled, becomes the dialog's result. It is
      // read before EndDialog along with the name; the session receives only the name.
      const LRESULT source = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0);
      if (!changeSessionLayout(session, [&](layout::LayoutEntry& e) { e.name = name; })) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      EndDialog(dialog, source);
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    return FALSE;
  });
}

// ---- "StoreLayout": the name the edited layout is saved under

INT_PTR CALLBACK StoreLayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Asks for a name and puts it into the session's layout; no layout file is written here. An
  // unsuitable name or a "no" to replacing leaves the dialog open for another try. It ends with 1
  // when the name is stored, and with 0 on Cancel or failure.
  HGLOBAL session = win::dialogParam<void>(dialog, message, lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SendDlgItemMessageA(dialog, IDC_LAYOUT_NAME, EM_LIMITTEXT, layout::kNameWidth, 0);
      SetFocus(GetDlgItem(dialog, IDC_LAYOUT_NAME));
      return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    // Spaces at the end are dropped before the comparisons, so "Prova  " is treated as "Prova", a
    // name of spaces alone counts as empty, and the standard name cannot be taken by adding a
    // space to it.
    std::string name = controlText(dialog, IDC_LAYOUT_NAME, layout::kNameWidth);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name == layout::kStandardName) {
      messErrore("Q062", "", session);
      return TRUE;
    }
    if (name.empty()) {
      messErrore("Q003", "", session);
      return TRUE;
    }
    // Below 0 the lookup itself failed and the dialog closes; 1 means that the name is taken and
    // the user is asked; with 0 the name is stored straight away.
    const LONG there = esisteLayoutUtente(session, dialog, name.c_str());
    if (there < 0) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (there == 1) {
      std::string question = "S080";
      // The composed message comes in a global block that has to be freed here once its text is
      // copied. If none could be composed, the bare code serves as the question.
      if (HGLOBAL composed = errore("S080", name.c_str(), session)) {
        question = win::blockText(composed);
        GlobalFree(composed);
      }
      if (win::askYesNo(dialog, question.c_str()) != IDYES) return TRUE;
      // The older entry of the name is marked deleted by the save itself,
      // once the new one is in the file.
    }
    EndDialog(dialog, changeSessionLayout(session, [&](layout::LayoutEntry& e) { e.name = name; }) ? 1 : 0);
    return TRUE;
  });
}

// ---- "DelLayoutProc": the user's layouts taken off the list, then out of the file

namespace {

// Deletes from the user's file the names that are in the hidden list but no longer in the shown
// one. With A, B and C hidden and A and C shown, only B goes. The comparison is exact, so "b"
// still on show does not save "B". The first deletion that fails or is abandoned stops the rest.
void deleteRemoved(HGLOBAL session, HWND dialog) {
  HWND shown = GetDlgItem(dialog, IDC_LAYOUT_DELETE_LIST);
  HWND all = GetDlgItem(dialog, IDC_LAYOUT_HIDDEN_LIST);
  const LRESULT n = SendMessageA(all, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const std::string name = itemText(all, i);
    if (findExact(shown, name) >= 0) continue;
    if (eliminaLayoutFile(session, dialog, name.c_str(), kSourceUserFile) < 1) return;
  }
}

}  // namespace

// Deletion happens in two stages: the button only takes names off the shown list, and OK compares
// that list with the hidden full one and changes the file. Cancel therefore loses nothing. The
// dialog ends with -1 if there is no user file, 0 on failure or Cancel, and 1 after OK.
INT_PTR CALLBACK DelLayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HGLOBAL session = win::dialogParam<void>(dialog, message, lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      HWND shown = GetDlgItem(dialog, IDC_LAYOUT_DELETE_LIST);
      RECT r{};
      GetWindowRect(shown, &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      // Made without WS_VISIBLE, this second list only stores the names as they were at the start.
      // As a child of the dialog it is destroyed along with it.
      HWND all = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_SORT, r.right + 2, r.top, 10, 10, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LAYOUT_HIDDEN_LIST)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), nullptr);
      const std::string path = nomeFileLayoutUtente(session);
      if (!exists(path)) {
        EndDialog(dialog, -1);
        return TRUE;
      }
      const HFILE f = OpenFileWait(dialog, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
      if (f == kWaitCancelled || f == HFILE_ERROR) {
        if (f == HFILE_ERROR) messErrore("F002", path.c_str(), session);
        EndDialog(dialog, 0);
        return TRUE;
      }
      // The file is owned by a local pointer and so is closed when the start-up message has been
      // handled. It must not stay open while the user chooses, since the deletions at OK have to
      // change this file.
      auto file = win::adoptHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)));
      const auto names = layout::liveNames(*file);
      if (!names || !all) {
        messErrore("F003", path.c_str(), session);
        EndDialog(dialog, 0);
        return TRUE;
      }
      for (const std::string& name : *names) {
        SendMessageA(shown, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        SendMessageA(all, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      }
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDC_LAYOUT_DELETE || (id == IDC_LAYOUT_DELETE_LIST && HIWORD(wParam) == LBN_DBLCLK)) {
      HWND shown = GetDlgItem(dialog, IDC_LAYOUT_DELETE_LIST);
      const LRESULT at = SendMessageA(shown, LB_GETCURSEL, 0, 0);
      if (at < 0)
        win::messageBeep();
      else
        SendMessageA(shown, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
      return TRUE;
    }
    if (id == IDOK) {
      deleteRemoved(session, dialog);
      EndDialog(dialog, 1);
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    return FALSE;
  });
}

// ---- "Caption": the field that titles the record windows

namespace {

// Only fields of these types are offered as titles. The start of CaptionProc applies the same test
// to the stored code, so a field that is not in the list is not searched for there.
bool titlesWindows(int32_t type) {
  return type == kAlphanumeric || type == kAlphanumericNotIndexed || type == kTable || type == kAlphanumericSpan ||
         type == kTableSpan;
}

}  // namespace

INT_PTR CALLBACK CaptionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HGLOBAL session = win::dialogParam<void>(dialog, message, lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    HWND list = GetDlgItem(dialog, IDC_CAPTION_LIST);
    // The text is needed at the start, to fill the list, and again at OK, to recognise that entry,
    // so it is loaded ahead of both branches.
    const std::string recordNumber = resourceString(session, IDS_RECORD_NUMBER_TITLE);
    if (message == WM_INITDIALOG) {
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(recordNumber.c_str()));
      const std::vector<Campo> fields = campiSessione(session);
      for (const Campo& f : fields) {
        if (titlesWindows(f.type)) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
      }
      const auto entry = layoutSessione(session);
      const std::string code = entry ? entry->fieldCode : "0";
      // The code "0" stands for the record number and is a single character; anything longer is
      // taken for a field's code. If no suitable field has that code any more, the user is told
      // and nothing is selected, so that OK beeps until a choice is made.
      if (code.size() > 1) {
        LRESULT at = -1;
        for (const Campo& f : fields) {
          if (f.code == code && titlesWindows(f.type)) at = findExact(list, f.name);
        }
        if (at >= 0)
          SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        else
          messErrore("A062", "", session);
      } else {
        // The record number was added first, so row 0 is right only while the list box keeps the
        // order of insertion.
        SendMessageA(list, LB_SETCURSEL, 0, 0);
      }
      SetFocus(list);
      return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDOK || (id == IDC_CAPTION_LIST && HIWORD(wParam) == LBN_DBLCLK)) {
      const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
      if (at < 0) {
        win::messageBeep();
        return TRUE;
      }
      // The list holds names and the layout holds codes, so the chosen name is looked up among the
      // session's fields. The code remains "0" when the record number was chosen or no field has
      // the name.
      const std::string chosen = itemText(list, at);
      std::string code = "0";
      if (chosen != recordNumber) {
        for (const Campo& f : campiSessione(session)) {
          if (f.name == chosen) code = f.code;
        }
      }
      EndDialog(dialog, changeSessionLayout(session, [&](layout::LayoutEntry& e) { e.fieldCode = code; }) ? 1 : 0);
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    return FALSE;
  });
}

// ---- "IntestazioneProc": the print page header of the session's layout

namespace {

// The dialog's working copy: font and colour change here while the user tries them and reach the
// layout only at OK. The session is kept too, because the dialog's single parameter slot holds
// this struct after the start.
struct HeaderState {
  HGLOBAL session = nullptr;
  layout::PackedFont font;
  int32_t colour = 0;
};

}  // namespace

LOGFONTA fontLogico(const layout::PackedFont& font) {
  return fontDelNodo(font, screenDpi(), screenDpi());
}

// Packs a Windows font for the layout file, with the height in points and not in pixels. Without a
// point size it is worked out from the pixels: at 96 dpi a height of -16 gives 16 * 72 / 96 = 12.
// The face name is cut to leave room for a terminator.
layout::PackedFont fontImpaccato(const LOGFONTA& f, int pointSize) {
  layout::PackedFont p;
  p.height = static_cast<int16_t>(pointSize > 0 ? pointSize : MulDiv(std::abs(f.lfHeight), 72, screenDpi()));
  p.width = static_cast<int16_t>(f.lfWidth);
  p.escapement = static_cast<int16_t>(f.lfEscapement);
  p.orientation = static_cast<int16_t>(f.lfOrientation);
  p.weight = static_cast<int16_t>(f.lfWeight);
  p.italic = f.lfItalic;
  p.underline = f.lfUnderline;
  p.strikeOut = f.lfStrikeOut;
  p.charSet = f.lfCharSet;
  p.outPrecision = f.lfOutPrecision;
  p.clipPrecision = f.lfClipPrecision;
  p.quality = f.lfQuality;
  p.pitchAndFamily = f.lfPitchAndFamily;
  p.face.assign(f.lfFaceName, strnlen(f.lfFaceName, layout::kFaceWidth - 1));
  return p;
}

// The dialog starts from the given font and colour. Both are written back only after OK, the point
// size being turned from tenths into whole points (120 becomes 12); after Cancel they are
// untouched and the result is false.
bool scegliFont(HWND owner, layout::PackedFont* font, int32_t* colour) {
  LOGFONTA lf = fontLogico(*font);
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  cf.rgbColors = static_cast<COLORREF>(*colour);
  if (!ChooseFontA(&cf)) return false;
  *font = fontImpaccato(lf, cf.iPointSize / 10);
  *colour = static_cast<int32_t>(cf.rgbColors);
  return true;
}

INT_PTR CALLBACK IntestazioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HeaderState* state = win::dialogParam<HeaderState>(dialog);
  HGLOBAL session = state ? state->session : nullptr;
  // No state exists yet when the start message arrives, so the session comes from the message
  // itself and the guard has it from the beginning.
  if (message == WM_INITDIALOG) session = reinterpret_cast<HGLOBAL>(lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      const auto entry = layoutSessione(session);
      if (!entry) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      state = new HeaderState{session, entry->font, entry->colour};
      // Storing the pointer by hand under WM_INITDIALOG is what lets the short form at the top of
      // the procedure find it in later messages.
      win::dialogParam<HeaderState>(dialog, WM_INITDIALOG, reinterpret_cast<LPARAM>(state));
      SendDlgItemMessageA(dialog, IDC_HEADER_TEXT, EM_LIMITTEXT, layout::kPageHeaderWidth, 0);
      SetDlgItemTextA(dialog, IDC_HEADER_TEXT, layout::pageHeaderText(*entry).c_str());
      return TRUE;
    }
    if (message == WM_NCDESTROY) {
      // WM_NCDESTROY is the last message of the window, so the state outlives everything that
      // might use it. If the start failed the pointer is null and the delete does nothing. The
      // slot is then cleared so that no stale pointer is left.
      delete state;
      win::dialogParam<HeaderState>(dialog, WM_INITDIALOG, 0);
      return FALSE;
    }
    if (message != WM_COMMAND || !state) return FALSE;
    switch (LOWORD(wParam)) {
      case IDC_HEADER_FONT:
        scegliFont(dialog, &state->font, &state->colour);
        return TRUE;
      case IDOK: {
        const std::string text = controlText(dialog, IDC_HEADER_TEXT, layout::kPageHeaderWidth);
        // The session's layout is changed before any file, because the writing functions take
        // text, font and colour from there.
        if (!changeSessionLayout(session, [&](layout::LayoutEntry& e) {
              layout::setPageHeaderText(e, text);
              e.font = state->font;
              e.colour = state->colour;
            })) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        const bool all = win::askYesNo(dialog, resourceString(session, IDS_HEADER_ALL_LAYOUTS).c_str()) == IDYES;
        HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        // Yes writes the header to all layouts of both files, any other answer only to the current
        // one. The wait cursor covers just this step, after the question has been answered.
        const LONG result = all ? scriviIntestazioneTutti(session, dialog) : scriviIntestazioneCorrente(session, dialog);
        SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
        if (result > 0) messErrore("Q078", "", session);
        EndDialog(dialog, result);
        return TRUE;
      }
      case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::display
