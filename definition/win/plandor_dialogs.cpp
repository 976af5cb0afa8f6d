// The dialogs of plandor: naming, renaming and deleting a database, the
// composition of a new database field by field with its checks, and the
// option dialogs that some field types ask for. Every rule lives in the
// definition core; the procedures only move texts between it and the
// controls.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "definition_checks.h"
#include "field_store.h"
#include "hints.h"
#include "plandor.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::plandor {

namespace {

// Reads at most 511 characters. Longer text is cut, and the zeroed buffer gives an empty string
// when the control is missing or empty.
std::string itemText(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Returns what keepParam stored. Windows sends some messages before WM_INITDIALOG, so the pointer
// is null until then and the procedures test it before use. The cast is unchecked: T must be the
// very type whose address was given to runDialog.
template <typename T>
T* dialogParam(HWND dialog) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void keepParam(HWND dialog, LPARAM lParam) { SetWindowLongPtrA(dialog, DWLP_USER, lParam); }

// Blocks until the procedure calls EndDialog, so param may point to a local of the caller. The
// result is EndDialog's value, or 0 or -1 when the dialog cannot be created. Callers compare with
// 1, which makes a failed creation count as a cancel.
INT_PTR runDialog(Plandor& app, const char* name, HWND owner, DLGPROC proc, void* param) {
  return DialogBoxParamA(app.definitionSet, name, owner ? owner : app.window, proc, reinterpret_cast<LPARAM>(param));
}

// The catalogue's names in a list box, each with its code as item data.
void fillCatalogue(HWND list, const Plandor& app, int except = 0) {
  for (const catalogue::RecordCatalogo& r : app.catalogue->databases()) {
    // DBLinkProc passes the current database here so that its own name is not offered as a link
    // target.
    if (r.code == except) continue;
    // The returned row is used for the item data because a sorting list box may put the name
    // elsewhere than at the end. A negative row means the string was not added.
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.name.c_str()));
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), r.code);
  }
}

// The option dialogs behind a page, answered by the user.
class DialogPrompts : public definer::FieldPrompts {
 public:
  // The owner is the composition dialog, which stays disabled while an option dialog is open above
  // it.
  DialogPrompts(Plandor& app, HWND owner) : app_(app), owner_(owner) {}

  // A cancel gives nullopt, while OK on an empty box gives an empty string. The two answers must
  // stay distinct for the core.
  std::optional<std::string> automaticCodeName() override {
    std::string name;
    if (runDialog(app_, "CODAUTOM", owner_, CodAutomProc, &name) != 1) return std::nullopt;
    return name;
  }

  // Both texts are handed back as typed. AutoIncProc limits their length but does not check their
  // content, so that is left to the core.
  std::optional<std::pair<std::string, std::string>> autonumber(const definer::FieldDef&) override {
    std::pair<std::string, std::string> typed;
    if (runDialog(app_, "AUTOINCPROC", owner_, AutoIncProc, &typed) != 1) return std::nullopt;
    return typed;
  }

  std::optional<definer::SubFieldTable> structure(const definer::FieldDef& field,
                                                  const definer::FieldList& list) override {
    // The grid editor is registered before the dialog runs, and a failure there is answered like a
    // cancel.
    if (!registerGridEditor(app_.instance ? app_.instance : GetModuleHandleA(nullptr))) return std::nullopt;
    // The editor starts from the structure the field already has, and result stays empty until the
    // procedure fills it. Both the return value 1 and a filled result are needed below.
    StructureEdit edit{&app_, &list, field.structure, std::nullopt};
    if (runDialog(app_, "STRUTTURAPROC", owner_, StrutturaProc, &edit) != 1 || !edit.result) return std::nullopt;
    // A member is not moved implicitly on return, so without std::move the whole table would be
    // copied.
    return std::move(edit.result);
  }

  std::optional<std::string> linkedDatabase(const definer::FieldDef& field) override {
    // The present link prefills the dialog. DBLinkProc overwrites database only on OK, and a
    // cancel returns nullopt, so the field keeps its old link.
    LinkChoice choice{&app_, field.name, field.linkedDatabase};
    if (runDialog(app_, "DBLINKPROC", owner_, DBLinkProc, &choice) != 1) return std::nullopt;
    return choice.database;
  }

 private:
  Plandor& app_;
  HWND owner_;
};

// ---- Composition pages

definer::PageInput readPage(HWND dialog) {
  definer::PageInput in;
  in.name = itemText(dialog, IDC_DEF_FIELD_NAME);
  in.code = itemText(dialog, IDC_DEF_FIELD_CODE);
  in.length = itemText(dialog, IDC_DEF_FIELD_LENGTH);
  const LRESULT at = SendDlgItemMessageA(dialog, IDC_DEF_FIELD_TYPES, LB_GETCURSEL, 0, 0);
  // The type is the item data of the selected row, not its position, so the order of the list does
  // not matter. No selection gives type 0.
  in.type = at == LB_ERR ? 0 : static_cast<int>(SendDlgItemMessageA(dialog, IDC_DEF_FIELD_TYPES, LB_GETITEMDATA, at, 0));
  in.indexed = checked(dialog, IDC_DEF_INDEXED);
  in.spanText = checked(dialog, IDC_DEF_SPAN_TEXT);
  in.required = checked(dialog, IDC_DEF_REQUIRED);
  in.noDuplicates = checked(dialog, IDC_DEF_NO_DUPLICATES);
  return in;
}

