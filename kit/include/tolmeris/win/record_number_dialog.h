// The dialogs that ask for a record number: the stock procedure of a dialog
// that asks for one and nothing else, and the reading of a typed number for
// dialogs that ask for one beside other choices. Both read the number as
// checkRecordNumber (tolmeris/record_number.h) does, with the dialog's own
// messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "tolmeris/record_number.h"

namespace tolmeris::win {

// What one dialog asks for.
struct RecordNumberAsk {
  int edit = 0;   // the edit control of the number
  int limit = 0;  // the characters it takes (0: as the template has it)
  // The dialog's messages; an empty text with no message of its own beeps.
  RecordNumberMessages messages{};
  // Put in the box after a refused text; nullptr leaves the text there.
  const char* refusedText = nullptr;
  INT_PTR cancelled = 0;             // what Cancel ends the dialog with
  std::function<int64_t()> highest;  // the highest number taken, asked at each OK
};

// The number typed in `edit` when it names one from 1 to `highest`; else
// nothing, after the message of `messages` that fits (a beep for an empty
// text without a message) in the language of `session`.
std::optional<int32_t> typedRecordNumber(HWND dialog, int edit, int64_t highest, RecordNumberMessages messages,
                                         HGLOBAL session);

// The procedure of a dialog that asks for one record number: the edit
// control limited and given the focus; OK ends the dialog with the number
// or, when the text names none, shows the dialog's message and stays; Cancel
// ends it with `ask.cancelled`. Guarded as guardDialog guards (a failure
// shows "G001" and ends the dialog with `ask.cancelled`).
INT_PTR recordNumberDialog(HWND dialog, UINT message, WPARAM wParam, HGLOBAL session,
                           const RecordNumberAsk& ask) noexcept;

}  // namespace tolmeris::win
