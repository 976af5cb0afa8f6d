// The printing of entered records: the options dialog "StampaProc", then the
// form moved to each record of the range in turn and what it holds printed as
// plain text on the default printer (field names in a left column, values in
// a right one), and the form back on the record it showed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tolmeris/entry/print_job.h"
#include "tolmeris/entry/print_lines.h"
#include "tolmeris/entry/record_body.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// The array starts zeroed, so a control that cannot be read gives an empty string. At most 15
// characters come back; the sixteenth byte is the terminator.
std::string typedText(HWND dialog, int control) {
  char text[16] = {};
  GetDlgItemTextA(dialog, control, text, sizeof text);
  return text;
}

// The form's fields as they stand, captions excepted.
std::vector<CampoStampa> formFields() {
  std::vector<CampoStampa> fields;
  Locked<EntrySession> e(library.entrySession);
  // Without an entry session or its slots the list is empty. holdsText then finds no value, and a
  // run ends on that record as on a blank one.
  if (!e || !e->slots) return fields;
  Locked<FieldSlot> s(e->slots);
  if (!s) return fields;
  for (int32_t i = 0; i < e->slotCount; ++i) {
    const FieldSlot& slot = s.get()[i];
    if (slot.type == kCaptionSlot) continue;
    CampoStampa& field = fields.emplace_back();
    // strnlen stops at the end of the array, so a name that fills it without a terminator is still
    // read within its bounds.
    field.name = std::string(slot.name, strnlen(slot.name, sizeof slot.name));
    // A list type puts its values in items. Another type puts its block in text, which stays unset
    // when the slot has no value handle, so no field fills both.
    field.list = keepsValueList(slot.type);
    if (field.list)
      field.items = valueTexts(slot.value);
    else if (slot.value)
      field.text = win::blockText(slot.value);
  }
  return fields;
}

// True as soon as one text or one list item passes testoNonVuoto. A field whose text was never set
// counts as empty, not as an error.
bool holdsText(const std::vector<CampoStampa>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const CampoStampa& f) {
    return (f.text && testoNonVuoto(*f.text)) ||
           std::any_of(f.items.begin(), f.items.end(), [](const std::string& i) { return testoNonVuoto(i); });
  });
}

// The record font of the session (the form's when it has none).
LOGFONTA recordFont() {
  LOGFONTA font{};
  {
    // The inner block releases the session before the entry session is locked below, so the two
    // locks are not held together.
    Locked<SessioneDB> s(library.session);
    if (s) font = s->queryFont;
  }
  // An empty face name is the test for "no font". It also covers a session that could not be
  // locked, since the structure starts zeroed. With neither source the zeroed font is returned.
  if (!font.lfFaceName[0]) {
    Locked<EntrySession> e(library.entrySession);
    if (e) font = e->formLogFont;
  }
  return font;
}

// The number follows the word straight away, so a space between them has to be part of the string
// resource. Without the resource library the heading is the bare number: 12 gives "12".
std::string recordHeading(int32_t number) {
  char word[32] = {};
  // The limit of 21 counts the terminator, so the word has at most 20 characters. With the 11 that
  // a 32-bit number can need, sign included, the heading fits the 64-byte buffer.
  if (HINSTANCE resources = resourceLibrary()) LoadStringA(resources, IDS_RECORD_WORD, word, 21);
  char text[64];
  std::snprintf(text, sizeof text, "%s%ld", word, static_cast<long>(number));
  return text;
}

// One run's state: the job, its options and the place of the next line.
struct Run {
  PrintJob& job;
  const OpzioniStampa& options;
  Impaginazione layout;
  int valueColumn = 0;
};

// `stampaUnRecord`: 1 printed; 0 the run stops unfinished (the form could
// not show the record, a refused page, the user's stop); -1 the record
// holds no value: the run ends there, what it printed is printed.
int stampaUnRecord(HWND window, int32_t number, Run& run) {
  // The order matters here: the status is shown and a stop honoured before the form moves, and
  // formFields reads the form after caricaRecordStampa has put the record into it.
  const std::string heading = recordHeading(number);
  run.job.status(heading);
  if (!run.job.keepGoing()) return 0;
  if (caricaRecordStampa(window, number) != 1) return 0;
  const std::vector<CampoStampa> fields = formFields();
  if (!holdsText(fields)) return -1;
  const std::vector<RigaStampa> lines = componiRigheStampa(fields, run.options.names, run.options.charsPerLine);
  // The heading takes a place on the page only when it is wanted, since place is not reached when
  // the option is off.
  if (run.options.heading && !run.job.draw(run.layout.place(2), 0, heading)) return 0;
  for (const RigaStampa& line : lines) {
    if (!line.text) continue;
    // One position serves both draws below, which puts the field name and its value on the same
    // printed line. Lines without text were skipped above and take up no place.
    const PosizioneRiga at = run.layout.place(run.options.linesBetween);
    if (run.options.names && !line.heading.empty() && !run.job.draw(at, 0, line.heading)) return 0;
    if (!run.job.draw(at, run.valueColumn, *line.text)) return 0;
  }
  if (run.job.aborted()) return 0;
  // The gap between records applies without page breaks; with them, the caller's loop starts the
  // new page instead.
  if (!run.options.pageBreak) run.layout.skip(run.options.blankLines);
  return 1;
}

}  // namespace