// Only the three texts count. A page where just a type or a check box was touched is still blank,
// since showPage presets those controls on a new page too.
bool blankPage(const definer::PageInput& in) { return in.name.empty() && in.code.empty() && in.length.empty(); }

// Looks for the row whose item data is the type and falls back to the first row when none matches.
// LB_SETCURSEL sends no LBN_SELCHANGE, so this does not mark the page as changed.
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
  // Setting an edit control's text sends EN_CHANGE at once, which reaches markChanged through
  // compositionCommand. Without this flag, merely showing a stored field would mark it as changed
  // and store it again on leaving.
  c.filling = true;
  const definer::FieldDef& node = c.list.nodes[c.page];
  // Pages count from 0 in the list and from 1 on screen: page 0 is titled with 1.
  const std::string title = c.app->messages.text("A125", std::to_string(c.page + 1)).value_or("");
  SetDlgItemTextA(dialog, IDC_DEF_FIELD_GROUP, title.c_str());
  // A node with neither name nor code has not been filled in yet, so the controls get the presets
  // of a new field, with only the index box ticked.
  if (node.name.empty() && node.code.empty()) {
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_NAME, "");
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_CODE, "");
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_LENGTH, "");
    selectType(dialog, 0);
    check(dialog, IDC_DEF_INDEXED, true);
    check(dialog, IDC_DEF_SPAN_TEXT, false);
    check(dialog, IDC_DEF_REQUIRED, false);
    check(dialog, IDC_DEF_NO_DUPLICATES, false);
  } else {
    const definer::PageView view = definer::showField(node);
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_NAME, node.name.c_str());
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_CODE, node.code.c_str());
    // A length of 0 is shown as an empty box. The temporary string lives until the call has
    // returned, so its pointer is valid for the whole call.
    SetDlgItemTextA(dialog, IDC_DEF_FIELD_LENGTH, view.shownLength > 0 ? std::to_string(view.shownLength).c_str() : "");
    selectType(dialog, view.baseType);
    check(dialog, IDC_DEF_INDEXED, view.indexed);
    check(dialog, IDC_DEF_SPAN_TEXT, view.spanText);
    check(dialog, IDC_DEF_REQUIRED, node.checks.required);
    check(dialog, IDC_DEF_NO_DUPLICATES, node.checks.noDuplicates);
  }
  c.filling = false;
  SetFocus(GetDlgItem(dialog, IDC_DEF_FIELD_NAME));
}

// Tells the caller where c.page stands. After refused the user must stay on the page; after kept
// the index still means the same page; after removed the following page has moved into that index,
// so Next must not advance again.
enum class Left { refused, kept, removed };

// Leaves the current page: an emptied page goes from the list, a new or
// changed one is stored through the page store (its option dialogs
// included); the page of a new field that was stored gets a new empty page
// after it.
Left leavePage(HWND dialog, Composition& c) {
  const definer::PageInput in = readPage(dialog);
  // The last node is the open page on which a new field is typed. The list needs such a page at
  // its end, so it is not removed when blank, and filling it brings a new one.
  const bool tail = c.page + 1 == c.list.nodes.size();
  if (blankPage(in)) {
    if (tail) return Left::kept;
    c.list.removeAt(c.page);
    // With four nodes and page 2 emptied, three remain and page 2 is now the former page 3.
    c.page = std::min(c.page, c.list.nodes.size() - 1);
    return Left::removed;
  }
  definer::FieldDef& node = c.list.nodes[c.page];
  // State 0 on a named and coded node means nothing was touched since it was stored. Skipping it
  // avoids asking the option dialogs again each time the user passes by.
  const bool saved = !node.name.empty() && !node.code.empty() && node.state == 0;
  if (saved) return Left::kept;
  DialogPrompts prompts(*c.app, dialog);
  DialogSink sink(*c.app);
  // Any result but 1 keeps the user on the page, for example after a cancelled option dialog. The
  // list is read by index again after this call instead of through node.
  if (definer::storeField(c.list, c.page, in, prompts, sink) != 1) return Left::refused;
  if (tail) {
    // A new field of a redefinition follows the highest number in use.
    int next = c.list.nodes[c.page].number + 1;
    // If the stored field has number 5 and the list goes up to 7, next rises from 6 to 8, so the
    // new page does not take a number that is already used. A new database simply counts on from
    // the stored field.
    if (c.redefinition) {
      for (const definer::FieldDef& f : c.list.nodes) next = std::max(next, f.number + 1);
    }
    c.list.appendTail(next);
  }
  return Left::kept;
}

