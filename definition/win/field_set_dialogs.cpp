// Deleting a field of a database (menu 2108) and adding one (menu 2109),
// with its records kept: the database and the field chosen, the field shown
// before it goes ("DelCampoProc") or the new field's page ("InsCampoProc"),
// the warning before the work, and the work under the database lock with
// the abort window. Deleting the only field deletes the database
// ("EliminaTutto"). The rules and the files are the definition core's
// (field_restructure.h, field_set_change.h).
#include <string>

#include "definition_checks.h"
#include "definition_io.h"
#include "field_set_change.h"
#include "field_store.h"
#include "plandor.h"
#include "tolmeris/field_types.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"

namespace tolmeris::plandor {

namespace {

namespace modify = definer::modify;

// The field as the look-up shows it: its type's base name with the boxes
// the type implies.
void showDeletedField(HWND dialog, const FieldEdit& edit) {
  const definer::FieldDef& f = edit.list.nodes[edit.index];
  const definer::PageView view = definer::showField(f);
  win::setControlText(dialog, IDC_DEF_OPTION_LABEL, edit.app->currentName());
  win::setControlText(dialog, IDC_DEF_DELETE_NAME, f.name);
  win::setControlText(dialog, IDC_DEF_DELETE_CODE, f.code);
  const bool lengthShown = f.type != kFullText && f.type != kFullTextNotIndexed && view.shownLength > 0;
  win::setControlText(dialog, IDC_DEF_DELETE_LENGTH, lengthShown ? std::to_string(view.shownLength) : "");
  win::setControlText(dialog, IDC_DEF_DELETE_TYPE, typeText(edit.app->fieldTypes, view.baseType));
  win::setChecked(dialog, IDC_DEF_INDEXED, view.indexed);
  win::setChecked(dialog, IDC_DEF_SPAN_TEXT, view.spanText);
  win::setChecked(dialog, IDC_DEF_REQUIRED, f.checks.required);
  definition::FieldChecks others = f.checks;
  others.required = false;
  win::setChecked(dialog, IDC_DEF_DELETE_OTHER_CHECKS, !others.empty());
  // Shown only: plain check boxes, which a click does not change.
  for (int id : {IDC_DEF_INDEXED, IDC_DEF_SPAN_TEXT, IDC_DEF_REQUIRED, IDC_DEF_DELETE_OTHER_CHECKS})
    SendDlgItemMessageA(dialog, id, BM_SETSTYLE, BS_CHECKBOX, FALSE);
}

void fillInsertPage(HWND dialog, const FieldEdit& edit) {
  win::setControlText(dialog, IDC_DEF_COMPOSED_DATABASE, edit.app->currentName());
  SendDlgItemMessageA(dialog, IDC_DEF_FIELD_NAME, EM_LIMITTEXT, 30, 0);
  SendDlgItemMessageA(dialog, IDC_DEF_FIELD_CODE, EM_LIMITTEXT, 3, 0);
  SendDlgItemMessageA(dialog, IDC_DEF_FIELD_LENGTH, EM_LIMITTEXT, 3, 0);
  HWND types = GetDlgItem(dialog, IDC_DEF_FIELD_TYPES);
  win::fillList(
      types, edit.app->fieldTypes, [](const TypeEntry& t) { return t.name; }, [](const TypeEntry& t) { return t.code; });
  SendMessageA(types, LB_SETCURSEL, 0, 0);
  win::setChecked(dialog, IDC_DEF_INDEXED, true);
}

// The page's Ok: stored into the list's new node by the composition's own
// store (the option dialogs of its type asked), the checks of the list and
// of the new field. true: the dialog closes.
bool acceptInsertPage(HWND dialog, FieldEdit& edit) {
  definer::PageInput in;
  in.name = win::controlText(dialog, IDC_DEF_FIELD_NAME);
  in.code = win::controlText(dialog, IDC_DEF_FIELD_CODE);
  in.length = win::controlText(dialog, IDC_DEF_FIELD_LENGTH);
  in.type = static_cast<int>(win::selectedListData(GetDlgItem(dialog, IDC_DEF_FIELD_TYPES), 0));
  in.indexed = win::isChecked(dialog, IDC_DEF_INDEXED);
  in.spanText = win::isChecked(dialog, IDC_DEF_SPAN_TEXT);
  in.required = win::isChecked(dialog, IDC_DEF_REQUIRED);
  in.noDuplicates = win::isChecked(dialog, IDC_DEF_NO_DUPLICATES);
  definer::FieldList edited = edit.list;
  DialogSink sink(*edit.app);
  auto prompts = dialogPrompts(*edit.app, dialog);
  if (definer::storeField(edited, edit.index, in, *prompts, sink, false) != 1) return false;
  edited.nodes[edit.index].number = modify::newFieldNumber(edit.list);
  const auto errors = definer::checkDefinition(edited, false);
  if (!errors.empty()) {
    ErrorView view{edit.app, errorTexts(*edit.app, errors)};
    runDialog(*edit.app, "VIEWERRORI", dialog, ViewErroriProc, &view);
    return false;
  }
  edit.list = std::move(edited);
  return true;
}

// The database and the field, chosen in `name` ("SCEGLICAMPODEL" or
// "SCEGLIINSCAMPO"), and the live definition read into a field list.
std::optional<definer::FieldList> chooseField(Plandor& app, const char* name, FieldChoice& choice) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return std::nullopt;
  }
  if (runDialog(app, name, nullptr, ScegliCampoModProc, &choice) != 1 || !choice.definition) return std::nullopt;
  const int code = app.currentCode();
  definer::Workspace& w = *app.workspace;
  DialogSink sink(app);
  definer::ListReadResult read = definer::readDefinitionFile(w.fs, w.folders.databaseFile(code, "fdef.def"),
                                                             w.folders.databaseFile(code, "dblink.inf"), sink);
  if (!read.list) return std::nullopt;
  if (!modify::fieldNamed(*read.list, choice.field)) {
    app.messages.show("A097");
    return std::nullopt;
  }
  return std::move(read.list);
}

