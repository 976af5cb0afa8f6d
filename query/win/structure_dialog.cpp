// The structure-field dialog "StrutturaQuery": the sub-fields of one
// structure field in a grid of six rows (name, value, span mark) with one
// edit over the current value cell, a scroll bar over the whole table, the
// key list of the current sub-field and the date dialog "DataQuery" for date
// sub-fields. It ends with the structure term, or 0. The values and span
// marks live in the dialog's state and go with it on every exit.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "ascora.h"
#include "structure_term.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::ascora {

namespace {

// Runs the structure dialog on one shared `grid`: open fills it from the field's sub-fields, a
// single child edit lies over the current value cell, and accettaRiga turns that edit's text into
// the entry's key. Moving the edit, scrolling and OK all go through accettaRiga first, so a
// refused value keeps the user on its row. accept passes the conditions of all rows to
// componiQueryStruttura and returns the term as a global block through EndDialog, which the caller
// frees. DataQueryStruct is the date dialog that dataSottocampo opens; it returns its key in the
// same way.
inline constexpr UINT kAskDate = 1031;
// Moves the edit one row down, from the last row back to the first, and then asks for a date.
inline constexpr UINT kNextRow = 1032;
// The longest text the value edit takes: a value longer than its sub-field
// is refused when it is accepted.
inline constexpr int kValueEditLimit = 255;

// One sub-field with the condition the user builds on it. condition.value holds the key form, not
// the text on screen: valoreInChiave converts typed text into it and chiaveInValore converts it
// back for showing.
struct Row {
  std::string name;
  SubFieldCondition condition;
};

struct Grid {
  std::vector<Row> rows;
  size_t first = 0;    // first shown entry
  // The entry being edited is rows[first + current]: with first = 4 and current = 2 it is rows[6].
  size_t current = 0;  // current row, 0 to 5
  HWND edit = nullptr;
  HWND scroll = nullptr;
  HFONT font = nullptr;
  RECT area{};  // the grid, in the dialog's client coordinates
  int valueLeft = 0, spanLeft = 0;
};

// One instance serves the whole module, so only one structure dialog can be open at a time.
Grid grid;

// The division drops its remainder, so with six rows an area 125 pixels high gives rows of 20 and
// leaves a strip of 5 below them. The minimum of 1 keeps click from dividing by zero when the area
// is empty.
int rowHeight() {
  return std::max<int>(1, (grid.area.bottom - grid.area.top) / static_cast<int>(kStructureRows));
}

// Column 0 is the name, 1 the value, 2 the span mark. Each cell stops 2 pixels short of the next
// row: with area.top = 10 and rows of 20, row 2 runs from 50 to 68.
RECT cell(size_t row, int column) {
  const int top = grid.area.top + static_cast<int>(row) * rowHeight();
  const int left = column == 0 ? grid.area.left : column == 1 ? grid.valueLeft : grid.spanLeft;
  const int right = column == 0 ? grid.valueLeft - 2 : column == 1 ? grid.spanLeft - 2 : grid.area.right;
  return RECT{left, top, right, top + rowHeight() - 2};
}

// Null for a shown row below the last sub-field, as in a field with fewer sub-fields than rows, so
// callers must test it. The pointer goes into grid.rows and is no longer valid after clearGrid.
Row* entryAt(size_t row) {
  const size_t at = grid.first + row;
  return at < grid.rows.size() ? &grid.rows[at] : nullptr;
}

// Drops the rows with their values and forgets the edit and the scroll bar without destroying
// them, since as child windows they go with the dialog. A second call finds no font to delete, so
// WM_DESTROY can repeat the call made by accept or Cancel.
void clearGrid() {
  if (grid.font) DeleteObject(grid.font);
  grid = Grid{};
}

void redraw(HWND dialog) {
  InvalidateRect(dialog, &grid.area, TRUE);
}

// The edit over the value cell of `row`, showing its value.
void createEdit(HWND dialog, size_t row) {
  const RECT c = cell(row, 1);
  grid.edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP, c.left + 2,
                              c.top + 1, c.right - c.left - 3, c.bottom - c.top - 3, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_SQ_EDIT)), module, nullptr);
  // On failure grid.current keeps its old row and grid.edit stays null, which accettaRiga treats
  // as nothing to accept.
  if (!grid.edit) return;
  SendMessageA(grid.edit, WM_SETFONT, reinterpret_cast<WPARAM>(grid.font), FALSE);
  SendMessageA(grid.edit, EM_LIMITTEXT, kValueEditLimit, 0);
  grid.current = row;
  const Row* e = entryAt(row);
  // An empty row or a read-only sub-field still gets the edit, but one that takes no typing.
  if (!e || readOnlySubField(e->condition.type)) SendMessageA(grid.edit, EM_SETREADONLY, TRUE, 0);
  if (e && e->condition.value)
    SetWindowTextA(grid.edit, chiaveInValore(*e->condition.value, e->condition.type, e->condition.span).c_str());
  SetFocus(grid.edit);
}