// Gives 1 when the job finished and the form is back on its record, and 0 otherwise. The early
// returns all come before the form has been moved, so they have nothing to restore.
int stampaRecord(HWND window) {
  int32_t start = 0, count = 0;
  bool typed = false;
  {
    // What is needed is copied out in this block, so the entry session is unlocked before a
    // message box or dialog opens.
    Locked<EntrySession> e(library.entrySession);
    if (!e) return 0;
    start = e->currentRecord;
    count = e->recordCount;
    // The position one past the last record is the new record: with 12 records that is 13.
    // Modified slots are looked for just there, and one is enough to ask.
    if (start == count + 1 && e->slots) {
      Locked<FieldSlot> s(e->slots);
      for (int32_t i = 0; s && i < e->slotCount; ++i) typed = typed || s.get()[i].modified != 0;
    }
  }
  // Moving through the records drops a new record's typed values.
  if (typed) {
    // A text that cannot be had counts as a refusal, so typed values are not dropped without the
    // question. The GlobalBlock owns the message.
    win::GlobalBlock text(errore("E026", "", library.session));
    if (!text || win::showMessageBox(window, win::blockText(text.get()).c_str(), win::kProductCaption,
                                     MB_OKCANCEL) != IDOK)
      return 0;
  }
  OpzioniStampa options;
  options.current = start;
  options.count = count;
  if (DialogBoxParamA(resourceLibrary(), "StampaProc", window, StampaProc, reinterpret_cast<LPARAM>(&options)) !=
      IDOK)
    return 0;
  const IntervalloStampa range = limitaIntervallo({options.first, options.last}, start, count);
  // An empty range ends the run before a print job exists.
  if (range.first > range.last) return 0;

  PrintJob job(library.frame ? library.frame : window, resourceLibrary(), library.session,
               recordHeading(range.first), recordFont());
  if (!job.ok()) return 0;
  int widest = 0;
  // The column is measured on the form as it stands, before it moves, with the colon counted in. A
  // widest name of 180 units puts the values at 230, for every record of the run.
  for (const CampoStampa& field : formFields()) widest = std::max(widest, job.textWidth(field.name + ":"));
  Run run{job, options, Impaginazione(job.linesPerPage()), widest + 50};
  bool complete = true;
  for (int32_t number = range.first; number <= range.last; ++number) {
    const int printed = stampaUnRecord(window, number, run);
    if (printed != 1) {
      // The result -1 (a record with no value) ends the loop but leaves the job complete; 0 marks
      // it incomplete. finish gets that difference.
      complete = printed < 0;
      break;
    }
    // No break follows the last record of the range.
    if (options.pageBreak && number < range.last) run.layout.breakPage();
  }
  const bool printed = job.finish(complete);
  // vaiARecord comes first in the condition, so the form goes back to its record even when the job
  // failed.
  return vaiARecord(window, start) == 1 && printed ? 1 : 0;
}

}  // namespace tolmeris::entry

using namespace tolmeris::entry;

