// The open database's definition in memory: the session's counters, its field
// table with the sub-field tables of structure fields, the layout, the two
// result sets and the per-user folder; and the checks that tell a running
// program that the definition or the record count changed.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "definition_time.h"
#include "field_services.h"
#include "file_wait.h"
#include "open_database.h"
#include "process_state.h"
#include "recovery_hook.h"
#include "result_sets.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

constexpr char kDefinitionFile[] = "fdef.def";
constexpr char kLinkFile[] = "dblink.inf";
constexpr UINT kLinkFileMissingString = 132;
// A definition holds at most 65,535 entries of 45 bytes with their checks
// and the entry form; a file far larger than that is not one.
constexpr size_t kDefinitionLimit = 64 << 20;

// fdef.def for one call: opened here (for reading, sharing reading: waiting
// only while a writer holds the database lock), or the handle of the lock that the session holds, which
// is read through and never closed here.
class DefinitionFile {
 public:
  DefinitionFile() = default;
  DefinitionFile(const DefinitionFile&) = delete;
  DefinitionFile& operator=(const DefinitionFile&) = delete;
  ~DefinitionFile() { close(); }

  // 1 open, -1 could not be opened (not reported), -2 the user gave up waiting.
  LONG open(HWND owner, const std::string& path, HANDLE held) {
    close();
    if (held) {
      handle_ = held;
      owned_ = false;
      return 1;
    }
    core::letWaitingWriterIn(path);
    HANDLE h = CreateFileWait(owner, path.c_str(), GENERIC_READ, core::kDefinitionReadShare, OPEN_EXISTING, 0);
    if (h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(kWaitCancelled))) return kWaitCancelled;
    if (h == INVALID_HANDLE_VALUE) return -1;
    handle_ = h;
    owned_ = true;
    return 1;
  }
  void close() {
    if (owned_ && handle_) CloseHandle(handle_);
    handle_ = nullptr;
    owned_ = false;
  }
  HANDLE handle() const { return handle_; }
  bool held() const { return handle_ && !owned_; }

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
};

std::string sessionFileName(const char* file, HGLOBAL session) {
  HGLOBAL name = componiNomeFile(file, session);
  if (!name) return {};
  std::string path = win::blockText(name);
  GlobalFree(name);
  return path;
}

// Frees a field table with the sub-field tables and dictionaries of its
// entries. Entry 0 counts the entries; a table that says more than its
// block holds is walked as far as the block goes.
void freeFieldTable(HGLOBAL table) {
  if (!table) return;
  {
    for (TabellaCampi& e : win::FieldTableView(table)) {
      core::freeFieldDictionary(e.dictionary);
      if (e.subFields) GlobalFree(e.subFields);
      e.dictionary = nullptr;
      e.subFields = nullptr;
    }
  }
  GlobalFree(table);
}

// What an opening leaves in the session, freed; the fields become 0.
void releaseOpenedDatabase(SessioneDB* s) {
  freeFieldTable(s->fieldTable);
  s->fieldTable = nullptr;
  core::releaseResultSets(s);
}

template <size_t N>
void copyText(char (&to)[N], const std::string& from) {
  const size_t n = std::min(from.size(), N - 1);
  std::memcpy(to, from.data(), n);
  std::memset(to + n, 0, N - n);
}

