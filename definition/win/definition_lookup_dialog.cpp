// The look-up of a database's definition, field by field and sub-field by
// sub-field, read only.
#include <cstdio>
#include <string>
#include <vector>

#include "plandor.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::plandor {

// Gives the code in two digits and then the name, as in "04 " plus the name. A code that the table
// lacks is shown as the number alone.
std::string typeText(const std::vector<TypeEntry>& table, int code) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", code);
  for (const TypeEntry& t : table) {
    if (t.code == code) return std::string(number) + " " + t.name;
  }
  return number;
}

namespace {

// The named sub-fields of a structure field.
size_t subFieldCount(const definer::FieldDef& f) {
  // Counting stops at the first slot without a name, so named slots after a gap are not reached. A
  // field without a structure has 0.
  if (!f.structure) return 0;
  size_t n = 0;
  while (n < f.structure->size() && !(*f.structure)[n].name.empty()) ++n;
  return n;
}

// The look-up's check boxes only show. Under Wine a disabled box draws its
// grey text one letter short ("testo estes"), so they stay enabled as plain
// check boxes, which a click does not change.
void showOnlyBoxes(HWND dialog) {
  for (int id : {IDC_DEF_INDEXED, IDC_DEF_SPAN_TEXT, IDC_DEF_REQUIRED, IDC_DEF_LOOKUP_NO_DUPLICATES}) {
    HWND box = GetDlgItem(dialog, id);
    SendMessageA(box, BM_SETSTYLE, BS_CHECKBOX, FALSE);
    EnableWindow(box, TRUE);
  }
}

// A sub of -1 shows the field itself, and 0 or more shows that slot of its structure. The slot is
// read without a check, so sub must stay below subFieldCount; the moves in VisualizzaDefProc see
// to that.
void showLookUp(HWND dialog, const LookUp& v) {
  const definer::FieldDef& f = v.list.nodes[v.field];
  const definer::PageView view = definer::showField(f);
  SetDlgItemTextA(dialog, IDC_DEF_FIELD_NAME, f.name.c_str());
  // These start with the field's own checks and are replaced below when a sub-field is shown.
  bool indexed = view.indexed, span = view.spanText, required = f.checks.required, unique = f.checks.noDuplicates;
  if (v.sub < 0) {
    SetDlgItemTextA(dialog, IDC_DEF_SUBFIELD_NAME, "");
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_CODE, f.code.c_str());
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_LENGTH, std::to_string(view.shownLength).c_str());
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_TYPES, typeText(v.app->fieldTypes, view.baseType).c_str());
  } else {
    const definer::SubFieldSlot& s = (*f.structure)[static_cast<size_t>(v.sub)];
    SetDlgItemTextA(dialog, IDC_DEF_SUBFIELD_NAME, s.name.c_str());
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_CODE, s.code.c_str());
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_LENGTH, std::to_string(s.length).c_str());
    // A sub-field in span text is stored as type 26 (alphanumeric) or 29 (multi).
    const int type = s.type == 26 ? 4 : s.type == 29 ? 8 : s.type;
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_TYPES, typeText(v.app->subFieldTypes, type).c_str());
    // Being indexed and not required is fixed here for every sub-field and not read from the slot.
    indexed = true;
    // A changed type code also means span text: a slot of type 26 is shown as type 4 with the span
    // box checked, even if its own flag is off.
    span = s.spanText || type != s.type;
    required = false;
    unique = s.noDuplicates;
  }
  win::setChecked(dialog, IDC_DEF_INDEXED, indexed);
  win::setChecked(dialog, IDC_DEF_SPAN_TEXT, span);
  win::setChecked(dialog, IDC_DEF_REQUIRED, required);
  win::setChecked(dialog, IDC_DEF_LOOKUP_NO_DUPLICATES, unique);
}

}  // namespace

INT_PTR CALLBACK VisualizzaDefProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* v = win::dialogParam<LookUp>(dialog, message, lParam);
  return guardedDialog(dialog, v ? v->app : nullptr, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SetDlgItemTextA(dialog, IDC_DEF_COMPOSED_DATABASE, v->app->currentName().c_str());
      showOnlyBoxes(dialog);
      showLookUp(dialog, *v);
      return TRUE;
    }
    if (message != WM_COMMAND || !v) return FALSE;
    const size_t fields = v->list.fieldCount();
    // Counted anew for each command, as it depends on the field now shown.
    const int subs = static_cast<int>(subFieldCount(v->list.nodes[v->field]));
    bool moved = true;
    switch (LOWORD(wParam)) {
      case IDOK:
      case IDCANCEL:
        EndDialog(dialog, 1);
        return TRUE;
      case IDC_DEF_NEXT:
        moved = v->field + 1 < fields;
        // A new field starts at its own page: a sub-field index kept from the old field could lie
        // beyond the new one's structure.
        if (moved) ++v->field, v->sub = -1;
        break;
      case IDC_DEF_PREVIOUS:
        moved = v->field > 0;
        if (moved) --v->field, v->sub = -1;
        break;
      case IDC_DEF_NEXT_SUBFIELD:
        // From the field itself, -1 + 1 gives 0, so a field without sub-fields beeps at once. With
        // three sub-fields, index 2 is the last.
        moved = v->sub + 1 < subs;
        if (moved) ++v->sub;
        break;
      case IDC_DEF_PREVIOUS_SUBFIELD:
        // Going back from sub-field 0 gives -1, which shows the field itself again; only from
        // there does it beep.
        moved = v->sub >= 0;
        if (moved) --v->sub;
        break;
      default:
        return FALSE;
    }
    if (moved) {
      showLookUp(dialog, *v);
    } else {
      win::messageBeep();
    }
    return TRUE;
  });
}

bool lookUpDatabase(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  if (runDialog(app, "SELDATABASE", nullptr, SelDatabaseProc, &app) != 1) return false;
  const int code = app.currentCode();
  const definer::Folders& f = app.workspace->folders;
  DialogSink sink(app);
  definer::ListReadResult read = definer::readDefinitionFile(app.workspace->fs, f.databaseFile(code, "fdef.def"),
                                                             f.databaseFile(code, "dblink.inf"), sink, false);
  // A definition without fields is not opened, because the dialog shows node 0 as soon as it
  // starts.
  if (!read.list || read.list->fieldCount() == 0) return false;
  LookUp v;
  v.app = &app;
  v.list = std::move(*read.list);
  // The dialog works on v in place and is modal, so this local outlives it.
  return runDialog(app, "VISUALIZZADEF", nullptr, VisualizzaDefProc, &v) == 1;
}

}  // namespace tolmeris::plandor