// Moves only state 0 to 2. A node in another state already differs from 0, which is what leavePage
// tests, so it keeps its state.
void markChanged(Composition& c) {
  if (c.filling) return;
  definer::FieldDef& node = c.list.nodes[c.page];
  if (node.state == 0) node.state = 2;
}

void compositionOk(HWND dialog, Composition& c) {
  // The checks below work on the list, not on the controls, so the open page has to be stored
  // first. A refusal leaves the dialog as it is, with the typed texts in place.
  if (leavePage(dialog, c) == Left::refused) return;
  const std::vector<definer::DefinitionError> errors = definer::checkDefinition(c.list);
  if (!errors.empty()) {
    ErrorView view{c.app, errorTexts(*c.app, errors)};
    runDialog(*c.app, "VIEWERRORI", dialog, ViewErroriProc, &view);
    // leavePage may have removed a node or appended a tail, so the page is drawn again from the
    // list before the user goes on.
    showPage(dialog, c);
    return;
  }
  if (definer::nothingIndexed(c.list)) {
    c.app->messages.show("A075");
    showPage(dialog, c);
    return;
  }
  // Only a redefinition asks for confirmation. Declining returns to the composition with
  // everything kept in the list.
  if (c.redefinition && !c.app->messages.confirm(dialog, "A114")) {
    showPage(dialog, c);
    return;
  }
  c.app->messages.show("A041");
  // Result 1 is the caller's signal to write the database from c.list. The list lives in the
  // caller's Composition and outlasts the dialog.
  EndDialog(dialog, 1);
}

void compositionCommand(HWND dialog, Composition& c, int id, int notification) {
  switch (id) {
    case IDC_DEF_FIELD_NAME:
    case IDC_DEF_FIELD_CODE:
    case IDC_DEF_FIELD_LENGTH:
      // Edit controls also send other notifications, such as focus changes, which must not mark
      // the field as changed.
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
      // On a blank last page there is nothing further, so the index stays. After a removal the
      // next page already sits at this index: emptying page 1 of four shows the former page 2
      // without a step.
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
      // This is a reference into the list, and leavePage can remove or append nodes. Whatever is
      // needed from it is therefore worked out before that call.
      const definer::FieldDef& node = c.list.nodes[c.page];
      const bool unsaved = node.name.empty() || node.code.empty();
      // Blank pages are left without a question: one in the middle is dropped, the last one stays.
      if (blankPage(in)) {
        leavePage(dialog, c);
      } else if (node.state != 0 || unsaved) {
        // Answering no moves on without storing the typed texts. Answering yes stores them, and a
        // refusal keeps the user here.
        if (c.app->messages.ask(dialog, "A127") && leavePage(dialog, c) == Left::refused) return;
      }
      c.page = std::min(c.page, c.list.nodes.size() - 1);
      // The step back is right after a removal too: when page 2 is dropped, index 2 holds the
      // former page 3, and going down to 1 reaches the page that stood before the dropped one.
      if (c.page > 0) --c.page;
      showPage(dialog, c);
      return;
    }
    case IDC_DEF_ADD_PAGE:
      if (leavePage(dialog, c) == Left::refused) return;
      // If the page just left was the last one and got stored, leavePage has appended a new one,
      // and this goes to it.
      c.page = c.list.nodes.size() - 1;
      showPage(dialog, c);
      return;
    case IDC_DEF_DELETE_PAGE:
      // The open page at the end cannot be deleted, which also keeps the list from running empty.
      if (c.page + 1 == c.list.nodes.size()) {
        win::messageBeep();
        return;
      }
      c.list.removeAt(c.page);
      c.page = std::min(c.page, c.list.nodes.size() - 1);
      showPage(dialog, c);
      return;
    // IDOK does not close this dialog. Finishing the composition is bound to IDC_DEF_OK below.
    case IDOK:  // "Insert"
      if (!c.list.insertBefore(c.page)) {
        win::messageBeep();
        return;
      }
      showPage(dialog, c);
      return;
    case IDC_DEF_OK:
      compositionOk(dialog, c);
      return;
    case IDCANCEL:
      // Result 0 makes newDatabase withdraw the new database and redefineDatabase discard its work
      // copy.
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
  // The dialog's own background has no control id and is passed as 0.
  const int id = under == dialog ? 0 : GetDlgCtrlID(under);
  POINT p;
  GetCursorPos(&p);
  RECT group;
  GetWindowRect(GetDlgItem(dialog, IDC_DEF_FIELD_GROUP), &group);
  // The type comes from the list box as it stands now, not from the stored node, so the hint
  // follows an unsaved choice. The mouse position and the group's rectangle are both in screen
  // coordinates and need no conversion.
  const int area = definer::compositionArea(id, readPage(dialog).type, PtInRect(&group, p) != FALSE);
  const std::string code = definer::areaHint(area);
  // This runs on each mouse move, so a hint that is already the shown one is not asked for again.
  if (!code.empty() && code != c.app->shownHint) showHint(*c.app, code, false);
}

