/*
 * Holds the one state that a library call works on, and the steps its dialogs share. beginCall
 * must run first, since paths, resources and messages all come from the session it stores. A
 * dialog then reads the dictionary list, offers names by kind and either picks an entry or
 * registers a typed one; both end in makeCurrent, which sets the name, kind and path that the
 * editors and the deletion use. endCall releases what the call held.
 */
#include "library_state.h"

#include <ctime>

#include "tolmeris/notelk.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"

namespace tolmeris::lexara {

using thesauri::StoreResult;

// Built on first use, which DllMain makes when the process attaches. The module handle it stores
// there outlives the calls, as beginCall leaves it alone.
LibraryState& state() {
  static LibraryState s;
  return s;
}

void beginCall(HWND owner, HGLOBAL session, HGLOBAL dateBlock) {
  LibraryState& s = state();
  s.owner = owner;
  s.ownerInstance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
  s.session = session;
  s.conversionDate = today();
  // The block holds day, month and year as three 32-bit integers, 12 bytes. A smaller block, or
  // one that cannot be locked, leaves today's date in place.
  if (dateBlock && GlobalSize(dateBlock) >= 3 * sizeof(int32_t)) {
    win::Locked<int32_t> d(dateBlock);
    if (d) s.conversionDate = {d.get()[0], d.get()[1], d.get()[2]};
  }
  s.name.clear();
  s.kind = thesaurus::kKindThesaurus;
  s.path.clear();
  s.tree = thesauri::TermTree();
  s.backup.reset();
}

// The name, path and session stay as they are until the next beginCall.
void endCall() {
  state().tree = thesauri::TermTree();
  state().backup.reset();
}

HINSTANCE resources() {
  return win::readSession(state().session).resources;
}

thesauri::SystemFolder systemFolder() {
  std::string root = win::readSession(state().session).databaseRoot;
  if (!root.empty() && root.back() == '\\') root.pop_back();
  return {root + "\\tolm_000", '\\'};
}

std::unique_ptr<FileSystem> files(HWND window, bool waitOnMoves) {
  return win::makeWaitingFileSystem(window, waitOnMoves);
}

thesauri::Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  // The C library counts months from 0 and years from 1900: tm_mon 11 and tm_year 126 give 12 and
  // 2026.
  return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

bool reported(const StoreResult& result) {
  if (result.kind == StoreResult::Kind::failed) messErrore(result.code.c_str(), result.insert.c_str(), state().session);
  return static_cast<bool>(result);
}

std::string messageText(const char* code, const std::string& insert) {
  win::GlobalBlock text(errore(code, insert.c_str(), state().session));
  return text ? win::blockText(text.get()) : std::string();
}

int ask(HWND owner, const char* code, const std::string& insert, UINT style, int declined) {
  const std::string text = messageText(code, insert);
  if (text.empty()) return declined;
  return win::showMessageBox(owner, text.c_str(), win::kProductCaption, style);
}

std::vector<thesauri::DictionaryEntry> readList(HWND window, bool* readable) {
  *readable = true;
  const std::string path = systemFolder().list();
  auto fs = files(window);
  FileError error = FileError::none;
  auto file = fs->open(path, OpenMode::read, Share::read, &error);
  if (!file) {
    // A list that does not exist yet is an empty one, still readable, so a first dictionary can be
    // registered.
    if (error == FileError::notFound) return {};
    *readable = false;
    // Busy means the user gave up waiting for the file, so no message follows.
    if (error != FileError::busy) messErrore("F002", path.c_str(), state().session);
    return {};
  }
  std::string bytes;
  uint64_t size = 0;
  // Lists over 1 MiB (1,048,576 bytes) are refused before any memory is reserved for them.
  if (!file->size(&size) || size > (uint64_t{1} << 20)) {
    *readable = false;
    messErrore("F003", path.c_str(), state().session);
    return {};
  }
  bytes.resize(static_cast<size_t>(size));
  if (size && !file->readExact(0, bytes.data(), bytes.size())) {
    *readable = false;
    messErrore("F003", path.c_str(), state().session);
    return {};
  }
  return thesauri::readDictionaryList({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// The item data is the dictionary's number, from which makeCurrent builds the file name, and not
// an index as in the attachment dialog.
void fillNames(HWND list, const std::vector<thesauri::DictionaryEntry>& entries, uint8_t kind) {
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const auto& e : entries) {
    if (e.kind == kind) win::addListItem(list, e.name, static_cast<LPARAM>(e.number));
  }
}

void makeCurrent(const std::string& name, uint8_t kind, int number) {
  LibraryState& s = state();
  s.name = name;
  s.kind = kind;
  s.path = systemFolder().file(thesauri::dictionaryFileName(kind, number));
}

int registerTyped(HWND dialog, int edit, uint8_t kind) {
  std::string name;
  // The text is cut to the length of a list record's name before it is checked, so the check and
  // the search for duplicates see the name as it will be stored.
  switch (thesauri::checkName(win::controlText(dialog, edit).substr(0, thesaurus::kListNameBytes), &name)) {
    case thesauri::NameCheck::leadingBlank:
      messErrore("S020", "", state().session);
      return 0;
    case thesauri::NameCheck::empty:
      messErrore("C001", "", state().session);
      return 0;
    case thesauri::NameCheck::ok:
      break;
  }
  bool readable = true;
  const auto entries = readList(dialog, &readable);
  if (!readable) return -1;
  bool replacing = false;
  // Only an entry of the same kind counts as taken; a thesaurus and a synonym dictionary may share
  // a name.
  if (thesauri::findEntry(entries, name, kind)) {
    if (ask(dialog, "S026", name, MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES) return 0;
    replacing = true;
  }
  auto fs = files(dialog);
  thesauri::Registered registered;
  if (!reported(thesauri::registerDictionary(*fs, systemFolder(), name, kind, replacing, &registered))) return -1;
  makeCurrent(name, kind, registered.number);
  return 1;
}

}  // namespace tolmeris::lexara