// Fills a zeroed field table of d.fields.size() entries; false when memory
// runs out (what was made is in the table, for freeFieldTable).
bool fillFieldTable(HGLOBAL table, const definition::Definition& d) {
  Locked<TabellaCampi> entries(table);
  if (!entries) return false;
  const size_t count = d.fields.size();
  // The count first, so that a table given up half-way is freed whole.
  entries->fieldCount = static_cast<int32_t>(count);
  entries->stopWords = d.optionByte(definition::kStopWords);
  entries->keyRuleFirst = d.optionByte(definition::kKeyRuleFirst);
  entries->keyRuleSecond = d.optionByte(definition::kKeyRuleSecond);
  for (size_t i = 0; i < count; ++i) {
    const definition::FieldEntry& f = d.fields[i];
    TabellaCampi& e = entries.get()[i];
    copyText(e.code, f.code);
    copyText(e.name, f.name);
    e.length = f.length;
    e.type = f.type;
    e.number = f.number;
    e.required = f.checks.required ? 1 : 0;
    e.noDuplicates = f.checks.noDuplicates ? 1 : 0;
    if (!f.structure) continue;
    win::GlobalBlock subs(win::allocBlock(kSubFieldSlots * sizeof(TabellaSottoCampi)));
    {
      Locked<TabellaSottoCampi> slots(subs.get());
      if (!slots) return false;
      for (size_t k = 0; k < kSubFieldSlots; ++k) slots.get()[k].number = static_cast<int32_t>(k + 1);
      // The definition reader refuses more sub-fields than a table holds.
      for (size_t k = 0; k < f.subFields.size() && k < kSubFieldSlots; ++k) {
        const definition::FieldEntry& sub = f.subFields[k];
        TabellaSottoCampi& slot = slots.get()[k];
        copyText(slot.name, sub.name);
        copyText(slot.code, sub.code);
        slot.type = sub.type;
        slot.length = sub.length;
        slot.noDuplicates = sub.checks.noDuplicates ? 1 : 0;
      }
    }
    e.subFields = subs.release();
  }
  return true;
}

// The field table of a definition; 0 when memory runs out (nothing is left).
HGLOBAL buildFieldTable(const definition::Definition& d) {
  win::GlobalBlock table(win::allocBlock(d.fields.size() * sizeof(TabellaCampi)));
  if (!table) return nullptr;
  if (!fillFieldTable(table.get(), d)) {
    freeFieldTable(table.release());
    return nullptr;
  }
  return table.release();
}

std::string linkFileMissingText(HGLOBAL session) {
  HINSTANCE resources = nullptr;
  int32_t language = kLanguageItalian;
  {
    Locked<SessioneDB> s(session);
    if (s) {
      resources = s->resourceLibrary;
      language = s->language;
    }
  }
  char text[512] = {};
  if (resources && LoadStringA(resources, kLinkFileMissingString, text, sizeof text) > 0) return text;
  // The language library's own text, for a program that runs without one.
  return language == kLanguageItalian ? "Manca il file dblink.inf dei collegamenti ad altri database."
                                      : "The file dblink.inf of the links to other databases is missing.";
}

// Reads fdef.def whole through an open handle; false (with "F003") when it
// cannot be read or is no definition at all.
bool readWholeDefinition(HANDLE h, HGLOBAL session, std::string* bytes) {
  if (!core::readWhole(h, bytes, kDefinitionLimit) || bytes->size() < definition::kBlockSize) {
    messErrore("F003", sessionFileName(kDefinitionFile, session).c_str(), session);
    return false;
  }
  return true;
}

