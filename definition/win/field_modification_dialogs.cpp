// Modifying a field of a database that may hold records (menu 2107): the
// database and the field chosen ("ScegliCampoMod"), the field's page edited
// ("ModCampoProc"), the warning before the work ("MsgCampoProc"), and the
// work itself under the database lock with the modeless "AbortModDlg",
// whose Cancel stops it before the commit. The rules and the files are the
// definition core's (field_restructure.h); this file moves texts and answers.
#include <string>

#include "definition_checks.h"
#include "definition_io.h"
#include "field_restructure.h"
#include "field_store.h"
#include "plandor.h"
#include "ranvel.h"
#include "session_lock.h"
#include "tolmeris/field_types.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::plandor {

namespace {

// Reads the definition of database `code` as the live file holds it.
std::optional<definition::Definition> readLiveDefinition(Plandor& app, int code) {
  std::string bytes;
  if (!readWholeFile(*app.files, app.workspace->folders.databaseFile(code, "fdef.def"), &bytes)) return std::nullopt;
  auto read = definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  return read.definition;
}

// The list and the held definition are cleared first, so an early return leaves nothing that Ok
// could accept. Choosing a database also makes it the application's current one, which modifyField
// reads after the dialog; a later Cancel does not undo that.
void fillFields(HWND dialog, FieldChoice& choice) {
  HWND fields = GetDlgItem(dialog, IDC_DEF_CHOSEN_FIELDS);
  SendMessageA(fields, LB_RESETCONTENT, 0, 0);
  choice.definition.reset();
  const LPARAM code = win::selectedListData(GetDlgItem(dialog, IDC_DEF_LINK_DATABASES), LB_ERR);
  const catalogue::RecordCatalogo* record =
      code == LB_ERR ? nullptr : choice.app->catalogue->findCode(static_cast<int>(code));
  if (!record) return;
  choice.app->setCurrentDatabase(record->code, record->name, record->kind);
  choice.definition = readLiveDefinition(*choice.app, record->code);
  if (!choice.definition) return;
  for (const auto& f : choice.definition->fields) win::addListItem(fields, f.name, f.number);
}

// The answers of the option dialogs while a field is modified: its type
// stays within the type-change list, so only an autonumber keeps its entry.
class ModifyPrompts : public definer::FieldPrompts {
 public:
  // Only a reference is kept, so the list must outlive this object. acceptModifyPage passes the
  // same copy that storeField changes, and the look-ups therefore see that copy's present state.
  explicit ModifyPrompts(const definer::FieldList& list) : list_(list) {}
  std::optional<std::string> automaticCodeName() override { return std::nullopt; }
  std::optional<std::pair<std::string, std::string>> autonumber(const definer::FieldDef& field) override {
    const definition::AutonumberEntry* e = list_.autonumbers.find(field.code);
    if (!e) return std::nullopt;
    std::string number = std::to_string(e->number);
    // Zeros are added up to the entry's width: number 42 with 5 digits gives "00042". A number
    // already longer than the width is left whole.
    if (number.size() < e->digits) number.insert(0, e->digits - number.size(), '0');
    return std::make_pair(e->prefix, number);
  }
  std::optional<definer::SubFieldTable> structure(const definer::FieldDef&, const definer::FieldList&) override {
    return std::nullopt;
  }
  std::optional<std::string> linkedDatabase(const definer::FieldDef& field) override { return field.linkedDatabase; }

