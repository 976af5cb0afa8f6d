// The grid of a structure field, shared by data entry and the record window:
// the entry form's "STRUTTURAPROCENTRY" and "StrutturaProcVis", the record
// window's "StrutturaProcMod" and "StrutturaProcVisMod"; one edits its cells,
// the other shows them. Four sub-fields by seven repetitions are on view,
// scrolled over the sub-fields and the 256 repetitions; the open cell has its
// editor (a date its three parts), Tab moves on and wraps between the first
// and the last cell. A template with a file area lists the files of a
// folder by kind; a file dragged from the list onto a cell becomes its value.
// Data entry's grid makes its document list itself, in the place of its
// template's frame: folders, documents and drives in one list, walked by
// double click, as the entry window's file browser lists them.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_browser.h"
#include "tolmeris/entry/date_parts.h"
#include "tolmeris/entry/file_browser_panel.h"
#include "tolmeris/entry/structure_grid.h"
#include "tolmeris/entry/value_dialogs.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::entry {

namespace {

constexpr UINT kCellTab = 3000;  // from a cell editor: Tab (wParam 1: with Shift)
constexpr UINT kFileDropped = 0xD27;  // from the file list: a file released at lParam (the list's coordinates)
constexpr LPARAM kFileItem = 2;       // the data of a file's item: it may be dragged
constexpr int kCellEditor = 300;
constexpr UINT kDocumentDropped = 3358;  // from the document list: a file released at lParam (the list's coordinates)
constexpr int kDocumentColumnWidth = 150;
static_assert(IDC_ENTRY_STRUCT_PATTERN == kBrowserMask, "the document list shows its pattern where a browser shows its mask");

struct GridState {
  ValueDialogHost* host = nullptr;
  int slot = -1;
  bool viewOnly = false;
  std::unique_ptr<StructureEdit> edit;
  HFONT font = nullptr;
  int columnOffset = 0, rowOffset = 0;
  int current = 0;
  HWND editor = nullptr;
  RECT heads{};  // the first column head, in client coordinates
  RECT numbers{};  // the row-number column's head
  HWND vertical = nullptr, horizontal = nullptr;
  std::string mask = kFirstMask;  // the file area's folder and pattern
  // The document list made in the frame's place; `documents.window` is set
  // once it is made. Only document cells take its files.
  BrowserPanel documents;
  ~GridState() {
    if (font) DeleteObject(font);
  }
};

RECT controlRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int cellWidth(const GridState& s) {
  return s.heads.right - s.heads.left;
}
int cellHeight(const GridState& s) {
  return s.heads.bottom - s.heads.top;
}

RECT cellRect(const GridState& s, int cell) {
  const int x = s.heads.left + (cell % kGridColumns) * cellWidth(s);
  const int y = s.heads.bottom + (cell / kGridColumns) * cellHeight(s);
  return {x, y, x + cellWidth(s), y + cellHeight(s)};
}

// `trovaCellaStruttura`: the cell under a point, or -1.
int cellAt(const GridState& s, int x, int y) {
  if (cellWidth(s) <= 0 || cellHeight(s) <= 0 || x < s.heads.left || y < s.heads.bottom) return -1;
  const int column = (x - s.heads.left) / cellWidth(s);
  const int row = (y - s.heads.bottom) / cellHeight(s);
  return column < kGridColumns && row < kGridRows ? row * kGridColumns + column : -1;
}

// The sub-fields of the structure field named `name`, up to the first
// without a name.
std::vector<GridColumn> subFieldsOf(HGLOBAL session, const std::string& name) {
  std::vector<GridColumn> out;
  win::FieldTableView table(win::readSession(session).fieldTable);
  const auto index = table.findName(name);
  if (!index) return out;
  HGLOBAL block = table[*index].subFields;
  win::Locked<TabellaSottoCampi> entries(block);
  if (!entries) return out;
  const size_t count = std::min<size_t>(kSubFieldSlots, GlobalSize(block) / sizeof(TabellaSottoCampi));
  for (size_t i = 0; i < count; ++i) {
    const TabellaSottoCampi& e = entries.get()[i];
    const std::string sub(e.name, strnlen(e.name, sizeof e.name));
    if (sub.empty()) break;
    out.push_back({sub, {e.type, e.length}, e.noDuplicates == 1});
  }
  return out;
}

std::string messageText(HGLOBAL session, const char* code, const std::string& insert) {
  win::GlobalBlock text(errore(code, insert.c_str(), session));
  return text ? win::blockText(text.get()) : std::string();
}

void message(const GridState& s, const char* code, const std::string& insert = {}) {
  messErrore(code, insert.c_str(), s.host->session());
}

bool isDate(const GridState& s, const CellPlace& p) {
  return s.edit->hasColumn(p.column) && s.edit->columns()[p.column].field.type == kDate;
}

LRESULT CALLBACK cellEditorProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto base = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (msg == WM_GETDLGCODE) return CallWindowProcA(base, window, msg, wParam, lParam) | DLGC_WANTTAB;
  if (msg == WM_CHAR && wParam == VK_TAB) {
    HWND dialog = GetAncestor(window, GA_ROOT);
    PostMessageA(dialog, kCellTab, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, GetDlgCtrlID(window));
    return 0;
  }
  return CallWindowProcA(base, window, msg, wParam, lParam);
}

