// The structure grid "StrutturaProc": eight visible rows over the 256
// sub-field slots of a structure field. The dialog paints the cells itself
// and puts one editor (and, for a type cell, the type list) over the open
// cell; the rules of a cell and of Ok are the definition core's.
#include <algorithm>
#include <string>

#include "field_store.h"
#include "plandor.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/bitmap_drawing.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::plandor {

namespace {

// A superclass of EDIT made by registerGridEditor, used for type cells alone. The name, code and
// length cells are plain EDIT controls whose procedure openCell replaces with PlainEditorProc.
constexpr char kGridEditorClass[] = "EditStruttura";
constexpr UINT kReopenTypeList = 1026;
// wParam 1 moves back, 0 forward. It is posted, not sent, because the move may destroy the editor
// that asked for it, and that editor's procedure must have returned by then.
constexpr UINT kMoveCell = 3352;
// The type cell's keys: Down and Up step through the type list (wParam +1
// or -1), Enter takes the chosen type.
constexpr UINT kStepTypeList = 3353;
constexpr UINT kTakeType = 3354;
// A cell number is visible row * kGridColumns + column, counted from the first visible slot. With
// the seven columns below, cell 16 is row 2, column 2, a type cell. After a scroll the same number
// means another slot.
constexpr int kNoCell = -1;
constexpr int kColumnName = 0, kColumnCode = 1, kColumnType = 2, kColumnLength = 3, kColumnNoDuplicates = 4,
              kColumnKey = 5, kColumnSpan = 6;
// Indexed by the kColumn constants, so both must keep the same order. Column -1, the slot number,
// has no entry here and is handled by cellRect.
constexpr int kColumnHeaders[definer::kGridColumns] = {IDC_GRID_NAME,     IDC_GRID_CODE,          IDC_GRID_TYPE,
                                                       IDC_GRID_LENGTH,   IDC_GRID_NO_DUPLICATES, IDC_GRID_KEY,
                                                       IDC_GRID_SPAN_TEXT};
constexpr int kTypeListHeight = 100;

// The EDIT class's own procedure, to which both editor procedures forward. registerGridEditor must
// have set it before a cell is opened.
WNDPROC editProcedure = nullptr;

// Tab and Shift+Tab in an editor move to the next or previous cell.
LRESULT gridKeys(HWND editor, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC base) {
  // Without DLGC_WANTTAB the dialog manager would take Tab for itself and the key would not reach
  // the editor.
  if (message == WM_GETDLGCODE) return CallWindowProcA(base, editor, message, wParam, lParam) | DLGC_WANTTAB;
  if (message == WM_KEYDOWN && wParam == VK_TAB) {
    PostMessageA(GetParent(editor), kMoveCell, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
    return 0;
  }
  // TranslateMessage turns the same key press into a character as well. It is dropped here so that
  // the edit control does not act on a Tab already used for the move.
  if (message == WM_CHAR && wParam == '\t') return 0;
  return CallWindowProcA(base, editor, message, wParam, lParam);
}

// The program of the grid that `editor` sits in, for the report of a failure.
Plandor* programOf(HWND editor);
LRESULT typeCellKeys(HWND editor, UINT message, WPARAM wParam, LPARAM lParam);

// The window procedure of the type cell's class, so it already runs while the control is being
// created.
LRESULT CALLBACK GridEditorProc(HWND editor, UINT message, WPARAM wParam, LPARAM lParam) {
  return guardedSubclass(editProcedure, editor, message, wParam, lParam, programOf(editor),
                         [&]() -> LRESULT { return typeCellKeys(editor, message, wParam, lParam); });
}

// Installed by openCell on an EDIT that already exists, for the cells that need Tab handling but
// no type list.
LRESULT CALLBACK PlainEditorProc(HWND editor, UINT message, WPARAM wParam, LPARAM lParam) {
  return guardedSubclass(editProcedure, editor, message, wParam, lParam, programOf(editor),
                         [&]() -> LRESULT { return gridKeys(editor, message, wParam, lParam, editProcedure); });
}

// The type cell's editor: the type list's keys besides the grid's.
LRESULT typeCellKeys(HWND editor, UINT message, WPARAM wParam, LPARAM lParam) {
  // Brings the list back after Enter or a double click closed it; openTypeList does nothing when
  // it is still there. The click itself still goes on to the edit control.
  if (message == WM_LBUTTONDOWN) PostMessageA(GetParent(editor), kReopenTypeList, 0, 0);
  if (message == WM_GETDLGCODE) {
    // The type cell keeps the arrows and Enter for the type list.
    return gridKeys(editor, message, wParam, lParam, editProcedure) | DLGC_WANTARROWS |
           (lParam && reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN ? DLGC_WANTMESSAGE : 0);
  }
  if (message == WM_KEYDOWN && (wParam == VK_DOWN || wParam == VK_UP)) {
    // Sent rather than posted: a step changes the editor's text but does not destroy the editor.
    // The -1 travels as an unsigned WPARAM and StrutturaProc casts it back through INT_PTR.
    SendMessageA(GetParent(editor), kStepTypeList, wParam == VK_DOWN ? 1 : static_cast<WPARAM>(-1), 0);
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    // Posted, since taking the type normally closes this editor.
    PostMessageA(GetParent(editor), kTakeType, 0, 0);
    return 0;
  }
  if (message == WM_CHAR && wParam == '\r') return 0;
  return gridKeys(editor, message, wParam, lParam, editProcedure);
}

// The state of one run of the grid, kept with its window.
struct Grid {
  // The caller's structure, not owned. Its result is written by gridOk alone, so Cancel leaves it
  // as it was.
  StructureEdit* edit = nullptr;
  // The working copy that the cells edit.
  definer::SubFieldTable table;
  int first = 0;  // the first visible slot
  // The open cell, relative to `first`. It can name a key cell, which has no editor, so a value
  // other than kNoCell does not prove that `editor` is set.
  int open = kNoCell;
  HWND editor = nullptr;
  HWND typeList = nullptr;
  // Owned here and shared by the editors, the type list and the painting, so it must outlive them.
  HFONT font = nullptr;
  Grid() = default;
  // A copy would delete the same font a second time.
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
  ~Grid() {
    if (font) DeleteObject(font);
  }
};

// The grid kept with the dialog (win::DialogState).
Grid* gridOf(HWND dialog) {
  return win::dialogParam<Grid>(dialog);
}

Plandor* programOf(HWND editor) {
  // Both pointers are tested because an editor message may find no grid, or one that initGrid has
  // not yet tied to its StructureEdit.
  const Grid* g = gridOf(GetParent(editor));
  return g && g->edit ? g->edit->app : nullptr;
}

// In the dialog's client coordinates; empty when the control is missing. A hidden control still
// has its rectangle, which is why the headers hidden by initGrid can go on placing their columns.
RECT childRect(HWND dialog, int id) {
  RECT r = {};
  HWND child = GetDlgItem(dialog, id);
  if (!child) return r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A cell has no window of its own: it takes left and right from its column header and top and
// bottom from its row marker. The row markers' ids must therefore be consecutive.
RECT cellRect(HWND dialog, int column, int row) {
  const RECT c = childRect(dialog, column < 0 ? IDC_GRID_NUMBER : kColumnHeaders[column]);
  const RECT r = childRect(dialog, IDC_GRID_FIRST_ROW + row);
  return RECT{c.left, r.top, c.right, r.bottom};
}

// With first = 10, cell 16 gives 10 + 16 / 7 = slot 12. The caller must rule out kNoCell, since -1
// / 7 is 0 and would quietly name the first visible slot.
definer::SubFieldSlot& slotOf(Grid& g, int cell) {
  return g.table[static_cast<size_t>(g.first + cell / definer::kGridColumns)];
}

// A code that has no entry, such as the 0 that storeCell writes for an emptied cell, gives an
// empty name.
std::string typeName(const Plandor& app, int type) {
  for (const TypeEntry& t : app.subFieldTypes) {
    if (t.code == type) return t.name;
  }
  return "";
}

// What a text cell shows, and what its editor starts with.
std::string cellText(const Grid& g, const definer::SubFieldSlot& slot, int column) {
  switch (column) {
    case -1:
      return std::to_string(slot.number);
    case kColumnName:
      return slot.name;
    case kColumnCode:
      return slot.code;
    case kColumnType:
      return typeName(*g.edit->app, slot.type);
    case kColumnLength:
      // Zero stands for no length and shows as an empty cell; storeCell turns the empty text back
      // into 0.
      return slot.length > 0 ? std::to_string(slot.length) : "";
    default:
      return "";
  }
}

void invalidateCell(HWND dialog, int cell) {
  const RECT r = cellRect(dialog, cell % definer::kGridColumns, cell / definer::kGridColumns);
  InvalidateRect(dialog, &r, TRUE);
}

void closeTypeList(Grid& g) {
  if (g.typeList) DestroyWindow(g.typeList);
  g.typeList = nullptr;
}

void openTypeList(HWND dialog, Grid& g) {
  // This also covers kNoCell, because -1 % kGridColumns is -1 and matches no column.
  if (g.typeList || g.open % definer::kGridColumns != kColumnType) return;
  const int row = g.open / definer::kGridColumns;
  const RECT cell = cellRect(dialog, kColumnType, row);
  // From row 5 on, the list opens upwards. For a cell whose top is 200 it starts at 101 and, being
  // 100 high, ends at 201, one pixel over the cell's upper edge.
  const int top = row >= 5 ? cell.top - (kTypeListHeight - 1) : cell.bottom;
  // LBS_SORT means a position in the list is not a position in subFieldTypes, so types are matched
  // by name and not by index. LBS_NOTIFY brings the clicks to gridCommand.
  g.typeList = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY,
                               cell.left, top, cell.right - cell.left, kTypeListHeight, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_GRID_TYPE_LIST)), nullptr, nullptr);
  if (!g.typeList) return;
  SendMessageA(g.typeList, WM_SETFONT, reinterpret_cast<WPARAM>(g.font), FALSE);
  for (const TypeEntry& t : g.edit->app->subFieldTypes) {
    SendMessageA(g.typeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.name.c_str()));
  }
  char text[64] = {};
  // The editor's text and not the slot's type decides the selection, as the editor may hold a
  // change not stored yet.
  if (g.editor) GetWindowTextA(g.editor, text, sizeof text);
  const LRESULT at =
      SendMessageA(g.typeList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  // LB_FINDSTRINGEXACT ignores case; the type cell does not.
  char found[64] = {};
  if (at != LB_ERR && SendMessageA(g.typeList, LB_GETTEXT, at, reinterpret_cast<LPARAM>(found)) != LB_ERR &&
      std::string(found) == text) {
    SendMessageA(g.typeList, LB_SETCURSEL, at, 0);
  }
  // The list and the editors are sibling windows, so it is raised to lie above them.
  SetWindowPos(g.typeList, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Stores the open editor into its slot; false keeps the cell open.
bool storeCell(HWND dialog, Grid& g) {
  // With no editor, as on a key cell, there is nothing to store and the caller may go on.
  if (!g.editor) return true;
  char buffer[64] = {};
  GetWindowTextA(g.editor, buffer, sizeof buffer);
  const std::string text = buffer;
  const int column = g.open % definer::kGridColumns;
  definer::SubFieldSlot& slot = slotOf(g, g.open);
  const size_t at = static_cast<size_t>(g.first + g.open / definer::kGridColumns);
  DialogSink sink(*g.edit->app);
  switch (column) {
    case kColumnName:
    case kColumnCode: {
      const bool name = column == kColumnName;
      std::string& member = name ? slot.name : slot.code;
      const std::string before = member;
      // The candidate goes into the table first because the check is given the table and the
      // slot's index, not the text. A refusal puts the old value back, so the table never keeps a
      // refused name or code.
      member = text.substr(0, name ? 30 : 3);
      const bool free = name ? definer::checkSubFieldName(g.table, at, *g.edit->list, sink)
                             : definer::checkSubFieldCode(g.table, at, *g.edit->list, sink);
      if (!free) {
        member = before;
        return false;
      }
      break;
    }
    case kColumnType: {
      // Clearing the cell is accepted and takes the type away; only a text that matches no type is
      // refused.
      if (text.empty()) {
        slot.type = 0;
        break;
      }
      int type = 0;
      for (const TypeEntry& t : g.edit->app->subFieldTypes) {
        // An exact match, case included, in line with the selection made by openTypeList.
        if (t.name == text) type = t.code;
      }
      if (type == 0) {
        win::messageBeep();
        return false;
      }
      slot.type = type;
      break;
    }
    case kColumnLength:
      // atoi reads the leading number, so "12a" stores 12 and "ab" stores 0. The editor's limit of
      // three characters keeps the value at 999 or below.
      slot.length = text.empty() ? 0 : std::atoi(text.c_str());
      break;
    default:
      break;
  }
  invalidateCell(dialog, g.open);
  return true;
}

void closeEditor(Grid& g) {
  closeTypeList(g);
  if (g.editor) DestroyWindow(g.editor);
  g.editor = nullptr;
}

// Opens a cell: the editor of the open one is stored first (a refusal keeps
// it); the flag columns flip their slot's flag and leave the open editor as
// it was; the key column only closes the open editor.
bool openCell(HWND dialog, Grid& g, int cell) {
  const int column = cell % definer::kGridColumns;
  // A click on a flag takes effect at once and changes neither g.open nor the editor, whose text
  // remains unstored.
  if (column == kColumnNoDuplicates || column == kColumnSpan) {
    definer::SubFieldSlot& slot = slotOf(g, cell);
    bool& flag = column == kColumnNoDuplicates ? slot.noDuplicates : slot.spanText;
    flag = !flag;
    invalidateCell(dialog, cell);
    if (g.editor) SetFocus(g.editor);
    return true;
  }
  // Opening the cell that is already being edited must not store it or build its editor anew,
  // which would lose the caret position.
  if (g.editor && cell == g.open) return true;
  // Storing comes before g.open changes, because storeCell finds the slot and column through
  // g.open. It returns false only while an editor exists, so the focus has a target.
  if (!storeCell(dialog, g)) {
    SetFocus(g.editor);
    return false;
  }
  closeEditor(g);
  g.open = cell;
  // g.open already names the key cell, so a later kMoveCell would start from it although no editor
  // is open.
  if (column == kColumnKey) return true;

  const std::string text = cellText(g, slotOf(g, cell), column);
  // The 30 and 3 match the cuts made in storeCell. The last 3 serves both the code and the length.
  const int limit = column == kColumnName ? 30 : column == kColumnType ? 32 : 3;
  const char* cls = column == kColumnType ? kGridEditorClass : "EDIT";
  const RECT r = cellRect(dialog, column, cell / definer::kGridColumns);
  g.editor = CreateWindowExA(
      0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, r.left, r.top, r.right - r.left, r.bottom - r.top,
      dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_GRID_FIRST_EDITOR + cell)), nullptr, nullptr);
  if (!g.editor) return false;
  // The type cell's class already brings GridEditorProc; replacing it would lose the arrow and
  // Enter keys of the list.
  if (column != kColumnType) SetWindowLongPtrA(g.editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PlainEditorProc));
  SendMessageA(g.editor, WM_SETFONT, reinterpret_cast<WPARAM>(g.font), FALSE);
  SendMessageA(g.editor, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(2, 2));
  SendMessageA(g.editor, EM_LIMITTEXT, limit, 0);
  // The whole text is selected, so typing replaces the old value.
  SendMessageA(g.editor, EM_SETSEL, 0, -1);
  // The list comes after the editor, whose text it reads for its selection, and before the focus
  // is set, so that the editor ends up with it.
  if (column == kColumnType) openTypeList(dialog, g);
  SetFocus(g.editor);
  return true;
}