 private:
  const definer::FieldList& list_;
};

// Fills the page from the field as loaded. The type list holds just the codes that
// typeChangeChoices offers for the present type, not the whole type table.
void fillModifyPage(HWND dialog, FieldEdit& edit) {
  const definer::FieldDef& node = edit.list.nodes[edit.index];
  win::setControlText(dialog, IDC_DEF_COMPOSED_DATABASE, edit.app->currentName());
  SendDlgItemMessageA(dialog, IDC_DEF_FIELD_NAME, EM_LIMITTEXT, 30, 0);
  SendDlgItemMessageA(dialog, IDC_DEF_FIELD_CODE, EM_LIMITTEXT, 3, 0);
  SendDlgItemMessageA(dialog, IDC_DEF_FIELD_LENGTH, EM_LIMITTEXT, 3, 0);
  win::setControlText(dialog, IDC_DEF_FIELD_NAME, node.name);
  win::setControlText(dialog, IDC_DEF_FIELD_CODE, node.code);
  const definer::PageView view = definer::showField(node);
  win::setControlText(dialog, IDC_DEF_FIELD_LENGTH, view.shownLength > 0 ? std::to_string(view.shownLength) : "");
  const definer::TypeChoices choices = definer::typeChangeChoices(node.type);
  HWND types = GetDlgItem(dialog, IDC_DEF_FIELD_TYPES);
  for (int type : choices.offered) {
    std::string name;
    for (const TypeEntry& t : edit.app->fieldTypes)
      if (t.code == type) name = t.name;
    // A code without a name in the type table is still offered, shown as its number, so that the
    // choice is not lost.
    if (name.empty()) name = std::to_string(type);
    const LRESULT at = win::addListItem(types, name, type);
    if (type == choices.selected) SendMessageA(types, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  win::setChecked(dialog, IDC_DEF_INDEXED, choices.indexed);
  win::setChecked(dialog, IDC_DEF_SPAN_TEXT, choices.spanText);
  win::setChecked(dialog, IDC_DEF_REQUIRED, node.checks.required);
  // An autonumber is shown with this box set even when its stored checks do not say so.
  win::setChecked(dialog, IDC_DEF_NO_DUPLICATES, node.checks.noDuplicates || node.type == kAutonumber);
}

// The page's Ok: the page stored into the list, the dialog's length rule,
// nothing changed taken as Cancel, the definition's checks. 1 close with
// Ok, 0 close as cancelled, -1 stay.
int acceptModifyPage(HWND dialog, FieldEdit& edit) {
  definer::PageInput in;
  in.name = win::controlText(dialog, IDC_DEF_FIELD_NAME);
  in.code = win::controlText(dialog, IDC_DEF_FIELD_CODE);
  in.length = win::controlText(dialog, IDC_DEF_FIELD_LENGTH);
  in.type = static_cast<int>(win::selectedListData(GetDlgItem(dialog, IDC_DEF_FIELD_TYPES), 0));
  in.indexed = win::isChecked(dialog, IDC_DEF_INDEXED);
  in.spanText = win::isChecked(dialog, IDC_DEF_SPAN_TEXT);
  in.required = win::isChecked(dialog, IDC_DEF_REQUIRED);
  in.noDuplicates = win::isChecked(dialog, IDC_DEF_NO_DUPLICATES);
  // The page is stored into a copy. Every refusal below returns with edit.list untouched, so the
  // user can correct the page and press Ok again from the same starting point.
  definer::FieldList edited = edit.list;
  DialogSink sink(*edit.app);
  ModifyPrompts prompts(edited);
  if (definer::storeField(edited, edit.index, in, prompts, sink, false) != 1) return -1;
  const definer::FieldDef& node = edited.nodes[edit.index];
  const auto after = definer::modify::stateOf(node);
  if (definer::modify::shorteningRefusedInDialog(edit.before.type, after.length, edit.before.length)) {
    edit.app->messages.show("A095");
    return -1;
  }
  const definer::FieldDef& old = edit.list.nodes[edit.index];
  // Both the change class and the checks must be compared: ticking only "required" leaves the type
  // and length as they were, yet it is a change to be saved. When neither differs, the copy is
  // dropped and 0 makes modifyField stop as after Cancel.
  if (definer::modify::changeClass(edit.before, after) == 0 && node.checks == old.checks) return 0;
  const auto errors = definer::checkDefinition(edited);
  if (!errors.empty()) {
    ErrorView view{edit.app, errorTexts(*edit.app, errors)};
    runDialog(*edit.app, "VIEWERRORI", dialog, ViewErroriProc, &view);
    return -1;
  }
  // Only a page that passed every check replaces the list that modifyField goes on with.
  edit.list = std::move(edited);
  return 1;
}

// The abort window's state: Cancel sets the flag that the work reads.
bool abortRequested = false;

// Any command counts as Cancel, whichever control sent it, including Escape, which
// IsDialogMessageA turns into IDCANCEL. The window is not closed here; runRestructuring destroys
// it once the work has returned.
INT_PTR CALLBACK AbortModDlgProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND) {
    abortRequested = true;
    return TRUE;
  }
  return FALSE;
}

// The program's side of the modification: its messages in boxes, the
// abort window pumped at every look, the sort of ranvel bound by name.
class PlandorRestructureHost : public definer::modify::RestructureHost {
 public:
  PlandorRestructureHost(Plandor& app, HWND abortWindow) : app_(app), abort_(abortWindow) {}

  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    const std::string second(insert2);
    // An empty second insert is passed as a null pointer, not as an empty string. The local copy
    // lives until show returns.
    app_.messages.show(std::string(code), std::string(insert), insert2.empty() ? nullptr : &second);
  }
  void beep() override { win::messageBeep(); }
  // The work runs on the thread that owns the abort window, so a click on Cancel is delivered only
  // while this loop takes messages from the queue. Dispatching it runs AbortModDlgProc, which sets
  // the flag returned below. Work that seldom calls this reacts late to Cancel.
  bool interrupted() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A message that the dialog has handled, such as Tab or Escape, must not be dispatched a
      // second time.
      if (abort_ && IsDialogMessageA(abort_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return abortRequested;
  }
  // The outcome is reduced to 1 or -1: any result of sort from 1 upwards is success, while 0, a
  // negative result, a missing library or a missing function is failure. Only the missing library
  // shows a message here.
  int sortKeys(const std::string& path) override {
    win::LoadedLibrary ranvel("ranvel.dll", [this] { app_.messages.show("G007", "ranvel.dll"); });
    if (!ranvel) return -1;
    auto sortFile = ranvel.get<PFN_sort>("sort");
    if (!sortFile) return -1;
    return sortFile(path.c_str(), path.c_str(), 0, 0, 0, 1, app_.session, nullptr) >= 1 ? 1 : -1;
  }
  void duplicateKeys() override {
    const std::string text = app_.mainString(IDS_DUPLICATE_KEYS);
    win::showMessageBox(app_.window, text.c_str(), "Tolmeris", MB_OK | MB_ICONEXCLAMATION);
  }

 private:
  Plandor& app_;
  HWND abort_;
};

}  // namespace