// The four test names must have consecutive string ids: test 1 gives IDS_CHECK_GREATER_THAN itself
// and test 3 the id two above it. Anything outside 1 to 4 gives an empty text, which the callers
// can append without harm.
std::string testName(const Plandor& app, int test) {
  if (test < 1 || test > 4) return "";
  return app.mainString(IDS_CHECK_GREATER_THAN + test - 1);
}

}  // namespace

std::vector<std::string> errorTexts(const Plandor& app, const std::vector<definer::DefinitionError>& errors) {
  std::vector<std::string> texts;
  for (const definer::DefinitionError& e : errors) {
    // With test -1 the error carries a message code in text instead of a field name. If the
    // message table has no such entry, the code itself is shown.
    if (e.test == -1) {
      texts.push_back(const_cast<Plandor&>(app).messages.text(e.text).value_or(e.text));
      continue;
    }
    std::string t = app.mainString(IDS_FIELD_HEADING) + "'" + e.text + "', ";
    const std::string place = app.mainString(e.where == 1 ? IDS_CHECK_IN_CONDITION : IDS_CHECK_IN_CONTROL);
    // The order of the branches matters: the kind is tested first, and declaredLength only counts
    // for errors of the remaining kinds. An error with kDigits gives the field heading, the wrong
    // content text with the digits text in brackets, the place and then the test's name.
    if (e.kind == definer::DefinitionError::kUniqueKey) {
      t += app.mainString(IDS_CHECK_UNIQUE_KEY);
    } else if (e.kind == definer::DefinitionError::kDigits || e.kind == definer::DefinitionError::kLetters) {
      t += app.mainString(IDS_CHECK_WRONG_CONTENT) + "(" +
           app.mainString(e.kind == definer::DefinitionError::kDigits ? IDS_CHECK_DIGITS : IDS_CHECK_LETTERS) + ") " +
           place + testName(app, e.test);
    } else if (e.declaredLength > 0) {
      t += app.mainString(IDS_CHECK_LENGTH_EXCEEDED) + "(" + std::to_string(e.declaredLength) + ") " + place +
           testName(app, e.test);
    } else {
      const std::string name = testName(app, e.test);
      t += app.mainString(IDS_CHECK_VALUE_REFUSED) + (name.empty() ? "" : "(" + name + ") ") +
           app.mainString(IDS_CHECK_IN_CONDITION);
    }
    texts.push_back(t);
  }
  return texts;
}

// ---- Dialog procedures

INT_PTR CALLBACK NomeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // No exception may travel through the Windows code that calls a dialog procedure. It is caught
  // here and the dialog ends with 0, which the commands treat as a cancel.
  try {
    if (message == WM_INITDIALOG) {
      keepParam(dialog, lParam);
      SendDlgItemMessageA(dialog, IDC_DEF_DATABASE_NAME, EM_LIMITTEXT, definer::kMaxDatabaseName, 0);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    Plandor* app = dialogParam<Plandor>(dialog);
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (LOWORD(wParam) != IDOK || !app) return FALSE;
    const std::string typed = itemText(dialog, IDC_DEF_DATABASE_NAME);
    const std::string name = definer::databaseNameOf(typed);
    // The kind is 0 with the query server box ticked and 1 without it.
    const int kind = checked(dialog, IDC_DEF_QUERY_SERVER) ? 0 : 1;
    DialogSink sink(*app);
    // The core gets the text as typed, while the cleaned name is kept for setCurrentDatabase. The
    // question A128 is passed as a callback, so it appears only if the core asks it.
    const int code = definer::nameNewDatabase(
        *app->workspace, *app->catalogue, typed, kind, [&] { return app->messages.ask(dialog, "A128"); }, sink);
    // A positive result is the new database's code and a negative one ends the dialog as a cancel.
    // With 0 the dialog stays open for another try, and the box is cleared only when the name is
    // empty or starts with a space.
    if (code > 0) {
      app->setCurrentDatabase(code, name, kind);
      EndDialog(dialog, 1);
    } else if (code < 0) {
      EndDialog(dialog, 0);
    } else if (name.empty() || name[0] == ' ') {
      SetDlgItemTextA(dialog, IDC_DEF_DATABASE_NAME, "");
    }
    return TRUE;
  } catch (...) {
    EndDialog(dialog, 0);
    return TRUE;
  }
}

// Renames the current database, so SelDatabaseProc must have set it first, as renameDatabase does.
// Result 1 closes with success and a negative one closes as a cancel; on 0 the dialog stays open
// with the typed name.
INT_PTR CALLBACK NomeDBProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) {
      keepParam(dialog, lParam);
      SendDlgItemMessageA(dialog, IDC_DEF_DATABASE_NAME, EM_LIMITTEXT, definer::kMaxDatabaseName, 0);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    Plandor* app = dialogParam<Plandor>(dialog);
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (LOWORD(wParam) != IDOK || !app) return FALSE;
    DialogSink sink(*app);
    const int result = app->catalogue->rename(app->currentCode(), itemText(dialog, IDC_DEF_DATABASE_NAME), sink);
    if (result == 1) EndDialog(dialog, 1);
    if (result < 0) EndDialog(dialog, 0);
    return TRUE;
  } catch (...) {
    EndDialog(dialog, 0);
    return TRUE;
  }
}