// The edges count as inside, so a point on a border shared by two cells goes to the lower column,
// then the lower row. The number column is not searched and gives kNoCell.
int cellAt(HWND dialog, POINT p) {
  for (int column = 0; column < definer::kGridColumns; ++column) {
    for (int row = 0; row < definer::kGridRows; ++row) {
      const RECT r = cellRect(dialog, column, row);
      if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
        return row * definer::kGridColumns + column;
    }
  }
  return kNoCell;
}

using win::VistrelDrawing;

// The bitmap is taken as 18 x 18 when centred.
void drawCentred(const VistrelDrawing& vistrel, HDC dc, HBITMAP bitmap, const RECT& r, int y) {
  // In a cell from 100 to 140 the bitmap starts at 100 + (40 - 18) / 2 = 111.
  vistrel.drawOrCopy(dc, bitmap, r.left + (r.right - r.left - 18) / 2, y);
}

void paintGrid(HWND dialog, Grid& g) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  // vistrel draws the grid's pictures, bound for this paint.
  const VistrelDrawing vistrel;
  HINSTANCE instance = g.edit->app->instance;
  HBITMAP uno = LoadBitmapA(instance, "uno");
  HBITMAP key = LoadBitmapA(instance, "key");
  HBITMAP span = LoadBitmapA(instance, "span");
  HBITMAP mark = LoadBitmapA(nullptr, MAKEINTRESOURCEA(32760));  // OBM_CHECK
  HGDIOBJ oldFont = SelectObject(dc, g.font);
  SetBkColor(dc, RGB(255, 255, 255));
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // Stays zero when the mark could not be loaded, which keeps the centring below defined.
  BITMAP markInfo = {};
  if (mark) GetObjectA(mark, sizeof markInfo, &markInfo);
  for (int column = -1; column < definer::kGridColumns; ++column) {
    // initGrid hides these three header controls; their pictures are painted in the space they
    // leave.
    if (column == kColumnNoDuplicates || column == kColumnKey || column == kColumnSpan) {
      const RECT header = childRect(dialog, kColumnHeaders[column]);
      FillRect(dc, &header, white);
      drawCentred(vistrel, dc, column == kColumnNoDuplicates ? uno : column == kColumnKey ? key : span, header, header.top);
    }
    for (int row = 0; row < definer::kGridRows; ++row) {
      const RECT r = cellRect(dialog, column, row);
      FillRect(dc, &r, white);
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      const definer::SubFieldSlot& slot = g.table[static_cast<size_t>(g.first + row)];
      const std::string text = cellText(g, slot, column);
      const bool flag = column == kColumnNoDuplicates ? slot.noDuplicates : column == kColumnSpan && slot.spanText;
      if (flag) {
        // The width comes from the bitmap, but the height is taken as 10: in a row 20 high the
        // mark starts 5 below the top.
        vistrel.drawOrCopy(dc, mark, r.left + (r.right - r.left - markInfo.bmWidth) / 2, r.top + (r.bottom - r.top - 10) / 2);
      }
      if (!text.empty()) {
        RECT inner = r;
        inner.left += 2;
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
    }
  }
  // The font must leave the device context before EndPaint, as the grid goes on owning it.
  SelectObject(dc, oldFont);
  for (HBITMAP b : {uno, key, span, mark}) {
    if (b) DeleteObject(b);
  }
  EndPaint(dialog, &ps);
}

