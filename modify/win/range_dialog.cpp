// The numeric range dialog "RangeProcMod": the lower and the upper bound of
// a range field, the upper one left empty for an open range.
#include <windows.h>

#include "carvix.h"
#include "field_commit.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"

using namespace tolmeris::carvix;

namespace {

// The slot of the range field: the dialog's parameter is its index.
tolmeris::modify::FieldSlot* rangeSlot(LONG_PTR index) {
  // Looked up afresh for each message, so a session that has ended or an index out of range gives
  // nullptr. The sign is tested before the cast, which would turn -1 into a huge index.
  ModifySession* m = library.modify.get();
  if (!m || index < 0 || static_cast<size_t>(index) >= m->slots.size()) return nullptr;
  return &m->slots[static_cast<size_t>(index)];
}

void showInEditor(const std::string& text) {
  ModifySession* m = library.modify.get();
  if (m && m->editor) tolmeris::win::setDatabaseText(m->editor, library.session, text);
}

std::string currentText(const tolmeris::modify::FieldSlot& slot) {
  // A value of any kind but text counts as an empty range.
  const tolmeris::modify::SlotValue& v = tolmeris::modify::currentValue(slot);
  return v.kind == tolmeris::modify::SlotValue::Kind::text ? v.text : std::string();
}

void confirm(HWND dialog, tolmeris::modify::FieldSlot& slot) {
  const tolmeris::modify::RangeOutcome r = tolmeris::modify::controllaIntervallo(
      tolmeris::win::controlText(dialog, kRangeLower), tolmeris::win::controlText(dialog, kRangeUpper));
  // A refused pair leaves the slot and the dialog as they were, so the bounds can be corrected.
  if (r.code) {
    message(r.code);
    return;
  }
  slot.edited = r.cleared ? tolmeris::modify::SlotValue{} : tolmeris::modify::SlotValue::ofText(r.stored);
  // Set for a cleared range as well, so emptying it is marked as an edit. The slot keeps r.stored,
  // while the editor shows the separate text r.shown.
  slot.modified = true;
  showInEditor(r.shown);
  EndDialog(dialog, 1);
}

}  // namespace

extern "C" INT_PTR WINAPI RangeProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Taken on every message, since lParam carries the index only in WM_INITDIALOG and the commands
  // need it too.
  const auto index = tolmeris::win::dialogValue<LONG_PTR>(dialog, msg, lParam);
  return tolmeris::win::guardDialog(dialog, library.session, [&]() -> INT_PTR {
    switch (msg) {
      case WM_INITDIALOG: {
        SendDlgItemMessageA(dialog, kRangeLower, EM_LIMITTEXT, 10, 0);
        SendDlgItemMessageA(dialog, kRangeUpper, EM_LIMITTEXT, 10, 0);
        const tolmeris::modify::FieldSlot* slot = rangeSlot(index);
        if (!slot) return TRUE;
        SetDlgItemTextA(dialog, kRangeName, slot->name.c_str());
        std::string lower, upper;
        tolmeris::modify::intervalloNelleCaselle(currentText(*slot), &lower, &upper);
        SetDlgItemTextA(dialog, kRangeLower, lower.c_str());
        SetDlgItemTextA(dialog, kRangeUpper, upper.c_str());
        return TRUE;
      }
      case WM_COMMAND: {
        tolmeris::modify::FieldSlot* slot = rangeSlot(index);
        if (LOWORD(wParam) == IDOK) {
          if (slot) {
            confirm(dialog, *slot);
          } else {
            EndDialog(dialog, 0);
          }
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          // Cancel rewrites the editor from the slot's value, which this dialog changes only in
          // confirm, so the field shows its range from before the dialog.
          if (slot) showInEditor(tolmeris::modify::intervalloMostrato(currentText(*slot)));
          EndDialog(dialog, 0);
          return TRUE;
        }
        return FALSE;
      }
      default:
        return FALSE;
    }
  });
}
