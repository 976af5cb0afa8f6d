// The dialogs that the query dialog opens for its field: the key list, the
// alternative keys, the synonyms, the hierarchies and a dictionary field's
// tree; what they return goes into both texts.
#include <windows.h>

#include <algorithm>

#include "act_terms.h"
#include "ascora.h"
#include "special_keys.h"
#include "structure_term.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/silvane.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::ascora {

namespace {

HINSTANCE resources() {
  return win::readSession(state.session).resources;
}

// The text of a block a dialog returned, the block freed.
std::string takeText(INT_PTR result) {
  const auto block = reinterpret_cast<HGLOBAL>(result);
  if (!block) return {};
  std::string text = win::blockText(block);
  GlobalFree(block);
  return text;
}

// The selected field's code for the dialogs of the dictionaries; false (and
// a beep) with no field.
bool takeFieldCode(HWND dialog) {
  const definition::FieldEntry* field = selectedField(dialog);
  if (!field) {
    MessageBeep(0);
    return false;
  }
  state.dictionaries.fieldCode = field->code;
  return true;
}

}  // namespace

void addPickedTerm(HWND dialog, const std::string& term);

bool mergeTerm(HWND dialog, const std::string& display, const std::string& query) {
  if (display.empty()) return false;
  if (!state.texts.appendTerm(display, query)) {
    messErrore("S003", "", state.session);
    return false;
  }
  SetDlgItemTextA(dialog, IDC_QL_DISPLAY_TEXT, state.texts.display().c_str());
  return true;
}

namespace {

// The special key list of law-reference, normative-link, currency and
// decimal fields: a currency key goes into the value panel, the others' pair
// into both texts, quoted.
void openSpecialKeyList(HWND dialog, const definition::FieldEntry& field) {
  win::GlobalBlock code(win::newText(field.code));
  if (!code.get()) {
    messErrore("G001", "", state.session);
    return;
  }
  win::GlobalBlock pair(reinterpret_cast<HGLOBAL>(DialogBoxParamA(
      resources(), "GetListaChiaviQuery", dialog, GetListaChiaviSpec, reinterpret_cast<LPARAM>(code.get()))));
  if (!pair.get()) return;
  std::string display, query;
  {
    win::Locked<SpecialKeyPair> p(pair.get());
    if (!p) return;
    display = takeText(reinterpret_cast<INT_PTR>(p->display));
    query = takeText(reinterpret_cast<INT_PTR>(p->query));
  }
  if (field.type == kTypeCurrency) {
    std::string value = display.substr(std::min(display.size(), field.code.size() + 1));
    if (!value.empty() && value.front() == '-') value.erase(0, 1);
    if (HWND edit = GetDlgItem(state.keyWindow, kValueEdit)) {
      SetWindowTextA(edit, value.c_str());
      SetFocus(edit);
    }
    return;
  }
  mergeTerm(dialog, quotedKeyTerm(display, field.type, false), quotedKeyTerm(query, field.type, true));
}

}  // namespace

void openKeyList(HWND dialog) {
  const definition::FieldEntry* field = selectedField(dialog);
  if (!field) return;
  if (field->type == 13 || field->type == kTypeCurrency || field->type == kTypeDecimal || field->type == 23) {
    openSpecialKeyList(dialog, *field);
    return;
  }
  KeyListRequest request{win::newText(field->code), spanMode(dialog)};
  if (!request.code) {
    messErrore("G001", "", state.session);
    return;
  }
  const std::string key = takeText(
      DialogBoxParamA(resources(), "GetListaChiaviQuery", dialog, GetListaChiavi, reinterpret_cast<LPARAM>(&request)));
  GlobalFree(request.code);
  if (key.empty()) return;
  // The picked key goes into the value panel, to be added as a typed one.
  if (HWND value = GetDlgItem(state.keyWindow, kValueEdit)) {
    SetWindowTextA(value, key.c_str());
    SetFocus(value);
    SendMessageA(value, WM_KEYDOWN, VK_END, 0);
    return;
  }
  // A date or another panel of several parts: the key is added as a term.
  addPickedTerm(dialog, field->code + "=" + quoted(key));
}

void openAlternativeKeys(HWND dialog) {
  state.alternativeQuery.clear();
  const std::string display = takeText(DialogBoxParamA(resources(), "OrChiavi", dialog, OrChiaviProc, 0));
  mergeTerm(dialog, display, state.alternativeQuery);
}

void openSynonyms(HWND dialog) {
  if (!state.dictionaries.synonyms) {
    MessageBeep(0);
    return;
  }
  if (!takeFieldCode(dialog)) return;
  const std::string term =
      takeText(DialogBoxParamA(resources(), "SinProc", dialog, SinProc, reinterpret_cast<LPARAM>(&state.dictionaries)));
  mergeTerm(dialog, term, term);
}