void drawRowMarker(const Grid& g, const DRAWITEMSTRUCT& item) {
  // The marker looks the same whether selected or focused, so those requests need no drawing.
  if (!(item.itemAction & ODA_DRAWENTIRE)) return;
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  HBRUSH grey = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
  FillRect(dc, &r, grey);
  DeleteObject(grey);
  HBITMAP arrow = LoadBitmapA(g.edit->app->instance, "frecciag");
  VistrelDrawing().drawOrCopy(dc, arrow, r.left + (r.right - r.left - 18) / 2, r.top + (r.bottom - r.top - 18) / 2);
  if (arrow) DeleteObject(arrow);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN dark = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
  // White along the left and top, then two dark lines along the bottom and right, give the marker
  // a raised look. The old pen is selected again before both pens are deleted.
  HGDIOBJ old = SelectObject(dc, white);
  MoveToEx(dc, r.left + 1, r.bottom - 2, nullptr);
  LineTo(dc, r.left + 1, r.top + 1);
  LineTo(dc, r.right - 1, r.top + 1);
  SelectObject(dc, dark);
  for (int k = 1; k <= 2; ++k) {
    MoveToEx(dc, r.left + k, r.bottom - 1 - k, nullptr);
    LineTo(dc, r.right - 1 - k, r.bottom - 1 - k);
    LineTo(dc, r.right - 1 - k, r.top + k - 1);
  }
  SelectObject(dc, old);
  DeleteObject(white);
  DeleteObject(dark);
}

