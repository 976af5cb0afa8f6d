// helvar.dll: the query engine's exports. They read the open database from
// the session block, run the engine over its files and write the session's
// current result set.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "deferred_hold.h"
#include "query_engine.h"
#include "standing_stamps.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/expression_tree.h"
#include "tolmeris/field_table.h"
#include "tolmeris/helvar.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/sessione.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

namespace {

using tolmeris::query::ParseError;
using tolmeris::query::QueryNode;
using tolmeris::query::QueryResult;
using tolmeris::win::blockText;
using tolmeris::win::Locked;

// How the last search or searchBool of this thread ended (searchOutcome): 1
// it ran, 0 nothing was searched, -1 it could not run and its message was
// shown, -2 the user gave up the wait for the database. An export starts at
// -1, so that a query that an exception ends counts as failed.
thread_local LONG lastOutcome = 0;

// A tree deeper or larger than this is not one the query dialog builds.
constexpr int kMaxTreeDepth = 200;
constexpr int kMaxTreeNodes = 10000;

// The fields of the open database, from the session's field table, and the
// dictionaries of the dictionary fields by field number.
std::vector<tolmeris::definition::FieldEntry> fieldsOf(HGLOBAL table, std::map<int, HGLOBAL>* dictionaries) {
  std::vector<tolmeris::definition::FieldEntry> out;
  for (const TabellaCampi& e : tolmeris::win::FieldTableView(table)) {
    tolmeris::definition::FieldEntry f;
    f.number = static_cast<uint16_t>(e.number);
    f.code = tolmeris::win::entryText(e.code);
    f.name = tolmeris::win::entryText(e.name);
    f.type = static_cast<uint16_t>(e.type);
    f.length = static_cast<uint16_t>(std::clamp(e.length, 0, 65535));
    if (e.dictionary) (*dictionaries)[e.number] = e.dictionary;
    if (e.subFields) {
      f.structure = true;
      const tolmeris::win::SubFieldTableView s(e.subFields);
      for (size_t m = 0; m < s.slots(); ++m) {
        const TabellaSottoCampi& se = s[m];
        tolmeris::definition::FieldEntry sub;
        sub.number = static_cast<uint16_t>(m + 1);
        sub.code = tolmeris::win::entryText(se.code);
        sub.name = tolmeris::win::entryText(se.name);
        sub.type = static_cast<uint16_t>(se.type);
        sub.length = static_cast<uint16_t>(std::clamp(se.length, 0, 65535));
        if (sub.code.empty() && sub.type == 0) break;  // the sub-fields fill the first slots
        f.subFields.push_back(std::move(sub));
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

// A write time is settled once it lies this far in the past (100 ns ticks):
// a later write then moves it, whatever the grain of the file system's times.
constexpr int64_t kSettledTicks = 20'000'000;

int64_t ticks(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// A file's stamp from its attributes, without opening it: its size, its last
// write time and its creation time (a file put in its place is another).
// (Under Wine a look-up by path stays in the process; the same through a
// handle just opened asks the server for the handle's file first, which
// costs several times as much.)
bool stampOf(const std::string& path, tolmeris::query::FileStamp* out) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  out->size = (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  out->written = ticks(a.ftLastWriteTime);
  out->identity = static_cast<uint64_t>(ticks(a.ftCreationTime));
  out->settled = ticks(now) - out->written > kSettledTicks;  // a time ahead of the clock is not
  out->recent = ticks(now) - out->written <= int64_t{tolmeris::query::kRecentSeconds} * 10'000'000;
  return true;
}

// What the engine keeps from one query to the next while the library stays
// in the process (see stayLoaded). One query uses it at a time; a query that
// starts while another runs (from a dialog's message loop, or another
// thread) runs without it.
tolmeris::query::QueryCache& keptState() {
  static tolmeris::query::QueryCache cache;
  return cache;
}

// The stamps of the files of the databases queried, kept with the rest of
// the kept state while each database's definition stands.
tolmeris::query::StandingStamps& standingStamps() {
  static tolmeris::query::StandingStamps stamps;
  return stamps;
}
std::atomic<bool> keptStateInUse{false};

// The kept state for one query, when no other query has it.
class KeptStateTurn {
 public:
  KeptStateTurn() : mine_(!keptStateInUse.exchange(true)) {}
  ~KeptStateTurn() {
    if (mine_) keptStateInUse = false;
  }
  KeptStateTurn(const KeptStateTurn&) = delete;
  KeptStateTurn& operator=(const KeptStateTurn&) = delete;
  bool mine() const { return mine_; }

 private:
  bool mine_;
};

// The stop-word list of the database queried last, kept while its file's
// stamp is settled and unchanged, with the rest of the kept state.
struct KeptStopList {
  std::string path;
  tolmeris::query::FileStamp stamp;
  std::shared_ptr<const tolmeris::words::StopWordList> list;
};

KeptStopList& keptStopList() {
  static KeptStopList kept;
  return kept;
}

// The stop-word list in a file; empty when it cannot be read.
std::shared_ptr<const tolmeris::words::StopWordList> readStopList(tolmeris::FileSystem& fs, const std::string& path) {
  if (auto f = fs.open(path, tolmeris::OpenMode::read, tolmeris::Share::readWrite, nullptr)) {
    uint64_t bytes = 0;
    if (f->size(&bytes) && bytes < (uint64_t{1} << 26)) {
      std::string data(static_cast<size_t>(bytes), '\0');
      size_t got = 0;
      if (f->read(0, data.data(), data.size(), &got)) {
        data.resize(got);
        return std::make_shared<const tolmeris::words::StopWordList>(data);
      }
    }
  }
  return std::make_shared<const tolmeris::words::StopWordList>();
}

// The stop-word list of a database folder: the kept one while its stamp
// holds (`stamper`: this query has the kept state), else read (and kept).
std::shared_ptr<const tolmeris::words::StopWordList> stopListOf(
    tolmeris::FileSystem& fs, const std::string& path,
    const std::function<bool(const std::string&, tolmeris::query::FileStamp*)>* stamper) {
  tolmeris::query::FileStamp stamp;
  const bool stamped = stamper && (*stamper)(path, &stamp) && stamp.settled;
  KeptStopList& kept = keptStopList();
  if (stamped && kept.list && kept.path == path && kept.stamp == stamp) return kept.list;
  auto list = readStopList(fs, path);
  if (stamped) kept = {path, stamp, list};
  return list;
}

// The session's current result set, zeroed; its size in *size.
uint8_t* clearedResult(HGLOBAL session, size_t* size) {
  *size = 0;
  Locked<SessioneDB> s(session);
  if (!s || !s->currentResult) return nullptr;
  *size = tolmeris::results::bitmapSize(s->nextRecord);
  std::memset(s->currentResult, 0, *size);
  return s->currentResult;
}

// The dictionary's tree, loaded by the core when the session has not yet.
bool loadedDictionary(HGLOBAL dictionary, HGLOBAL session) {
  bool loaded = false;
  {
    Locked<Dizionario> d(dictionary);
    if (!d) return false;
    loaded = d->root != nullptr;
  }
  return loaded || cercaDizionario(dictionary, session) == 1;
}

void report(const ParseError& error, HGLOBAL session) {
  messErrore(error.code.c_str(), error.insert.c_str(), session);
}

// Waits, with the core's file wait, while another session holds the database
// lock: an update (indexing, a modification, maintenance) rewrites the files
// that the query reads. The query then holds fdef.def as a reader does (for
// reading, sharing reading) until it ends: no writer takes the lock and
// changes the files under it, and no other reader is kept out. The open of
// that hold is itself the wait (a writer holds fdef.def shared with no one),
// so one open serves both. A session that holds the lock itself only reads
// the header values through its handle. The session keeps its header values
// as they were, because its result sets are as large as its next record
// number says, and records that another user added since the session read it
// are not searched. False when the wait failed (reported by the core) or the
// user gave it up (lastOutcome says which).
class ReaderHold {
 public:
  ReaderHold() = default;
  ReaderHold(const ReaderHold&) = delete;
  ReaderHold& operator=(const ReaderHold&) = delete;
  ~ReaderHold() {
    if (file_ != HFILE_ERROR) CloseHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file_)));
  }
  HFILE file_ = HFILE_ERROR;
};

bool waitForTheLock(HWND owner, HGLOBAL session, ReaderHold* hold) {
  SessioneDB before;
  {
    Locked<SessioneDB> s(session);
    if (!s) return false;
    before = *s.get();
  }
  if (before.databaseLock) {
    const LONG read = testLock(owner, owner, session);
    Locked<SessioneDB> s(session);
    if (!s) return false;
    s->nextRecord = before.nextRecord;
    s->wordPositions = before.wordPositions;
    s->maintenanceCounter = before.maintenanceCounter;
    s->liveRecords = before.liveRecords;
    if (read == kWaitCancelled) lastOutcome = kWaitCancelled;
    return read == 1;
  }
  HGLOBAL name = componiNomeFile("fdef.def", session);
  const std::string path = blockText(name);
  if (name) GlobalFree(name);
  if (path.empty()) return false;
  const HFILE f = OpenFileWait(owner, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  if (f == kWaitCancelled) {
    lastOutcome = kWaitCancelled;
    return false;
  }
  if (f == HFILE_ERROR) {
    messErrore("F002", path.c_str(), session);
    return false;
  }
  hold->file_ = f;
  return true;
}

// The database folder of the session (its path ends with the separator);
// empty when the session names none.
std::string databaseFolderOf(HGLOBAL session) {
  HGLOBAL name = componiNomeFile("", session);
  std::string text = blockText(name);
  if (name) GlobalFree(name);
  return text;
}

// Whether `folder` lies on a disk of this computer, by its drive's root. On
// a file server a file's attributes may be answered from what the client
// last learned of them, and only an open asks the server itself: there a
// query holds from its start.
bool onLocalDisk(const std::string& folder) {
  if (folder.size() < 3 || folder[1] != ':' || (folder[2] != '\\' && folder[2] != '/')) return false;
  // Asked once a drive while the library stays in the process (under the
  // kept state's turn, as every use of it).
  static std::map<char, bool> known;
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
  auto it = known.find(drive);
  if (it != known.end()) return it->second;
  const char root[] = {drive, ':', '\\', '\0'};
  const UINT type = GetDriveTypeA(root);
  return known[drive] = type == DRIVE_FIXED || type == DRIVE_RAMDISK;
}

// Whether a query of the database in `folder` may take its reader hold only
// when it first needs the files (deferred_hold.h): the session does not hold
// the lock itself, the folder is on a local disk, and fdef.def's stamp is
// settled and the one the kept stamps of the folder stand under
// (*definition).
bool mayDeferTheHold(HGLOBAL session, const std::string& folder, tolmeris::query::FileStamp* definition) {
  {
    Locked<SessioneDB> s(session);
    if (!s || s->databaseLock) return false;
  }
  return !folder.empty() && onLocalDisk(folder) && stampOf(folder + "fdef.def", definition) &&
         standingStamps().stands(folder, *definition);
}

// Runs the query that `build` gives (false: a malformed query, with the error
// set) and fills the current result set; lastOutcome says how it ended.
template <typename Build>
LONG runQuery(HGLOBAL session, HWND owner, Build&& build) {
  size_t size = 0;
  uint8_t* bitmap = clearedResult(session, &size);
  QueryNode root;
  ParseError error;
  if (!build(&root, &error)) {
    report(error, session);
    return 0;
  }
  if (!bitmap) {
    lastOutcome = 0;
    return 0;
  }
  const KeptStateTurn turn;
  const std::string folder = databaseFolderOf(session);
  ReaderHold hold;
  tolmeris::query::FileStamp standingDefinition;
  const bool deferred = turn.mine() && mayDeferTheHold(session, folder, &standingDefinition);
  if (!deferred && !waitForTheLock(owner, session, &hold)) return 0;

  tolmeris::query::EngineSettings settings;
  std::vector<tolmeris::definition::FieldEntry> fields;
  std::map<int, HGLOBAL> dictionaries;
  {
    Locked<SessioneDB> s(session);
    if (!s || s->databaseCode == 0 || !s->fieldTable) {
      lastOutcome = 0;
      return 0;
    }
    const std::string root = blockText(s->databaseRoot);
    if (!root.empty()) settings.systemFolder = tolmeris::databaseFolder(root, 0);
    fields = fieldsOf(s->fieldTable, &dictionaries);
    settings.nextRecord = s->nextRecord;
    settings.wordPositions = s->wordPositions == 1;
    settings.caseInsensitive = s->caseInsensitiveSearch != 0;
    settings.textsCoded = s->textsCoded == 1;
    settings.wordOptions.codePage = s->language == kLanguageGreek ? 1253 : 1252;
    if (const TabellaCampi* first = tolmeris::win::FieldTableView(s->fieldTable).first()) {
      settings.wordOptions.stopWords = static_cast<uint8_t>(first->stopWords);
      settings.wordOptions.shortWords = static_cast<uint8_t>(first->keyRuleFirst);
      settings.wordOptions.digits = static_cast<uint8_t>(first->keyRuleSecond);
    }
  }
  if (folder.empty()) return 0;
  const std::string definitionPath = folder + "fdef.def";
  tolmeris::query::DeferredHold gate([&] { return waitForTheLock(owner, session, &hold); },
                                     [&](tolmeris::query::FileStamp* out) { return stampOf(definitionPath, out); },
                                     deferred ? &standingDefinition : nullptr);
  settings.databaseFolder = folder;
  settings.separator = '\\';
  settings.fields = &fields;
  settings.translatePath = [&](const tolmeris::definition::FieldEntry& field, std::string_view path, std::string* key) {
    auto it = dictionaries.find(field.number);
    if (it == dictionaries.end() || path.empty()) return false;
    gate.ensure();  // the core reads the dictionary's files
    if (!loadedDictionary(it->second, session)) return false;
    std::string code(kTranslationCapacity, '\0');
    if (traduciLivelli(std::string(path).c_str(), code.data(), it->second, session) != 1) return false;
    code.resize(std::strlen(code.c_str()));
    *key = code;
    return true;
  };

  // The engine closes its files when the query ends; what it keeps holds none.
  auto fs = tolmeris::win::makeWin32FileSystem();
  tolmeris::query::HoldingFileSystem files(*fs, gate);
  QueryResult result;
  std::shared_ptr<const tolmeris::words::StopWordList> stopList;
  const bool ran = tolmeris::query::runHolding(gate, [&] {
    std::function<bool(const std::string&, tolmeris::query::FileStamp*)> stamper;
    if (turn.mine()) {
      // fdef.def's stamp: taken while the query holds it (no writer can come
      // in), or, while the hold is deferred, the one its stamps stand under.
      tolmeris::query::FileStamp definition = standingDefinition;
      const bool stamped = !gate.held() || (hold.file_ != HFILE_ERROR && stampOf(definitionPath, &definition));
      tolmeris::query::StandingStamps& standing = standingStamps();
      standing.begin(folder, stamped ? &definition : nullptr);
      stamper = [&standing, &gate](const std::string& path, tolmeris::query::FileStamp* out) {
        return standing.stamp(path, out, [&gate](const std::string& p, tolmeris::query::FileStamp* o) {
          gate.ensure();
          return stampOf(p, o);
        });
      };
    }
    stopList.reset();
    settings.wordOptions.stopList = nullptr;
    if (settings.wordOptions.stopWords == 1) {
      stopList = stopListOf(files, folder + "stopword.ths", turn.mine() ? &stamper : nullptr);
      settings.wordOptions.stopList = stopList.get();
    }
    if (turn.mine()) {
      settings.cache = &keptState();
      settings.stamp = stamper;
      settings.keepReads = true;
    }
    result = tolmeris::query::QueryEngine(files, settings).run(root);
  });
  if (!ran) return 0;  // the wait for a writer was given up or failed (reported)
  if (!result.ok) {
    report(result.error, session);
    // Words that the indexes all leave out: the query ran and found nothing.
    if (result.error.code == "Q052") lastOutcome = 1;
    return 0;
  }
  lastOutcome = 1;
  LONG count = 0;
  for (int32_t r : result.records) {
    tolmeris::results::include(std::span<uint8_t>(bitmap, size), r);
    ++count;
  }
  return count;
}

// The query of a tree: operator nodes AND / OR with two children, leaves in
// the dialog's term grammar, a negation flag on any node.
bool treeQuery(HGLOBAL handle, int depth, int* nodes, QueryNode* out, ParseError* error) {
  if (!handle || depth > kMaxTreeDepth || ++*nodes > kMaxTreeNodes || GlobalSize(handle) < sizeof(NodoEspressione)) {
    *error = {"Q086", {}};
    return false;
  }
  NodoEspressione node;
  {
    Locked<NodoEspressione> n(handle);
    if (!n) {
      *error = {"Q086", {}};
      return false;
    }
    node = *n.get();
  }
  const std::string text = blockText(node.text);
  QueryNode built;
  if (text.size() == 1 && (text[0] == kNodeAnd || text[0] == kNodeOr)) {
    built.kind = text[0] == kNodeAnd ? tolmeris::query::NodeKind::all : tolmeris::query::NodeKind::any;
    QueryNode left, right;
    if (!treeQuery(node.left, depth + 1, nodes, &left, error) ||
        !treeQuery(node.right, depth + 1, nodes, &right, error))
      return false;
    built.members.push_back(std::move(left));
    built.members.push_back(std::move(right));
  } else if (!tolmeris::query::parseTreeLeaf(text, &built, error)) {
    return false;
  }
  // A term leaf written CODE=-'value' is negated by its text, whatever its
  // flag: the dialog sets the flag too, a tree built elsewhere may not. Either
  // asks for one negation; the two together are still one.
  const bool textNegated = built.members.empty() && !built.code.empty() && built.negated;
  if (node.negation == 1 && !textNegated) {
    QueryNode negated;
    negated.kind = tolmeris::query::NodeKind::all;
    negated.negated = true;
    negated.members.push_back(std::move(built));
    built = std::move(negated);
  }
  *out = std::move(built);
  return true;
}

// The export guard's report of an allocation failure: a query that could not
// run leaves the current result set empty, then "G001".
auto noMemoryReport(HGLOBAL session) {
  return [session] {
    size_t size = 0;
    clearedResult(session, &size);
    tolmeris::win::showExportFailure(session);
  };
}

// Callers load the library for each query and free it after the call. The
// thread support linked into the library takes a thread-local slot of the
// process each time the library is loaded and never gives it back, so a
// program that ran about a thousand queries would run out of slots and stop.
// The library therefore stays in the process from its first query on: later
// loads and frees only count references, and no slot is taken again.
void stayLoaded() {
  static bool pinned = false;
  if (pinned) return;
  HMODULE self = nullptr;
  pinned = GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCSTR>(&stayLoaded), &self) != 0;
}

}  // namespace

LONG WINAPI search(LPCSTR text, HGLOBAL session, HWND owner, LONG mode) {
  (void)mode;
  stayLoaded();
  lastOutcome = -1;
  return tolmeris::win::guardExportWith(0, noMemoryReport(session), [&]() -> LONG {
    const std::string query = text ? std::string(text) : std::string();
    return runQuery(session, owner, [&](QueryNode* root, ParseError* error) {
      return tolmeris::query::parseQueryText(query, root, error);
    });
  });
}

LONG WINAPI searchBool(HGLOBAL root, HGLOBAL session, HWND frame, LONG mode) {
  (void)mode;
  stayLoaded();
  lastOutcome = -1;
  return tolmeris::win::guardExportWith(0, noMemoryReport(session), [&]() -> LONG {
    if (!root) {
      size_t size = 0;
      clearedResult(session, &size);
      lastOutcome = 0;
      return 0;
    }
    return runQuery(session, frame, [&](QueryNode* query, ParseError* error) {
      int nodes = 0;
      return treeQuery(root, 0, &nodes, query, error);
    });
  });
}

LONG WINAPI searchOutcome() {
  return lastOutcome;
}