// Serves the templates SELECT, RENDATABASE, DELETEDATABASE and SELDATABASE, which therefore have
// to share the list's control id. Its outcome is not a return value but the application's current
// database, which the commands read afterwards.
INT_PTR CALLBACK SelDatabaseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) {
      keepParam(dialog, lParam);
      auto* app = reinterpret_cast<Plandor*>(lParam);
      fillCatalogue(GetDlgItem(dialog, IDC_DEF_DATABASE_LIST), *app);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    Plandor* app = dialogParam<Plandor>(dialog);
    const int id = LOWORD(wParam);
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    // A double click on a name counts as OK.
    const bool chosen = id == IDOK || (id == IDC_DEF_DATABASE_LIST && HIWORD(wParam) == LBN_DBLCLK);
    if (!chosen || !app) return FALSE;
    const LRESULT at = SendDlgItemMessageA(dialog, IDC_DEF_DATABASE_LIST, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR) {
      win::messageBeep();
      return TRUE;
    }
    const int code = static_cast<int>(SendDlgItemMessageA(dialog, IDC_DEF_DATABASE_LIST, LB_GETITEMDATA, at, 0));
    // The list holds only name and code, so the record is looked up again for its kind. If the
    // code is no longer found, the dialog beeps and stays open.
    const catalogue::RecordCatalogo* record = app->catalogue->findCode(code);
    if (!record) {
      win::messageBeep();
      return TRUE;
    }
    app->setCurrentDatabase(record->code, record->name, record->kind);
    EndDialog(dialog, 1);
    return TRUE;
  } catch (...) {
    EndDialog(dialog, 0);
    return TRUE;
  }
}

// Reads no parameter, so deleteDatabase can pass a null one. There is nothing here that could
// throw, hence no try block.
INT_PTR CALLBACK ConfermaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK ComposizioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) {
      keepParam(dialog, lParam);
      auto* c = reinterpret_cast<Composition*>(lParam);
      SetDlgItemTextA(dialog, IDC_DEF_COMPOSED_DATABASE, c->app->currentName().c_str());
      SendDlgItemMessageA(dialog, IDC_DEF_FIELD_NAME, EM_LIMITTEXT, 30, 0);
      SendDlgItemMessageA(dialog, IDC_DEF_FIELD_CODE, EM_LIMITTEXT, 3, 0);
      SendDlgItemMessageA(dialog, IDC_DEF_FIELD_LENGTH, EM_LIMITTEXT, 6, 0);
      HWND types = GetDlgItem(dialog, IDC_DEF_FIELD_TYPES);
      // Each row carries the type code that readPage and selectType work with. The table must be
      // loaded before the dialog opens, or no type can be chosen.
      for (const TypeEntry& t : c->app->fieldTypes) {
        const LRESULT at = SendMessageA(types, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.name.c_str()));
        if (at >= 0) SendMessageA(types, LB_SETITEMDATA, static_cast<WPARAM>(at), t.code);
      }
      // The list needs at least one node here: size() is unsigned, so size() - 1 of an empty list
      // would wrap to a huge index.
      c->page = std::min(c->page, c->list.nodes.size() - 1);
      showPage(dialog, *c);
      return FALSE;  // the focus was set on the name
    }
    // For WM_SETCURSOR, wParam is the window under the mouse and the high word of lParam the mouse
    // message. FALSE is returned so that Windows still sets the cursor itself.
    if (message == WM_SETCURSOR && HIWORD(lParam) == WM_MOUSEMOVE) {
      if (Composition* c = dialogParam<Composition>(dialog)) areaHintAt(dialog, *c, reinterpret_cast<HWND>(wParam));
      return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    Composition* c = dialogParam<Composition>(dialog);
    if (!c) return FALSE;
    compositionCommand(dialog, *c, LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  } catch (...) {
    win::messageBeep();
    EndDialog(dialog, 0);
    return TRUE;
  }
}

INT_PTR CALLBACK ViewErroriProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_INITDIALOG:
        keepParam(dialog, lParam);
        return TRUE;
      case WM_PAINT: {
        ErrorView* view = dialogParam<ErrorView>(dialog);
        // BeginPaint marks the window as painted. Without it and its EndPaint, Windows would keep
        // sending WM_PAINT.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        RECT client;
        GetClientRect(dialog, &client);
        HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
        FillRect(dc, &client, grey);
        DeleteObject(grey);
        HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        if (view) {
          const std::string count =
              view->app->messages.text("S087", std::to_string(view->texts.size())).value_or("");
          RECT top{20, 20, 320, 40};
          DrawTextA(dc, count.c_str(), -1, &top, DT_CENTER | DT_SINGLELINE);
          int y = 50;
          // The texts start at y 50, 110, 170, 230 and 290, so five fit before the limit of 300.
          // The dots below appear from the sixth error on, and their 5 has to change along with
          // this limit or the step of 60.
          for (size_t k = 0; k < view->texts.size() && y < 300; ++k, y += 60) {
            RECT r{20, y, 320, y + 56};
            DrawTextA(dc, view->texts[k].c_str(), -1, &r, DT_WORDBREAK);
          }
          if (view->texts.size() > 5) TextOutA(dc, 20, 340, ". . . ", 6);
        }
        // A font cannot be deleted while it is selected, so the former one goes back into the
        // device context first.
        SelectObject(dc, old);
        DeleteObject(font);
        EndPaint(dialog, &ps);
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          // Both buttons only close the list, and compositionOk ignores the result.
          EndDialog(dialog, 1);
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    EndDialog(dialog, 1);
    return TRUE;
  }
}