// Shared by the choices for modifying, deleting and inserting a field. The before and after
// buttons are therefore looked up, not assumed, and choice->after is false where the dialog has no
// such button.
INT_PTR CALLBACK ScegliCampoModProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FieldChoice* choice = win::dialogParam<FieldChoice>(dialog, message, lParam);
  return guardedDialog(dialog, choice ? choice->app : nullptr, [&]() -> INT_PTR {
    // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG brings the parameter,
    // so the pointer can still be null.
    if (!choice) return FALSE;
    if (message == WM_INITDIALOG) {
      fillCatalogue(GetDlgItem(dialog, IDC_DEF_LINK_DATABASES), *choice->app);
      // "ScegliInsCampo" starts with "before".
      if (GetDlgItem(dialog, IDC_DEF_INSERT_BEFORE)) CheckRadioButton(dialog, IDC_DEF_INSERT_BEFORE, IDC_DEF_INSERT_AFTER, IDC_DEF_INSERT_BEFORE);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (id == IDC_DEF_LINK_DATABASES && HIWORD(wParam) == LBN_SELCHANGE) {
      fillFields(dialog, *choice);
      return TRUE;
    }
    // A double click on a field does the same as Ok.
    const bool chosen = id == IDOK || (id == IDC_DEF_CHOSEN_FIELDS && HIWORD(wParam) == LBN_DBLCLK);
    if (!chosen) return FALSE;
    HWND fields = GetDlgItem(dialog, IDC_DEF_CHOSEN_FIELDS);
    const LRESULT at = SendMessageA(fields, LB_GETCURSEL, 0, 0);
    // A selected field is not enough: the definition is also needed, as it is handed on to the
    // work. Without either, the dialog shows A064 and stays open.
    if (at == LB_ERR || !choice->definition) {
      choice->app->messages.show("A064");
      return TRUE;
    }
    // The field is passed on by name, and the caller finds it again in its own reading of the
    // definition.
    choice->field = win::listItemText(fields, at);
    choice->after = IsDlgButtonChecked(dialog, IDC_DEF_INSERT_AFTER) == BST_CHECKED;
    EndDialog(dialog, 1);
    return TRUE;
  });
}

