// The structure field window "StrutturaProc": a read-only grid of 7 rows by
// 4 columns over the table of the record shown, scrolled by row and by
// column, with a cell viewer that TAB moves from cell to cell (a list under
// the cell for multi-value cells), documents opened by a double click; and
// its command 186, the table printed on the default printer in row blocks
// and column bands.
#include <windows.h>
// This needs windows.h before it.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "record_display.h"
#include "structure_table.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/entry/date_editor.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/bitmap_drawing.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::display {

using win::Locked;

namespace {

// Shows one structure field of a record as a window of 28 cells that slides over a larger table.
// StrutturaProc loads the table into StructureState on WM_INITDIALOG and then serves painting,
// scrolling, clicks and printing from it. The cells are drawn, not made of controls; mostraCella
// lays one real control over the current cell, which takes the focus. TAB goes from that control
// by posted messages to the dialog, through DataWndProc when the cell is a date, and the dialog
// opens the next cell. A cell's number counts from the visible corner, so row and column offsets
// must be added to reach the table.
constexpr int kGridRows = 7;
constexpr int kGridColumns = 4;
constexpr int kGridCells = kGridRows * kGridColumns;
// The first row of the last full view: from 249 the grid shows the rows numbered 250 to 256.
constexpr int kLastTopRow = static_cast<int>(kStructureRows) - kGridRows + 1 - 1;  // 249
// Posted by EditStructProc to the edit's parent with the edit's id in wParam. The parent is the
// dialog for a plain viewer and the date window for a date part, and each handles it in its own
// way.
constexpr UINT kNextCellMessage = 0xD08;
constexpr int kValueListId = 304;
constexpr int kViewerId = 305;

// Lives as long as the dialog's state. `row` and `column` place the grid over the table, while
// `cell` is relative to them and goes back to 0 after a scroll. The viewer and the list are child
// windows replaced by mostraCella, and only the font is released by the destructor.
struct StructureState {
  HGLOBAL session = nullptr;
  std::string fieldName;
  TabellaStruttura table;
  int column = 0;  // first visible sub-field
  int row = 0;     // first visible row
  int cell = 0;    // current cell, 0 to 27
  HWND viewer = nullptr;
  HWND values = nullptr;
  HFONT bold = nullptr;
  bool loaded = false;  // the record's structure read and the grid set up
  ~StructureState() {
    if (bold) DeleteObject(bold);
  }
};

StructureState* stateOf(HWND dialog) {
  return win::dialogParam<StructureState>(dialog);
}

// One procedure serves all the edits that reportTab has taken over, and EditStructProc passes on
// to it whatever it does not handle.
WNDPROC editProcedure = nullptr;

// The viewer's edit and the date's parts: TAB tells the parent, naming the
// edit, so that a date walks on from the part that had it.
LRESULT CALLBACK EditStructProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_CHAR || message == WM_KEYDOWN) && wParam == VK_TAB) {
    // A key press arrives as WM_KEYDOWN and then as WM_CHAR. Only the first moves on, so one press
    // is one step, and the second is swallowed. The message is posted because its handling may
    // destroy this very edit, which must first return from its procedure.
    if (message == WM_KEYDOWN)
      PostMessageA(GetParent(window), kNextCellMessage, static_cast<WPARAM>(GetDlgCtrlID(window)), 0);
    return 0;
  }
  // Without DLGC_WANTTAB the dialog manager would use TAB itself and the edit would not receive
  // it.
  if (message == WM_GETDLGCODE) return CallWindowProcA(editProcedure, window, message, wParam, lParam) | DLGC_WANTTAB;
  return CallWindowProcA(editProcedure, window, message, wParam, lParam);
}

void reportTab(HWND edit) {
  WNDPROC previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditStructProc)));
  // Only the first procedure is kept. If a later call on an edit already taken over replaced it,
  // EditStructProc would be stored here and would call itself without end.
  if (!editProcedure) editProcedure = previous;
}

// The date's parts lose 2 units on either side.
constexpr RECT kDatePartMargins{2, 0, 2, 0};

