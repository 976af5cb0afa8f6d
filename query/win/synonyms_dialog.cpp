// The synonyms "SinProc": the words of a synonym dictionary, the group of the
// chosen word and the words to search for, handed back as one OR term on the
// query dialog's field; and the picture buttons of the dialog.
#include <windows.h>

#include "ascora.h"
#include "term_encoding.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"

namespace tolmeris::ascora {

namespace {

// Lists the words of a synonym dictionary, loads the group of the selected word into a second
// list, and joins that list and any word still in the edit into one OR term for the query dialog.
// Each listed word carries its offset into the dictionary bytes in state.dictionaries, from which
// showGroup finds the group, so list and bytes must belong to the same dictionary. finish returns
// the term as a global block that the caller frees. The picture buttons share paintButton; an id
// without a picture here gets only its face and edges.
const char* pictureOf(int id) {
  switch (id) {
    case IDC_SIN_ADD:
      return "insert";
    case IDC_SIN_REMOVE:
      return "elimina";
    case IDC_SIN_CLEAR:
      return "clear";
    default:
      return nullptr;
  }
}

// Paints a picture button on `dc` in `r`, raised or pressed; `allEdges`
// draws the black frame on all four edges.
void paintButton(HDC dc, RECT r, int id, bool pressed, bool allEdges) {
  HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
  HPEN facePen = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
  HGDIOBJ oldBrush = SelectObject(dc, face);
  HGDIOBJ oldPen = SelectObject(dc, facePen);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  if (const char* name = pictureOf(id)) {
    if (HBITMAP picture = LoadBitmapA(module, name)) {
      // The picture is centred as 18 by 16 pixels and moves one pixel right and down when pressed:
      // on a 30 by 24 button it starts at (6, 4), or at (7, 5) when pressed.
      const int shift = pressed ? 1 : 0;
      win::LoadedLibrary vistrel(kVistrelFile, state.session);
      // Without the library or its function the button is still drawn, only without its picture.
      if (auto draw = vistrel ? vistrel.get<PFN_DrawBitmap>("DrawBitmap") : nullptr)
        draw(dc, picture, r.left + (r.right - r.left - 18) / 2 + shift, r.top + (r.bottom - r.top - 16) / 2 + shift);
      DeleteObject(picture);
    }
  }
  HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  // The rectangle's right and bottom lie just outside it, so the last pixels are one less: a
  // button 30 wide from 0 has R = 29.
  const int L = r.left, T = r.top, R = r.right - 1, B = r.bottom - 1;
  SelectObject(dc, black);
  if (allEdges || pressed) {
    MoveToEx(dc, L, T, nullptr);
    LineTo(dc, R, T);
    LineTo(dc, R, B);
    LineTo(dc, L, B);
    LineTo(dc, L, T);
  } else {
    MoveToEx(dc, L, B, nullptr);
    LineTo(dc, R, B);
    // LineTo leaves out its end point, so the line has to aim at T - 1 for the pixel at T to be
    // painted.
    LineTo(dc, R, T - 1);
  }
  // Grey along the top and left makes the button look sunken; white there with grey at the bottom
  // and right makes it look raised.
  if (pressed) {
    SelectObject(dc, grey);
    MoveToEx(dc, L + 1, B - 1, nullptr);
    LineTo(dc, L + 1, T + 1);
    LineTo(dc, R, T + 1);
  } else {
    SelectObject(dc, white);
    MoveToEx(dc, L + 1, B - 1, nullptr);
    LineTo(dc, L + 1, T + 1);
    LineTo(dc, R - 1, T + 1);
    SelectObject(dc, grey);
    MoveToEx(dc, L + 1, B - 1, nullptr);
    LineTo(dc, R - 1, B - 1);
    LineTo(dc, R - 1, T);
  }
  // The old pen and brush go back first, because GDI objects must not be deleted while selected
  // into a DC.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(black), static_cast<HGDIOBJ>(white), static_cast<HGDIOBJ>(grey),
                    static_cast<HGDIOBJ>(facePen), static_cast<HGDIOBJ>(face)})
    DeleteObject(o);
}