// Tab in `w` tells the grid (its own procedure kept in its user data).
void hearTab(HWND w) {
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWLP_WNDPROC)) == cellEditorProc) return;
  SetWindowLongPtrA(w, GWLP_USERDATA, GetWindowLongPtrA(w, GWLP_WNDPROC));
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(cellEditorProc));
}

HWND makeEditor(HWND parent, const char* cls, DWORD style, const RECT& r, int id, HFONT font, bool tab = true) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(GetAncestor(parent, GA_ROOT), GWLP_HINSTANCE));
  HWND w = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                           nullptr);
  if (!w) return nullptr;
  SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (tab) hearTab(w);
  return w;
}

void closeEditor(GridState& s) {
  if (s.editor) DestroyWindow(s.editor);
  s.editor = nullptr;
}

// `apriCellaStruttura`: the editor of cell `cell`; false (after "Q088")
// when it cannot be made.
bool openCell(HWND dialog, GridState& s, int cell) {
  closeEditor(s);
  const CellPlace p = cellPlace(cell, s.columnOffset, s.rowOffset);
  const RECT r = cellRect(s, cell);
  if (!s.edit->hasColumn(p.column)) {
    s.editor = makeEditor(dialog, "Edit", WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, r, kCellEditor, s.font);
  } else if (isDate(s, p)) {
    s.editor = makeEditor(dialog, s.host->dateCellClass(), 0, r, kCellEditor, s.font, false);
    const std::vector<std::string>& items = s.edit->cell(p.column, p.row);
    const std::string date = items.empty() ? std::string() : items[0];
    const struct {
      int id, x, width, limit;
      std::string text;
    } parts[] = {{kDayPart, 0, 27, 2, date.substr(0, std::min<size_t>(2, date.size()))},
                 {kMonthPart, 36, 27, 2, date.size() >= 4 ? date.substr(2, 2) : ""},
                 {kYearPart, 69, 50, 4, date.size() >= 8 ? date.substr(4) : ""}};
    for (const auto& part : parts) {
      if (!s.editor) break;
      // A date editor that makes its own parts keeps them, hearing Tab here.
      HWND w = GetDlgItem(s.editor, part.id);
      if (w) {
        SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
        hearTab(w);
      } else {
        w = makeEditor(s.editor, s.host->datePartClass(), ES_AUTOHSCROLL,
                       {part.x, 0, part.x + part.width, r.bottom - r.top}, part.id, s.font);
      }
      if (!w) {
        closeEditor(s);
        break;
      }
      SendMessageA(w, EM_LIMITTEXT, static_cast<WPARAM>(part.limit), 0);
      SetWindowTextA(w, part.text.c_str());
    }
  } else {
    s.editor = makeEditor(dialog, "Edit", WS_BORDER | ES_AUTOHSCROLL, r, kCellEditor, s.font);
    const SubField& f = s.edit->columns()[p.column].field;
    if (s.editor && !isMultiSubField(f.type) && f.length > 0)
      SendMessageA(s.editor, EM_LIMITTEXT, static_cast<WPARAM>(f.length), 0);
    if (s.editor) win::setDatabaseText(s.editor, s.host->session(), s.edit->shown(p.column, p.row, CellView::editor));
  }
  if (!s.editor) {
    message(s, "Q088");
    return false;
  }
  s.current = cell;
  SetFocus(isDate(s, p) ? GetDlgItem(s.editor, kDayPart) : s.editor);
  return true;
}

