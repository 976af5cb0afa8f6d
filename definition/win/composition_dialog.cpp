// The composition of a database's definition field by field: one page per
// field with its checks, the option dialogs that some field types ask for,
// and the checks of the whole definition at Ok. Every rule lives in the
// definition core; the procedure only moves texts between it and the controls.
#include <algorithm>
#include <cstring>
#include <string>

#include "definition_checks.h"
#include "field_store.h"
#include "hints.h"
#include "plandor.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::plandor {

namespace {

// The option dialogs behind a page, answered by the user.
class DialogPrompts : public definer::FieldPrompts {
 public:
  DialogPrompts(Plandor& app, HWND owner) : app_(app), owner_(owner) {}

  // A dialog result other than 1, be it a cancel or a dialog that could not open, becomes nullopt,
  // so the caller can tell it from a name that was confirmed empty.
  std::optional<std::string> automaticCodeName() override {
    std::string name;
    if (runDialog(app_, "CODAUTOM", owner_, CodAutomProc, &name) != 1) return std::nullopt;
    return name;
  }

  std::optional<std::pair<std::string, std::string>> autonumber(const definer::FieldDef&) override {
    std::pair<std::string, std::string> typed;
    if (runDialog(app_, "AUTOINCPROC", owner_, AutoIncProc, &typed) != 1) return std::nullopt;
    return typed;
  }

  std::optional<definer::SubFieldTable> structure(const definer::FieldDef& field,
                                                  const definer::FieldList& list) override {
    // The editor's window class is registered first, because Windows cannot create a dialog whose
    // template names an unregistered class. A failed registration counts as a cancel.
    if (!registerGridEditor(app_.instance ? app_.instance : GetModuleHandleA(nullptr))) return std::nullopt;
    // The result starts as nullopt, and the caller gets a table only when the dialog ended with 1
    // and also filled it in.
    StructureEdit edit{&app_, &list, field.structure, std::nullopt};
    if (runDialog(app_, "STRUTTURAPROC", owner_, StrutturaProc, &edit) != 1 || !edit.result) return std::nullopt;
    return std::move(edit.result);
  }

  std::optional<std::string> linkedDatabase(const definer::FieldDef& field) override {
    // The choice starts from the database the field is linked to now; the dialog writes its answer
    // into the same member, which is read back only after a result of 1.
    LinkChoice choice{&app_, field.name, field.linkedDatabase};
    if (runDialog(app_, "DBLINKPROC", owner_, DBLinkProc, &choice) != 1) return std::nullopt;
    return choice.database;
  }

 private:
  Plandor& app_;
  HWND owner_;
};

}  // namespace

// Gives code outside this file the same prompts as the pages use. They hold the application by
// reference, so it must outlive them.
std::unique_ptr<definer::FieldPrompts> dialogPrompts(Plandor& app, HWND owner) {
  return std::make_unique<DialogPrompts>(app, owner);
}

namespace {

// ---- Composition pages

definer::PageInput readPage(HWND dialog) {
  definer::PageInput in;
  in.name = win::controlText(dialog, IDC_DEF_FIELD_NAME);
  in.code = win::controlText(dialog, IDC_DEF_FIELD_CODE);
  in.length = win::controlText(dialog, IDC_DEF_FIELD_LENGTH);
  // LB_GETCURSEL gives LB_ERR when no row is selected, and the type is then 0. Otherwise the type
  // comes from the row's item data, so the order of the rows does not matter.
  const LRESULT at = SendDlgItemMessageA(dialog, IDC_DEF_FIELD_TYPES, LB_GETCURSEL, 0, 0);
  in.type =
      at == LB_ERR ? 0 : static_cast<int>(SendDlgItemMessageA(dialog, IDC_DEF_FIELD_TYPES, LB_GETITEMDATA, at, 0));
  in.indexed = win::isChecked(dialog, IDC_DEF_INDEXED);
  in.spanText = win::isChecked(dialog, IDC_DEF_SPAN_TEXT);
  in.required = win::isChecked(dialog, IDC_DEF_REQUIRED);
  in.noDuplicates = win::isChecked(dialog, IDC_DEF_NO_DUPLICATES);
  return in;
}

// The type and the check boxes do not count: a page on which only those were touched is still
// blank, and leaving it removes the field or keeps the empty last page.
bool blankPage(const definer::PageInput& in) {
  return in.name.empty() && in.code.empty() && in.length.empty();
}

// Finds the row by its item data. A type that is not in the list selects the first row, so a page
// always opens with a type selected as long as the list has rows.
void selectType(HWND dialog, int type) {
  HWND list = GetDlgItem(dialog, IDC_DEF_FIELD_TYPES);
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT k = 0; k < n; ++k) {
    if (SendMessageA(list, LB_GETITEMDATA, k, 0) == type) {
      SendMessageA(list, LB_SETCURSEL, k, 0);
      return;
    }
  }
  SendMessageA(list, LB_SETCURSEL, 0, 0);
}