INT_PTR saveProfile(HWND dialog) {
  win::GlobalBlock engine(win::newText(state.texts.query()));
  if (!engine.get()) {
    messErrore("G001", "", state.session);
    return 0;
  }
  ParametriProfilo parameter{state.session, engine.get()};
  win::LoadedLibrary silvane("silvane.dll", state.session);
  auto procedure = silvane ? silvane.get<DLGPROC>("ProfiliProc") : nullptr;
  if (!procedure) return 0;
  return DialogBoxParamA(resources(), "InserisciProfilo", dialog, procedure, reinterpret_cast<LPARAM>(&parameter));
}

void openHierarchy(HWND dialog) {
  if (!state.dictionaries.thesaurus) {
    MessageBeep(0);
    return;
  }
  if (!takeFieldCode(dialog)) return;
  win::setChecked(dialog, IDC_QL_NOT, false);
  const std::string path =
      takeText(DialogBoxParamA(resources(), "GERPROC", dialog, GerProc, reinterpret_cast<LPARAM>(&state.dictionaries)));
  if (!path.empty()) espandiGerarchia(dialog, path);
}

void openDictionaryTree(HWND dialog, WPARAM fieldIndex) {
  addPickedTerm(dialog, takeText(DialogBoxParamA(resources(), "DictQuery", dialog, DictQuery,
                                                 static_cast<LPARAM>(fieldIndex))));
}

void addPickedTerm(HWND dialog, const std::string& term) {
  if (term.empty()) return;
  TermOptions options;
  options.spanMode = spanMode(dialog);
  const TermAdded added = addFieldTerm(state.texts, term, options, fieldLookup());
  for (const Note& n : added.notes) messErrore(n.code.c_str(), n.insert.c_str(), state.session);
  if (added.added) SetDlgItemTextA(dialog, IDC_QL_DISPLAY_TEXT, state.texts.display().c_str());
}

namespace {

enum class Secondary { lawReference, structure };

// Adds a term that the law-reference, normative-link or structure dialog
// returned: the query text gets it (a law reference with "-" after its "="
// under NOT), the display text its readable form.
bool addSecondaryTerm(HWND dialog, const std::string& term, Secondary kind) {
  if (term.empty()) return false;
  std::string query = term, display;
  if (kind == Secondary::lawReference) {
    const bool negated = win::isChecked(dialog, IDC_QL_NOT);
    display = lawReferenceDisplay(term);
    if (display.empty()) return false;
    if (negated) {
      query = negatedTerm(query);
      display = negatedTerm(display);
    }
  } else {
    display = structureDisplay(term);
  }
  const bool merged = mergeTerm(dialog, display, query);
  SetFocus(state.keyWindow);
  return merged;
}

}  // namespace

void openLawReference(HWND dialog) {
  addSecondaryTerm(dialog, takeText(DialogBoxParamA(resources(), "RifNormProc", dialog, RifNormProc, 0)),
                   Secondary::lawReference);
}

void openNormativeLink(HWND dialog, WPARAM field) {
  addSecondaryTerm(dialog,
                   takeText(DialogBoxParamA(resources(), "LinkNormQuery", dialog, LinkNormQuery,
                                            static_cast<LPARAM>(field))),
                   Secondary::lawReference);
}

void openStructure(HWND dialog, WPARAM field) {
  state.structureTermLines = false;
  // The query is filtered by structure lines only once a term that asks for
  // it is in the query text: a term refused ("S003") leaves the query as it was.
  if (addSecondaryTerm(dialog,
                       takeText(DialogBoxParamA(resources(), "StrutturaQuery", dialog, StrutturaQuery,
                                                static_cast<LPARAM>(field))),
                       Secondary::structure) &&
      state.structureTermLines)
    state.structureLines = true;
  state.structureTermLines = false;
}

void openProximity(HWND dialog, bool adjacent) {
  const definition::FieldEntry* field = selectedField(dialog);
  if (!field) {
    MessageBeep(0);
    return;
  }
  win::setChecked(dialog, IDC_QL_NOT, false);
  win::GlobalBlock code(win::newText(field->code));
  if (!code.get()) {
    messErrore("G001", "", state.session);
    return;
  }
  const std::string term =
      takeText(DialogBoxParamA(resources(), adjacent ? "AdjProc" : "NearProc", dialog, adjacent ? AdjProc : NearProc,
                               reinterpret_cast<LPARAM>(code.get())));
  mergeTerm(dialog, term, term);
  SetFocus(GetDlgItem(dialog, IDC_QL_COMPOSE));
}

}  // namespace tolmeris::ascora