INT_PTR CALLBACK CodAutomProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    keepParam(dialog, lParam);
    SendDlgItemMessageA(dialog, IDC_DEF_OPTION_TEXT, EM_LIMITTEXT, definer::kMaxNameLength, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (LOWORD(wParam) != IDOK) return FALSE;
  // The caller's string is written on OK only, so a cancel leaves it untouched.
  if (auto* out = dialogParam<std::string>(dialog)) *out = itemText(dialog, IDC_DEF_OPTION_TEXT);
  EndDialog(dialog, 1);
  return TRUE;
}

INT_PTR CALLBACK AutoIncProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    keepParam(dialog, lParam);
    SendDlgItemMessageA(dialog, IDC_DEF_OPTION_LABEL, EM_LIMITTEXT, 6, 0);
    SendDlgItemMessageA(dialog, IDC_DEF_OPTION_TEXT, EM_LIMITTEXT, 11, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (LOWORD(wParam) != IDOK) return FALSE;
  // The order of the pair is fixed by the controls: first comes from IDC_DEF_OPTION_LABEL, second
  // from IDC_DEF_OPTION_TEXT. The label id is a text entry here, whereas DBLinkProc uses the same
  // id to show the field's name.
  if (auto* out = dialogParam<std::pair<std::string, std::string>>(dialog)) {
    out->first = itemText(dialog, IDC_DEF_OPTION_LABEL);
    out->second = itemText(dialog, IDC_DEF_OPTION_TEXT);
  }
  EndDialog(dialog, 1);
  return TRUE;
}

INT_PTR CALLBACK DBLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) {
      keepParam(dialog, lParam);
      auto* choice = reinterpret_cast<LinkChoice*>(lParam);
      SetDlgItemTextA(dialog, IDC_DEF_OPTION_LABEL, choice->fieldName.c_str());
      SendDlgItemMessageA(dialog, IDC_DEF_COMPOSED_DATABASE, EM_LIMITTEXT, definer::kMaxDatabaseName, 0);
      SetDlgItemTextA(dialog, IDC_DEF_COMPOSED_DATABASE, choice->database.c_str());
      fillCatalogue(GetDlgItem(dialog, IDC_DEF_LINK_DATABASES), *choice->app, choice->app->currentCode());
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto* choice = dialogParam<LinkChoice>(dialog);
    const int id = LOWORD(wParam);
    // Choosing a row only copies its name into the text box. OK reads the box alone, so a name can
    // also be typed that is not in the list.
    if (id == IDC_DEF_LINK_DATABASES && HIWORD(wParam) == LBN_SELCHANGE) {
      const LRESULT at = SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0);
      char text[64] = {};
      // LB_GETTEXT takes no buffer size, so the length is checked first. It does not count the
      // closing null: 63 characters just fit into the 64 bytes, and a longer name is not copied.
      if (at != LB_ERR && SendDlgItemMessageA(dialog, id, LB_GETTEXTLEN, at, 0) < static_cast<LRESULT>(sizeof text)) {
        SendDlgItemMessageA(dialog, id, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text));
        SetDlgItemTextA(dialog, IDC_DEF_COMPOSED_DATABASE, text);
      }
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (id != IDOK || !choice) return FALSE;
    const std::string name = itemText(dialog, IDC_DEF_COMPOSED_DATABASE);
    // An empty name would leave the field without a target, so the dialog beeps and stays open.
    if (name.empty()) {
      win::messageBeep();
      return TRUE;
    }
    choice->database = name;
    EndDialog(dialog, 1);
    return TRUE;
  } catch (...) {
    EndDialog(dialog, 0);
    return TRUE;
  }
}

// ---- Commands