void showPage(HWND dialog, Composition& c) {
  // Setting an edit control's text sends EN_CHANGE at once, and that reaches markChanged. Without
  // this flag, merely showing a stored field would turn its state from 0 to 2, and it would be
  // stored again on leaving.
  c.filling = true;
  const definer::FieldDef& node = c.list.nodes[c.page];
  const std::string title = c.app->messages.text("A125", std::to_string(c.page + 1)).value_or("");
  SetDlgItemTextA(dialog, IDC_DEF_FIELD_GROUP, title.c_str());
  // A node with neither name nor code is a new field: it starts as indexed, with the other checks
  // off and the type looked up as 0.
  if (node.name.empty() && node.code.empty()) {
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_NAME, "");
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_CODE, "");
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_LENGTH, "");
    selectType(dialog, 0);
    win::setChecked(dialog, IDC_DEF_INDEXED, true);
    win::setChecked(dialog, IDC_DEF_SPAN_TEXT, false);
    win::setChecked(dialog, IDC_DEF_REQUIRED, false);
    win::setChecked(dialog, IDC_DEF_NO_DUPLICATES, false);
  } else {
    const definer::PageView view = definer::showField(node);
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_NAME, node.name.c_str());
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_CODE, node.code.c_str());
    // A length of 0 is shown as an empty text, not as "0".
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_LENGTH, view.shownLength > 0 ? std::to_string(view.shownLength).c_str() : "");
    selectType(dialog, view.baseType);
    win::setChecked(dialog, IDC_DEF_INDEXED, view.indexed);
    win::setChecked(dialog, IDC_DEF_SPAN_TEXT, view.spanText);
    win::setChecked(dialog, IDC_DEF_REQUIRED, node.checks.required);
    win::setChecked(dialog, IDC_DEF_NO_DUPLICATES, node.checks.noDuplicates);
  }
  c.filling = false;
  SetFocus(GetDlgItem(dialog, IDC_DEF_FIELD_NAME));
}

// What leaving did to the page index. After refused the caller must stay on the page; after kept
// the index still means the same field; after removed it already means the field that followed.
enum class Left { refused, kept, removed };

// Leaves the current page: an emptied page goes from the list, a new or
// changed one is stored through the page store (its option dialogs
// included); the page of a new field that was stored gets a new empty page
// after it.
Left leavePage(HWND dialog, Composition& c) {
  const definer::PageInput in = readPage(dialog);
  // The last node is the page that takes the next new field. When blank it stays in the list, so
  // the list does not run empty and size() - 1 remains a valid index.
  const bool tail = c.page + 1 == c.list.nodes.size();
  if (blankPage(in)) {
    if (tail) return Left::kept;
    c.list.removeAt(c.page);
    c.page = std::min(c.page, c.list.nodes.size() - 1);
    return Left::removed;
  }
  definer::FieldDef& node = c.list.nodes[c.page];
  // State 0 alone is not enough: a node without name or code has not been stored yet and must go
  // through storeField, whatever its state.
  const bool saved = !node.name.empty() && !node.code.empty() && node.state == 0;
  if (saved) return Left::kept;
  DialogPrompts prompts(*c.app, dialog);
  DialogSink sink(*c.app);
  if (definer::storeField(c.list, c.page, in, prompts, sink) != 1) return Left::refused;
  if (tail) {
    // A new field of a redefinition follows the highest number in use.
    int next = c.list.nodes[c.page].number + 1;
    // The highest number matters because fields can stand out of order: with the numbers 1, 5 and
    // 3, the last node alone would give 4, while the loop raises it to 6.
    if (c.redefinition) {
      for (const definer::FieldDef& f : c.list.nodes) next = std::max(next, f.number + 1);
    }
    c.list.appendTail(next);
  }
  return Left::kept;
}