// The options of a print run; the parameter is the OpzioniStampa to fill
// (current record and count given). OK ends with IDOK once the range holds
// ("Q044" and the dialog stays when not), Cancel with 0.
INT_PTR CALLBACK StampaProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  using namespace tolmeris;
  return win::guardDialog(
      dialog, library.session,
      [&]() -> INT_PTR {
        switch (msg) {
          case WM_INITDIALOG:
            win::dialogParam<OpzioniStampa>(dialog, msg, lParam);
            CheckDlgButton(dialog, IDC_ENTRY_PRINT_NUMBER, BST_CHECKED);
            CheckDlgButton(dialog, IDC_ENTRY_PRINT_NAMES, BST_CHECKED);
            // CheckRadioButton clears all the identifiers between its first two arguments before
            // it checks the third, so the buttons of a group need consecutive identifiers with no
            // foreign control among them.
            CheckRadioButton(dialog, IDC_ENTRY_PRINT_PAGE_BREAK, IDC_ENTRY_PRINT_BLANK_LINES,
                             IDC_ENTRY_PRINT_PAGE_BREAK);
            CheckRadioButton(dialog, IDC_ENTRY_PRINT_ALL, IDC_ENTRY_PRINT_FROM_TO, IDC_ENTRY_PRINT_ALL);
            SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_CHARS, "70");
            SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_BETWEEN, "1");
            return TRUE;
          case WM_COMMAND: {
            const int id = LOWORD(wParam);
            switch (id) {
              case IDC_ENTRY_PRINT_ALL:
              case IDC_ENTRY_PRINT_CURRENT:
              case IDC_ENTRY_PRINT_FROM_TO:
                CheckRadioButton(dialog, IDC_ENTRY_PRINT_ALL, IDC_ENTRY_PRINT_FROM_TO, id);
                if (id == IDC_ENTRY_PRINT_FROM_TO) SetFocus(GetDlgItem(dialog, IDC_ENTRY_PRINT_FROM));
                return TRUE;
              case IDC_ENTRY_PRINT_FROM:
              case IDC_ENTRY_PRINT_TO:
                // Entering or typing in a range box selects the "from to" choice, so typed numbers
                // are not ignored because another button was still checked.
                if (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_CHANGE)
                  CheckRadioButton(dialog, IDC_ENTRY_PRINT_ALL, IDC_ENTRY_PRINT_FROM_TO, IDC_ENTRY_PRINT_FROM_TO);
                return TRUE;
              case IDC_ENTRY_PRINT_PAGE_BREAK:
              case IDC_ENTRY_PRINT_BLANK_LINES:
                CheckRadioButton(dialog, IDC_ENTRY_PRINT_PAGE_BREAK, IDC_ENTRY_PRINT_BLANK_LINES, id);
                if (id == IDC_ENTRY_PRINT_BLANK_LINES) SetFocus(GetDlgItem(dialog, IDC_ENTRY_PRINT_LINE_COUNT));
                return TRUE;
              case IDC_ENTRY_PRINT_LINE_COUNT:
                if (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_CHANGE)
                  CheckRadioButton(dialog, IDC_ENTRY_PRINT_PAGE_BREAK, IDC_ENTRY_PRINT_BLANK_LINES,
                                   IDC_ENTRY_PRINT_BLANK_LINES);
                return TRUE;
              case IDOK: {
                OpzioniStampa* options = win::dialogParam<OpzioniStampa>(dialog);
                if (!options) return TRUE;
                // The "from to" button is tested first, then the current record; with neither
                // checked the choice falls to all records.
                const SceltaIntervallo choice =
                    IsDlgButtonChecked(dialog, IDC_ENTRY_PRINT_FROM_TO) == BST_CHECKED   ? SceltaIntervallo::fromTo
                    : IsDlgButtonChecked(dialog, IDC_ENTRY_PRINT_CURRENT) == BST_CHECKED ? SceltaIntervallo::current
                                                                                         : SceltaIntervallo::all;
                const auto range =
                    intervalloStampa(choice, typedText(dialog, IDC_ENTRY_PRINT_FROM),
                                     typedText(dialog, IDC_ENTRY_PRINT_TO), options->current, options->count);
                if (!range) {
                  messErrore("Q044", "", library.session);
                  return TRUE;
                }
                // The options are filled in after the range has been accepted, so a refused OK
                // leaves the caller's structure as it was.
                options->first = range->first;
                options->last = range->last;
                options->heading = IsDlgButtonChecked(dialog, IDC_ENTRY_PRINT_NUMBER) == BST_CHECKED;
                options->names = IsDlgButtonChecked(dialog, IDC_ENTRY_PRINT_NAMES) == BST_CHECKED;
                options->charsPerLine = caratteriPerRiga(typedText(dialog, IDC_ENTRY_PRINT_CHARS));
                options->linesBetween = righeTraCampi(typedText(dialog, IDC_ENTRY_PRINT_BETWEEN));
                options->pageBreak = IsDlgButtonChecked(dialog, IDC_ENTRY_PRINT_PAGE_BREAK) == BST_CHECKED;
                // The line count box is not read when page breaks are chosen, whatever was typed
                // in it.
                options->blankLines =
                    options->pageBreak ? 0 : righeTraRecord(typedText(dialog, IDC_ENTRY_PRINT_LINE_COUNT));
                EndDialog(dialog, IDOK);
                return TRUE;
              }
              case IDCANCEL:
                EndDialog(dialog, 0);
                return TRUE;
              default:
                return FALSE;
            }
          }
          default:
            return FALSE;
        }
      },
      0);
}