// `salvaCellaStruttura`: the open cell's text stored; false, the editor
// left open with the focus, after the refusal's message.
bool storeCell(HWND dialog, GridState& s) {
  if (!s.editor) return true;
  const CellPlace p = cellPlace(s.current, s.columnOffset, s.rowOffset);
  if (!s.edit->hasColumn(p.column)) {
    closeEditor(s);
    return true;
  }
  StructureEdit::Refusal r;
  if (isDate(s, p)) {
    r = s.edit->storeDate(p.column, p.row, win::controlText(s.editor, kDayPart), win::controlText(s.editor, kMonthPart),
                          win::controlText(s.editor, kYearPart));
  } else {
    r = s.edit->store(p.column, p.row, win::databaseText(s.editor, s.host->session()));
  }
  if (r.code) {
    message(s, r.code, r.insert);
    if (std::string(r.code) == "Q046") SetWindowTextA(s.editor, "");
    SetFocus(s.editor);
    return false;
  }
  closeEditor(s);
  InvalidateRect(dialog, nullptr, TRUE);
  return true;
}

void moveToCell(HWND dialog, GridState& s, int cell) {
  if (s.viewOnly || cell < 0) return;
  if (!storeCell(dialog, s)) return;
  const int previous = s.current;
  if (!openCell(dialog, s, cell) && openCell(dialog, s, previous)) SetFocus(s.editor);
}

// ---- The file area (templates that have one) ----

// The file and folder lists of the mask; the files' items marked as
// files, which only can be dragged.
void fillFileLists(HWND dialog, const GridState& s) {
  SetDlgItemTextA(dialog, IDC_ENTRY_STRUCT_FILE_MASK, s.mask.c_str());
  HWND files = GetDlgItem(dialog, IDC_ENTRY_STRUCT_FILES);
  HWND folders = GetDlgItem(dialog, IDC_ENTRY_STRUCT_FOLDERS);
  SendMessageA(files, LB_RESETCONTENT, 0, 0);
  SendMessageA(folders, LB_RESETCONTENT, 0, 0);
  SendMessageA(files, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(s.mask.c_str()));
  const LRESULT count = SendMessageA(files, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) SendMessageA(files, LB_SETITEMDATA, static_cast<WPARAM>(i), kFileItem);
  const std::string every = std::string(maskFolder(s.mask)) + "*.*";
  SendMessageA(folders, LB_DIR, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>(every.c_str()));
}

// A new mask, when one could be made (a path past MAX_PATH beeps and the
// mask stays).
void changeMask(HWND dialog, GridState& s, const std::optional<std::string>& mask) {
  if (!mask) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  s.mask = *mask;
  fillFileLists(dialog, s);
}

