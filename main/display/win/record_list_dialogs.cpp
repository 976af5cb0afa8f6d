// The record list: "SelCampo" chooses the fields that become columns,
// "ListaDoc" lists the records of a result as rows (texts given to the list
// view on demand from the table), sorts them by a clicked column, and turns
// the selected rows into the session's current result.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gardel.h"
#include "record_display.h"
#include "record_list.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/option_chain.h"
#include "tolmeris/record_window.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::display {

using win::Locked;

namespace {

// Types that never become a column: image, automatic code, structure.
bool listable(int type) {
  return type != 12 && type != 16 && type != 21;
}

// What one open "ListaDoc" keeps: the table and the order the list shows.
struct ListState {
  // A borrowed handle, taken from the dialog's parameter; the destructor leaves it alone, as it
  // does the descriptors.
  HGLOBAL session = nullptr;
  HGLOBAL descriptors = nullptr;  // the chosen columns' block, the caller's
  // columns[i] and names[i] describe the same field and are pushed together. In the list view that
  // field is column i + 1, because column 0 holds the record number.
  std::vector<ColonnaTabella> columns;
  std::vector<std::string> names;
  TabellaRecord table{0};
  // Indexes of the list and rows of the table differ after a sort, so whatever comes from the
  // control has to pass through this vector before it reaches the table.
  std::vector<uint32_t> order;  // the table's row shown at each index of the list
  HFONT font = nullptr;
  LOGFONTA logFont{};
  HWND list = nullptr;
  ~ListState() {
    // A control does not take over a font given by WM_SETFONT, so the state has to delete it.
    if (font) DeleteObject(font);
  }
};


// Gives the font the list opens with. The session decides just the character set: Greek for the
// Greek language, ANSI otherwise, and also ANSI when the session cannot be locked. The positive
// height of 8 matters later: the report reads a positive height as points.
LOGFONTA listFont(HGLOBAL session) {
  LOGFONTA f{};
  f.lfHeight = 8;
  f.lfWeight = 400;
  {
    Locked<SessioneDB> s(session);
    f.lfCharSet = s && s->language == kLanguageGreek ? GREEK_CHARSET : ANSI_CHARSET;
  }
  f.lfOutPrecision = OUT_STRING_PRECIS;
  f.lfClipPrecision = CLIP_STROKE_PRECIS;
  f.lfQuality = DRAFT_QUALITY;
  f.lfPitchAndFamily = 0x22;
  lstrcpynA(f.lfFaceName, "MS Sans Serif", LF_FACESIZE);
  return f;
}

// Between records: a waiting Esc stops the filling.
bool noEscape(void*) {
  MSG msg;
  bool escape = false;
  // The filter takes keyboard messages alone, so mouse and paint messages stay queued. Keys other
  // than Esc are removed too and are lost. The loop empties the queue even after an Esc, so no key
  // typed during the filling reaches the dialog afterwards.
  while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
  }
  return !escape;
}

// Builds the list view in the rectangle of a placeholder control from the dialog template, which
// is then hidden. It needs st.names filled, since the headers come from there. False means no list
// exists and the user has been told.
bool creaListaRecord(HWND dialog, ListState& st) {
  HWND place = GetDlgItem(dialog, IDC_LIST_PLACE);
  RECT r{};
  GetWindowRect(place, &r);
  // GetWindowRect answers in screen coordinates, while a child window is placed in its parent's.
  // The count of 2 converts both corners of the rectangle.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  ShowWindow(place, SW_HIDE);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  // With LVS_OWNERDATA the control keeps a row count and the selection but no texts; it asks for
  // them with LVN_GETDISPINFO, which ListaDocProc answers from the table. LVS_SHOWSELALWAYS keeps
  // the chosen rows visible while the focus is on a button.
  st.list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                                LVS_OWNERDATA,
                            r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LIST_VIEW)), instance, nullptr);
  if (!st.list) {
    messErrore("G001", "", st.session);
    return false;
  }
  SendMessageA(st.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  // Trailing blanks of the resource text are cut for the header, and a missing or blank text falls
  // back to a fixed word.
  std::string number = resourceString(st.session, IDS_RECORD_WORD);
  while (!number.empty() && number.back() == ' ') number.pop_back();
  if (number.empty()) number = "record";
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  c.cx = 100;
  c.pszText = number.data();
  SendMessageA(st.list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&c));
  // The fields share the width left after 50 pixels, with a floor of 40 each. A place 650 wide
  // with 4 fields gives 600 / 4 = 150; with 20 fields 600 / 20 = 30 is raised to 40, and the
  // columns then run past the edge and scroll. The inner maximum avoids dividing by zero when
  // there are no fields.
  const int width = std::max<int>(40, (r.right - r.left - 50) / std::max<int>(1, static_cast<int>(st.names.size())));
  for (size_t i = 0; i < st.names.size(); ++i) {
    c.cx = width;
    c.iSubItem = static_cast<int>(i + 1);
    c.pszText = st.names[i].data();
    SendMessageA(st.list, LVM_INSERTCOLUMNA, i + 1, reinterpret_cast<LPARAM>(&c));
  }
  return true;
}