bool newDatabase(Plandor& app) {
  // On success NomeProc has already obtained a code from the catalogue and made the database
  // current. From here on, each failing path has to call cancelNewDatabase and clear the current
  // database.
  if (runDialog(app, "NOMEPROC", nullptr, NomeProc, &app) != 1) return false;
  const int code = app.currentCode();
  const std::string name = app.currentName();
  DialogSink sink(app);
  Composition c;
  c.app = &app;
  c.list.renumber();
  if (runDialog(app, "COMPOSIZIONE", nullptr, ComposizioneProc, &c) != 1) {
    definer::cancelNewDatabase(*app.catalogue, code, sink);
    app.setCurrentDatabase(0, "", 0);
    return false;
  }
  definer::Workspace& w = *app.workspace;
  // Noted before the writing starts, so that the cleanup removes the local folder only if it was
  // not there before this command.
  const bool localExisted = w.fs.exists(w.folders.localFolder(code));
  HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  const bool written = definer::writeNewDatabase(w, code, name, c.list, app.creationContext(), sink);
  SetCursor(old);
  if (written) return true;
  // Nothing of a database that could not be written stays behind.
  definer::RecordingSink quiet;
  // The cleanup reports to its own sink, so its messages do not reach the user on top of those
  // from the failed writing.
  definer::deleteDatabaseFiles(w, code, quiet);
  definer::discardWorkCopy(w, code);
  if (!localExisted && w.fs.exists(w.folders.localFolder(code))) w.removeFolder(w.folders.localFolder(code));
  // The catalogue entry is withdrawn last, after the files, the work copy and the local folder
  // under its code have been dealt with.
  definer::cancelNewDatabase(*app.catalogue, code, sink);
  app.setCurrentDatabase(0, "", 0);
  return false;
}

namespace {

// The session's database lock as the redefinition takes it: the core's lock
// that every writer of the database takes, with its wait and its messages.
class SessionLock : public definer::DatabaseLock {
 public:
  explicit SessionLock(Plandor& app) : app_(app) {}
  // Gives the lock back on every way out of redefineDatabase, an exception included.
  ~SessionLock() override { release(); }

  bool take() override {
    // A result of zero or less means the lock was not obtained. A positive one is the handle of
    // the locked file, kept here for the File wrapper and the time stamp.
    const LONG_PTR handle = testLockLock(app_.window, app_.window, app_.session);
    if (handle <= 0) return false;
    held_ = reinterpret_cast<HANDLE>(handle);
    file_ = win::borrowedFile(held_);
    return true;
  }
  // Valid only between a successful take() and release(); outside that span file_ is null.
  File& definition() override { return *file_; }
  // A new creation time tells the running sessions that the definition is
  // new (where the file system keeps one; elsewhere the write itself does).
  void changed() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Only the creation time is passed. The null pointers leave the access and write times as they
    // are.
    SetFileTime(held_, &now, nullptr, nullptr);
  }
  void release() override {
    // Makes a second call harmless: the core may release the lock itself, and the destructor calls
    // this again.
    if (!held_) return;
    // The wrapper works on the borrowed handle, so it has to go before unlockDB gives that handle
    // up.
    file_.reset();
    held_ = nullptr;
    unlockDB(app_.session);
  }

 private:
  Plandor& app_;
  HANDLE held_ = nullptr;
  std::unique_ptr<File> file_;
};

}  // namespace

bool redefineDatabase(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  if (runDialog(app, "SELECT", nullptr, SelDatabaseProc, &app) != 1) return false;
  const int code = app.currentCode();
  definer::Workspace& w = *app.workspace;
  DialogSink sink(app);
  Composition c;
  c.app = &app;
  c.redefinition = true;
  // An added database has no definition yet: its first one is composed here.
  const std::string live = w.folders.databaseFile(code, "fdef.def");
  // With a definition on disk the composition starts from its fields; otherwise it starts from a
  // fresh list, as newDatabase does. An unreadable definition stops the command before the dialog
  // opens, so an existing file is not replaced by an empty composition.
  if (w.fs.exists(live)) {
    definer::ListReadResult read =
        definer::readDefinitionFile(w.fs, live, w.folders.databaseFile(code, "dblink.inf"), sink);
    if (!read.list) return false;
    c.list = std::move(*read.list);
  } else {
    c.list.renumber();
  }
  if (runDialog(app, "COMPOSIZIONE", nullptr, ComposizioneProc, &c) != 1) {
    definer::discardWorkCopy(w, code);
    return false;
  }
  HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  // Creating the object takes no lock. It is handed to the core, which calls take() itself, so the
  // database is not held by this object while the user is still composing.
  SessionLock lock(app);
  // The definer:: prefix is needed: this function has the same name in its own namespace.
  const bool written = definer::redefineDatabase(w, code, app.currentName(), c.list, app.creationContext(), lock, sink);
  SetCursor(old);
  return written;
}

bool addDatabase(Plandor& app) {
  // Only the name and the folder are made here. The fields come later through redefineDatabase,
  // which accepts a database that has no fdef.def.
  if (runDialog(app, "NOMEPROC", nullptr, NomeProc, &app) != 1) return false;
  DialogSink sink(app);
  return definer::addDatabaseFolder(*app.workspace, app.currentCode(), sink);
}

bool renameDatabase(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  if (runDialog(app, "RENDATABASE", nullptr, SelDatabaseProc, &app) != 1) return false;
  // The two dialogs are linked only by the current database: the first sets it and the second
  // renames it.
  return runDialog(app, "NOMEDB", nullptr, NomeDBProc, &app) == 1;
}