void fillWords(HWND dialog) {
  HWND words = GetDlgItem(dialog, IDC_SIN_WORDS);
  // Redrawing is off while the list is filled, so it is not painted again for each word; the
  // InvalidateRect at the end then shows it once.
  SendMessageA(words, WM_SETREDRAW, FALSE, 0);
  SendMessageA(words, LB_RESETCONTENT, 0, 0);
  for (const auto& e : state.dictionaries.synonymIndex.entries())
    win::addListItem(words, e.text(), static_cast<LPARAM>(e.offset));
  SendMessageA(words, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(words, nullptr, TRUE);
}

void showGroup(HWND dialog) {
  HWND words = GetDlgItem(dialog, IDC_SIN_WORDS);
  const LPARAM offset = win::selectedListData(words);
  // A negative offset means no word is selected, and the chosen list stays as it is.
  if (offset < 0) return;
  HWND chosen = GetDlgItem(dialog, IDC_SIN_CHOSEN);
  // Selecting another word replaces the whole chosen list, including words added by hand.
  SendMessageA(chosen, LB_RESETCONTENT, 0, 0);
  const DictionaryContext& c = state.dictionaries;
  const auto group = thesaurus::synonymGroupAt(
      {reinterpret_cast<const uint8_t*>(c.synonymBytes.data()), c.synonymBytes.size()}, offset);
  // No group at that offset is reported with the dictionary's file name; the chosen list is
  // already empty by then.
  if (!group) {
    const win::SessionSnapshot s = win::readSession(state.session);
    messErrore("F003", systemFileName(s.databaseRoot, c.synonymFile).c_str(), state.session);
    return;
  }
  for (const std::string& w : *group) win::addListItem(chosen, w);
}

void addWord(HWND dialog) {
  const std::string word = win::controlText(dialog, IDC_SIN_WORD);
  // An empty text or one of spaces only is turned down with a beep; other text is added as typed.
  // The edit is cleared in either case.
  if (word.find_first_not_of(' ') == std::string::npos)
    MessageBeep(0);
  else
    win::addListItem(GetDlgItem(dialog, IDC_SIN_CHOSEN), word);
  SetDlgItemTextA(dialog, IDC_SIN_WORD, "");
}

void finish(HWND dialog) {
  const std::string typed = win::controlText(dialog, IDC_SIN_WORD);
  HWND chosen = GetDlgItem(dialog, IDC_SIN_CHOSEN);
  const LRESULT count = SendMessageA(chosen, LB_GETCOUNT, 0, 0);
  // With no word typed and none chosen there is no term to build, so the dialog stays open.
  if (typed.empty() && count <= 0) {
    MessageBeep(0);
    return;
  }
  HWND owner = GetParent(dialog);
  const std::string code = state.dictionaries.fieldCode;
  // The span boxes are read from the query dialog, the owner of this one, and the plain span wins
  // if both are checked. For field code AB and two words the result is "OR(AB=...; AB=...)", each
  // word in the form that quoted gives it.
  std::string term = win::isChecked(owner, IDC_QL_SPAN) ? "!OR(" : win::isChecked(owner, IDC_QL_EXTENDED_SPAN) ? "!!OR(" : "OR(";
  bool first = true;
  auto add = [&](const std::string& word) {
    if (!first) term += "; ";
    first = false;
    term += code + "=" + quoted(word);
  };
  // A word still in the edit counts without having been added, and comes first in the term.
  if (!typed.empty()) add(typed);
  for (LRESULT i = 0; i < count; ++i) add(win::listItemText(chosen, i));
  term += ")";
  HGLOBAL block = win::newText(term);
  if (!block) {
    messErrore("G001", "", state.session);
    return;
  }
  // The block now belongs to the caller; openSynonyms takes its text and frees it.
  EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

INT_PTR onInit(HWND dialog) {
  const win::SessionSnapshot s = win::readSession(state.session);
  const win::WholeFile list = win::readWholeFile(dialog, systemFileName(s.databaseRoot, thesaurus::kListFile), state.session);
  if (!list) {
    // Without the dictionary list the dialog closes at once with 0, which openSynonyms takes as no
    // term.
    EndDialog(dialog, 0);
    return TRUE;
  }
  HWND combo = GetDlgItem(dialog, IDC_SIN_DICTIONARIES);
  // Steps through fixed-size records; an incomplete one at the end is ignored, so two and a half
  // records give two.
  for (size_t at = 0; at + thesaurus::kListRecordBytes <= list.bytes.size(); at += thesaurus::kListRecordBytes) {
    if (static_cast<uint8_t>(list.bytes[at + thesaurus::kListKind]) != thesaurus::kKindSynonyms) continue;
    std::string name = list.bytes.substr(at, thesaurus::kListNameBytes);
    // The name field has a fixed width, so the name ends at the first zero byte, or fills the
    // field if there is none, and then loses its trailing spaces.
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) win::addComboItem(combo, name);
  }
  // The search starts from the top of the list. Selecting by message sends no CBN_SELCHANGE, so
  // the dictionary is not loaded again.
  SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
               reinterpret_cast<LPARAM>(state.dictionaries.synonymName.c_str()));
  fillWords(dialog);
  HWND words = GetDlgItem(dialog, IDC_SIN_WORDS);
  SendMessageA(words, LB_SETCURSEL, 0, 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE either, so the first word's group has to be shown by a
  // direct call.
  showGroup(dialog);
  SetFocus(words);
  // FALSE keeps the focus just set on the word list.
  return FALSE;
}

}  // namespace

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