// Reads the records of a result into the table and gives the list its row count. Mode 1 takes the
// session's current result, another mode the result kept by the record window. False makes
// ListaDocProc close the dialog with 0, so a true answer must leave st.order and the count in
// agreement.
bool riempiListaRecord(HWND dialog, ListState& st, int32_t mode, HWND recordWindow) {
  HWND frame = GetParent(dialog) ? GetParent(dialog) : dialog;
  if (const LONG lock = testLock(dialog, frame, st.session); lock == -1 || lock == 0) return false;
  int32_t next = 0;
  bool coded = false;
  std::vector<uint8_t> bitmap;
  {
    // What the filling needs is copied inside this block, so the session is not held locked during
    // the file reading or while a message box waits for the user.
    Locked<SessioneDB> s(st.session);
    if (!s) return false;
    next = s->nextRecord;
    coded = s->textsCoded == 1;
    const size_t size = results::bitmapSize(next);
    if (mode == 1) {
      if (s->currentResult) bitmap.assign(s->currentResult, s->currentResult + size);
    }
  }
  if (mode != 1) {
    Locked<DatiFinestraRecord> d(recordWindowData(recordWindow));
    // The window's result may have been sized for another number of records, so the copy stops at
    // the smaller of the two sizes and reads past neither.
    if (d && d->result) bitmap.assign(d->result, d->result + std::min(d->resultSize, results::bitmapSize(next)));
  }
  const std::string pntName = databaseFile(st.session, "fpnt.pnt");
  const std::string textName = databaseFile(st.session, "ftext.ind");
  auto pnt = openShared(dialog, st.session, pntName);
  if (!pnt) return false;
  auto text = openShared(dialog, st.session, textName);
  if (!text) return false;
  // This counts all fields of the session, not just the chosen columns, which are passed
  // separately.
  const size_t fields = campiSessione(st.session).size();
  const RiempimentoTabella filled =
      riempiTabella(st.table, *pnt, *text, coded, bitmap, next, fields, st.columns, noEscape, nullptr);
  switch (filled.outcome) {
    case EsitoTabella::interrupted:
      messErrore("Q070", "", st.session);
      return false;
    case EsitoTabella::readFailed:
      // entryFault tells which of the two files failed, so that the message names the right one.
      messErrore("F003", (filled.entryFault ? pntName : textName).c_str(), st.session);
      return false;
    // A full pool is not fatal: the user is warned and the list goes on with the rows the table
    // holds.
    case EsitoTabella::poolFull:
      messErrore("S089", "", st.session);
      break;
    case EsitoTabella::complete:
      break;
  }
  // The list asks for each text as it shows it; its rows ascend by record number.
  st.order = ordinaRighe(st.table, 0, kRecordNumberColumn);
  // The order is set before the count, because the list may ask for texts as soon as it has rows.
  // A zero answer means failure only when there are rows to show; an empty result is a valid,
  // empty list.
  if (!SendMessageA(st.list, LVM_SETITEMCOUNT, st.table.righe(), 0) && st.table.righe() > 0) {
    messErrore("S089", "", st.session);
    return false;
  }
  return true;
}

