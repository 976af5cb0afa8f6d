/*
 * Checks texts for reserved characters and shows the message for a refusal. Both checks return 1
 * for an accepted text and 0 after showRefusal has reported it.
 */
#include "tolmeris/entry/reserved_text.h"

#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::entry {

namespace {

// The word that stands for a line break in a message; "CR" when the session, its resource library
// or the string is not available.
std::string newLineWord(HGLOBAL session) {
  HINSTANCE resources = nullptr;
  {
    win::Locked<SessioneDB> s(session);
    if (s) resources = s->resourceLibrary;
  }
  char word[64] = {};
  if (!resources || LoadStringA(resources, IDS_NEW_LINE, word, sizeof word) <= 0) return "CR";
  return word;
}

}  // namespace

void showRefusal(HGLOBAL session, const Collected& refusal, const std::string& fieldName) {
  if (refusal.accepted()) return;
  std::string first = refusal.newLine ? newLineWord(session) : refusal.insert;
  const std::string code = refusal.code;
  // These two codes name the field when the refusal has no insert of its own; the checks below
  // pass no field name.
  if (first.empty() && (code == "E025" || code == "E022")) first = fieldName;
  if (refusal.insert2.empty()) {
    messErrore(refusal.code, first.c_str(), session);
  } else {
    messErrore2(refusal.code, first.c_str(), refusal.insert2.c_str(), session);
  }
}

int controllaCaratteriRiservati(HGLOBAL session, std::string_view text) {
  const Collected r = checkReserved(text, 0);
  if (r.accepted()) return 1;
  showRefusal(session, r);
  return 0;
}

int controllaTestoRiservato(HGLOBAL session, HWND editor, int type) {
  const std::string text = win::databaseText(editor, session);
  // An empty editor is accepted without calling checkReserved.
  if (text.empty()) return 1;
  const Collected r = checkReserved(text, type);
  if (r.accepted()) return 1;
  showRefusal(session, r);
  return 0;
}

}  // namespace tolmeris::entry
