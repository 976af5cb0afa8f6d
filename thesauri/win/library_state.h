// What one call into lexara works on: the owner window and the session of
// the entry point that runs, the current dictionary (name, kind, file), the
// tree being edited and the backup the editor holds. One call runs at a time
// in a process (the callers run the library modally), so one state serves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dictionary_list.h"
#include "term_tree.h"
#include "thesaurus_store.h"

namespace tolmeris::lexara {

struct LibraryState {
  HINSTANCE module = nullptr;  // lexara.dll itself (its bitmap)
  HWND owner = nullptr;
  HINSTANCE ownerInstance = nullptr;
  HGLOBAL session = nullptr;
  thesauri::Date conversionDate;
  // The current dictionary.
  std::string name;
  uint8_t kind = thesaurus::kKindThesaurus;
  std::string path;
  // The editor's tree, and the backup it holds while it is open.
  thesauri::TermTree tree;
  std::unique_ptr<File> backup;
};

LibraryState& state();

// Each entry point starts here: its owner and session, the date of a
// conversion (the date block, or today), a fresh tree.
void beginCall(HWND owner, HGLOBAL session, HGLOBAL dateBlock = nullptr);
// Drops the tree and the held backup when a call ends.
void endCall();

// The session's resource library, where the templates live.
HINSTANCE resources();
thesauri::SystemFolder systemFolder();
// The files as the library opens them: a file another user holds is waited
// for in the file-wait dialog owned by `window`.
// With `waitOnMoves` false, a move onto a file another user holds comes
// back refused instead of waiting inside the move: for a caller that reads
// the file again before moving (the table editor, which keeps what data
// entry appends meanwhile).
std::unique_ptr<FileSystem> files(HWND window, bool waitOnMoves = true);
thesauri::Date today();

// Shows the message of a failed step (nothing for a wait given up); true
// when the step succeeded.
bool reported(const thesauri::StoreResult& result);

// The text of a message code, or "" when the message file lacks it.
std::string messageText(const char* code, const std::string& insert);
// A question captioned "Tolmeris" with the text of `code`; `style` holds its
// buttons. A text that cannot be built counts as the answer `declined`.
int ask(HWND owner, const char* code, const std::string& insert, UINT style, int declined);

// The list of dictionaries; `readable` false when it exists but cannot be
// read (after its message) or the user gave up waiting for it.
std::vector<thesauri::DictionaryEntry> readList(HWND window, bool* readable);

// Fills a list box with the names of one kind, each with its number.
void fillNames(HWND list, const std::vector<thesauri::DictionaryEntry>& entries, uint8_t kind);

// Makes `entry` (or a dictionary just registered) the current one.
void makeCurrent(const std::string& name, uint8_t kind, int number);

// Reads a name typed in `edit` and checks it as the dialogs do ("S020",
// "C001"); on a name already used by a dictionary of `kind` asks "S026" and
// on Yes replaces it. Registers the dictionary and makes it current.
// 1 registered; 0 stay in the dialog; -1 end the dialog with 0.
int registerTyped(HWND dialog, int edit, uint8_t kind);

}  // namespace tolmeris::lexara