void scrollGrid(HWND dialog, Grid& g, int code, int thumb) {
  // Comes at the end of a scroll action and moves nothing; going on would store and reopen the
  // cell once more.
  if (code == SB_ENDSCROLL) return;
  // The open cell is stored while g.first still points at its slots. A refused cell stops the
  // scroll, so the user stays at the value to correct.
  if (!storeCell(dialog, g)) {
    if (g.editor) SetFocus(g.editor);
    return;
  }
  closeEditor(g);
  int first = g.first;
  switch (code) {
    case SB_LINEUP:
      first -= 1;
      break;
    case SB_LINEDOWN:
      first += 1;
      break;
    case SB_PAGEUP:
      first -= definer::kGridRows;
      break;
    case SB_PAGEDOWN:
      first += definer::kGridRows;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      first = thumb;
      break;
    default:
      break;
  }
  if (first < 0 || first > definer::kGridLastFirstSlot) {
    // From slot 3 a page up asks for 3 - 8 = -5 and stops silently at 0; another page up from 0
    // beeps. A page that still moves the grid is thus not reported as an error.
    if (g.first == 0 || g.first == definer::kGridLastFirstSlot || code == SB_LINEUP || code == SB_LINEDOWN) {
      win::messageBeep();
    }
    first = std::clamp(first, 0, definer::kGridLastFirstSlot);
  }
  g.first = first;
  // A scroll bar control does not move its own thumb, so the position is set here after each move.
  SetScrollPos(GetDlgItem(dialog, IDC_GRID_SCROLL), SB_CTL, g.first, TRUE);
  for (int row = 0; row < definer::kGridRows; ++row) {
    for (int column = -1; column < definer::kGridColumns; ++column) {
      const RECT r = cellRect(dialog, column, row);
      InvalidateRect(dialog, &r, TRUE);
    }
  }
  // The old number would now name a different slot, so it is dropped before the name cell of the
  // first visible row is opened.
  g.open = kNoCell;
  openCell(dialog, g, 0);
}