// The warning before the work; with records, the users' stores of entered
// records no longer fit either.
bool warned(Plandor& app, int mode) {
  FieldWarning warning{&app, mode};
  if (runDialog(app, "MSGCAMPOPROC", nullptr, MsgCampoProc, &warning) != 1) return false;
  app.messages.show("A130");
  return true;
}

}  // namespace

INT_PTR CALLBACK DelCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FieldEdit* edit = win::dialogParam<FieldEdit>(dialog, message, lParam);
  return guardedDialog(dialog, edit ? edit->app : nullptr, [&]() -> INT_PTR {
    if (!edit) return FALSE;
    if (message == WM_INITDIALOG) {
      showDeletedField(dialog, *edit);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
    if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
    return TRUE;
  });
}

INT_PTR CALLBACK EliminaTuttoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
  if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
  return TRUE;
}

INT_PTR CALLBACK InsCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FieldEdit* edit = win::dialogParam<FieldEdit>(dialog, message, lParam);
  return guardedDialog(dialog, edit ? edit->app : nullptr, [&]() -> INT_PTR {
    if (!edit) return FALSE;
    if (message == WM_INITDIALOG) {
      fillInsertPage(dialog, *edit);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
    if (LOWORD(wParam) == IDOK && acceptInsertPage(dialog, *edit)) EndDialog(dialog, 1);
    return TRUE;
  });
}

bool deleteField(Plandor& app) {
  FieldChoice choice{&app, {}, std::nullopt};
  auto list = chooseField(app, "SCEGLICAMPODEL", choice);
  if (!list) return false;
  // Deleting the only field deletes the database, under its own lock, once
  // the user agrees; nothing is held while the question is asked.
  if (modify::onlyField(*list, choice.field)) {
    if (runDialog(app, "ELIMINATUTTO", nullptr, EliminaTuttoProc, nullptr) != 1) return false;
    return deleteCurrentDatabase(app);
  }
  if (modify::deletionLeavesNoIndex(*list, choice.field)) {
    app.messages.show("A075");
    return false;
  }
  FieldEdit edit{&app, *list, *modify::fieldNamed(*list, choice.field), {}};
  if (runDialog(app, "DELCAMPOPROC", nullptr, DelCampoProc, &edit) != 1) return false;
  if (!warned(app, 1)) return false;
  const auto outcome = runRestructuring(app, *choice.definition, [&](File& lock, const auto& target, auto& host) {
    modify::FieldSetRequest r;
    static_cast<modify::RestructureTarget&>(r) = target;
    r.field = choice.field;
    return modify::eliminaCampo(*app.files, lock, r, host);
  });
  return outcome.result == modify::ModifyResult::committed;
}

bool insertField(Plandor& app) {
  FieldChoice choice{&app, {}, std::nullopt};
  auto list = chooseField(app, "SCEGLIINSCAMPO", choice);
  if (!list) return false;
  if (list->fieldCount() >= modify::kMaxFields) {
    app.messages.show("S090");
    return false;
  }
  // The new field's page is the list's empty last node.
  FieldEdit edit{&app, *list, list->fieldCount(), {}};
  if (runDialog(app, "INSCAMPOPROC", nullptr, InsCampoProc, &edit) != 1) return false;
  if (!warned(app, 2)) return false;
  const definer::FieldDef field = edit.list.nodes[edit.index];
  if (field.type != kAutomaticCode) app.messages.show("A096");
  const definer::SystemFontMeasurer* m = app.measurer.get();
  const auto outcome = runRestructuring(app, *choice.definition, [&](File& lock, const auto& target, auto& host) {
    modify::FieldSetRequest r;
    static_cast<modify::RestructureTarget&>(r) = target;
    r.field = choice.field;
    r.after = choice.after;
    r.inserted = field;
    r.measure = [m](const std::string& t) { return m ? m->width(t) : 0; };
    return modify::inserisciCampo(*app.files, lock, r, host);
  });
  return outcome.result == modify::ModifyResult::committed;
}

}  // namespace tolmeris::plandor