void markChanged(Composition& c) {
  if (c.filling) return;
  definer::FieldDef& node = c.list.nodes[c.page];
  // Only an unchanged node turns to 2; a node with another state keeps it.
  if (node.state == 0) node.state = 2;
}

// The open page is stored first, so that the checks see what was just typed. The dialog ends with
// 1 only after every check has passed, and the callers write the definition on that result alone.
void compositionOk(HWND dialog, Composition& c) {
  if (leavePage(dialog, c) == Left::refused) return;
  const std::vector<definer::DefinitionError> errors = definer::checkDefinition(c.list);
  if (!errors.empty()) {
    ErrorView view{c.app, errorTexts(*c.app, errors)};
    runDialog(*c.app, "VIEWERRORI", dialog, ViewErroriProc, &view);
    // Leaving the page may have removed its field or appended a new last page, so the controls are
    // filled again from the node that the index now means.
    showPage(dialog, c);
    return;
  }
  if (definer::nothingIndexed(c.list)) {
    c.app->messages.show("A075");
    showPage(dialog, c);
    return;
  }
  // The confirmation is asked for a redefinition only; a new database goes straight on.
  if (c.redefinition && !c.app->messages.confirm(dialog, "A114")) {
    showPage(dialog, c);
    return;
  }
  c.app->messages.show("A041");
  EndDialog(dialog, 1);
}

void compositionCommand(HWND dialog, Composition& c, int id, int notification) {
  switch (id) {
    case IDC_DEF_FIELD_NAME:
    case IDC_DEF_FIELD_CODE:
    case IDC_DEF_FIELD_LENGTH:
      // Edit controls also report focus and scrolling through the same command, so only a real
      // change of text marks the field.
      if (notification == EN_CHANGE) markChanged(c);
      return;
    case IDC_DEF_FIELD_TYPES:
      if (notification == LBN_SELCHANGE) markChanged(c);
      return;
    case IDC_DEF_INDEXED:
    case IDC_DEF_SPAN_TEXT:
    case IDC_DEF_REQUIRED:
    case IDC_DEF_NO_DUPLICATES:
      if (notification == BN_CLICKED) markChanged(c);
      return;
    case IDC_DEF_NEXT: {
      const Left left = leavePage(dialog, c);
      if (left == Left::refused) return;
      // After a removal the following field has already moved to this index. If field 1 was
      // emptied, old field 2 is now at 1, and a further step would skip it. On a blank last page
      // the index stays.
      if (left == Left::kept && c.page + 1 < c.list.nodes.size()) ++c.page;
      showPage(dialog, c);
      return;
    }
    case IDC_DEF_PREVIOUS: {
      if (c.page == 0) {
        win::messageBeep();
        return;
      }
      const definer::PageInput in = readPage(dialog);
      const definer::FieldDef& node = c.list.nodes[c.page];
      const bool unsaved = node.name.empty() || node.code.empty();
      if (blankPage(in)) {
        leavePage(dialog, c);
      } else if (node.state != 0 || unsaved) {
        // Going back asks before it stores. Yes stores the page, and a refusal keeps the user on
        // it; no goes back without storing what was typed.
        if (c.app->messages.ask(dialog, "A127") && leavePage(dialog, c) == Left::refused) return;
      }
      // The index is brought into range before the step back, since a removal has shortened the
      // list. With field 2 removed, old field 3 stands at 2 and the step leads to field 1.
      c.page = std::min(c.page, c.list.nodes.size() - 1);
      if (c.page > 0) --c.page;
      showPage(dialog, c);
      return;
    }
    case IDC_DEF_ADD_PAGE:
      if (leavePage(dialog, c) == Left::refused) return;
      // Storing a new last field has appended an empty page after it, so the last index is read
      // only after leaving.
      c.page = c.list.nodes.size() - 1;
      showPage(dialog, c);
      return;
    case IDC_DEF_DELETE_PAGE:
      // The last page cannot be deleted, since it takes the next new field; this also keeps at
      // least one node in the list.
      if (c.page + 1 == c.list.nodes.size()) {
        win::messageBeep();
        return;
      }
      c.list.removeAt(c.page);
      c.page = std::min(c.page, c.list.nodes.size() - 1);
      showPage(dialog, c);
      return;
    case IDOK:  // "Insert"
      if (!c.list.insertBefore(c.page)) {
        win::messageBeep();
        return;
      }
      showPage(dialog, c);
      return;
    // Acceptance has an id of its own, because IDOK belongs to the insert button in this dialog.
    case IDC_DEF_OK:
      compositionOk(dialog, c);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    default:
      return;
  }
}

