// The law-reference dialog "RifNormProc", which keys an act by its kind,
// body, date, number and article, and the normative-link dialog
// "LinkNormQuery", which keys a bank circular by its date and protocol. Both
// end with a text block holding the field's term, or 0.
#include <windows.h>

#include <algorithm>

#include "act_terms.h"
#include "ascora.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::ascora {

namespace {

// The kind the law-reference dialog shows its controls for (1 to 11).
int shownKind = 0;

// EM_LIMITTEXT restricts only what the user types or pastes afterwards, so text already in the
// control is cut here as well. With a limit of 3, an existing "12345" becomes "123". This matters
// when showKind moves to a kind whose number is shorter.
void limit(HWND dialog, int id, int characters) {
  SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
  const std::string text = win::controlText(dialog, id);
  if (text.size() > static_cast<size_t>(characters))
    SetDlgItemTextA(dialog, id, text.substr(0, static_cast<size_t>(characters)).c_str());
}

void enable(HWND dialog, int id, bool on) {
  EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// The text of a message of the service, for a label.
std::string messageText(const char* code) {
  // A null block gives an empty string, which leaves the label blank. Otherwise the text is copied
  // out before the block is freed, so the returned string does not depend on it.
  HGLOBAL block = errore(code, "", state.session);
  if (!block) return {};
  std::string text = win::blockText(block);
  GlobalFree(block);
  return text;
}

void showKind(HWND dialog, int kind) {
  // Choosing the kind already shown must change nothing. A double-click reaches this function
  // after the selection change has done so, and a second pass would empty the body combo and lose
  // the body picked there.
  if (kind == shownKind) return;
  shownKind = kind;
  const int body = actBodyList(kind);
  const bool article = actHasArticle(kind);
  const char* numberLabel = kind == 3 ? "decr min" : kind == 7 ? "circ min" : kind == 8 ? "prot" : "num";
  SetDlgItemTextA(dialog, IDC_RN_NUMBER_LABEL, numberLabel);
  enable(dialog, IDC_RN_NUMBER, true);
  // The limit follows the kind, so a number typed for the previous kind may be shortened here.
  limit(dialog, IDC_RN_NUMBER, static_cast<int>(actNumberLength(kind)));
  for (int id : {IDC_RN_ARTICLE_LABEL, IDC_RN_ARTICLE, IDC_RN_SUBARTICLE_LABEL, IDC_RN_SUBARTICLE})
    enable(dialog, id, article);
  enable(dialog, IDC_RN_BODY, body != 0);
  enable(dialog, IDC_RN_BODY_LABEL, body != 0);
  HWND combo = GetDlgItem(dialog, IDC_RN_BODY);
  // Emptied before the early return below, so a kind without a body keeps neither the list nor the
  // chosen body of the kind shown before.
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  SetDlgItemTextA(dialog, IDC_RN_BODY_LABEL, "");
  if (body == 0) return;
  // A body list of 1 means the regions, any other non-zero value the ministries. The label further
  // down makes the same split, so both must change together.
  for (const std::string& line : body == 1 ? regionLines() : ministryLines())
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SetDlgItemTextA(dialog, IDC_RN_BODY_LABEL, messageText(body == 1 ? "E049" : "E041").c_str());
}

int selectedKind(HWND dialog) {
  const LRESULT at = SendDlgItemMessageA(dialog, IDC_RN_KINDS, LB_GETCURSEL, 0, 0);
  // Kinds count from 1 and list rows from 0: row 0 is kind 1 and row 6 is kind 7. The order of
  // actKindLines therefore has to match the kind numbers. With no selection the answer is kind 1,
  // the same one the dialog opens with.
  return at == LB_ERR ? 1 : static_cast<int>(at) + 1;
}

// The code of the query dialog's field: its label "(CODE)".
std::string ownerCode(HWND dialog) {
  // The code comes from the label in the parent window, so the parent must be a dialog that has
  // this control. Every parenthesis is dropped, wherever it stands: "(ABC)" gives "ABC".
  std::string code = win::controlText(GetParent(dialog), IDC_QL_FIELD_LABEL);
  code.erase(std::remove(code.begin(), code.end(), '('), code.end());
  code.erase(std::remove(code.begin(), code.end(), ')'), code.end());
  return code;
}

// The block is not freed here: its handle becomes the dialog's result and must outlive the dialog.
// If it cannot be allocated, a message is shown and the dialog stays open with its entries, since
// ending with 0 would look like a cancel.
void endWithTerm(HWND dialog, const std::string& term) {
  HGLOBAL block = win::newText(term);
  if (!block) {
    messErrore("G001", "", state.session);
    return;
  }
  EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

void acceptLawReference(HWND dialog) {
  ActInput in;
  in.kind = selectedKind(dialog);
  in.body = actBodyList(in.kind) != 0 ? win::controlText(dialog, IDC_RN_BODY) : std::string();
  in.day = win::controlText(dialog, IDC_RN_DAY);
  in.month = win::controlText(dialog, IDC_RN_MONTH);
  in.year = win::controlText(dialog, IDC_RN_YEAR);
  in.number = win::controlText(dialog, IDC_RN_NUMBER);
  // showKind only disables the article controls and leaves their text in place. Reading them just
  // for kinds with an article keeps leftovers from an earlier kind out of the key.
  if (actHasArticle(in.kind)) {
    in.article = win::controlText(dialog, IDC_RN_ARTICLE);
    in.subArticle = win::controlText(dialog, IDC_RN_SUBARTICLE);
  }
  const ActKey key = chiaveRiferimento(in);
  // The refusal is itself a message code. Returning without ending the dialog lets the user
  // correct the entries and try again.
  if (!key.refusal.empty()) {
    messErrore(key.refusal.c_str(), "", state.session);
    return;
  }
  endWithTerm(dialog, ownerCode(dialog) + "=" + key.key);
}

// The first entry with this number wins, and an unknown number gives an empty code.
std::string fieldCode(int number) {
  for (const definition::FieldEntry& f : state.fields)
    if (f.number == number) return f.code;
  return {};
}

}  // namespace

INT_PTR CALLBACK RifNormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        // The variable outlives the dialog and may still hold the kind of an earlier opening. Zero
        // is no kind, so the showKind call below cannot take its early return and leave the new
        // controls unprepared.
        shownKind = 0;
        HWND kinds = GetDlgItem(dialog, IDC_RN_KINDS);
        for (const std::string& line : actKindLines()) win::addListItem(kinds, line);
        SendMessageA(kinds, LB_SETCURSEL, 0, 0);
        // The year takes two characters here, unlike the four in LinkNormQuery.
        for (int id : {IDC_RN_DAY, IDC_RN_MONTH, IDC_RN_YEAR}) limit(dialog, id, 2);
        limit(dialog, IDC_RN_ARTICLE, 3);
        limit(dialog, IDC_RN_SUBARTICLE, 3);
        // LB_SETCURSEL sends no LBN_SELCHANGE, so the controls for the first kind have to be set
        // up explicitly.
        showKind(dialog, 1);
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_RN_KINDS:
            if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) showKind(dialog, selectedKind(dialog));
            return TRUE;
          case IDOK:
            acceptLawReference(dialog);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

extern "C" INT_PTR WINAPI LinkNormQuery(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    // Called ahead of the switch for every message, WM_INITDIALOG included, because only there
    // does lParam carry the field number. In WM_COMMAND it holds a control handle, yet the IDOK
    // branch still needs the number.
    const int field = tolmeris::win::dialogValue<int>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, IDC_LN_DAY, EM_LIMITTEXT, 2, 0);
        SendDlgItemMessageA(dialog, IDC_LN_MONTH, EM_LIMITTEXT, 2, 0);
        SendDlgItemMessageA(dialog, IDC_LN_YEAR, EM_LIMITTEXT, 4, 0);
        SendDlgItemMessageA(dialog, IDC_LN_PROTOCOL, EM_LIMITTEXT, 10, 0);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: {
            using tolmeris::win::controlText;
            const std::string day = controlText(dialog, IDC_LN_DAY), month = controlText(dialog, IDC_LN_MONTH),
                              year = controlText(dialog, IDC_LN_YEAR), protocol = controlText(dialog, IDC_LN_PROTOCOL);
            // A pasted text may hold what the digit edits refuse to type.
            if (!typedDigits(day) || !typedDigits(month) || !typedDigits(year) || !typedDigits(protocol)) {
              messErrore("Q086", "", state.session);
              return TRUE;
            }
            const std::string term = linkNormTerm(fieldCode(field), day, month, year, protocol);
            // An empty term means none could be built from these entries: the dialog beeps and
            // stays open.
            if (term.empty()) {
              MessageBeep(0);
              return TRUE;
            }
            endWithTerm(dialog, term);
            return TRUE;
          }
          case IDCANCEL:
            // Zero tells the opener that there is no term.
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}