// The indexes of the selected rows of the list.
std::vector<int> selectedIndexes(const ListState& st) {
  std::vector<int> at;
  // LVM_GETNEXTITEM searches after the given index, so starting from -1 includes item 0. It
  // answers -1 after the last selected item, which ends the loop.
  int i = -1;
  while ((i = static_cast<int>(SendMessageA(st.list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0)
    at.push_back(i);
  return at;
}

// Index -1 applies the change to all items at once, which sortByColumn and selezionaTutti rely on.
// The mask limits the change to the selection, so the focused item stays as it is.
void setSelected(const ListState& st, int index, bool selected) {
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED;
  item.state = selected ? LVIS_SELECTED : 0;
  SendMessageA(st.list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Sorts the rows by column `column`; the selected rows stay selected.
void sortByColumn(ListState& st, size_t column) {
  // The control remembers selected indexes, not rows, so the choice is noted by table row before
  // the order changes. With order {0, 1, 2} and index 0 selected, row 0 is marked; if sorting
  // gives {2, 0, 1}, row 0 is now at index 1 and that index gets selected.
  std::vector<bool> chosen(st.table.righe(), false);
  for (int i : selectedIndexes(st)) chosen[st.order[static_cast<size_t>(i)]] = true;
  // Column 0 has no entry in st.columns, hence its own type and the shift by one. The caller must
  // keep `column` at or below st.columns.size().
  const int type = column == 0 ? kRecordNumberColumn : st.columns[column - 1].type;
  st.order = ordinaRighe(st.table, column, type);
  setSelected(st, -1, false);
  for (size_t i = 0; i < st.order.size(); ++i) {
    if (chosen[st.order[i]]) setSelected(st, static_cast<int>(i), true);
  }
  // The row count has not changed, so the control cannot know that its texts have; repainting
  // makes it ask for them again.
  InvalidateRect(st.list, nullptr, TRUE);
}

// The record numbers of the selected rows.
std::vector<int32_t> selectedRecords(const ListState& st) {
  std::vector<int32_t> records;
  for (int i : selectedIndexes(st)) {
    // Goes from list index to table row to record number; an index beyond the order is left out.
    if (static_cast<size_t>(i) < st.order.size()) records.push_back(st.table.record(st.order[static_cast<size_t>(i)]));
  }
  return records;
}

// The selection made the session's current result: 1, or 0 when no row is selected.
LONG applicaSelezione(const ListState& st) {
  const std::vector<int32_t> chosen = selectedRecords(st);
  if (chosen.empty()) return 0;
  Locked<SessioneDB> s(st.session);
  // A session that cannot be locked or has no result buffer also gives 0, and the dialog then
  // stays open.
  if (!s || !s->currentResult) return 0;
  // The selection replaces the old result instead of being merged with it. The bitmap is sized by
  // nextRecord and copied whole, so the buffer at currentResult must be at least that long.
  const std::vector<uint8_t> bitmap = bitmapDaSelezione(chosen, s->nextRecord);
  std::memcpy(s->currentResult, bitmap.data(), bitmap.size());
  return 1;
}

void selezionaTutti(const ListState& st, bool selected) {
  setSelected(st, -1, selected);
  SetFocus(st.list);
}

void setListFont(ListState& st) {
  // The new font is made first: if that fails, the list keeps the one it has.
  HFONT font = CreateFontIndirectA(&st.logFont);
  if (!font) return;
  SendMessageA(st.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The old font goes after the list has switched to the new one, since the control would
  // otherwise still be drawing with a deleted font.
  if (st.font) DeleteObject(st.font);
  st.font = font;
}

void chooseFont(HWND dialog, ListState& st) {
  CHOOSEFONTA c{};
  c.lStructSize = sizeof c;
  c.hwndOwner = dialog;
  c.lpLogFont = &st.logFont;
  // CF_INITTOLOGFONTSTRUCT opens the chooser on the current font. An accepted choice is written
  // back to st.logFont, which the printed report uses as well, so screen and paper follow the same
  // choice.
  c.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  c.nFontType = SCREEN_FONTTYPE;
  if (ChooseFontA(&c)) setListFont(st);
}

RigheReport reportRows(const ListState& st) {
  RigheReport rows;
  // Header i must match list column i, because the report asks the list view for column widths by
  // the header's index. The record number therefore comes first, as in creaListaRecord.
  rows.headers.push_back(resourceString(st.session, IDS_RECORD_WORD));
  for (const std::string& n : st.names) rows.headers.push_back(n);
  rows.count = st.order.size();
  // `row` is an index of the list, so the report follows the current sorting. The function holds a
  // reference to the state and may be called only while the dialog's state exists; printing
  // finishes inside the button's handler, which keeps to that.
  rows.text = [&st](size_t row, size_t column) { return std::string(st.table.testo(st.order[row], column)); };
  return rows;
}

void end(HWND dialog, INT_PTR result) {
  EndDialog(dialog, result);
}

}  // namespace

// Ends with the handle of a block of ColonnaLista entries, which then belongs to the caller. 0
// means cancelled or failed, and -1 that no field could be offered, so both must be told apart
// from a handle.
INT_PTR CALLBACK SelCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HGLOBAL session = win::dialogParam<void>(dialog, message, lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    HWND list = GetDlgItem(dialog, IDC_LIST_FIELDS);
    if (message == WM_INITDIALOG) {
      // `visible` points into this library, so the object has to stay in scope until the loop over
      // the fields is done.
      win::LoadedLibrary gardel("gardel.dll", session);
      auto visible = gardel ? gardel.get<PFN_filtroCampiPermission>("filtroCampiPermission") : nullptr;
      if (!visible) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      for (const Campo& f : campiSessione(session)) {
        // A field is offered when its type can be listed and the filter answers exactly 1; another
        // answer hides it.
        if (!listable(f.type) || visible(dialog, f.name.c_str(), session) != 1) continue;
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
      }
      if (SendMessageA(list, LB_GETCOUNT, 0, 0) <= 0) {
        EndDialog(dialog, -1);
        return TRUE;
      }
      std::string defaultField;
      {
        Locked<SessioneDB> s(session);
        if (s) {
          if (HGLOBAL d = cercaBloccoNome(s->databaseName, s->optionChain)) {
            // The name is copied out by bounded length, because a name filling the whole array
            // would have no terminator.
            Locked<DescrittoreOpzioni> o(d);
            if (o) defaultField.assign(o->listField, strnlen(o->listField, sizeof o->listField));
          }
        }
      }
      if (!defaultField.empty()) {
        const LRESULT at =
            SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(defaultField.c_str()));
        // The search gives a negative value when the default field is not in the list, for
        // instance because the filter hid it; nothing is preselected then.
        if (at >= 0) SendMessageA(list, LB_SETSEL, TRUE, at);
      }
      SetFocus(list);
      // FALSE tells the dialog manager that the focus has been set; TRUE would let it move the
      // focus to its own choice.
      return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    const LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    if (count <= 0) {
      win::messageBeep();
      return TRUE;
    }
    std::vector<int> chosen(static_cast<size_t>(count));
    SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(chosen.data()));
    // One entry is allocated per chosen field. The count is above zero here, so entry 0, which
    // carries the count for the whole block, exists.
    HGLOBAL block = win::allocBlock(static_cast<size_t>(count) * sizeof(ColonnaLista));
    if (!block) {
      messErrore("G001", "", session);
      EndDialog(dialog, 0);
      return TRUE;
    }
    const std::vector<Campo> fields = campiSessione(session);
    {
      Locked<ColonnaLista> c(block);
      for (size_t i = 0; i < chosen.size(); ++i) {
        char name[64] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(chosen[i]), reinterpret_cast<LPARAM>(name));
        ColonnaLista& e = c.get()[i];
        lstrcpynA(e.name, name, sizeof e.name);
        for (const Campo& f : fields) {
          // The limit depends on the field's type and length, which the list box does not hold, so
          // the field is looked up again by name.
          if (f.name == name) e.limit = limiteValoreColonna(f.type, f.length);
        }
      }
      c.get()[0].count = static_cast<int32_t>(count);
    }
    EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
    return TRUE;
  });
}

INT_PTR CALLBACK ListaDocProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state is made on WM_INITDIALOG from the parameter, which is read
  // only then.
  win::DialogState<ListState> st(dialog, message);
  const auto* p = message == WM_INITDIALOG ? reinterpret_cast<const ParametriListaDoc*>(lParam) : nullptr;
  // Messages can arrive before WM_INITDIALOG, when neither parameter nor state exists; the session
  // is null for those.
  HGLOBAL session = p ? p->session : st ? st->session : nullptr;
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      if (!p) return FALSE;
      st->session = p->session;
      st->descriptors = p->columns;
      const std::vector<Campo> fields = campiSessione(p->session);
      {
        Locked<const ColonnaLista> c(p->columns);
        const size_t count = c ? static_cast<size_t>(std::max(c.get()[0].count, 0)) : 0;
        // The loop is bounded by the stored count and by the size of the block, so a count too
        // large for the block does not lead past its end.
        for (size_t i = 0; i < count && i < GlobalSize(p->columns) / sizeof(ColonnaLista); ++i) {
          const ColonnaLista& e = c.get()[i];
          const std::string name(e.name, strnlen(e.name, sizeof e.name));
          for (size_t k = 0; k < fields.size(); ++k) {
            if (fields[k].name != name) continue;
            // k is the field's position among all fields of the session, which the table needs to
            // find its text. A descriptor whose name matches no field adds no column.
            st->columns.push_back({k, fields[k].type, e.limit});
            st->names.push_back(name);
          }
        }
      }
      // The table takes its number of columns here, so this must come after the descriptors are
      // resolved and before the filling.
      st->table = TabellaRecord(st->columns.size());
      // The order matters: the filling sends the row count to the list view that the first call
      // creates.
      if (!creaListaRecord(dialog, *st) || !riempiListaRecord(dialog, *st, p->mode, p->recordWindow)) {
        end(dialog, 0);
        return TRUE;
      }
      st->logFont = listFont(p->session);
      setListFont(*st);
      SetFocus(st->list);
      return FALSE;
    }
    if (!st) return FALSE;
    if (message == WM_NOTIFY) {
      const auto* h = reinterpret_cast<const NMHDR*>(lParam);
      if (!h || h->idFrom != IDC_LIST_VIEW) return FALSE;
      if (h->code == LVN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
        if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
          const auto index = static_cast<size_t>(std::max(info->item.iItem, 0));
          // An index outside the order shows as empty text. The subitem number is also the table's
          // column number, 0 being the record number.
          const std::string_view text =
              index < st->order.size()
                  ? st->table.testo(st->order[index], static_cast<size_t>(std::max(info->item.iSubItem, 0)))
                  : std::string_view();
          // The text goes into the control's own buffer, cut to cchTextMax with its terminator.
          // The temporary string supplies the terminator that a string_view does not promise.
          lstrcpynA(info->item.pszText, std::string(text).c_str(), info->item.cchTextMax);
        }
        return TRUE;
      }
      if (h->code == LVN_COLUMNCLICK) {
        const auto* click = reinterpret_cast<const NMLISTVIEW*>(lParam);
        const auto column = static_cast<size_t>(std::max(click->iSubItem, 0));
        // The upper bound is inclusive because of the record number column: with 3 fields the
        // valid columns are 0 to 3.
        if (column <= st->columns.size()) sortByColumn(*st, column);
        return TRUE;
      }
      return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
      case IDOK:
        // The dialog closes with 1 once the selection has become the result; with nothing selected
        // it stays open.
        if (applicaSelezione(*st)) end(dialog, 1);
        return TRUE;
      case IDCANCEL:
        end(dialog, 0);
        return TRUE;
      case IDC_LIST_SELECT_ALL:
        selezionaTutti(*st, IsDlgButtonChecked(dialog, IDC_LIST_SELECT_ALL) == BST_CHECKED);
        return TRUE;
      case IDC_LIST_FONT:
        chooseFont(dialog, *st);
        return TRUE;
      case IDC_LIST_PRINT:
        // The list view supplies the column widths as the user has set them, and the descriptors
        // receive the printed widths.
        stampaReportLista(dialog, st->list, st->session, st->logFont, reportRows(*st), st->descriptors);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::display