bool deleteDatabase(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  if (runDialog(app, "DELETEDATABASE", nullptr, SelDatabaseProc, &app) != 1) return false;
  // The chosen database is already current at this point, and it stays so when the confirmation is
  // declined.
  if (runDialog(app, "CONFERMA", nullptr, ConfermaProc, nullptr) != 1) return false;
  DialogSink sink(app);
  HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  const bool deleted = definer::deleteDatabase(*app.workspace, *app.catalogue, app.currentCode(), sink);
  SetCursor(old);
  // Runs whether or not the deletion succeeded, so that no later command works on a database that
  // may be partly gone.
  app.setCurrentDatabase(0, "", 0);
  return deleted;
}

}  // namespace tolmeris::plandor

namespace tolmeris::plandor {

namespace {

// Pads the code to two digits: 4 becomes "04" followed by the type's name. A code that is not in
// the table is shown as the bare number.
std::string typeText(const std::vector<TypeEntry>& table, int code) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", code);
  for (const TypeEntry& t : table) {
    if (t.code == code) return std::string(number) + " " + t.name;
  }
  return number;
}

// The named sub-fields of a structure field.
size_t subFieldCount(const definer::FieldDef& f) {
  // Counts up to the first slot without a name, so the named sub-fields must stand together at the
  // front: a name after a gap would not be reached. A field without a structure counts 0.
  if (!f.structure) return 0;
  size_t n = 0;
  while (n < f.structure->size() && !(*f.structure)[n].name.empty()) ++n;
  return n;
}

void showLookUp(HWND dialog, const LookUp& v) {
  const definer::FieldDef& f = v.list.nodes[v.field];
  const definer::PageView view = definer::showField(f);
  SetDlgItemTextA(dialog, IDC_DEF_FIELD_NAME, f.name.c_str());
  bool indexed = view.indexed, span = view.spanText, required = f.checks.required, unique = f.checks.noDuplicates;
  // A sub of -1 means the field itself, 0 and above a slot of its structure. The caller keeps sub
  // below subFieldCount, since the slot is read without a check.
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
    indexed = true;
    // A stored type 26 is shown as type 4. The two differ, so the span text box is ticked even if
    // the slot's own flag is off.
    span = s.spanText || type != s.type;
    // For a sub-field the dialog always shows indexed as ticked and required as not ticked. Only
    // the duplicate rule is read from the slot.
    required = false;
    unique = s.noDuplicates;
  }
  check(dialog, IDC_DEF_INDEXED, indexed);
  check(dialog, IDC_DEF_SPAN_TEXT, span);
  check(dialog, IDC_DEF_REQUIRED, required);
  check(dialog, IDC_DEF_LOOKUP_NO_DUPLICATES, unique);
}

}  // namespace

INT_PTR CALLBACK VisualizzaDefProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) {
      keepParam(dialog, lParam);
      auto* v = reinterpret_cast<LookUp*>(lParam);
      SetDlgItemTextA(dialog, IDC_DEF_COMPOSED_DATABASE, v->app->currentName().c_str());
      showLookUp(dialog, *v);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto* v = dialogParam<LookUp>(dialog);
    if (!v) return FALSE;
    const size_t fields = v->list.fieldCount();
    // Converted to int because sub can be -1. In an unsigned comparison that would become a huge
    // number.
    const int subs = static_cast<int>(subFieldCount(v->list.nodes[v->field]));
    bool moved = true;
    switch (LOWORD(wParam)) {
      case IDOK:
      case IDCANCEL:
        EndDialog(dialog, 1);
        return TRUE;
      case IDC_DEF_NEXT:
        moved = v->field + 1 < fields;
        // Another field is entered at the field itself, not at one of its sub-fields. The comma
        // keeps both changes under the one condition.
        if (moved) ++v->field, v->sub = -1;
        break;
      case IDC_DEF_PREVIOUS:
        moved = v->field > 0;
        if (moved) --v->field, v->sub = -1;
        break;
      case IDC_DEF_NEXT_SUBFIELD:
        // With two sub-fields, sub goes from -1 to 0 to 1 and then the dialog beeps. Without any,
        // the first press already beeps.
        moved = v->sub + 1 < subs;
        if (moved) ++v->sub;
        break;
      case IDC_DEF_PREVIOUS_SUBFIELD:
        // Going back from sub-field 0 gives -1, which shows the field itself again.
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
  } catch (...) {
    EndDialog(dialog, 0);
    return TRUE;
  }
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
  // showLookUp reads the node at v.field without a check, so a definition without fields must not
  // reach the dialog.
  if (!read.list || read.list->fieldCount() == 0) return false;
  LookUp v;
  v.app = &app;
  v.list = std::move(*read.list);
  // Closing the dialog with either button gives 1. An exception caught in its procedure gives 0,
  // so the command then reports failure.
  return runDialog(app, "VISUALIZZADEF", nullptr, VisualizzaDefProc, &v) == 1;
}

}  // namespace tolmeris::plandor