// Everything but the first step of leggiInfo. On false the caller cleans up.
bool openDatabase(HWND window, HGLOBAL session, bool* layoutLoaded) {
  const std::string path = sessionFileName(kDefinitionFile, session);
  if (path.empty()) return false;
  DefinitionFile file;
  auto openOrReport = [&]() {
    const LONG r = file.open(window, path, core::heldDefinition(session));
    if (r == -1) messErrore("F002", path.c_str(), session);
    return r == 1;
  };
  if (!openOrReport()) return false;

  std::string bytes;
  if (!readWholeDefinition(file.handle(), session, &bytes)) return false;
  if (bytes[definition::kMark] != static_cast<char>(definition::kMarkConsistent)) {
    // An update was cut short: the database is repaired before its
    // definition is read, or it is not opened.
    file.close();
    if (core::repairInterruptedUpdate(window, session) <= 0) return false;
    if (!openOrReport()) return false;
    if (!readWholeDefinition(file.handle(), session, &bytes)) return false;
    if (bytes[definition::kMark] != static_cast<char>(definition::kMarkConsistent)) return false;
  }
  const FILETIME definitionTime = core::creationTimeOf(file.handle());
  if (file.held()) core::noteDefinitionRead(session);
  file.close();

  const auto parsed = definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, false);
  if (!parsed.definition) {
    if (parsed.error == definition::ReadError::noFields) {
      messErrore("A099", "", session);
    } else {
      messErrore("F003", path.c_str(), session);
    }
    return false;
  }
  const definition::Definition& d = *parsed.definition;
  // A check of a kind that no writer writes cannot be stepped over: what
  // follows it in its block is unknown. The database is refused with the
  // message that data entry and the definition program give for it.
  for (const definition::FieldEntry& f : d.fields) {
    const bool unknown = f.checks.unknownTag || std::any_of(f.subFields.begin(), f.subFields.end(),
                                                            [](const auto& sub) { return sub.checks.unknownTag; });
    if (unknown) {
      messErrore("F003", path.c_str(), session);
      return false;
    }
  }
  HGLOBAL table = buildFieldTable(d);
  if (!table) {
    messErrore("G001", "", session);
    return false;
  }
  std::string databaseRoot;
  int32_t code = 0;
  int32_t nextRecord = 0;
  {
    Locked<SessioneDB> s(session);
    if (!s) {
      freeFieldTable(table);
      return false;
    }
    s->definitionTime = definitionTime;
    s->nextRecord = d.optionLong(definition::kNextRecord);
    s->wordPositions = d.optionByte(definition::kWordPositions);
    s->maintenanceCounter = d.optionLong(definition::kMaintenanceCounter);
    s->liveRecords = d.optionLong(definition::kLiveRecords);
    s->textsCoded = d.optionByte(definition::kTextsCoded);
    s->fieldTable = table;
    databaseRoot = win::blockText(s->databaseRoot);
    code = s->databaseCode;
    nextRecord = s->nextRecord;
  }

  // Links to other databases need the link file of the database.
  bool linkField = false;
  for (const definition::FieldEntry& f : d.fields) linkField |= f.type == kDbLink || f.type == kDbLinkSpan;
  if (linkField &&
      GetFileAttributesA(databaseFileName(databaseRoot, code, kLinkFile).c_str()) == INVALID_FILE_ATTRIBUTES) {
    win::mostraMessaggio(linkFileMissingText(session).c_str());
    return false;
  }

  // Dictionaries of dictionary fields, key positions of the fields that keep one.
  const std::string folder = databaseFolder(databaseRoot, code) + "\\";
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const definition::FieldEntry& f = d.fields[i];
    if (f.type == kDictionary) {
      HGLOBAL dictionary = nullptr;
      if (!core::loadFieldDictionary(f.name.c_str(), session, &dictionary)) return false;
      Locked<SessioneDB> s(session);
      Locked<TabellaCampi> entries(s ? s->fieldTable : nullptr);
      if (!entries) {
        core::freeFieldDictionary(dictionary);
        return false;
      }
      entries.get()[i].dictionary = dictionary;
    } else if (f.type == kTypeWithKeyPosition) {
      const LONG position = core::firstKeyPosition(folder, f.number, f.length, session);
      if (position == -1) return false;
      Locked<SessioneDB> s(session);
      Locked<TabellaCampi> entries(s ? s->fieldTable : nullptr);
      if (!entries) return false;
      entries.get()[i].keyPosition = position;
    }
  }

  {
    Locked<SessioneDB> s(session);
    if (!s) return false;
    if (leggiDefout(window, s.get(), session) < 1) return false;
    *layoutLoaded = true;
  }

  char name[24] = {};
  LONG kind = 0;
  if (!GetNameBD(name, code, session, &kind)) return false;
  {
    Locked<SessioneDB> s(session);
    if (!s) return false;
    std::memcpy(s->databaseName, name, sizeof s->databaseName);
    if (!core::allocateResultSets(s.get(), nextRecord)) {
      messErrore("G001", "", session);
      return false;
    }
  }
  return creaDirLocale(session) == 1;
}

// The definition file of `session`'s database (or of database `code`),
// opened as leggiInfo opens it; the result of the open.
LONG openForCheck(HWND owner, HGLOBAL session, const std::string& path, bool sessionDatabase, DefinitionFile* file) {
  const LONG r = file->open(owner, path, sessionDatabase ? core::heldDefinition(session) : nullptr);
  if (r == -1) messErrore("F002", path.c_str(), session);
  return r;
}