void initGrid(HWND dialog, Grid* g, StructureEdit* edit) {
  // Set first, since programOf and the cell functions reach the program through it.
  g->edit = edit;
  const RECT span = childRect(dialog, IDC_GRID_SPAN_TEXT);
  const RECT last = childRect(dialog, IDC_GRID_FIRST_ROW + definer::kGridRows - 1);
  // The bar stands right of the last column, from just below the headers to the bottom of the last
  // row. It takes its place from the template's controls, so it follows a changed layout.
  HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, span.right + 1, span.bottom + 1,
                             GetSystemMetrics(SM_CXVSCROLL), last.bottom - span.bottom - 1, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_GRID_SCROLL)), nullptr, nullptr);
  SetScrollRange(bar, SB_CTL, 0, definer::kGridLastFirstSlot, FALSE);
  SetScrollPos(bar, SB_CTL, 0, TRUE);
  for (int id : {IDC_GRID_NO_DUPLICATES, IDC_GRID_KEY, IDC_GRID_SPAN_TEXT}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  for (int id : {IDC_GRID_COPY, IDC_GRID_PASTE, IDC_GRID_DELETE}) EnableWindow(GetDlgItem(dialog, id), FALSE);
  g->table = definer::editableSubFields(edit->given);
  g->font = CreateFontA(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
  // Needs both the table and the font set above.
  openCell(dialog, *g, 0);
}

// The grid goes with the dialog's window.
void endGrid(HWND dialog, Grid* g, INT_PTR result) {
  // The open cell is dropped, not stored: gridOk has stored it already, and Cancel and the failure
  // path mean to lose it. The result is 1 after Ok and 0 otherwise.
  closeEditor(*g);
  EndDialog(dialog, result);
}

void gridOk(HWND dialog, Grid& g) {
  if (!storeCell(dialog, g)) {
    if (g.editor) SetFocus(g.editor);
    return;
  }
  DialogSink sink(*g.edit->app);
  // An empty result means the table was refused; the dialog stays open with the user's entries
  // intact.
  auto stored = definer::storeStructureTable(g.table, sink);
  if (!stored) {
    if (g.editor) SetFocus(g.editor);
    return;
  }
  g.edit->result = std::move(*stored);
  endGrid(dialog, &g, 1);
}

// Down or Up in the type cell: the list (opened when it is not) selects
// the next or previous type and the cell shows it.
void stepTypeList(HWND dialog, Grid& g, int step) {
  // A list opened here has the cell's current type selected, so the step starts from that type.
  openTypeList(dialog, g);
  if (!g.typeList || !g.editor) return;
  const LRESULT count = SendMessageA(g.typeList, LB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  const LRESULT at = SendMessageA(g.typeList, LB_GETCURSEL, 0, 0);
  // With five types, Down on index 4 stays at 4. With none selected, Down takes index 0 and Up
  // index 4.
  const LRESULT next = at == LB_ERR ? (step > 0 ? 0 : count - 1) : std::clamp<LRESULT>(at + step, 0, count - 1);
  SendMessageA(g.typeList, LB_SETCURSEL, next, 0);
  char text[64] = {};
  SendMessageA(g.typeList, LB_GETTEXT, next, reinterpret_cast<LPARAM>(text));
  // LB_SETCURSEL sends no LBN_SELCHANGE, so gridCommand does not run and the cell's text is set
  // here.
  SetWindowTextA(g.editor, text);
  SendMessageA(g.editor, EM_SETSEL, 0, -1);
}

// Enter in the type cell: the list closes and the cell is left for the
// length, as Tab leaves it (a type that is not in the list keeps it open).
void takeType(HWND dialog, Grid& g) {
  // The message was posted, so another cell may be open by the time it arrives.
  if (g.open == kNoCell || g.open % definer::kGridColumns != kColumnType) return;
  closeTypeList(g);
  openCell(dialog, g, definer::gridTabStep(g.open, false));
}

void gridCommand(HWND dialog, Grid& g, int id, int notification) {
  if (id == IDOK) {
    gridOk(dialog, g);
  } else if (id == IDCANCEL) {
    endGrid(dialog, &g, 0);
  } else if (id == IDC_GRID_TYPE_LIST && (notification == LBN_SELCHANGE || notification == LBN_DBLCLK)) {
    const LRESULT at = SendMessageA(g.typeList, LB_GETCURSEL, 0, 0);
    char text[64] = {};
    if (at != LB_ERR && g.editor) {
      SendMessageA(g.typeList, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text));
      // This changes the editor only; the slot gets its type when storeCell next runs.
      SetWindowTextA(g.editor, text);
    }
    if (notification == LBN_DBLCLK) closeTypeList(g);
    // The click gave the focus to the list, and the cell's keys work only from the editor.
    if (g.editor) SetFocus(g.editor);
  }
}

}  // namespace

