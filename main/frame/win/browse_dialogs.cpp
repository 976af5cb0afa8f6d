// Browsing every record of the current database as text ("Scorri"),
// going to a record number there ("VaiProc") and to a position of a record
// window's result ("GoToRecordProc"); the record of the database typed into
// the dialogs that ask for one; and taking deleted records out of a result
// bitmap.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame.h"
#include "record_browsing.h"
#include "record_display.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// Number of the record on show, counted from 1. It outlives the dialog, so WM_INITDIALOG sets it
// back to 1, and testoRecordScorri moves it through a pointer when it skips deleted records.
LONG browsePosition = 1;

// The record text (getTestoDoc's block and length) composed through the
// current layout and flattened for an edit control: one line a field group.
// "Q038" when it was cut; none when it could not be composed.
HGLOBAL dialogText(HWND dialog, HGLOBAL text, LONG length, LONG record) {
  std::string stored;
  {
    Locked<char> t(text);
    // The copy is held to the block's real size, whatever length says. A failed lock or a length
    // of 0 leaves the string empty, and composing goes on with that.
    if (t && length > 0) stored.assign(t.get(), std::min<size_t>(static_cast<size_t>(length), GlobalSize(text)));
  }
  // The block is used up here on every path, so the caller must not touch or free it after the
  // call; from now on only the copy counts.
  GlobalFree(text);
  HDC dc = GetDC(dialog);
  const auto list = display::componiTestoRecord(program.session, program.frame, dc, stored, record);
  ReleaseDC(dialog, dc);
  if (!list) return nullptr;
  std::vector<FlatNode> nodes;
  nodes.reserve(list->size());
  for (const display::RigaVisualizzazione& node : *list) nodes.push_back({node.text, node.group});
  const FlatText flat = flattenRecord(nodes, kDialogTextLimit);
  HGLOBAL out = win::newText(flat.text);
  if (!out) {
    messErrore("G001", "", program.session);
    return nullptr;
  }
  // A cut text is still returned: the message only warns, while a null return means there is
  // nothing to display.
  if (flat.cut) messErrore("Q038", "", program.session);
  return out;
}

// Shows the record at the browse position; false when there is none to show.
bool showBrowsed(HWND dialog, LONG direction) {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // This call may change browsePosition, so the heading further down has to be built after it to
  // name the record really shown.
  HGLOBAL text = testoRecordScorri(dialog, &browsePosition, direction);
  bool shown = false;
  if (text) {
    SetDlgItemTextA(dialog, IDC_BROWSE_TEXT, win::blockText(text).c_str());
    GlobalFree(text);
    char database[24] = {};
    {
      Locked<SessioneDB> s(program.session);
      if (s) lstrcpynA(database, s->databaseName, sizeof(database));
    }
    HGLOBAL heading = errore2("S065", database, std::to_string(browsePosition).c_str(), program.session);
    if (heading) {
      SetDlgItemTextA(dialog, IDC_BROWSE_HEADING, win::blockText(heading).c_str());
      GlobalFree(heading);
      shown = true;
    } else {
      EndDialog(dialog, 0);
    }
  }
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  return shown;
}

// Moves first and goes back if nothing could be shown. At record 5 with 1 to 4 deleted, a step
// back runs down to 0 and fails; the position returns to 5, which still matches the text on
// display.
void step(HWND dialog, LONG to, LONG direction) {
  const LONG old = browsePosition;
  browsePosition = to;
  if (!showBrowsed(dialog, direction)) browsePosition = old;
}

}  // namespace

// Finds the nearest record not deleted, starting with *record itself: upwards when direction is
// nonzero, downwards when it is 0. The caller frees the returned block. On failure *record may be
// left outside the valid range, so the caller has to restore it.
HGLOBAL testoRecordScorri(HWND dialog, LONG* record, LONG direction) {
  const int32_t next = nextRecordNumber();
  while (true) {
    LONG length = 0;
    HGLOBAL text = getTestoDoc(dialog, program.session, *record, &length);
    if (!text) return nullptr;
    // kDeletedRecord is a marker, not a block of text, so it must be told apart before dialogText
    // locks and frees the handle.
    if (text != kDeletedRecord) return dialogText(dialog, text, length, *record);
    *record += direction ? 1 : -1;
    // next is one past the last record: with next at 10, records 1 to 9 exist and reaching 0 or 10
    // ends the search.
    if (*record < 1 || *record >= next) {
      messErrore("Q068", "", program.session);
      MessageBeep(0);
      return nullptr;
    }
  }
}