INT_PTR CALLBACK ModCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FieldEdit* edit = win::dialogParam<FieldEdit>(dialog, message, lParam);
  return guardedDialog(dialog, edit ? edit->app : nullptr, [&]() -> INT_PTR {
    if (!edit) return FALSE;
    if (message == WM_INITDIALOG) {
      fillModifyPage(dialog, *edit);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
      case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
      case IDOK: {
        const int accepted = acceptModifyPage(dialog, *edit);
        // A result of -1 keeps the page open. 0 closes it just as Cancel does, and 1 tells
        // modifyField to go on.
        if (accepted >= 0) EndDialog(dialog, accepted);
        return TRUE;
      }
      default:
        return FALSE;
    }
  });
}

INT_PTR CALLBACK MsgCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FieldWarning* warning = win::dialogParam<FieldWarning>(dialog, message, lParam);
  return guardedDialog(dialog, warning ? warning->app : nullptr, [&]() -> INT_PTR {
    if (!warning) return FALSE;
    if (message == WM_INITDIALOG) {
      // Indexed by mode less one: deleteField passes 1 and gets A123, insertField passes 2 and
      // gets A122, modifyField passes 3 and gets A124. The order follows the modes, not the
      // message numbers.
      static const char* const kCodes[] = {"A123", "A122", "A124"};
      const std::string text =
          warning->mode >= 1 && warning->mode <= 3 ? warning->app->messages.raw(kCodes[warning->mode - 1]) : "";
      // Without its text (no message file) the question cannot be asked.
      if (text.empty()) {
        // The answer 0 counts as a refusal, so no work starts without the user having seen the
        // warning.
        EndDialog(dialog, 0);
        return TRUE;
      }
      win::setControlText(dialog, IDC_DEF_OPTION_LABEL, text);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
    if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
    return TRUE;
  });
}

HWND createAbortModDlg(Plandor& app, HWND owner) {
  // Cleared before the window exists; otherwise a Cancel from an earlier job would stop this one
  // at its first look.
  abortRequested = false;
  HINSTANCE set = app.definitionSet ? app.definitionSet : app.instance;
  return CreateDialogParamA(set, "ABORTMODDLG", owner, AbortModDlgProc, 0);
}