// The hint of the area of the page under the mouse; the hint buttons show
// their own.
void areaHintAt(HWND dialog, Composition& c, HWND under) {
  if (!c.app->hints) return;
  char cls[16] = {};
  GetClassNameA(under, cls, sizeof cls);
  if (std::strcmp(cls, "ButtonWnd") == 0) return;
  // The dialog itself has no control id, so the bare background is passed on as 0.
  const int id = under == dialog ? 0 : GetDlgCtrlID(under);
  POINT p;
  GetCursorPos(&p);
  RECT group;
  GetWindowRect(GetDlgItem(dialog, IDC_DEF_FIELD_GROUP), &group);
  const int area = definer::compositionArea(id, readPage(dialog).type, PtInRect(&group, p) != FALSE);
  const std::string code = definer::areaHint(area);
  // This runs on every mouse move, so a hint that is already showing is not shown again.
  if (!code.empty() && code != c.app->shownHint) showHint(*c.app, code, false);
}

}  // namespace

INT_PTR CALLBACK ComposizioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows sends a dialog some messages before WM_INITDIALOG, when no composition is known yet;
  // hence the checks for null below.
  Composition* c = win::dialogParam<Composition>(dialog, message, lParam);
  return guardedDialog(dialog, c ? c->app : nullptr, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SetDlgItemTextA(dialog, IDC_DEF_COMPOSED_DATABASE, c->app->currentName().c_str());
      SendDlgItemMessageA(dialog, IDC_DEF_FIELD_NAME, EM_LIMITTEXT, 30, 0);
      SendDlgItemMessageA(dialog, IDC_DEF_FIELD_CODE, EM_LIMITTEXT, 3, 0);
      SendDlgItemMessageA(dialog, IDC_DEF_FIELD_LENGTH, EM_LIMITTEXT, 6, 0);
      // The types must be in the list before showPage, which selects one of them by its code.
      win::fillList(
          GetDlgItem(dialog, IDC_DEF_FIELD_TYPES), c->app->fieldTypes, [](const TypeEntry& t) { return t.name; },
          [](const TypeEntry& t) { return t.code; });
      c->page = std::min(c->page, c->list.nodes.size() - 1);
      showPage(dialog, *c);
      return FALSE;  // the focus was set on the name
    }
    if (message == WM_SETCURSOR && HIWORD(lParam) == WM_MOUSEMOVE) {
      if (c) areaHintAt(dialog, *c, reinterpret_cast<HWND>(wParam));
      return FALSE;
    }
    if (message != WM_COMMAND || !c) return FALSE;
    compositionCommand(dialog, *c, LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  });
}

}  // namespace tolmeris::plandor
