/*
 * Asks for a record number and ends the dialog with it. OK sends the text through
 * typedRecordNumber, which reports a refusal itself, and the dialog then stays open for another
 * try. Cancel ends it with ask.cancelled, which must differ from every acceptable number, since
 * both come back as the one dialog result.
 */
#include "tolmeris/win/record_number_dialog.h"

#include <string>

#include "tolmeris/notelk.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::win {

std::optional<int32_t> typedRecordNumber(HWND dialog, int edit, int64_t highest, RecordNumberMessages messages,
                                         HGLOBAL session) {
  const std::string typed = controlText(dialog, edit);
  if (typed.empty() && !messages.empty) {
    messageBeep();  // an empty box, for a dialog without a message of its own
    return std::nullopt;
  }
  int32_t record = 0;
  // Null means the number was accepted and `record` filled. Empty text comes here too when the
  // dialog has a message for it.
  if (const char* refused = checkRecordNumber(typed, highest, messages, &record)) {
    messErrore(refused, "", session);
    return std::nullopt;
  }
  return record;
}

INT_PTR recordNumberDialog(HWND dialog, UINT message, WPARAM wParam, HGLOBAL session,
                           const RecordNumberAsk& ask) noexcept {
  return guardDialog(
      dialog, session,
      [&]() -> INT_PTR {
        switch (message) {
          case WM_INITDIALOG: {
            HWND box = GetDlgItem(dialog, ask.edit);
            if (ask.limit > 0) SendMessageA(box, EM_LIMITTEXT, static_cast<WPARAM>(ask.limit), 0);
            SetFocus(box);
            return FALSE;  // the focus is set
          }
          case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
              // Asked anew at each OK, so a limit that moves while the dialog is open is followed;
              // without a function, 0 is passed.
              const int64_t highest = ask.highest ? ask.highest() : 0;
              if (const auto record = typedRecordNumber(dialog, ask.edit, highest, ask.messages, session)) {
                EndDialog(dialog, *record);
              } else if (ask.refusedText) {
                SetDlgItemTextA(dialog, ask.edit, ask.refusedText);
              }
              return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
              EndDialog(dialog, ask.cancelled);
              return TRUE;
            }
            return FALSE;
        }
        return FALSE;
      },
      ask.cancelled);
}

}  // namespace tolmeris::win