bool readLongAt(HANDLE h, size_t offset, int32_t* value) {
  char bytes[4];
  if (!core::readAt(h, static_cast<DWORD>(offset), bytes, 4)) return false;
  *value = unpackLong(bytes);
  return true;
}

}  // namespace

LONG WINAPI leggiInfo(HWND window, HGLOBAL session) {
  bool layoutLoaded = false;
  const bool opened = win::guardExport(false, session, [&] {
    {
      Locked<SessioneDB> s(session);
      if (!s) return false;
      releaseOpenedDatabase(s.get());
    }
    return openDatabase(window, session, &layoutLoaded);
  });
  if (opened) return 1;
  // A failed opening leaves no open database, and nothing that this call made.
  Locked<SessioneDB> s(session);
  if (s) {
    releaseOpenedDatabase(s.get());
    if (layoutLoaded && s->layout) {
      GlobalFree(s->layout);
      s->layout = nullptr;
    }
    s->databaseCode = 0;
  }
  return 0;
}

LONG WINAPI testVariazioni(HWND, HGLOBAL session, LONG* count) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (count) *count = 0;
    const std::string path = sessionFileName(kDefinitionFile, session);
    if (path.empty()) return -1;
    DefinitionFile file;
    const LONG r = openForCheck(core::processState().owner, session, path, true, &file);
    if (r != 1) return r;
    const FILETIME now = core::creationTimeOf(file.handle());
    {
      Locked<SessioneDB> s(session);
      if (!s) return -1;
      // Under its own lock a session sees its own writes: they are no change.
      if (file.held() && core::onlyOwnChanges(session)) s->definitionTime = now;
      if (!core::sameTime(now, s->definitionTime)) return 0;
    }
    int32_t records = 0;
    if (!readLongAt(file.handle(), definition::kNextRecord, &records)) {
      messErrore("F003", path.c_str(), session);
      return -1;
    }
    if (count) *count = records;
    return 1;
  });
}

LONG WINAPI refreshDatabase(HWND window, HGLOBAL session, LONG mode, LONG count) {
  if (mode < 0) return -1;
  if (mode == 0) return leggiInfo(window, session);
  return win::guardExport(-1, session, [&]() -> LONG {
    Locked<SessioneDB> s(session);
    if (!s) return -1;
    if (count == s->nextRecord) {
      if (core::resultSetsFit(s.get(), count)) return 1;
      // The count was taken in elsewhere: the sets grow to it and keep their bits.
      if (core::regrowResultSets(s.get(), count)) return 1;
    } else {
      // A new count: both sets start empty at the new size.
      s->nextRecord = count;
      if (core::allocateResultSets(s.get(), count)) return 1;
    }
    messErrore("G001", "", session);
    return -1;
  });
}

LONG WINAPI getNumDoc(HWND window, LONG code, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    std::string root;
    bool sessionDatabase = false;
    {
      Locked<SessioneDB> s(session);
      if (!s) return -1;
      root = win::blockText(s->databaseRoot);
      sessionDatabase = s->databaseCode == code;
    }
    const std::string path = databaseFileName(root, code, kDefinitionFile);
    DefinitionFile file;
    if (openForCheck(window, session, path, sessionDatabase, &file) != 1) return -1;
    int32_t records = 0;
    if (!readLongAt(file.handle(), definition::kNextRecord, &records)) {
      messErrore("F003", path.c_str(), session);
      return -1;
    }
    return records;
  });
}

namespace tolmeris::core {

bool readFolders(HWND owner, HGLOBAL session) {
  ProcessState& state = processState();
  const ProcessState before = state;
  const bool ok = leggiPath(owner, session) == 1;
  state.session = before.session;
  state.program = before.program;
  return ok;
}

void releaseSessionDatabase(HGLOBAL session, bool folders) {
  Locked<SessioneDB> s(session);
  if (!s) return;
  releaseOpenedDatabase(s.get());
  if (s->layout) GlobalFree(s->layout);
  s->layout = nullptr;
  s->databaseCode = 0;
  if (!folders) return;
  for (HGLOBAL* text : {&s->programFolder, &s->databaseRoot, &s->localRoot}) {
    if (*text) GlobalFree(*text);
    *text = nullptr;
  }
}

}  // namespace tolmeris::core
