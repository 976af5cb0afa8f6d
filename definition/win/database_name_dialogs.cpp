// The dialogs that name or choose a database: a new database's name, the
// new name of a database, the choice from the catalogue, and the
// confirmation of a deletion; and what plandor's dialogs share.
#include <string>

#include "plandor.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/question_dialog.h"

namespace tolmeris::plandor {

// Runs a modal dialog, so param may point to a local of the caller. A dialog that cannot be
// created gives 0 or -1, which callers that test for 1 treat like a cancel. Without an owner, the
// main window is blocked instead.
INT_PTR runDialog(Plandor& app, const char* name, HWND owner, DLGPROC proc, void* param) {
  return DialogBoxParamA(app.definitionSet, name, owner ? owner : app.window, proc, reinterpret_cast<LPARAM>(param));
}

// Each row carries its database code as item data, which SelDatabaseProc reads back; the database
// with the code except is left out.
void fillCatalogue(HWND list, const Plandor& app, int except) {
  for (const catalogue::RecordCatalogo& r : app.catalogue->databases()) {
    if (r.code != except) win::addListItem(list, r.name, r.code);
  }
}

// Without the application there are no message texts to show, so a beep must do.
void showDialogFailure(Plandor* app) {
  if (app) {
    app->messages.show("G001");
  } else {
    win::messageBeep();
  }
}

INT_PTR CALLBACK NomeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Plandor* app = win::dialogParam<Plandor>(dialog, message, lParam);
  return guardedDialog(dialog, app, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SendDlgItemMessageA(dialog, IDC_DEF_DATABASE_NAME, EM_LIMITTEXT, definer::kMaxDatabaseName, 0);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (LOWORD(wParam) != IDOK || !app) return FALSE;
    const std::string typed = win::controlText(dialog, IDC_DEF_DATABASE_NAME);
    const std::string name = definer::databaseNameOf(typed);
    // The kind is 0 when the query server box is checked and 1 otherwise.
    const int kind = win::isChecked(dialog, IDC_DEF_QUERY_SERVER) ? 0 : 1;
    DialogSink sink(*app);
    const int code = definer::nameNewDatabase(
        *app->workspace, *app->catalogue, typed, kind, [&] { return app->messages.ask(dialog, "A128"); }, sink);
    // A positive result is the new database's code and becomes the current one before the dialog
    // ends, since the callers read it from there. A negative result closes the dialog as a cancel;
    // 0 keeps it open for another try.
    if (code > 0) {
      app->setCurrentDatabase(code, name, kind);
      EndDialog(dialog, 1);
    } else if (code < 0) {
      EndDialog(dialog, 0);
    } else if (name.empty() || name[0] == ' ') {
      SetDlgItemTextA(dialog, IDC_DEF_DATABASE_NAME, "");
    }
    return TRUE;
  });
}

INT_PTR CALLBACK NomeDBProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Plandor* app = win::dialogParam<Plandor>(dialog, message, lParam);
  return guardedDialog(dialog, app, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SendDlgItemMessageA(dialog, IDC_DEF_DATABASE_NAME, EM_LIMITTEXT, definer::kMaxDatabaseName, 0);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (LOWORD(wParam) != IDOK || !app) return FALSE;
    DialogSink sink(*app);
    const int result =
        app->catalogue->rename(app->currentCode(), win::controlText(dialog, IDC_DEF_DATABASE_NAME), sink);
    // Renames the current database, which the caller had chosen beforehand. As with a new name, 1
    // and negative results close the dialog, and 0 leaves it open with the typed text.
    if (result == 1) EndDialog(dialog, 1);
    if (result < 0) EndDialog(dialog, 0);
    return TRUE;
  });
}

// Serves several templates, for redefinition, renaming, deletion and look-up, so each needs the
// same list id. The choice is handed over as the application's current database, not through the
// dialog result.
INT_PTR CALLBACK SelDatabaseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Plandor* app = win::dialogParam<Plandor>(dialog, message, lParam);
  return guardedDialog(dialog, app, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      fillCatalogue(GetDlgItem(dialog, IDC_DEF_DATABASE_LIST), *app);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    // A double click on a row counts as Ok.
    const bool chosen = id == IDOK || (id == IDC_DEF_DATABASE_LIST && HIWORD(wParam) == LBN_DBLCLK);
    if (!chosen || !app) return FALSE;
    const LPARAM code = win::selectedListData(GetDlgItem(dialog, IDC_DEF_DATABASE_LIST), LB_ERR);
    const catalogue::RecordCatalogo* record =
        code == LB_ERR ? nullptr : app->catalogue->findCode(static_cast<int>(code));
    // With no row selected, or a code that the catalogue does not find, the dialog beeps and stays
    // open, and the current database is unchanged.
    if (!record) {
      win::messageBeep();
      return TRUE;
    }
    app->setCurrentDatabase(record->code, record->name, record->kind);
    EndDialog(dialog, 1);
    return TRUE;
  });
}

// Runs without a parameter; the deletion goes on only if the dialog ends with 1.
INT_PTR CALLBACK ConfermaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::yesNoProc(dialog, message, wParam, lParam);
}

}  // namespace tolmeris::plandor