// `creaListaDocumenti`: the document list in the place of the frame (its
// hidden work list beside it), the kinds of document in the sorted box with
// its second line chosen, the bitmaps of the items. False when a control
// cannot be made.
bool makeDocumentList(HWND dialog, GridState& s, const DocumentList& made) {
  HWND frame = GetDlgItem(dialog, IDC_ENTRY_STRUCT_FILE_MASK);
  HWND kinds = GetDlgItem(dialog, IDC_ENTRY_STRUCT_FILE_KINDS);
  if (!frame || !kinds) return false;
  const RECT r = controlRect(dialog, IDC_ENTRY_STRUCT_FILE_MASK);
  ShowWindow(frame, SW_HIDE);
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, made.listClass, "",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | LBS_MULTICOLUMN | LBS_OWNERDRAWFIXED |
                                  LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                              r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ENTRY_STRUCT_FILES)), instance, nullptr);
  HWND work = CreateWindowExA(0, "listbox", "", WS_CHILD | LBS_SORT | LBS_HASSTRINGS, r.left, r.top, 70, 95, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ENTRY_STRUCT_FOLDERS)), instance, nullptr);
  if (!list || !work) return false;
  if (made.font) SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(made.font), FALSE);
  SendMessageA(list, LB_SETCOLUMNWIDTH, kDocumentColumnWidth, 0);
  for (const char* kind : kDocumentKinds) SendMessageA(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
  SendMessageA(kinds, CB_SETCURSEL, 1, 0);
  BrowserPanel& p = s.documents;
  p.window = dialog;
  p.ids = {IDC_ENTRY_STRUCT_FILES, IDC_ENTRY_STRUCT_FOLDERS, IDC_ENTRY_STRUCT_FILE_KINDS};
  p.session = s.host->session();
  p.file = LoadBitmapA(made.instance, "file");
  p.folder = LoadBitmapA(made.instance, "dir");
  p.drive = LoadBitmapA(made.instance, "drive");
  p.mask = s.mask;
  return true;
}

// The document list's mask changed: listed again, or, when the new one
// cannot be listed, the one before listed again and kept.
void relistDocuments(GridState& s, const std::string& next) {
  if (next.empty() || next.size() + 1 > kMaxPath) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  const std::string kept = s.documents.mask;
  s.documents.mask = next;
  if (riempiBrowserFile(s.documents) != 1) {
    s.documents.mask = kept;
    riempiBrowserFile(s.documents);
  }
  s.mask = s.documents.mask;
}