bool registerGridEditor(HINSTANCE instance) {
  WNDCLASSA edit = {};
  if (!GetClassInfoA(nullptr, "EDIT", &edit)) return false;
  // Saved before the early return below, so a repeated call still leaves it set.
  editProcedure = edit.lpfnWndProc;
  WNDCLASSA wc = {};
  if (GetClassInfoA(instance, kGridEditorClass, &wc)) return true;
  // Copying the system class keeps its style and extra window bytes, which the EDIT procedure
  // relies on.
  wc = edit;
  wc.lpfnWndProc = GridEditorProc;
  wc.hInstance = instance;
  wc.lpszClassName = kGridEditorClass;
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

INT_PTR CALLBACK StrutturaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The grid is made at WM_INITDIALOG and kept with the dialog; the
  // parameter is the structure to edit.
  Grid* grid = gridOf(dialog);
  const auto* given = message == WM_INITDIALOG ? reinterpret_cast<const StructureEdit*>(lParam) : nullptr;
  // During WM_INITDIALOG there is no grid yet, so the program comes from the parameter and a
  // failed start can still be reported.
  Plandor* app = grid && grid->edit ? grid->edit->app : given ? given->app : nullptr;
  const auto failed = [&] {
    // The dialog is ended with result 0, as for Cancel, before the failure is shown.
    if (Grid* g = gridOf(dialog)) endGrid(dialog, g, 0);
    showDialogFailure(app);
  };
  return win::guardDialogWith(dialog, failed, [&]() -> INT_PTR {
    win::DialogState<Grid> state(dialog, message);
    if (message == WM_INITDIALOG) {
      initGrid(dialog, state.get(), reinterpret_cast<StructureEdit*>(lParam));
      return FALSE;  // the name cell has the focus
    }
    Grid* g = state.get();
    // A dialog gets messages such as WM_SETFONT before WM_INITDIALOG, when no grid exists.
    if (!g) return FALSE;
    switch (message) {
      case WM_COMMAND:
        gridCommand(dialog, *g, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
      case WM_PAINT:
        paintGrid(dialog, *g);
        return TRUE;
      case WM_DRAWITEM:
        drawRowMarker(*g, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      case WM_LBUTTONDOWN: {
        // The coordinates are signed 16-bit values; without the casts a negative one would become
        // a large positive one.
        const int cell = cellAt(dialog, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (cell != kNoCell) openCell(dialog, *g, cell);
        return TRUE;
      }
      case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_GRID_SCROLL)) {
          scrollGrid(dialog, *g, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        }
        return TRUE;
      case kMoveCell:
        if (g->open != kNoCell) openCell(dialog, *g, definer::gridTabStep(g->open, wParam != 0));
        return TRUE;
      case kReopenTypeList:
        openTypeList(dialog, *g);
        return TRUE;
      case kStepTypeList:
        stepTypeList(dialog, *g, static_cast<int>(static_cast<INT_PTR>(wParam)));
        return TRUE;
      case kTakeType:
        takeType(dialog, *g);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::plandor