// The edit's text into its entry: false (the entry unchanged) when the value
// asks for "<" or ">" (with `comparisons` refused) or does not fit.
bool accettaRiga(bool refuseComparisons) {
  // With no edit, an empty row or a read-only sub-field there is nothing to store; that counts as
  // success, so the user can move on.
  if (!grid.edit) return true;
  Row* e = entryAt(grid.current);
  if (!e || readOnlySubField(e->condition.type)) return true;
  const std::string typed = win::controlText(grid.edit);
  // An emptied edit removes the condition instead of storing an empty key.
  if (typed.empty()) {
    e->condition.value.reset();
    return true;
  }
  if (refuseComparisons && comparisonValue(typed)) {
    messErrore("S006", "", state.session);
    return false;
  }
  const auto key = valoreInChiave(typed, e->condition.type, e->condition.length, e->condition.span);
  if (!key) {
    messErrore("Q086", "", state.session);
    return false;
  }
  e->condition.value = *key;
  return true;
}

// Saves the current row and moves the edit to row `to`.
bool spostaRiga(HWND dialog, size_t to) {
  // The text has to be accepted before the edit is destroyed, because until then it exists only in
  // that window. On a refusal the edit stays where it is.
  if (!accettaRiga(false)) return false;
  if (grid.edit) DestroyWindow(grid.edit);
  grid.edit = nullptr;
  createEdit(dialog, to);
  // The value of the row just left was covered by the edit and not painted, so the grid has to be
  // drawn again to show it.
  redraw(dialog);
  return true;
}

