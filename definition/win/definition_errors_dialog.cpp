// The errors that the checks of a whole definition found, as the composition
// shows them: their texts, and the dialog that lists them.
#include <string>
#include <vector>

#include "definition_checks.h"
#include "plandor.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"

namespace tolmeris::plandor {

namespace {

std::string testName(const Plandor& app, int test) {
  if (test < 1 || test > 4) return "";
  // The names of the tests 1 to 4 must have consecutive resource ids: test 3 reads
  // IDS_CHECK_GREATER_THAN + 2. Any other test has no name and adds nothing to the text.
  return app.mainString(IDS_CHECK_GREATER_THAN + test - 1);
}

}  // namespace

std::vector<std::string> errorTexts(const Plandor& app, const std::vector<definer::DefinitionError>& errors) {
  std::vector<std::string> texts;
  for (const definer::DefinitionError& e : errors) {
    // With test -1 the error's text is a message code, shown as it is if no message is found for
    // it. In every other error the text is the field's name.
    if (e.test == -1) {
      texts.push_back(const_cast<Plandor&>(app).messages.text(e.text).value_or(e.text));
      continue;
    }
    std::string t = app.mainString(IDS_FIELD_HEADING) + "'" + e.text + "', ";
    const std::string place = app.mainString(e.where == 1 ? IDS_CHECK_IN_CONDITION : IDS_CHECK_IN_CONTROL);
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
      // The brackets are left out when the test has no name, so no empty pair appears.
      t += app.mainString(IDS_CHECK_VALUE_REFUSED) + (name.empty() ? "" : "(" + name + ") ") +
           app.mainString(IDS_CHECK_IN_CONDITION);
    }
    texts.push_back(t);
  }
  return texts;
}

INT_PTR CALLBACK ViewErroriProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ErrorView* view = win::dialogParam<ErrorView>(dialog, message, lParam);
  return guardedDialog(
      dialog, view ? view->app : nullptr,
      [&]() -> INT_PTR {
        switch (message) {
          case WM_INITDIALOG:
            return TRUE;
          case WM_PAINT: {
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
              // The count covers all errors, including those that find no room below.
              const std::string count =
                  view->app->messages.text("S087", std::to_string(view->texts.size())).value_or("");
              RECT top{20, 20, 320, 40};
              DrawTextA(dc, count.c_str(), -1, &top, DT_CENTER | DT_SINGLELINE);
              int y = 50;
              // Each error gets 60 pixels, starting at 50, 110, 170, 230 and 290; the next would
              // start at 350, past the limit of 300. So five fit, which is the number tested for
              // the dots below. Change the limit, the step and that test together.
              for (size_t k = 0; k < view->texts.size() && y < 300; ++k, y += 60) {
                RECT r{20, y, 320, y + 56};
                DrawTextA(dc, view->texts[k].c_str(), -1, &r, DT_WORDBREAK);
              }
              if (view->texts.size() > 5) TextOutA(dc, 20, 340, ". . . ", 6);
            }
            // The old font goes back first, because a font must not be deleted while it is
            // selected into a device context.
            SelectObject(dc, old);
            DeleteObject(font);
            EndPaint(dialog, &ps);
            return TRUE;
          }
          case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
              // Ok and Cancel give the same result, as the list only informs; the composition does
              // not look at it.
              EndDialog(dialog, 1);
              return TRUE;
            }
            return FALSE;
          default:
            return FALSE;
        }
      },
      1);
}

}  // namespace tolmeris::plandor