RECT controlRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // The two corners of the RECT are mapped as two points, from screen to dialog coordinates, in
  // which the grid is drawn and clicks arrive.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The rectangle of grid cell k (row-major, 4 a row).
RECT cellRect(HWND dialog, int k) {
  // The grid takes its columns and its row height from the header controls. For k = 9 the column
  // is 1 and the row 2; with a header from 40 to 60 the height is 20, so the cell runs from 101 to
  // 121.
  const RECT header = controlRect(dialog, IDC_STRUCT_HEADER_FIRST + k % kGridColumns);
  const int height = header.bottom - header.top;
  const int top = header.bottom + 1 + (k / kGridColumns) * height;
  return RECT{header.left, top, header.right, top + height};
}

// A column past the last sub-field reads as empty, so a table with fewer than 4 sub-fields still
// fills the grid. The grid asks for grouping and the viewer does not.
std::string shownCell(const StructureState& st, size_t row, size_t column, bool grouping) {
  if (column >= st.table.colonne().size()) return "";
  const int type = st.table.colonne()[column].type;
  return formattaCella(st.table.testo(row, column), type, grouping);
}

void closeViewer(StructureState& st) {
  if (st.viewer) DestroyWindow(st.viewer);
  if (st.values) DestroyWindow(st.values);
  // Cleared so that a second call does nothing: afterScroll closes the viewer, and mostraCella
  // then closes it again.
  st.viewer = st.values = nullptr;
}

// Makes k the current cell and puts a viewer over it. The old viewer goes first, so there is one
// at a time. A column without a sub-field has type 0 and gets an empty edit, which keeps the TAB
// walk going.
void mostraCella(HWND dialog, StructureState& st, int k) {
  closeViewer(st);
  st.cell = k;
  const size_t row = static_cast<size_t>(st.row + k / kGridColumns);
  const size_t column = static_cast<size_t>(st.column + k % kGridColumns);
  const RECT r = cellRect(dialog, k);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  const int type = column < st.table.colonne().size() ? st.table.colonne()[column].type : 0;
  if (type == 10) {
    // A date in its day, month and year parts; its own paint (the white of
    // its class and the slashes) keeps off them, whichever is painted last.
    st.viewer = CreateWindowExA(0, "DataClass", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewerId)),
                                GetModuleHandleA(nullptr), nullptr);
    if (!st.viewer) return;
    // The date window makes its parts while it handles WM_CREATE, inside CreateWindowExA, so they
    // can be filled right away. They are also taken over for TAB there, which is why this branch
    // returns without reportTab.
    const entry::DateParts parts = entry::dateParts(st.table.testo(row, column));
    SetDlgItemTextA(st.viewer, entry::kDayPart, parts.day.c_str());
    SetDlgItemTextA(st.viewer, entry::kMonthPart, parts.month.c_str());
    SetDlgItemTextA(st.viewer, entry::kYearPart, parts.year.c_str());
    SetFocus(st.viewer);
    return;
  }
  const std::string text = shownCell(st, row, column, false);
  // For type 24 the edit stays hidden. The picture drawn in the cell remains in view, and the
  // second click of a double click reaches the dialog, where a visible edit would have caught it.
  st.viewer = CreateWindowExA(0, "EDIT", text.c_str(),
                              WS_CHILD | (type == 24 ? 0 : WS_VISIBLE) | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
                              r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewerId)), instance, nullptr);
  if (!st.viewer) return;
  SendMessageA(st.viewer, WM_SETFONT, reinterpret_cast<WPARAM>(st.bold), TRUE);
  SendMessageA(st.viewer, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(2, 2));
  reportTab(st.viewer);
  // The list is added only if there are values to put in it; the edit over the cell is there in
  // either case.
  if (multiValore(type) && !st.table.valori(row, column).empty()) {
    st.values = CreateWindowExA(0, "LISTBOX", "",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_SORT, r.left,
                                r.bottom, r.right - r.left, 100, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kValueListId)), instance, nullptr);
    if (st.values) {
      SendMessageA(st.values, WM_SETFONT, reinterpret_cast<WPARAM>(st.bold), TRUE);
      // A list box does not work out its horizontal extent from its strings, so one is set for the
      // horizontal scroll bar to work with.
      SendMessageA(st.values, LB_SETHORIZONTALEXTENT, 2000, 0);
      for (const std::string& v : st.table.valori(row, column))
        SendMessageA(st.values, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v.c_str()));
    }
  }
  SetFocus(st.viewer);
}