void paintGrid(HWND dialog) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  HGDIOBJ oldFont = grid.font ? SelectObject(dc, grid.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  HBITMAP check = LoadBitmapA(nullptr, MAKEINTRESOURCEA(32760));  // the system's check mark
  for (size_t r = 0; r < kStructureRows; ++r) {
    for (int column = 0; column < 3; ++column) {
      RECT c = cell(r, column);
      FillRect(dc, &c, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(dc, &c, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }
    const Row* e = entryAt(r);
    // A row without an entry keeps the three blank cells just drawn.
    if (!e) continue;
    RECT name = cell(r, 0);
    name.left += 3;
    SetTextColor(dc, readOnlySubField(e->condition.type) ? RGB(0xC0, 0xC0, 0xC0) : RGB(0, 0, 0));
    DrawTextA(dc, e->name.c_str(), -1, &name, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    SetTextColor(dc, RGB(0, 0, 0));
    // The current row's value is left to the edit lying over that cell; if the edit could not be
    // created, the value is painted here instead.
    if (e->condition.value && !(grid.edit && r == grid.current)) {
      RECT value = cell(r, 1);
      value.left += 3;
      const std::string shown = chiaveInValore(*e->condition.value, e->condition.type, e->condition.span);
      DrawTextA(dc, shown.c_str(), -1, &value, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    if (e->condition.span && check) {
      BITMAP size{};
      GetObjectA(check, sizeof size, &size);
      // Centres the mark in the span cell: with a cell from 200 to 240 and a bitmap 14 wide, the
      // left edge is (440 - 14) / 2 = 213.
      const RECT s = cell(r, 2);
      drawBitmap(dc, check, (s.left + s.right - size.bmWidth) / 2, (s.top + s.bottom - size.bmHeight) / 2);
    }
  }
  if (check) DeleteObject(check);
  // The old font goes back into the DC before EndPaint, so grid.font does not stay selected there
  // when clearGrid deletes it.
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(dialog, &ps);
}

// A click: a value cell moves the edit there (and asks for a date); a span
// cell toggles the mark of a span sub-field.
void click(HWND dialog, POINT at) {
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (!PtInRect(&grid.area, at)) return;
  const size_t r = static_cast<size_t>((at.y - grid.area.top) / rowHeight());
  // A click in the strip left over below the rows lands here: in an area 125 high with six rows of
  // 20, an offset of 122 gives row 6, which does not exist.
  if (r >= kStructureRows) return;
  Row* e = entryAt(r);
  if (!e) return;
  if (at.x >= grid.valueLeft && at.x < grid.spanLeft) {
    if (!spostaRiga(dialog, r)) return;
    // Posted, not called, so the modal date dialog starts only after this click has been handled.
    PostMessageA(dialog, kAskDate, 0, 0);
  } else if (at.x >= grid.spanLeft) {
    const int type = e->condition.type;
    // Only types 26 and 29 can carry the mark; for other types a click leaves it off.
    e->condition.span = (type == 26 || type == 29) ? !e->condition.span : false;
    // For type 30 a click on the span cell removes the value. The edit is emptied as well when it
    // lies on that row, or it would go on showing the removed value.
    if (type == 30) {
      e->condition.value.reset();
      if (r == grid.current && grid.edit) SetWindowTextA(grid.edit, "");
    }
    const RECT c = cell(r, 2);
    InvalidateRect(dialog, &c, TRUE);
  }
}

// The date dialog for a date sub-field in the current row.
void dataSottocampo(HWND dialog) {
  Row* e = entryAt(grid.current);
  // Does nothing unless the current row is a date sub-field, which is why kAskDate can be posted
  // after a move without looking at the type.
  if (!e || e->condition.type != kTypeDate || !grid.edit) return;
  win::GlobalBlock current(e->condition.value ? win::newText(*e->condition.value) : nullptr);
  HINSTANCE resources = win::readSession(state.session).resources;
  const INT_PTR result = DialogBoxParamA(resources, "DataQuery", dialog, DataQueryStruct,
                                         reinterpret_cast<LPARAM>(current.get()));
  // Cancel in the date dialog gives 0 and leaves the entry and the edit unchanged. Otherwise the
  // block already holds a key, so it is stored without valoreInChiave, and only the text for the
  // edit is converted.
  if (const auto block = reinterpret_cast<HGLOBAL>(result)) {
    e->condition.value = win::blockText(block);
    GlobalFree(block);
    SetWindowTextA(grid.edit, chiaveInValore(*e->condition.value, e->condition.type, false).c_str());
  }
  SetFocus(grid.edit);
}

// A move of the scroll bar: the current row is accepted first (a refusal
// keeps the position). A drag moves nothing until the thumb is released, so
// its row is checked once, at the release, and not on every step of the drag.
void scroll(HWND dialog, int code, int thumb) {
  if (code == SB_ENDSCROLL || code == SB_THUMBTRACK) return;
  if (!accettaRiga(true)) {
    // Puts the thumb back at the row still shown on top.
    SetScrollPos(grid.scroll, SB_CTL, static_cast<int>(grid.first), TRUE);
    return;
  }
  const size_t last = lastFirstRow(grid.rows.size());
  size_t first = grid.first;
  switch (code) {
    case SB_LINEUP:
      if (first == 0) MessageBeep(0); else --first;
      break;
    case SB_LINEDOWN:
      if (first >= last) MessageBeep(0); else ++first;
      break;
    case SB_PAGEUP:
      // The comparison comes before the subtraction because size_t cannot go below zero. With
      // pages of six, first = 8 goes to 2 and first = 4 goes to 0.
      first = first > kStructureRows ? first - kStructureRows : 0;
      break;
    case SB_PAGEDOWN:
      // Stops at the last allowed top row: with last = 9, a page down from 5 gives 9, not 11.
      first = std::min(last, first + kStructureRows);
      break;
    case SB_THUMBPOSITION:
      // A negative position becomes 0 before the cast; cast directly, it would turn into a huge
      // size_t and end at `last`.
      first = std::min(last, static_cast<size_t>(std::max(0, thumb)));
      break;
    default:
      break;
  }
  // Must be set before createEdit, which finds its entry through grid.first.
  grid.first = first;
  SetScrollPos(grid.scroll, SB_CTL, static_cast<int>(first), TRUE);
  if (grid.edit) DestroyWindow(grid.edit);
  grid.edit = nullptr;
  // The edit goes to the top row after each accepted move, even when the position did not change,
  // as at either end of the table.
  createEdit(dialog, 0);
  redraw(dialog);
}

void openKeys(HWND dialog) {
  Row* e = entryAt(grid.current);
  if (!e || readOnlySubField(e->condition.type)) return;
  // This function owns the code's block: the key list only borrows it, and it is freed once that
  // dialog has returned.
  KeyListRequest request{win::newText(e->condition.code), e->condition.span ? 1 : 0};
  if (!request.code) {
    messErrore("G001", "", state.session);
    return;
  }
  HINSTANCE resources = win::readSession(state.session).resources;
  const INT_PTR picked = DialogBoxParamA(resources, "GetListaChiaviQuery", dialog, GetListaChiavi,
                                         reinterpret_cast<LPARAM>(&request));
  GlobalFree(request.code);
  if (const auto block = reinterpret_cast<HGLOBAL>(picked)) {
    const std::string shown = win::blockText(block);
    GlobalFree(block);
    // The picked text is converted like typed text. If it gives no key, the entry and the edit
    // keep what they had.
    if (const auto key = valoreInChiave(shown, e->condition.type, e->condition.length, e->condition.span)) {
      e->condition.value = *key;
      if (grid.edit) SetWindowTextA(grid.edit, shown.c_str());
    }
  }
  redraw(dialog);
}

void accept(HWND dialog) {
  // The current row's text is not in its entry until this call, so it must come before the
  // conditions are collected.
  if (!accettaRiga(true)) return;
  std::vector<SubFieldCondition> conditions;
  // Takes all the rows, including those scrolled out of view.
  for (const Row& r : grid.rows) conditions.push_back(r.condition);
  const StructureTerm t = componiQueryStruttura(conditions);
  if (!t.refusal.empty()) {
    messErrore(t.refusal.c_str(), "", state.session);
    return;
  }
  if (t.term.empty()) {
    win::messageBeep();  // no sub-field holds a value: the dialog stays
    return;
  }
  // The block is made before anything is cleared, so that if memory runs out the dialog stays open
  // with its values.
  HGLOBAL block = win::newText(t.term);
  if (!block) {
    messErrore("G001", "", state.session);
    return;
  }
  // Set only on the way out with a term; openStructure reads it after the dialog returns and acts
  // on it only if the term was merged.
  state.structureTermLines = t.multiValue;
  clearGrid();
  EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

RECT childRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // A null source window means screen coordinates; passing two points converts both corners of the
  // rectangle in one call.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void open(HWND dialog, int field) {
  clearGrid();
  for (const definition::FieldEntry& f : state.fields) {
    if (f.number != field || !f.structure) continue;
    SetDlgItemTextA(dialog, IDC_SQ_NAME, f.name.c_str());
    for (const definition::FieldEntry& s : f.subFields) {
      // The first sub-field without a name ends the list, which also stops at 256 entries.
      if (s.name.empty() || grid.rows.size() >= 256) break;
      grid.rows.push_back({s.name, {s.code, s.type, s.length, std::nullopt, false}});
    }
  }
  // The area and the column edges come first, since rowHeight and cell work from them; the scroll
  // bar and the edit are placed with those results.
  grid.area = childRect(dialog, IDC_SQ_GRID);
  grid.valueLeft = childRect(dialog, IDC_SQ_VALUE_HEADER).left;
  grid.spanLeft = childRect(dialog, IDC_SQ_SPAN_HEADER).left;
  grid.font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  const int width = GetSystemMetrics(SM_CXVSCROLL);
  grid.scroll = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, grid.area.right + 2,
                                grid.area.top, width, rowHeight() * static_cast<int>(kStructureRows) - 2, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_SQ_SCROLL)), module, nullptr);
  // The range runs over top rows, not entries, so a thumb position can be used directly as
  // grid.first.
  SetScrollRange(grid.scroll, SB_CTL, 0, static_cast<int>(lastFirstRow(grid.rows.size())), FALSE);
  createEdit(dialog, 0);
}

}  // namespace

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

extern "C" INT_PTR WINAPI StrutturaQuery(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    const int field = tolmeris::win::dialogValue<int>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        open(dialog, field);
        // FALSE keeps the focus that createEdit put on the edit; TRUE would let the system give it
        // to the first control.
        return FALSE;
      case WM_PAINT:
        paintGrid(dialog);
        return TRUE;
      case WM_LBUTTONDOWN:
        // The casts to short keep the sign of coordinates left of or above the client area.
        click(dialog, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return TRUE;
      case kAskDate:
        dataSottocampo(dialog);
        return TRUE;
      case kNextRow:
        // After the last shown row the edit returns to the first without scrolling. No date is
        // asked for when the current row's value is refused.
        if (spostaRiga(dialog, (grid.current + 1) % kStructureRows)) PostMessageA(dialog, kAskDate, 0, 0);
        return TRUE;
      case WM_VSCROLL:
        scroll(dialog, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return TRUE;
      case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 20;
        return TRUE;
      case WM_DRAWITEM:
        drawButton(dialog, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_SQ_KEYS:
            openKeys(dialog);
            return TRUE;
          case IDOK:
            accept(dialog);
            return TRUE;
          case IDCANCEL:
            clearGrid();
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      case WM_DESTROY:
        // Also covers a window destroyed without OK or Cancel.
        clearGrid();
        return FALSE;
      default:
        return FALSE;
    }
  });
}

extern "C" INT_PTR WINAPI DataQueryStruct(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        const std::string key = tolmeris::win::blockText(reinterpret_cast<HGLOBAL>(lParam));
        SendDlgItemMessageA(dialog, IDC_DQ_DAY, EM_LIMITTEXT, 2, 0);
        SendDlgItemMessageA(dialog, IDC_DQ_MONTH, EM_LIMITTEXT, 2, 0);
        SendDlgItemMessageA(dialog, IDC_DQ_YEAR, EM_LIMITTEXT, 4, 0);
        // Fills one edit from its part of the key. A key too short for the part, or a part with
        // "?" or "$" in it, leaves the edit empty.
        auto show = [&](int id, size_t at, size_t count) {
          if (key.size() < at + count) return;
          const std::string part = key.substr(at, count);
          if (part.find_first_of("?$") == std::string::npos) SetDlgItemTextA(dialog, id, part.c_str());
        };
        show(IDC_DQ_DAY, 6, 2);
        show(IDC_DQ_MONTH, 4, 2);
        show(IDC_DQ_YEAR, 0, 4);
        SetFocus(GetDlgItem(dialog, IDC_DQ_DAY));
        return FALSE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: {
            using tolmeris::win::controlText;
            const DateKey d = dataDaParti(controlText(dialog, IDC_DQ_YEAR), controlText(dialog, IDC_DQ_MONTH),
                                          controlText(dialog, IDC_DQ_DAY));
            // A refused date leaves the dialog open with the three parts as typed.
            if (!d.refusal.empty()) {
              messErrore(d.refusal.c_str(), "", state.session);
              return TRUE;
            }
            HGLOBAL block = tolmeris::win::newText(d.key);
            if (!block) {
              messErrore("G001", "", state.session);
              return TRUE;
            }
            // Ownership of the block passes to dataSottocampo, which frees it after copying the
            // key.
            EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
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
