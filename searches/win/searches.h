// The pieces of silvane.dll.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tolmeris/profile_file.h"

namespace tolmeris::searches {

extern HINSTANCE libraryInstance;

// profile_list.cpp: the list 201 of a dialog and the file behind it.

// What a list dialog keeps: the session of its call and one saved search per
// entry of its list, each entry's data pointing at its search.
struct ListState {
  HGLOBAL session = nullptr;
  std::vector<std::unique_ptr<profiles::SavedSearch>> items;
};

// The path of profile.ini in the session's local folder.
std::string profilePath(HGLOBAL session);

// Shows the message of a failed operation on the file (none when the user
// gave up waiting); always -1.
int reportOutcome(profiles::Outcome outcome, const std::string& path, HGLOBAL session);

// Empties list 201 and fills it from the file, in the query view: the number
// of entries, 0 without a file, or -1 (reported).
int leggiProfili(HWND dialog, ListState& state);
// Rebuild list 201 from the items it holds, showing labels or shown texts.
int mostraEtichette(HWND dialog, ListState& state);
int mostraQuery(HWND dialog, ListState& state);
// Empties list 201 and forgets every item.
void liberaProfili(HWND dialog, ListState& state);
// The search of list 201's selected entry, or null.
profiles::SavedSearch* selectedSearch(HWND dialog);

// Appends the search from the session's current database and the dialog's
// label and shown text: 1, or -1 (reported).
int scriviProfilo(HWND dialog, HGLOBAL session, const std::string& engineText);
// Withdraws `s`'s record: 1, or -1 (reported; "G001" when none matches).
int cancellaProfilo(HWND dialog, HGLOBAL session, const profiles::SavedSearch& s);
// Appends `changed` and withdraws `old`'s record in one opening of the file.
int riscriviProfilo(HWND dialog, HGLOBAL session, const profiles::SavedSearch& old,
                    const profiles::SavedSearch& changed);

}  // namespace tolmeris::searches