// A document cell: the picture of a word processor's document (a name
// ending in "doc") or of any other file, through vistrel; nothing without a file.
void drawDocumentCell(HDC dc, const win::VistrelDrawing& pictures, const RECT& cell, std::string_view file) {
  if (file.empty()) return;
  // At most 3 characters are taken, so a shorter name does not run below the start. "report.DOC"
  // gives "DOC" and counts as a document, since case is ignored; "ab" gets the other picture.
  const std::string_view end = file.substr(file.size() - std::min<size_t>(file.size(), 3));
  const bool document = end.size() == 3 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, end.data(), 3, "doc", 3) ==
                                               CSTR_EQUAL;
  HBITMAP picture = LoadBitmapA(GetModuleHandleA(nullptr), document ? "minwinword" : "olemin");
  if (!picture) return;
  BITMAP size{};
  GetObjectA(picture, sizeof size, &size);
  // Centred vertically: a picture 16 high in a cell of 20 starts 2 below its top.
  pictures.drawOrCopy(dc, picture, cell.left + 3, cell.top + (cell.bottom - cell.top - size.bmHeight) / 2);
  DeleteObject(picture);
}

// A date cell as the date control shows it: day, month and year at their
// places, "/" between them.
void drawDateCell(HDC dc, const RECT& cell, std::string_view value) {
  if (value.empty()) return;
  const entry::DateParts parts = entry::dateParts(value);
  // The x values are offsets from the cell's left edge. The texts point into `parts`, which has to
  // outlive this array.
  const struct {
    int x;
    const char* text;
  } pieces[] = {{3, parts.day.c_str()}, {29, "/"}, {39, parts.month.c_str()}, {62, "/"}, {72, parts.year.c_str()}};
  for (const auto& piece : pieces) {
    RECT r{cell.left + piece.x, cell.top, cell.right, cell.bottom};
    DrawTextA(dc, piece.text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// The names of the visible sub-fields over their columns.
void mostraIntestazioni(HWND dialog, const StructureState& st) {
  const auto& columns = st.table.colonne();
  for (int c = 0; c < kGridColumns; ++c) {
    const size_t column = static_cast<size_t>(st.column + c);
    // Columns past the last sub-field are set to an empty text, which also clears a name left from
    // an earlier position.
    SetDlgItemTextA(dialog, IDC_STRUCT_HEADER_FIRST + c, column < columns.size() ? columns[column].name.c_str() : "");
  }
}

// The grid's row numbers and cells, drawn into `dc`: on the screen for
// WM_PAINT, into a context of the caller's for WM_PRINTCLIENT (a picture of
// the window). It changes nothing of the window's.
void disegnaStruttura(HWND dialog, HDC dc, const StructureState& st) {
  const auto& columns = st.table.colonne();
  // The font and the background mode are put back at the end, because the context may belong to
  // the caller.
  HGDIOBJ oldFont = SelectObject(dc, st.bold);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const RECT numbers = controlRect(dialog, IDC_STRUCT_ROW_NUMBERS);
  for (int r = 0; r < kGridRows; ++r) {
    const RECT cell = cellRect(dialog, r * kGridColumns);
    RECT number{numbers.left, cell.top, numbers.right, cell.bottom};
    FrameRect(dc, &number, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    char text[16];
    // Rows are counted from 0 in the table and shown from 1: with st.row at 249 the last number is
    // 256.
    std::snprintf(text, sizeof text, "%d", st.row + r + 1);
    DrawTextA(dc, text, -1, &number, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  const win::VistrelDrawing pictures;
  for (int k = 0; k < kGridCells; ++k) {
    RECT cell = cellRect(dialog, k);
    FrameRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    const size_t row = static_cast<size_t>(st.row + k / kGridColumns);
    const size_t column = static_cast<size_t>(st.column + k % kGridColumns);
    const int type = column < columns.size() ? columns[column].type : 0;
    if (type == 24) {
      drawDocumentCell(dc, pictures, cell, st.table.testo(row, column));
      continue;
    }
    if (type == 10) {
      drawDateCell(dc, cell, st.table.testo(row, column));
      continue;
    }
    const std::string text = shownCell(st, row, column, true);
    // Done after the frame is drawn, so the frame keeps the full cell and only the text moves 3
    // units in from each side.
    InflateRect(&cell, -3, 0);
    DrawTextA(dc, text.c_str(), -1, &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

// The grid cell under (x, y), or -1.
int cellaSotto(HWND dialog, int x, int y) {
  const POINT p{x, y};
  for (int k = 0; k < kGridCells; ++k) {
    const RECT r = cellRect(dialog, k);
    // PtInRect leaves out the right and bottom edges, so a point on the border of two rows belongs
    // to the lower one.
    if (PtInRect(&r, p)) return k;
  }
  return -1;
}

// The current cell becomes the top left one, and its viewer is made anew, because the old one
// showed a value that has moved.
void afterScroll(HWND dialog, StructureState& st) {
  mostraIntestazioni(dialog, st);
  closeViewer(st);
  mostraCella(dialog, st, 0);
  InvalidateRect(dialog, nullptr, TRUE);
}

// The highest first column: 6 sub-fields give 2, which shows columns 2 to 5. With 4 or fewer it is
// 0 and there is nowhere to scroll.
int columnRange(const StructureState& st) {
  const int n = static_cast<int>(st.table.colonne().size());
  return n < 5 ? 0 : n - kGridColumns;
}

void scroll(HWND dialog, StructureState& st, bool vertical, int code, int thumb) {
  // A reference into the state, so the assignment further down moves the grid itself.
  int& position = vertical ? st.row : st.column;
  const int last = vertical ? kLastTopRow : columnRange(st);
  const int page = vertical ? kGridRows : kGridColumns;
  int next = position;
  switch (code) {
    case SB_LINEUP:
      next = position - 1;
      break;
    case SB_LINEDOWN:
      next = position + 1;
      break;
    case SB_PAGEUP:
      next = position - page;
      break;
    case SB_PAGEDOWN:
      next = position + page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      next = thumb;
      break;
    default:
      return;
  }
  // A step past an end beeps and is cut to that end. From row 245 a page down asks for 252 and
  // stops at 249; from 249 a line down asks for 250, comes back to 249 and returns without a
  // redraw.
  if (last == 0 || next < 0 || next > last) {
    win::messageBeep();
    next = std::clamp(next, 0, last);
    if (next == position) return;
  }
  position = next;
  SetScrollPos(GetDlgItem(dialog, vertical ? IDC_STRUCT_VSCROLL : IDC_STRUCT_HSCROLL), SB_CTL, position, TRUE);
  afterScroll(dialog, st);
}

void apriDocumentoCella(HWND dialog, const StructureState& st, int x, int y) {
  const int k = cellaSotto(dialog, x, y);
  if (k < 0) return;
  const size_t column = static_cast<size_t>(st.column + k % kGridColumns);
  if (column >= st.table.colonne().size() || st.table.colonne()[column].type != 24) return;
  const std::string file(st.table.testo(static_cast<size_t>(st.row + k / kGridColumns), column));
  if (file.empty()) return;
  ShellExecuteA(dialog, "open", file.c_str(), nullptr, "c:\\", SW_SHOWNORMAL);
  // Runs whatever the kind of file or the outcome of the open; a window of this class is raised
  // only if one exists at that moment.
  if (HWND editor = FindWindowA("OpusApp", nullptr)) BringWindowToTop(editor);
}

// The sub-fields of field `index` of the session's field table and its value in the record's text.
bool caricaStrutturaRecord(HWND dialog, StructureState& st, const ParametriStruttura& p) {
  // Fills st.fieldName and st.table, or returns false. The sub-fields come from the session first,
  // then the record's text through its pointer file, and the table is built last from both.
  std::vector<SottoCampoStruttura> columns;
  size_t fieldCount = 0;
  {
    Locked<SessioneDB> s(p.session);
    if (!s) return false;
    win::FieldTableView fields(s->fieldTable);
    fieldCount = fields.size();
    // A negative index turns into a very large size_t and is refused by the same test.
    if (static_cast<size_t>(p.fieldIndex) >= fields.size()) return false;
    const TabellaCampi& f = fields[static_cast<size_t>(p.fieldIndex)];
    st.fieldName = win::entryText(f.name);
    win::SubFieldTableView sub(f.subFields);
    for (size_t i = 0; i < sub.named(); ++i)
      columns.push_back({win::entryText(sub[i].name), sub[i].type, sub[i].length});
  }
  bool coded = false;
  {
    Locked<SessioneDB> s(p.session);
    coded = s && s->textsCoded == 1;
  }
  const std::string pntName = databaseFile(p.session, "fpnt.pnt");
  const std::string textName = databaseFile(p.session, "ftext.ind");
  auto pnt = openShared(dialog, p.session, pntName);
  if (!pnt) return false;
  auto text = openShared(dialog, p.session, textName);
  if (!text) return false;
  const records::RecordText r = records::readRecordText(*pnt, *text, p.record, coded);
  if (r.status == records::TextStatus::deleted) {
    messErrore("Q037", "", p.session);
    return false;
  }
  if (r.status != records::TextStatus::ok) {
    // The message names the file that readRecordText found at fault, so that the user hears of the
    // pointer file or the text store as the case may be.
    messErrore("F003", records::faultyFile(r) == std::string(records::kPntFile) ? pntName.c_str() : textName.c_str(),
               p.session);
    return false;
  }
  const auto values = records::fieldValues(r.text, fieldCount);
  // A text with fewer values than the index asks for gives an empty value, and the table is still
  // built from its columns. `value` is a view, so the record's text must live until then.
  const std::string_view value =
      static_cast<size_t>(p.fieldIndex) < values.size() ? values[static_cast<size_t>(p.fieldIndex)] : "";
  st.table = caricaTabellaCampo(std::move(columns), value);
  return true;
}


}  // namespace

INT_PTR CALLBACK StrutturaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state is made on WM_INITDIALOG from the parameter, which is read
  // only then.
  win::DialogState<StructureState> st(dialog, message);
  const auto* p = message == WM_INITDIALOG ? reinterpret_cast<const ParametriStruttura*>(lParam) : nullptr;
  // On WM_INITDIALOG the session comes from the parameter, as the state does not hold it yet;
  // later messages take it from the state.
  HGLOBAL session = p ? p->session : st ? st->session : nullptr;
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      if (!p) return FALSE;
      SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      st->session = p->session;
      st->bold = CreateFontA(-11, 0, 0, 0, 700, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
      if (!caricaStrutturaRecord(dialog, *st, *p)) {
        // Ends with 0, while a dialog closed by the user ends with 1. `loaded` stays false, so
        // messages that still arrive are turned away below.
        EndDialog(dialog, 0);
        return TRUE;
      }
      win::GlobalBlock title(errore("E002", st->fieldName.c_str(), p->session));
      SetDlgItemTextA(dialog, IDC_STRUCT_TITLE, title ? win::blockText(title.get()).c_str() : st->fieldName.c_str());
      SetScrollRange(GetDlgItem(dialog, IDC_STRUCT_HSCROLL), SB_CTL, 0, columnRange(*st), FALSE);
      SetScrollRange(GetDlgItem(dialog, IDC_STRUCT_VSCROLL), SB_CTL, 0, kLastTopRow, FALSE);
      st->loaded = true;
      mostraIntestazioni(dialog, *st);
      mostraCella(dialog, *st, 0);
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      // mostraCella has set the focus already. TRUE would let the dialog manager move it to its
      // own first control.
      return FALSE;
    }
    // A structure that did not load ends the dialog with nothing to show.
    if (!st || !st->loaded) return FALSE;
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        disegnaStruttura(dialog, dc, *st);
        EndPaint(dialog, &ps);
        return TRUE;
      }
      case WM_PRINTCLIENT:
        // The dialog's background is the caller's (WM_ERASEBKGND on the same context).
        disegnaStruttura(dialog, reinterpret_cast<HDC>(wParam), *st);
        return TRUE;
      case WM_VSCROLL:
      case WM_HSCROLL:
        // The thumb position travels in 16 bits, which is ample for the highest row, 249.
        scroll(dialog, *st, message == WM_VSCROLL, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return TRUE;
      case WM_LBUTTONDOWN: {
        const int k = cellaSotto(dialog, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (k >= 0) mostraCella(dialog, *st, k);
        return TRUE;
      }
      case WM_LBUTTONDBLCLK:
        apriDocumentoCella(dialog, *st, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return TRUE;
      case kNextCellMessage:
      case WM_NEXTDLGCTL:
        // The walk stays in the visible grid: after cell 27 it comes back to cell 0 and does not
        // scroll.
        mostraCella(dialog, *st, (st->cell + 1) % kGridCells);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_STRUCT_PRINT:
            stampaStruttura(dialog, st->session, st->fieldName, st->table);
            return TRUE;
          case IDOK:
          case IDCANCEL:
            EndDialog(dialog, 1);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}

LRESULT CALLBACK DataWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The date window keeps no session of its own and borrows the dialog's state for error messages,
  // so a null state is allowed for.
  const StructureState* owner = stateOf(GetParent(window));
  return win::guardWindow(window, message, wParam, lParam, owner ? owner->session : nullptr, [&]() -> LRESULT {
    // The window's user data holds the font it owns. It is null until WM_CREATE has stored one.
    const auto font = reinterpret_cast<HFONT>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
      case WM_CREATE: {
        HFONT bold = CreateFontA(-11, 0, 0, 0, 700, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bold));
        if (!entry::makeDateParts(window, "EditStructClass", bold, kDatePartMargins)) {
          // Without its parts the date cannot be shown: the window closes.
          messErrore("Q088", "", owner ? owner->session : nullptr);
          // Posted, since the dialog is still inside mostraCella creating this window; it closes
          // after that call has returned.
          PostMessageA(GetParent(window), WM_COMMAND, IDCANCEL, 0);
          return 0;
        }
        for (const int id : {entry::kDayPart, entry::kMonthPart, entry::kYearPart}) {
          HWND part = GetDlgItem(window, id);
          // The parts are for reading only, and reportTab makes TAB in any of them arrive here
          // with the part's id.
          SendMessageA(part, EM_SETREADONLY, TRUE, 0);
          reportTab(part);
        }
        return 0;
      }
      case WM_PAINT:
        entry::paintDateSlashes(window, font);
        return 0;
      case WM_PRINTCLIENT:
        entry::drawDateSlashes(reinterpret_cast<HDC>(wParam), font);
        return 0;
      case WM_SETFOCUS:
        // The window itself has no text to edit, so the focus it gets from mostraCella goes on to
        // the day.
        if (HWND day = GetDlgItem(window, entry::kDayPart)) SetFocus(day);
        return 0;
      // wParam names the part that had the TAB. When tabDatePart finds no further part, the step
      // is posted to the dialog, whose handling destroys this window.
      case kNextCellMessage:
        // From the year, on to the grid's next cell.
        if (!entry::tabDatePart(window, static_cast<int>(wParam), false))
          PostMessageA(GetParent(window), WM_NEXTDLGCTL, 0, 0);
        return 0;
      case WM_DESTROY:
        if (font) DeleteObject(font);
        // Cleared with the font, so that a message arriving after this one does not find a deleted
        // handle.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return 0;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  });
}

// Gives the cell's place in the visible grid, 0 to 27, or -1 when the dialog has no state.
int cellaStrutturaCorrente(HWND dialog) {
  const StructureState* st = stateOf(dialog);
  return st ? st->cell : -1;
}

}  // namespace tolmeris::display