// `elencoFormatiDocumento`: the kinds of document and the lists of the
// first mask; nothing on a template without a file area. False when the
// document list that the grid makes cannot be made ("Q088" shown).
bool openFileArea(HWND dialog, GridState& s) {
  DocumentList made;
  if (s.host->documentList(&made)) {
    if (!makeDocumentList(dialog, s, made)) {
      message(s, "Q088");
      return false;
    }
    riempiBrowserFile(s.documents);
    return true;
  }
  HWND kinds = GetDlgItem(dialog, IDC_ENTRY_STRUCT_FILE_KINDS);
  if (!kinds) return true;
  for (const char* kind : kDocumentKinds) SendMessageA(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
  SendMessageA(kinds, CB_SETCURSEL, 0, 0);
  fillFileLists(dialog, s);
  return true;
}

// The kind chosen in the box: its pattern in the mask, the lists again.
void changeKind(HWND dialog, GridState& s, HWND kinds) {
  const LRESULT at = SendMessageA(kinds, CB_GETCURSEL, 0, 0);
  if (at < 0) return;
  char line[128] = {};
  if (SendMessageA(kinds, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) >= static_cast<LRESULT>(sizeof line)) return;
  SendMessageA(kinds, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(line));
  if (s.documents.window) {
    relistDocuments(s, cambiaTipo(s.documents.mask, line));
    return;
  }
  changeMask(dialog, s, maskOfKind(s.mask, line));
}

// `nomeFileInCella`: the file dragged from the list and released at
// `point` (the list's coordinates) becomes the value of the cell there,
// shown in its editor when that cell is open.
void dropFile(HWND dialog, GridState& s, HWND list, POINT point) {
  MapWindowPoints(list, dialog, &point, 1);
  const int cell = cellAt(s, point.x, point.y);
  const LRESULT item = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (cell < 0 || item == LB_ERR) return;
  const CellPlace p = cellPlace(cell, s.columnOffset, s.rowOffset);
  if (!s.edit->hasColumn(p.column)) return;
  // The document list gives documents to document cells only.
  if (s.documents.window && s.edit->columns()[p.column].field.type != kOleObject) return;
  const std::optional<std::string> path = fileInMaskFolder(s.mask, win::listItemText(list, item));
  if (!path) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  const StructureEdit::Refusal r = s.edit->storeFileName(p.column, p.row, *path);
  if (r.code) {
    message(s, r.code, r.insert);
    return;
  }
  if (s.editor && s.current == cell && !isDate(s, p))
    win::setDatabaseText(s.editor, s.host->session(), s.edit->shown(p.column, p.row, CellView::editor));
  InvalidateRect(dialog, nullptr, TRUE);
}

// The column heads: the names of the four sub-fields on view.
void showHeads(HWND dialog, const GridState& s) {
  for (int c = 0; c < kGridColumns; ++c) {
    const size_t column = static_cast<size_t>(s.columnOffset + c);
    SetDlgItemTextA(dialog, IDC_ENTRY_STRUCT_HEAD_FIRST + c,
                    s.edit->hasColumn(column) ? s.edit->columns()[column].name.c_str() : "");
  }
}

void paintGrid(HWND dialog, const GridState& s) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  HGDIOBJ oldFont = SelectObject(dc, s.font);
  SetBkMode(dc, TRANSPARENT);
  for (int row = 0; row < kGridRows; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", s.rowOffset + row + 1);
    const int y = s.heads.bottom + row * cellHeight(s);
    RECT label{s.numbers.left, y, s.numbers.right, y + cellHeight(s)};
    FrameRect(dc, &label, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    DrawTextA(dc, number, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    for (int c = 0; c < kGridColumns; ++c) {
      const int cell = row * kGridColumns + c;
      RECT r = cellRect(s, cell);
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      const CellPlace p = cellPlace(cell, s.columnOffset, s.rowOffset);
      const std::string text = s.edit->shown(p.column, p.row, CellView::grid);
      InflateRect(&r, -2, 0);
      DrawTextA(dc, text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(dialog, &paint);
}

// Scrolling: the open cell stored (a refusal keeps the grid where it is),
// then the grid moved; a beep at either end.
void scroll(HWND dialog, GridState& s, bool vertical, WPARAM request) {
  int& offset = vertical ? s.rowOffset : s.columnOffset;
  const int last = vertical ? kLastFirstRow : horizontalRange(s.edit->columns().size());
  const int page = vertical ? kGridRows : kGridColumns;
  int next = offset;
  switch (LOWORD(request)) {
    case SB_LINEUP: next -= 1; break;
    case SB_LINEDOWN: next += 1; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = static_cast<short>(HIWORD(request)); break;
    default: return;
  }
  next = std::clamp(next, 0, last);
  if (next == offset) {
    if (LOWORD(request) != SB_THUMBTRACK && LOWORD(request) != SB_THUMBPOSITION) MessageBeep(static_cast<UINT>(-1));
    return;
  }
  if (!storeCell(dialog, s)) return;
  closeEditor(s);
  offset = next;
  SetScrollPos(vertical ? s.vertical : s.horizontal, SB_CTL, offset, TRUE);
  showHeads(dialog, s);
  InvalidateRect(dialog, nullptr, TRUE);
}

bool openGrid(HWND dialog, GridState& s) {
  ValueDialogField field;
  if (!s.host->field(s.slot, &field)) return false;
  const std::string title = messageText(s.host->session(), "E002", field.name);
  if (title.empty()) return false;
  SetDlgItemTextA(dialog, IDC_ENTRY_STRUCT_TITLE, title.c_str());
  s.edit = std::make_unique<StructureEdit>(subFieldsOf(s.host->session(), field.name), field.values);
  s.font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
  s.heads = controlRect(dialog, IDC_ENTRY_STRUCT_HEAD_FIRST);
  s.numbers = controlRect(dialog, IDC_ENTRY_STRUCT_ROW_NUMBERS);
  const int gridRight = s.heads.left + kGridColumns * cellWidth(s);
  const int gridBottom = s.heads.bottom + kGridRows * cellHeight(s);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  s.vertical = CreateWindowExA(0, "scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, gridRight, s.heads.bottom, bar,
                               gridBottom - s.heads.bottom, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ENTRY_STRUCT_VSCROLL)), instance, nullptr);
  s.horizontal = CreateWindowExA(0, "scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, s.heads.left, gridBottom,
                                 gridRight - s.heads.left, GetSystemMetrics(SM_CYHSCROLL), dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ENTRY_STRUCT_HSCROLL)), instance,
                                 nullptr);
  if (!s.font || !s.vertical || !s.horizontal) return false;
  SetScrollRange(s.vertical, SB_CTL, 0, kLastFirstRow, FALSE);
  SetScrollRange(s.horizontal, SB_CTL, 0, horizontalRange(s.edit->columns().size()), FALSE);
  s.current = 0;
  showHeads(dialog, s);
  if (!s.viewOnly && !openFileArea(dialog, s)) return false;
  return s.viewOnly || !s.host->gridOpensFirstCell() || openCell(dialog, s, 0);
}

INT_PTR grid(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, GridState& s,
             bool viewOnly) {
  switch (msg) {
    case WM_INITDIALOG:
      s.host = &host;
      s.slot = static_cast<int>(lParam);
      s.viewOnly = viewOnly;
      if (!openGrid(dialog, s)) EndDialog(dialog, 0);
      return TRUE;
    case WM_PAINT:
      paintGrid(dialog, s);
      return TRUE;
    case WM_LBUTTONDOWN:
      moveToCell(dialog, s, cellAt(s, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
      return TRUE;
    case kCellTab: {
      const bool back = wParam == 1;
      const int part = static_cast<int>(lParam);
      // The parts of a date first, then the next cell.
      if (s.editor && part >= kDayPart && part <= kYearPart) {
        const int next = part + (back ? -1 : 1);
        if (next >= kDayPart && next <= kYearPart) {
          SetFocus(GetDlgItem(s.editor, next));
          return TRUE;
        }
      }
      moveToCell(dialog, s, cellAfterTab(s.current, back));
      return TRUE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      scroll(dialog, s, msg == WM_VSCROLL, wParam);
      return TRUE;
    case kDocumentDropped:
      if (!s.documents.window) return FALSE;
      dropFile(dialog, s, GetDlgItem(dialog, IDC_ENTRY_STRUCT_FILES),
               {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return TRUE;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      if (s.documents.window && wParam == IDC_ENTRY_STRUCT_FILES) {
        LRESULT handled = 0;
        messaggioBrowser(s.documents, dialog, msg, wParam, lParam, &handled);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (s.documents.window) liberaBrowser(s.documents);
      return FALSE;
    case kFileDropped:
      if (!s.viewOnly)
        dropFile(dialog, s, GetDlgItem(dialog, IDC_ENTRY_STRUCT_FILES),
                 {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_ENTRY_STRUCT_FILE_KINDS && HIWORD(wParam) == CBN_SELCHANGE) {
        changeKind(dialog, s, reinterpret_cast<HWND>(lParam));
        return TRUE;
      }
      if (s.documents.window && LOWORD(wParam) == IDC_ENTRY_STRUCT_FILES && HIWORD(wParam) == LBN_DBLCLK) {
        apriVoceBrowser(s.documents);
        s.mask = s.documents.mask;
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_ENTRY_STRUCT_FOLDERS && HIWORD(wParam) == LBN_DBLCLK) {
        HWND folders = reinterpret_cast<HWND>(lParam);
        const LRESULT item = SendMessageA(folders, LB_GETCURSEL, 0, 0);
        if (item != LB_ERR) changeMask(dialog, s, maskOfFolder(s.mask, win::listItemText(folders, item)));
        return TRUE;
      }
      if (LOWORD(wParam) == IDOK) {
        if (!storeCell(dialog, s)) return TRUE;
        INT_PTR result = 0;
        if (!s.viewOnly) {
          if (!s.host->replaceValues(s.slot, s.edit->values(), true)) return TRUE;
          result = 1;
        }
        EndDialog(dialog, result);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        // The slot keeps its values: the grid edited a copy.
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR structureDialog(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, bool viewOnly) {
  return win::guardDialog(dialog, host.session(), [&]() -> INT_PTR {
    win::DialogState<GridState> state(dialog, msg);
    return state ? grid(host, dialog, msg, wParam, lParam, *state, viewOnly) : FALSE;
  });
}

}  // namespace tolmeris::entry