// Paints a button straight onto its own DC, outside any paint message, in the raised state with
// black only at the bottom and right.
extern "C" void WINAPI disegnaBottone(HWND dialog, LONG, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return;
  HDC dc = GetDC(button);
  if (!dc) return;
  RECT r{};
  GetClientRect(button, &r);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  paintButton(dc, r, id, false, false);
  if (oldFont) SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
  ReleaseDC(button, dc);
}

// The counterpart for WM_DRAWITEM: it takes DC, rectangle and pressed state from the item and
// draws the black frame on all four edges.
extern "C" void WINAPI disegnaBottoneItem(HWND, const DRAWITEMSTRUCT* item, int id) {
  if (!item) return;
  paintButton(item->hDC, item->rcItem, id, (item->itemState & ODS_SELECTED) != 0, true);
}

extern "C" INT_PTR WINAPI SinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    tolmeris::win::dialogParam<DictionaryContext>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        return onInit(dialog);
      case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 12;
        return TRUE;
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        disegnaBottoneItem(dialog, item, static_cast<int>(item->CtlID));
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            // Enter arrives as IDOK. While the focus is in the word edit it adds the word, so
            // several can be typed in a row; from elsewhere it ends the dialog.
            if (GetFocus() == GetDlgItem(dialog, IDC_SIN_WORD))
              addWord(dialog);
            else
              finish(dialog);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          case IDC_SIN_ADD:
            addWord(dialog);
            return TRUE;
          case IDC_SIN_REMOVE: {
            HWND chosen = GetDlgItem(dialog, IDC_SIN_CHOSEN);
            const LRESULT at = SendMessageA(chosen, LB_GETCURSEL, 0, 0);
            // LB_ERR means nothing is selected, and then nothing is removed.
            if (at != LB_ERR) SendMessageA(chosen, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
            return TRUE;
          }
          case IDC_SIN_CLEAR:
            SendDlgItemMessageA(dialog, IDC_SIN_CHOSEN, LB_RESETCONTENT, 0, 0);
            SetDlgItemTextA(dialog, IDC_SIN_WORD, "");
            return TRUE;
          case IDC_SIN_DICTIONARIES:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
              const std::string name = tolmeris::win::controlText(dialog, IDC_SIN_DICTIONARIES);
              // The words are listed again only after a successful load, because their offsets are
              // valid only for the dictionary bytes now held.
              if (caricaSinonimi(dialog, name) == 1) fillWords(dialog);
            }
            return TRUE;
          case IDC_SIN_WORDS:
            if (HIWORD(wParam) == LBN_SELCHANGE) showGroup(dialog);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}