// Takes the choice, the page, the plan and the warning in turn, and takes the lock only in
// runRestructuring, so nothing is held while the user thinks. The definition read at the choice
// travels with the job as chosenFrom.
bool modifyField(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  FieldChoice choice{&app, {}, std::nullopt};
  if (runDialog(app, "SCEGLICAMPOMOD", nullptr, ScegliCampoModProc, &choice) != 1 || !choice.definition) return false;
  const int code = app.currentCode();
  definer::Workspace& w = *app.workspace;
  DialogSink sink(app);
  const std::string live = w.folders.databaseFile(code, "fdef.def");
  definer::ListReadResult read =
      definer::readDefinitionFile(w.fs, live, w.folders.databaseFile(code, "dblink.inf"), sink);
  if (!read.list) return false;
  FieldEdit edit{&app, std::move(*read.list), 0, {}};
  bool found = false;
  // Bounded by fieldCount and not by the size of nodes, because the list can carry an empty node
  // after its last field. If two fields had the same name, the later one would be taken.
  for (size_t i = 0; i < edit.list.fieldCount(); ++i) {
    if (edit.list.nodes[i].name == choice.field) edit.index = i, found = true;
  }
  if (!found) {
    app.messages.show("A097");
    return false;
  }
  const definer::FieldDef& node = edit.list.nodes[edit.index];
  if (node.type == kAutomaticCode) {
    app.messages.show("A094");
    return false;
  }
  if (node.type == kStructure) {
    app.messages.show("A093");
    return false;
  }
  // The old state is copied before the dialog, because an accepted page replaces the whole list
  // and with it the field that node refers to.
  edit.before = definer::modify::stateOf(node);
  if (runDialog(app, "MODCAMPOPROC", nullptr, ModCampoProc, &edit) != 1) return false;
  const auto after = definer::modify::stateOf(edit.list.nodes[edit.index]);
  // The page's own check knew only the old type; this one weighs the new type as well.
  if (definer::modify::shorteningRefused(edit.before.type, after.type, after.length, edit.before.length)) {
    app.messages.show("A095");
    return false;
  }
  // A next record number of 2 or more counts as populated, 1 as empty.
  const bool populated = choice.definition->optionLong(definition::kNextRecord) >= 2;
  const auto plan = definer::modify::planModification(edit.before, after, populated);
  if (!plan) {
    app.messages.show("A097");
    return false;
  }
  // Only a new type or length asks for the user's consent. A new name or changed checks alone go
  // straight to the work.
  if (edit.before.type != after.type || edit.before.length != after.length) {
    FieldWarning warning{&app, 3};
    if (runDialog(app, "MSGCAMPOPROC", nullptr, MsgCampoProc, &warning) != 1) return false;
    // Records entered for the old field set and not yet indexed.
    if (plan->storesSetAside) app.messages.show("A130");
  }
  if (plan->warnFullText) app.messages.show("A098");

  const auto outcome = runRestructuring(app, *choice.definition, [&](File& lock, const auto& target, auto& host) {
    definer::modify::ModifyRequest r;
    // Copies the common target into the base part of the request; the members below belong to
    // modifying alone. The pointer to edit.list stays valid because the work ends before this
    // function returns.
    static_cast<definer::modify::RestructureTarget&>(r) = target;
    r.list = &edit.list;
    r.before = edit.before;
    // Looked up by the new code, since the page may have changed it. Fields without an autonumber
    // entry keep the request's default.
    if (const definition::AutonumberEntry* e = edit.list.autonumbers.find(after.code)) r.autonumberPrefix = e->prefix.size();
    return definer::modify::modificaCampo(*app.files, lock, r, host);
  });
  return outcome.result == definer::modify::ModifyResult::committed;
}

// The common frame of modifying, deleting and inserting: it shows the abort window, takes the
// lock, calls the work once and undoes its window changes in the end. If the lock is not obtained,
// the work is not called and the default outcome is returned.
definer::modify::ModifyOutcome runRestructuring(Plandor& app, const definition::Definition& chosenFrom,
                                                const RestructureWork& work) {
  const int code = app.currentCode();
  definer::Workspace& w = *app.workspace;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  HWND abortWindow = createAbortModDlg(app, app.window);
  // The main window is disabled because the host's message loop would otherwise let the user start
  // another command in the middle of the work.
  if (app.window) EnableWindow(app.window, FALSE);
  SessionLock lock(app);
  definer::modify::ModifyOutcome outcome;
  if (lock.take()) {
    w.fs.makeDirectory(w.folders.localFolder(code));
    definer::modify::RestructureTarget target;
    target.databaseFolder = w.folders.databaseFolder(code) + w.folders.separator;
    target.localFolder = w.folders.localFolder(code) + w.folders.separator;
    target.code = static_cast<int16_t>(code);
    target.codePage = w.codePage;
    // Only the address is kept, so the caller's definition must live until the work has returned.
    target.chosenFrom = &chosenFrom;
    PlandorRestructureHost host(app, abortWindow);
    outcome = work(lock.definition(), target, host);
    // The running sessions learn of the new definition before the lock goes;
    // after a commit left to the next opening too, so that they read the
    // blank mark and finish it rather than read on with the old fields.
    if (outcome.result == definer::modify::ModifyResult::committed || outcome.pending) lock.changed();
    lock.release();
  }
  // Enabled before the abort window is destroyed: with its owner still disabled, Windows would
  // activate some other window instead.
  if (app.window) EnableWindow(app.window, TRUE);
  if (abortWindow) DestroyWindow(abortWindow);
  SetCursor(old);
  return outcome;
}

}  // namespace tolmeris::plandor
