/*
 * Copies the fields of a session block into a SessionSnapshot while the block is locked; its
 * fixed-size names become strings.
 */
#include "tolmeris/win/session_snapshot.h"

#include <cstring>

#include "tolmeris/win/global_memory.h"

namespace tolmeris::win {

namespace {

// A text that fills the whole array has no closing zero, so the length stops at N.
template <size_t N>
std::string fixedText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

SessionSnapshot readSession(HGLOBAL session) {
  SessionSnapshot view;
  if (!session) return view;
  Locked<SessioneDB> s(session);
  if (!s) return view;
  // Set only once the lock has succeeded; a null session or a failed lock returns the view before
  // this.
  view.valid = true;
  view.databaseCode = s->databaseCode;
  view.databaseName = fixedText(s->databaseName);
  view.catalogueKind = s->catalogueKind;
  view.language = s->language;
  view.programFolder = blockText(s->programFolder);
  view.databaseRoot = blockText(s->databaseRoot);
  view.localRoot = blockText(s->localRoot);
  view.profileName = fixedText(s->profileName);
  view.resources = s->resourceLibrary;
  view.fieldTable = s->fieldTable;
  view.textsCoded = s->textsCoded;
  view.wordPositions = s->wordPositions;
  view.nextRecord = s->nextRecord;
  view.liveRecords = s->liveRecords;
  return view;
}

}  // namespace tolmeris::win