INT_PTR CALLBACK scorriDatabase(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        browsePosition = 1;
        if (nextRecordNumber() <= 1) {
          messErrore("Q031", "", program.session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        // Direction 1 makes the dialog open on the first record not deleted, even when record 1 is
        // gone.
        if (!showBrowsed(dialog, 1)) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        // Posted rather than sent, so the edit control gets the Home key only after this message
        // has been dealt with.
        PostMessageA(GetDlgItem(dialog, IDC_BROWSE_TEXT), WM_KEYDOWN, VK_HOME, 0);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_BROWSE_BACK:
            if (browsePosition <= 1) {
              MessageBeep(0);
            } else {
              step(dialog, browsePosition - 1, 0);
            }
            return TRUE;
          case IDC_BROWSE_FORWARD:
            // With nextRecordNumber() at 10, record 9 is the last: 9 + 1 reaches 10 and only
            // beeps.
            if (browsePosition + 1 >= nextRecordNumber()) {
              MessageBeep(0);
            } else {
              step(dialog, browsePosition + 1, 1);
            }
            return TRUE;
          case IDOK: {
            const INT_PTR record = DialogBoxParamA(program.resources, "VaiProc", dialog, vaiAlRecord, 0);
            // Zero or a negative result, which includes DialogBoxParamA's own failure value of -1,
            // leaves the position alone. Going to a deleted record shows the next one above it.
            if (record > 0) step(dialog, static_cast<LONG>(record), 1);
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
  });
}

// "Q043" for an empty text, "Q068" for any other that names no record.
constexpr RecordNumberMessages kGoToMessages{"Q043", "Q068"};

win::RecordNumberAsk databaseRecordAsk(int edit, int limit, RecordNumberMessages messages) {
  win::RecordNumberAsk ask;
  ask.edit = edit;
  ask.limit = limit;
  ask.messages = messages;
  // A function rather than a number, so the upper limit is worked out when it is asked for, not
  // when the request is built.
  ask.highest = [] { return int64_t{nextRecordNumber()} - 1; };
  return ask;
}

INT_PTR CALLBACK vaiAlRecord(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::recordNumberDialog(dialog, message, wParam, program.session,
                                 databaseRecordAsk(IDC_GOTO_NUMBER, 0, kGoToMessages));
}

std::optional<int32_t> typedRecordNumber(HWND dialog, int id, RecordNumberMessages messages) {
  return win::typedRecordNumber(dialog, id, int64_t{nextRecordNumber()} - 1, messages, program.session);
}

INT_PTR CALLBACK GoToRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The parameter is the count of the record window's result.
  const auto count = win::dialogValue<int32_t>(dialog, message, lParam);
  // Here the typed number is a position within the result, so the limit is the result's count and
  // not the database's last record number.
  win::RecordNumberAsk ask;
  ask.edit = IDC_GOTO_NUMBER;
  ask.limit = 10;
  ask.messages = kGoToMessages;
  ask.highest = [count] { return int64_t{count}; };
  return win::recordNumberDialog(dialog, message, wParam, program.session, ask);
}

// Clears from the bitmap, in place, each record whose pointer entry begins with kNone. It returns
// 0 with the bitmap untouched when the pointer file can't be opened; combinaRisultati then gives
// up its command.
LONG togliRecordCancellati(BYTE* bitmap, size_t size) {
  const int32_t next = nextRecordNumber();
  const std::string name = win::blockText(componiNomeFile(records::kPntFile, program.session));
  HFILE file = OpenFileWait(program.frame, name.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  // A cancelled wait ends without a message, unlike a failed open, which is reported.
  if (file == static_cast<HFILE>(kWaitCancelled)) return 0;
  if (file == HFILE_ERROR) {
    messErrore("F002", name.c_str(), program.session);
    return 0;
  }
  // The smaller of the two sizes keeps the work inside both the caller's buffer and the range of
  // existing records.
  std::span<uint8_t> set(bitmap, std::min(size, results::bitmapSize(next)));
  // The entries are read in large blocks: a result of a million records costs no million seeks.
  constexpr int32_t kBlockEntries = 4096;
  std::vector<uint8_t> block(kBlockEntries * records::kPntEntrySize);
  // With next at 5001 the first block covers records 1 to 4096 and the second 4097 to 5000, which
  // is 904 entries.
  for (int32_t first = 1; first < next; first += kBlockEntries) {
    const int32_t last = std::min(next - 1, first + kBlockEntries - 1);
    bool any = false;
    for (int32_t r = first; r <= last && !any; ++r) any = results::contains(set, r);
    // A block with no record of the result in it costs neither a seek nor a read.
    if (!any) continue;
    // Entries lie in record order from the start of the file, record 1 at offset 0, so record 4097
    // begins 4096 entries in.
    const LONG at = (first - 1) * static_cast<LONG>(records::kPntEntrySize);
    if (_llseek(file, at, FILE_BEGIN) != at) break;
    const UINT got = _lread(file, block.data(), static_cast<UINT>((last - first + 1) * records::kPntEntrySize));
    if (got == static_cast<UINT>(HFILE_ERROR)) break;
    for (int32_t r = first; r <= last; ++r) {
      const size_t offset = static_cast<size_t>(r - first) * records::kPntEntrySize;
      // After a short read, records whose first four bytes were not delivered keep their bit, as
      // nothing is known of them and the buffer may hold an earlier block's data there.
      if (!results::contains(set, r) || offset + 4 > got) continue;
      const int32_t text = AsciToLong(reinterpret_cast<LPCSTR>(block.data()), static_cast<LONG>(offset));
      if (text == records::kNone) results::include(set, r, false);
    }
  }
  _lclose(file);
  return 1;
}

}  // namespace tolmeris::frame
