// Opening a database: the definition in memory, record texts and their codec,
// and result sets, through bastrel's exports on fixture databases.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/query_services.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/text_codec.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::HeldFile;
using test::Session;

// The search flags pass by address with these widths.
static_assert(MSG_RISULTATO_QUERY == 0x401);
// These sizes are checked at compile time because a flag passed by address has no width check at
// the call: code that stored 4 bytes through a pointer to a 2-byte flag would overwrite whatever
// lies next to it.
static_assert(sizeof(RaffinaRicerca) == 4 && sizeof(CercaInFinestra) == 2 && sizeof(FinestraUsata) == 2);

// The text of string 132 in this program's own resources.
constexpr char kLinkFileMissing[] = "dblink.inf manca (prova)";


// Notes whether this thread shows a wait dialog, and presses its Cancel.
class WaitDialogWatch {
 public:
  // The watched thread is the one that builds the object, so the watch has to be created on the
  // thread that makes the call under test, just before that call.
  WaitDialogWatch() : thread_(GetCurrentThreadId()) {
    watcher_ = std::thread([this] {
      // The watch lasts about 10 seconds, 400 rounds of 25 ms, and then gives up. A dialog that
      // appears later is neither noted nor cancelled. The sleep sits in the loop header so that
      // the `continue` below also waits instead of spinning.
      for (int i = 0; i < 400 && !stop_; ++i, Sleep(25)) {
        HWND dialog = nullptr;
        EnumThreadWindows(
            thread_,
            [](HWND w, LPARAM p) CALLBACK {
              // "#32770" is the window class of standard dialogs. Longer class names are cut to
              // fit the 16 bytes, which cannot make them equal to it. The callback returns TRUE
              // even after a match, so with several dialogs the last one enumerated is taken.
              char cls[16];
              GetClassNameA(w, cls, sizeof cls);
              if (strcmp(cls, "#32770") == 0) *reinterpret_cast<HWND*>(p) = w;
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&dialog));
        if (!dialog) continue;
        seen_ = true;
        // The message is posted, not sent, so the watcher does not block on the thread that owns
        // the dialog. If the dialog is still there 25 ms later, it is posted again.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      }
    });
  }
  // The flag is set before the join so that the loop ends after at most one more round. Without
  // the join, destroying a running std::thread would terminate the program.
  ~WaitDialogWatch() {
    stop_ = true;
    watcher_.join();
  }
  bool seen() const { return seen_; }

 private:
  DWORD thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  std::thread watcher_;
};

// Copies exactly n bytes, embedded NULs included, which is why the codec tests can compare binary
// data with it. The caller must know that the block holds at least n bytes.
std::string blockBytes(HGLOBAL h, size_t n) {
  win::Locked<const char> p(h);
  return std::string(p.get(), n);
}

// The set-up writes database 7 and points the session at it but does not open it. Each test calls
// leggiInfo itself, so it can change the files beforehand.
class OpenDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.code = 7;
    db_.fields = fields();
    db_.nextRecord = 1234;
    writeDatabase(db_);
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(7);
    {
      // The program's own module becomes the resource library, so the text of string 132 in an
      // error box is the one compared in the failure cases. The lock on the session block ends
      // with this scope, before initLib receives the handle.
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = GetModuleHandleA(nullptr);
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    fdef_ = databaseFileName(dir_.path(), 7, "fdef.def");
  }
  // Unlocks in a loop because an assertion that fails halfway through a test can leave the session
  // holding its lock. The lock goes first, then the blocks that an opening left.
  void TearDown() override {
    while (session_.fields().databaseLock) unlockDB(session_.handle());
    close(session_.handle());
  }

  // Frees what an opening left in a session.
  static void close(HGLOBAL session) {
    // The order matters: sub-field blocks and dictionaries are reachable only through the field
    // table, so they are freed before it. The inner scope ends the view of the table before its
    // block is freed.
    win::Locked<SessioneDB> s(session);
    if (s->fieldTable) {
      {
        win::Locked<TabellaCampi> t(s->fieldTable);
        // The number of fields is read from the first entry, the one that carries it for the whole
        // table; the second entry's fieldCount is 0.
        for (int i = 0; i < t->fieldCount; ++i) {
          if (t.get()[i].subFields) GlobalFree(t.get()[i].subFields);
          freeDizionario(t.get()[i].dictionary);
        }
      }
      GlobalFree(s->fieldTable);
    }
    if (s->layout) GlobalFree(s->layout);
    win::releaseCommitted(s->currentResult);
    win::releaseCommitted(s->previousResult);
    // With the pointers cleared, a second close finds nothing to free, and the session does not
    // keep addresses of released memory.
    s->fieldTable = s->layout = nullptr;
    s->currentResult = s->previousResult = nullptr;
  }

  // Title (required), number (no duplicates), date, a structure, a dictionary
  // field and a field that keeps a key position.
  static std::vector<definition::FieldEntry> fields() {
    // The tests address fields by position, so this order is part of the fixture: 0 title, 1
    // number, 2 date, 3 structure, 4 dictionary field, 5 key-position field. A new field belongs
    // at the end, and the tests that expect six entries must change with it.
    auto f = test::standardFields();
    f[0].checks.required = true;
    f[1].checks.noDuplicates = true;
    definition::FieldEntry structure = test::field(4, "Riferimenti", "RIF", kStructure, 0);
    structure.structure = true;
    definition::FieldEntry article = test::field(0, "Articolo", "ART", kAlphanumeric, 10);
    article.checks.noDuplicates = true;
    // Both sub-fields are given number 0 here. In the opened table they are numbered by position
    // from 1, so "Comma" is expected to have number 2.
    structure.subFields = {article, test::field(0, "Comma", "COM", kInteger, 5)};
    f.push_back(structure);
    f.push_back(test::field(5, "Materie", "MAT", kDictionary, 100));
    f.push_back(test::field(6, "Classe", "CLA", kTypeWithKeyPosition, 20));
    return f;
  }

  // The fixture's folder, with block 1's options set as a definition program would.
  void writeDatabase(const test::FixtureDatabase& db) {
    // The complete fixture is written first, and its fdef.def is replaced at the end by one with
    // the options added. In the other order the options would be lost.
    test::writeFixtureDatabase(dir_.path(), db);
    // The dictionary field's thesaurus, newly registered: blanks, no terms.
    test::writeFile(systemFileName(dir_.path(), "tabdict.ths"), thesaurus::listRecord("Materie", 1, "dict_003.ths"));
    test::writeFile(systemFileName(dir_.path(), "dict_003.ths"), std::string(256, ' '));
    definition::Definition d = test::fixtureDefinition(db);
    d.setOptionByte(definition::kStopWords, 1);
    d.setOptionByte(definition::kKeyRuleFirst, 2);
    d.setOptionByte(definition::kKeyRuleSecond, 3);
    d.setOptionByte(definition::kWordPositions, 1);
    // The option values differ from each other where a mix-up is likely, such as 2 and 3 for the
    // two key rules or 77 and 1200 for the two counters, so a value read from the wrong offset
    // shows up in the test.
    d.setOptionLong(definition::kMaintenanceCounter, 77);
    d.setOptionLong(definition::kLiveRecords, 1200);
    writeDefinition(db.code, d);
  }
  void writeDefinition(int code, const definition::Definition& d) {
    test::writeFile(databaseFileName(dir_.path(), code, "fdef.def"), definition::writeDefinition(d));
  }

  // Writes the record counter of fdef.def as an update does: under the lock,
  // through the lock's handle; with `announce`, the definition program's
  // new creation time too.
  static void writeCounter(HGLOBAL session, int32_t value, bool announce) {
    // A positive result is both the success sign and the file handle of the locked fdef.def, so
    // the write below goes through the handle that owns the lock. The handle belongs to the
    // session: it is given back with unlockDB, not closed here.
    const LONG_PTR lock = testLockLock(nullptr, nullptr, session);
    ASSERT_GT(lock, 0);
    HANDLE h = reinterpret_cast<HANDLE>(lock);
    char bytes[4];
    packLong(value, bytes);
    // The offset in the OVERLAPPED structure places the write without moving the file pointer
    // first. Only the 4 bytes of the counter change; the rest of the definition stays as it was.
    OVERLAPPED at{};
    at.Offset = definition::kNextRecord;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes, 4, &written, &at));
    // An ordinary write leaves the creation time alone, so without `announce` only the counter and
    // the time of the last write differ. Passing null for the other two times leaves those
    // untouched.
    if (announce) {
      FILETIME now;
      GetSystemTimeAsFileTime(&now);
      SetFileTime(h, &now, nullptr, nullptr);
    }
    unlockDB(session);
  }

  // Members are destroyed in reverse order, so the folder object, declared first, outlives the
  // session that refers to its files.
  test::TempDir dir_;
  test::FixtureDatabase db_;
  Session session_;
  std::string fdef_;
};

// Compares the opened session with what fields() and writeDatabase() put on disk: the options
// first, then the field table, the dictionary and the sub-fields, and last the two result sets.
TEST_F(OpenDatabase, TheDefinitionFillsTheSession) {
  MessageLog log;
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  EXPECT_TRUE(log.lines().empty());
  const SessioneDB s = session_.fields();
  EXPECT_EQ(s.databaseCode, 7);
  EXPECT_STREQ(s.databaseName, "Leggi");
  EXPECT_EQ(s.nextRecord, 1234);
  EXPECT_EQ(s.wordPositions, 1);
  EXPECT_EQ(s.maintenanceCounter, 77);
  EXPECT_EQ(s.liveRecords, 1200);
  EXPECT_EQ(s.textsCoded, 0);
  EXPECT_NE(s.definitionTime.dwLowDateTime | s.definitionTime.dwHighDateTime, 0u);
  ASSERT_NE(s.fieldTable, nullptr);
  // The table's length is derived from the block size, so the block must hold exactly one entry
  // per field, with no spare slots. The sub-field table below is different: it has a fixed number
  // of slots, filled or not.
  ASSERT_EQ(GlobalSize(s.fieldTable) / sizeof(TabellaCampi), 6u);
  {
    win::Locked<const TabellaCampi> t(s.fieldTable);
    const TabellaCampi* e = t.get();
    EXPECT_EQ(e[0].fieldCount, 6);
    EXPECT_EQ(e[0].stopWords, 1);
    EXPECT_EQ(e[0].keyRuleFirst, 2);
    EXPECT_EQ(e[0].keyRuleSecond, 3);
    EXPECT_EQ(e[1].fieldCount, 0);
    EXPECT_STREQ(e[0].code, "TIT");
    EXPECT_STREQ(e[0].name, "Titolo");
    EXPECT_EQ(e[0].type, kFullText);
    EXPECT_EQ(e[0].length, 2000);
    EXPECT_EQ(e[0].required, 1);
    EXPECT_EQ(e[0].noDuplicates, 0);
    EXPECT_EQ(e[1].noDuplicates, 1);
    EXPECT_EQ(e[1].required, 0);
    EXPECT_EQ(e[2].number, 3);
    // Plain fields have neither a dictionary nor sub-fields.
    for (int i : {0, 1, 2, 5}) EXPECT_TRUE(!e[i].dictionary && !e[i].subFields) << i;
    EXPECT_EQ(e[4].type, kDictionary);
    // The dictionary is loaded, its newly registered thesaurus as an empty tree.
    ASSERT_NE(e[4].dictionary, nullptr);
    {
      win::Locked<const Dizionario> d(e[4].dictionary);
      EXPECT_STREQ(d->name, "Materie");
      EXPECT_EQ(d->number, 3);
      ASSERT_NE(d->root, nullptr);
      win::Locked<const NodoQ> root(d->root);
      EXPECT_EQ(root->firstSon, nullptr);
    }
    // A field without an index file yet keeps position 1.
    EXPECT_EQ(e[5].keyPosition, 1);
    ASSERT_NE(e[3].subFields, nullptr);
    ASSERT_EQ(GlobalSize(e[3].subFields) / sizeof(TabellaSottoCampi), kSubFieldSlots);
    win::Locked<const TabellaSottoCampi> subs(e[3].subFields);
    const TabellaSottoCampi* sub = subs.get();
    EXPECT_STREQ(sub[0].name, "Articolo");
    EXPECT_STREQ(sub[0].code, "ART");
    EXPECT_EQ(sub[0].type, kAlphanumeric);
    EXPECT_EQ(sub[0].length, 10);
    EXPECT_EQ(sub[0].noDuplicates, 1);
    EXPECT_STREQ(sub[1].code, "COM");
    EXPECT_EQ(sub[1].noDuplicates, 0);
    EXPECT_EQ(sub[1].number, 2);
    EXPECT_EQ(sub[2].code[0], 0);  // empty slots still carry their number
    EXPECT_EQ(sub[255].number, 256);
  }
  EXPECT_NE(s.layout, nullptr);
  ASSERT_NE(s.currentResult, nullptr);
  ASSERT_NE(s.previousResult, nullptr);
  EXPECT_GE(win::committedFrom(s.currentResult), results::bitmapSize(1234));
  // Records are numbered from 1 and fill each byte from its lowest bit, so byte 154 covers records
  // 1233 to 1240. With a next record of 1234 it holds the last existing record, and a fresh set
  // has no bit there.
  EXPECT_EQ(s.currentResult[154], 0);
  EXPECT_NE(GetFileAttributesA(localDatabaseFolder(dir_.file("local"), 7).c_str()), INVALID_FILE_ATTRIBUTES);

  // Opening again replaces everything.
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  EXPECT_NE(session_.fields().fieldTable, nullptr);
}

// After each failure the session has no open database and keeps nothing of it.
// A large thesaurus opens whole: its terms are more than a process's
// movable blocks (65,536 under Wine), two blocks a term.
TEST_F(OpenDatabase, AThesaurusOfMoreTermsThanMovableBlocksOpensWhole) {
  // 40 top terms with 999 narrower ones each make 40,000 terms. At two blocks a term that would be
  // 80,000 blocks, above the limit of 65,536.
  std::vector<thesaurus::Term> terms;
  for (int32_t top = 0; top < 40; ++top) {
    // A term names its parent by position in the list, so the position is taken before the top
    // term is added. The first top term is at 0 and its sons at 1 to 999; the second is at 1000. A
    // top term has parent -1.
    const auto parent = static_cast<int32_t>(terms.size());
    terms.push_back({"Materia " + std::to_string(top + 1), -1, 1, top + 1});
    for (int32_t son = 0; son < 999; ++son)
      terms.push_back({"Voce " + std::to_string(top + 1) + "." + std::to_string(son + 1), parent, 2, son + 1});
  }
  test::writeFile(systemFileName(dir_.path(), "dict_003.ths"), thesaurus::writeThesaurus(terms, "T"));
  MessageLog log;
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.lines().empty());
  const SessioneDB s = session_.fields();
  win::Locked<const TabellaCampi> t(s.fieldTable);
  win::Locked<const Dizionario> d(t.get()[4].dictionary);
  ASSERT_TRUE(d && d->root);
  // Every term is there, the last top term's last narrower term included.
  size_t tops = 0, sons = 0;
  std::string last;
  // The tree is walked by handles: from the root to its first son, then along the brothers. Each
  // next handle is read while the node is still locked, so the loop header has no step of its own.
  // `last` is overwritten at each son and ends as the final one visited.
  for (HGLOBAL top = win::Locked<const NodoQ>(d->root)->firstSon; top;) {
    win::Locked<const NodoQ> n(top);
    ++tops;
    for (HGLOBAL son = n->firstSon; son;) {
      win::Locked<const NodoQ> m(son);
      ++sons;
      last = win::blockText(m->text);
      son = m->nextBrother;
    }
    top = n->nextBrother;
  }
  EXPECT_EQ(tops, 40u);
  EXPECT_EQ(sons, 40u * 999u);
  EXPECT_EQ(last, "Voce 40.999");
}

TEST_F(OpenDatabase, FailuresLeaveNoOpenDatabase) {
  const definition::Definition good = test::fixtureDefinition(db_);
  // `damage` spoils an intact database, `codes` are the message codes the next opening must log,
  // and `boxes` are the texts it must show. A case with both lists empty has to fail silently.
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> codes;
    std::vector<std::string> boxes;
  };
  // Makes a damage step from a change to the definition in memory, for files that are well formed
  // but cannot be opened. `change` is captured by copy because the returned function is kept in
  // the table after this parameter is gone.
  auto withDefinition = [&](auto change) {
    return [&, change] {
      definition::Definition d = good;
      change(d);
      writeDefinition(7, d);
    };
  };
  // The counterpart for files that are themselves malformed: the change is made to the written
  // bytes, so it can produce counts, offsets and lengths that do not match the contents.
  auto withBytes = [&](auto change) {
    return [&, change] {
      std::string bytes = definition::writeDefinition(good);
      change(bytes);
      test::writeFile(fdef_, bytes);
    };
  };
  const std::vector<Case> cases = {
      {"no fields", withBytes([](std::string& b) { packWord(0, b.data() + definition::kFieldCount); }), {"A099"}, {}},
      // Left in the middle of an update without a journal: the rebuild is
      // offered (this session has no message texts to word the question).
      {"blank mark", withBytes([](std::string& b) { b[0] = ' '; }), {"F002", "S051"}, {}},
      {"too short for block 1", withBytes([](std::string& b) { b.resize(700); }), {"F003"}, {}},
      {"more fields than entries",
       withBytes([](std::string& b) { packWord(90, b.data() + definition::kFieldCount); }),
       {"F003"},
       {}},
      {"control block past the end",
       withBytes([](std::string& b) { packLong(0x7FFFFF00, b.data() + definition::kFirstEntry + 41); }),
       {"F003"},
       {}},
      // A check of a kind that no writer writes: refused as data entry
      // refuses it (record_rules), not opened with the checks before it.
      {"control block of an unknown kind",
       [&] {
         definition::Definition d = good;
         // The check is set so that the first field gets a control block at all. The position of
         // that block in the file is stored 41 bytes into the field's entry, the same place that
         // the previous case overwrites with 0x7FFFFF00.
         d.fields[0].checks.required = true;
         std::string bytes = definition::writeDefinition(d);
         const int32_t block = unpackLong(bytes.data() + definition::kFirstEntry + 41);
         bytes[static_cast<size_t>(block) + 4] = 12;  // the required item's tag
         test::writeFile(fdef_, bytes);
       },
       {"F003"},
       {}},
      {"damaged catalogue", [&] { test::writeFile(systemFileName(dir_.path(), "database"), std::string(23, '\0')); },
       {"F003"}, {}},
      {"link field without dblink.inf",
       withDefinition([](definition::Definition& d) { d.fields.push_back(test::field(9, "Link", "LNK", kDbLink, 0)); }),
       {},
       {kLinkFileMissing}},
      {"no such database in the catalogue",
       [&] { test::writeFile(systemFileName(dir_.path(), "database"), ""); },
       {},
       {}},
      {"no layout", [&] { DeleteFileA(databaseFileName(dir_.path(), 7, "flayout.def").c_str()); }, {"F002"}, {}},
  };
  MessageLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from whole files and a successful opening, so the failure has to clear away
    // an open database and not merely leave an empty session empty. The log is cleared after the
    // damage so that only the failing call is measured.
    writeDatabase(db_);
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
    c.damage();
    log.clear();
    EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 0);
    EXPECT_EQ(log.codes(), c.codes);
    EXPECT_EQ(log.boxes(), c.boxes);
    const SessioneDB s = session_.fields();
    EXPECT_EQ(s.databaseCode, 0);
    EXPECT_EQ(s.fieldTable, nullptr);
    EXPECT_EQ(s.currentResult, nullptr);
    EXPECT_EQ(s.previousResult, nullptr);
    // A failed opening sets the code to 0, so it must be set again or the next case would not open
    // database 7.
    session_.setDatabaseCode(7);
    test::writeFixtureDatabase(dir_.path(), db_);  // the catalogue line back
  }
  // The link file found: the database opens.
  definition::Definition linked = good;
  linked.fields.push_back(test::field(9, "Link", "LNK", kDbLink, 0));
  writeDefinition(7, linked);
  // An empty file is enough here: the opening needs dblink.inf to exist and accepts it without
  // content.
  test::writeFile(databaseFileName(dir_.path(), 7, "dblink.inf"), "");
  EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 1);

  log.clear();
  session_.setDatabaseCode(8);  // no folder at all
  EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 0);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"});
}

TEST_F(OpenDatabase, ChangesOfTheDefinitionAndOfTheCount) {
  MessageLog log;
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  // Starts at a value that is no valid count, so the check below proves that the call stored one.
  LONG count = -1;
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 1);
  EXPECT_EQ(count, 1234);

  // The same count keeps the sets and their bits; a new one gives empty sets.
  uint8_t* current = session_.fields().currentResult;
  // Byte 3 covers records 25 to 32, and 0x10 is its fifth bit, so this marks record 29. The
  // pointer is kept to show that an unchanged count leaves the set at the same address.
  current[3] = 0x10;
  // The third argument is the answer of testVariazioni: -1 is passed straight back, 1 means that
  // the definition is unchanged and only the count needs attention, and 0 makes the call read the
  // definition again.
  EXPECT_EQ(refreshDatabase(nullptr, session_.handle(), -1, 1234), -1);
  EXPECT_EQ(refreshDatabase(nullptr, session_.handle(), 1, 1234), 1);
  EXPECT_EQ(session_.fields().currentResult, current);
  EXPECT_EQ(current[3], 0x10);
  EXPECT_EQ(refreshDatabase(nullptr, session_.handle(), 1, 70000), 1);
  SessioneDB s = session_.fields();
  EXPECT_EQ(s.nextRecord, 70000);
  EXPECT_GE(win::committedFrom(s.currentResult), results::bitmapSize(70000));
  EXPECT_EQ(s.currentResult[3], 0);
  EXPECT_GE(win::committedFrom(s.previousResult), results::bitmapSize(70000));

  // Another user changes the definition: seen, even with the same count.
  Sleep(50);
  {
    Session other;
    other.setDatabaseRoot(dir_.path());
    other.setDatabaseCode(7);
    // The count stays at 1234, so only the file times can give the change away. The pause before
    // it is longer than a usual tick of the system clock; without it the new time could equal the
    // old one.
    writeCounter(other.handle(), 1234, true);
  }
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 0);
  EXPECT_EQ(count, 0);
  // The count given here is not used as the new one: the definition is read again, and the next
  // test reports no change.
  EXPECT_EQ(refreshDatabase(nullptr, session_.handle(), 0, 0), 1);  // read again
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 1);

  // The session's own writes under its lock are no change, also while it holds it.
  Sleep(50);
  writeCounter(session_.handle(), 2000, false);
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 1);
  EXPECT_EQ(count, 2000);
  // The lock is taken here and once more inside writeCounter, whose unlockDB must undo only the
  // inner one. The check after it therefore runs with the lock still held.
  ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
  Sleep(50);
  writeCounter(session_.handle(), 2001, false);
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 1);
  EXPECT_EQ(count, 2001);
  unlockDB(session_.handle());
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 1);

  // Another user's change before the session took the lock stays a change.
  Sleep(50);
  {
    Session other;
    other.setDatabaseRoot(dir_.path());
    other.setDatabaseCode(7);
    writeCounter(other.handle(), 2002, false);
  }
  Sleep(50);
  // The session's own write gives the file a newer time after the other user's. If the session
  // simply took the time of its own write as known, the change to 2002 would be hidden; the
  // expected answer is 0.
  writeCounter(session_.handle(), 2003, false);
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 0);
  EXPECT_TRUE(log.codes().empty());

  // The count of any catalogued database.
  test::FixtureDatabase second;
  second.code = 12;
  second.name = "Gazzetta";
  second.fields = test::standardFields();
  second.nextRecord = 55;
  test::writeFixtureDatabase(dir_.path(), second);
  // Database 12 is not the one open in the session, so its count has to come from its own files.
  // Database 13 has no folder and gives -1 with F002.
  EXPECT_EQ(getNumDoc(nullptr, 12, session_.handle()), 55);
  EXPECT_EQ(getNumDoc(nullptr, 7, session_.handle()), 2003);
  EXPECT_EQ(getNumDoc(nullptr, 13, session_.handle()), -1);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"});
  session_.setDatabaseCode(13);
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), -1);
}

TEST_F(OpenDatabase, UnderItsOwnLockASessionNeverWaitsOnItself) {
  MessageLog log;
  ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
  // The watch also keeps a regression from hanging the test: if the session did wait on itself,
  // the dialog would be cancelled and the calls would fail instead.
  WaitDialogWatch watch;
  EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  LONG count = 0;
  EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), 1);
  EXPECT_EQ(getNumDoc(nullptr, 7, session_.handle()), 1234);
  EXPECT_FALSE(watch.seen());
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(OpenDatabase, AnotherUsersLockIsWaitedForAndCanBeGivenUp) {
  MessageLog log;
  HeldFile held(fdef_, true, 60000);
  {
    // Each waiting call gets its own watch, since a watch ends after about 10 seconds. Its Cancel
    // is what ends the wait here: the opening then fails and leaves the code at 0.
    WaitDialogWatch watch;
    EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 0);
    EXPECT_TRUE(watch.seen());
  }
  EXPECT_EQ(session_.fields().databaseCode, 0);
  session_.setDatabaseCode(7);
  {
    WaitDialogWatch watch;
    LONG count = 5;
    // A cancelled wait has a result of its own, distinct from -1 for a failure, and the count is
    // set to 0 instead of keeping the 5 it came in with.
    EXPECT_EQ(testVariazioni(nullptr, session_.handle(), &count), kWaitCancelled);
    EXPECT_EQ(count, 0);
  }
  EXPECT_TRUE(log.codes().empty());  // giving up is not reported
}

// Uses a bare session with no database open, since the code table and the tree are built by
// criptoAlbero alone.
TEST(RecordTextCodec, TreeTableAndRoundTrips) {
  Session session;
  MessageLog log;
  ASSERT_EQ(criptoAlbero(session.handle()), 1);
  SessioneDB s = session.fields();
  ASSERT_NE(s.decodeTree, nullptr);
  EXPECT_EQ(s.codeTable[' '].length, 5);
  EXPECT_EQ(s.codeTable['a'].length, 6);
  for (int v = 0; v < 256; ++v) {
    const VoceCodice& e = s.codeTable[v];
    ASSERT_EQ(e.value, v);
    ASSERT_GE(e.length, 5);
    ASSERT_LE(e.length, 11);
    // The code leads from the root to the byte's leaf.
    const AlberoCodifica* node = s.decodeTree;
    // Each bit chooses a branch: nonzero goes to `one`, zero to `zero`. Nodes on the way carry
    // 256, which no byte can have, and the last one is a leaf. As codes end only at leaves, none
    // is the beginning of another, and decoding needs no separators.
    for (int i = 0; i < e.length; ++i) {
      ASSERT_EQ(node->symbol, 256);
      node = e.bits[i] ? node->one : node->zero;
      ASSERT_NE(node, nullptr);
    }
    ASSERT_EQ(node->symbol, v);
    ASSERT_EQ(node->one, nullptr);
    ASSERT_EQ(node->zero, nullptr);
  }
  EXPECT_EQ(s.decodeTree->parent, nullptr);
  EXPECT_EQ(s.decodeTree->weight, 1122);
  ASSERT_EQ(criptoAlbero(session.handle()), 1);  // built once
  EXPECT_EQ(session.fields().decodeTree, s.decodeTree);

  // The fixed seed gives the same texts on every run, so a failure can be repeated. The lengths
  // run from 0 to 4999 and the bytes take all values, NUL included, so lengths must be used
  // instead of terminators.
  std::mt19937 random(3);
  std::vector<std::string> texts = {"", "p", "pp", "Tolmeris"};
  for (int round = 0; round < 40; ++round) {
    std::string t(random() % 5000, '\0');
    for (char& ch : t) ch = static_cast<char>(random() % 256);
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    HGLOBAL plain = win::newText(text);
    HGLOBAL coded = nullptr;
    const LONG size = codificaBuff(session.handle(), plain, static_cast<LONG>(text.size()), s.codeTable, &coded);
    ASSERT_EQ(size, static_cast<LONG>(TextCodec::builtin().encodedSize(text)));
    ASSERT_EQ(blockBytes(coded, size), TextCodec::builtin().encode(text));
    // A coded text begins with 4 bytes that hold its number of code bits. The decoders take that
    // number as a separate argument, while `size` still counts these 4 bytes.
    const LONG bits = unpackLong(blockBytes(coded, 4).data());
    HGLOBAL back = nullptr;
    const LONG n = decodeBuff(session.handle(), coded, size, s.decodeTree, bits, &back);
    ASSERT_EQ(n, static_cast<LONG>(text.size()));
    // An empty text decodes to length 0, and no block is expected for it. Otherwise the block
    // holds one byte more than the text, a closing NUL.
    if (n > 0) {
      ASSERT_EQ(blockBytes(back, n + 1), text + '\0');
      GlobalFree(back);
    }
    LONG length = -1;
    win::Locked<const char> bytes(coded);
    // This variant also works with a null tree. It returns committed memory instead of a global
    // block, so its result is released with releaseCommitted and not with GlobalFree.
    char* direct = decodeBuffPointer(session.handle(), bytes.get(), size, nullptr, bits, &length);
    ASSERT_EQ(length, n);
    if (n > 0) {
      ASSERT_EQ(std::string(direct, n), text);
      win::releaseCommitted(direct);
    }
    GlobalFree(coded);
    GlobalFree(plain);
  }
  EXPECT_TRUE(log.codes().empty());

  // Damaged coded texts and addresses that are no tree.
  const std::string coded = TextCodec::builtin().encode("decreto");
  HGLOBAL block = win::newText(coded);
  const LONG bits = unpackLong(coded.data());
  const LONG size = static_cast<LONG>(coded.size());
  HGLOBAL out = nullptr;
  // The bit counts are wrong in four ways: size * 8 also counts the 4 leading bytes, -8 is
  // negative, a size one byte short no longer holds the bits, and 0x7FFFFFFF is far too large.
  // Each logs one F003.
  EXPECT_EQ(decodeBuff(session.handle(), block, size, s.decodeTree, size * 8, &out), 0);
  EXPECT_EQ(decodeBuff(session.handle(), block, size, s.decodeTree, -8, &out), 0);
  EXPECT_EQ(decodeBuff(session.handle(), block, size - 1, s.decodeTree, bits, &out), 0);
  LONG length = 0;
  EXPECT_EQ(decodeBuffPointer(session.handle(), coded.data(), size, s.decodeTree, 0x7FFFFFFF, &length), nullptr);
  EXPECT_EQ(log.codes(), std::vector<std::string>(4, "F003"));
  AlberoCodifica stranger{};
  EXPECT_EQ(decodeBuff(session.handle(), block, size, &stranger, bits, &out), 0);
  EXPECT_EQ(out, nullptr);
  // `stranger` lives on the stack, so freeing it would corrupt the heap: freeRamo has to recognise
  // the roots it may free. The decoding below, which gives the 7 letters of "decreto", shows that
  // the real tree survived both calls.
  freeRamo(&stranger);
  freeRamo(s.decodeTree->one);  // not a root: left alone
  EXPECT_EQ(decodeBuff(session.handle(), block, size, s.decodeTree, bits, &out), 7);
  GlobalFree(out);
  freeRamo(s.decodeTree);
  // After the release the old pointer is only an address to be refused; it must not be followed.
  EXPECT_EQ(decodeBuff(session.handle(), block, size, s.decodeTree, bits, &out), 0);  // gone
  GlobalFree(block);

  // A code table that is no code.
  VoceCodice table[256];
  memcpy(table, s.codeTable, sizeof table);
  // The text to code contains no byte 7, so this passes only if the whole table is checked and not
  // just the codes the text needs.
  table[7].length = 0;
  HGLOBAL plain = win::newText("x");
  EXPECT_EQ(codificaBuff(session.handle(), plain, 1, table, &out), 0);
  EXPECT_EQ(codificaBuff(session.handle(), plain, 50, s.codeTable, &out), 0);  // longer than its block
  GlobalFree(plain);
}

TEST(RecordTextCodec, Potenza) {
  // The results are those of 32-bit arithmetic that wraps: 2^31 becomes the most negative LONG and
  // 2^32 becomes 0. An exponent below zero gives 1, just as zero does.
  const struct {
    LONG base, exponent, result;
  } cases[] = {{2, 10, 1024},
               {3, 0, 1},
               {5, -1, 1},
               {-2, 3, -8},
               {7, 1, 7},
               {2, 32, 0},
               {2, 31, static_cast<LONG>(0x80000000u)},
               {10, 9, 1000000000}};
  for (const auto& c : cases) EXPECT_EQ(potenza(c.base, c.exponent), c.result) << c.base << "^" << c.exponent;
}

// Runs each test twice, with record texts stored plain and stored coded. The parameter says which,
// and the expected texts are the same for both.
class RecordTexts : public OpenDatabase, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // The base set-up comes first because it prepares the session and the folder. Its database is
    // then replaced by one with three simple fields and three records, the second of them deleted.
    OpenDatabase::SetUp();
    db_.fields = test::standardFields();
    db_.nextRecord = 0;
    db_.textsCoded = GetParam();
    db_.records = {{{"Decreto legislativo", "231", "20010608"}},
                   {{"Abrogata", "1", "19900101"}, true},
                   {{"Legge costituzionale", "3", "20011018"}}};
    test::writeFixtureDatabase(dir_.path(), db_);
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
    ASSERT_EQ(criptoAlbero(session_.handle()), 1);
  }
  void TearDown() override {
    // The base tear-down does not free the decoding tree, so this class, which built it, does so
    // while the session can still be read.
    freeRamo(session_.fields().decodeTree);
    OpenDatabase::TearDown();
  }
  // Returns the text together with the byte after it, so that callers can check the closing NUL.
  // The block must therefore be at least one byte longer than the reported length.
  std::string text(HGLOBAL h, LONG length) {
    EXPECT_GE(GlobalSize(h), static_cast<SIZE_T>(length) + 1);
    return blockBytes(h, static_cast<size_t>(length) + 1);
  }
};

TEST_P(RecordTexts, LiveDeletedMissingAndDamaged) {
  MessageLog log;
  EXPECT_EQ(session_.fields().textsCoded, GetParam() ? 1 : 0);
  LONG length = 0;
  HGLOBAL h = getTestoDoc(nullptr, session_.handle(), 3, &length);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, kDeletedRecord);
  const std::string plain = records::composeRecordText(db_.records[2].values);
  EXPECT_EQ(length, static_cast<LONG>(plain.size()));
  EXPECT_EQ(text(h, length), plain + '\0');  // ends with "~", then a NUL
  GlobalFree(h);

  const test::RecordStoreFiles files = test::recordStoreFiles(db_.records, GetParam());
  // kDeletedRecord is a marker and not a block: it must be told apart from a real handle before
  // anything is locked or freed.
  EXPECT_EQ(getTestoDoc(nullptr, session_.handle(), 2, &length), kDeletedRecord);
  // Entries of fpnt.pnt are 30 bytes long and hold the text length at offset 4, so record 2 has
  // its length at 34.
  EXPECT_EQ(length, unpackLong(files.pnt.data() + 30 + 4));  // its stored length
  EXPECT_EQ(getTestoDoc(nullptr, session_.handle(), 0, &length), nullptr);
  EXPECT_TRUE(log.codes().empty());
  // Record 0 gives null silently, while record 4, one past the three stored, is reported as F003.
  EXPECT_EQ(getTestoDoc(nullptr, session_.handle(), 4, &length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F003"});

  // An entry whose text runs past ftext.ind.
  std::string pnt = files.pnt;
  // A length of one byte more than the whole text file cannot fit wherever the text starts, so it
  // is the smallest value sure to run past the end.
  packLong(static_cast<int32_t>(files.text.size()) + 1, pnt.data() + 4);
  test::writeFile(databaseFileName(dir_.path(), 7, "fpnt.pnt"), pnt);
  log.clear();
  EXPECT_EQ(getTestoDoc(nullptr, session_.handle(), 1, &length), nullptr);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F003"});
  if (GetParam()) {
    // A coded text whose bit count is more than its bytes hold.
    std::string text = files.text;
    // Record 1's text is the first in the file, so its bit count is at offset 0. The intact
    // fpnt.pnt is put back as well; otherwise the previous damage would cause the failure.
    packLong(1 << 30, text.data());
    test::writeFile(databaseFileName(dir_.path(), 7, "fpnt.pnt"), files.pnt);
    test::writeFile(databaseFileName(dir_.path(), 7, "ftext.ind"), text);
    log.clear();
    EXPECT_EQ(getTestoDoc(nullptr, session_.handle(), 1, &length), nullptr);
    EXPECT_EQ(log.codes(), std::vector<std::string>{"F003"});
  }
  DeleteFileA(databaseFileName(dir_.path(), 7, "ftext.ind").c_str());
  log.clear();
  EXPECT_EQ(getTestoDoc(nullptr, session_.handle(), 1, &length), nullptr);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"});
}

TEST_P(RecordTexts, ReadUnderTheSessionsOwnLockAndWaitingForAnother) {
  MessageLog log;
  LONG length = 0;
  ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
  {
    WaitDialogWatch watch;
    HGLOBAL h = getTestoDoc(nullptr, session_.handle(), 1, &length);
    ASSERT_NE(h, nullptr);
    GlobalFree(h);
    EXPECT_FALSE(watch.seen());
  }
  unlockDB(session_.handle());
  {
    HeldFile held(fdef_, true, 60000);
    WaitDialogWatch watch;
    // Giving up the wait yields null like the failures do, but without a message code.
    EXPECT_EQ(getTestoDoc(nullptr, session_.handle(), 1, &length), nullptr);
    EXPECT_TRUE(watch.seen());
  }
  EXPECT_TRUE(log.codes().empty());
}

INSTANTIATE_TEST_SUITE_P(PlainAndCoded, RecordTexts, ::testing::Bool());

TEST_F(OpenDatabase, ResultSetsAreWalkedListedAndCut) {
  MessageLog log;
  db_.nextRecord = 100001;
  writeDatabase(db_);
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  uint8_t* current = session_.fields().currentResult;
  const size_t size = results::bitmapSize(100001);
  std::span<uint8_t> map(current, size);
  for (int32_t r = 2; r <= 80000; r += 2) results::include(map, r);  // 40,000 records
  // Positions count from 1 through the included records. With the even ones up to 80,000 included,
  // position i is record 2 * i, up to 40,000. Positions past the end, zero and negative ones give
  // 0, which is no record number.
  const struct { LONG i, record; } walk[] = {{1, 2}, {2, 4}, {40000, 80000}, {40001, 0}, {0, 0}, {-3, 0}};
  for (const auto& w : walk) {
    EXPECT_EQ(takeDocMemQuery(nullptr, w.i, current, session_.handle()), w.record) << w.i;
    EXPECT_EQ(takeDocMem(nullptr, w.i, current, nullptr, session_.handle()), w.record) << w.i;
  }
  // A list gives its own order.
  HGLOBAL list = win::allocBlock(3 * sizeof(int32_t));
  {
    win::Locked<int32_t> p(list);
    p.get()[0] = 9;
    p.get()[1] = 3;
    p.get()[2] = 5;
  }
  EXPECT_EQ(takeDocMem(nullptr, 2, current, list, session_.handle()), 3);
  // The list has three entries and its length is known only from its block, so position 4 must be
  // refused instead of read.
  EXPECT_EQ(takeDocMem(nullptr, 4, current, list, session_.handle()), 0);
  EXPECT_EQ(takeDocMem(nullptr, 0, current, list, session_.handle()), 0);
  GlobalFree(list);

  // The list file: written, read back, past its end.
  CreateDirectoryA(dir_.file("local").c_str(), nullptr);
  EXPECT_EQ(contaDoc(nullptr, session_.handle(), current), 40000);
  // The file holds 4 bytes per listed record: 40,000 * 4 = 160,000.
  EXPECT_EQ(test::readFile(dir_.file("local") + "\\docarray").size(), 160000u);
  EXPECT_EQ(takeDoc(nullptr, 1, session_.handle()), 2);
  EXPECT_EQ(takeDoc(nullptr, 40000, session_.handle()), 80000);
  EXPECT_EQ(takeDoc(nullptr, 40001, session_.handle()), 0);
  EXPECT_EQ(takeDoc(nullptr, 0, session_.handle()), 0);

  // The cut keeps the 32,766 lowest.
  EXPECT_EQ(troncRisQuery(nullptr, session_.handle(), current), 32767);
  EXPECT_EQ(results::countRecords(map, 100000), 32766);
  EXPECT_EQ(takeDocMemQuery(nullptr, 32766, current, session_.handle()), 65532);
  EXPECT_EQ(takeDocMemQuery(nullptr, 32767, current, session_.handle()), 0);
  EXPECT_TRUE(log.codes().empty());

  // Bits past the last record are not listed.
  EXPECT_EQ(refreshDatabase(nullptr, session_.handle(), 1, 9), 1);
  // The count changed, so the sets may have been replaced: the pointer is fetched again, and the
  // old one and `map` must not be used from here on.
  current = session_.fields().currentResult;
  current[0] = 0x81;  // records 1 and 8
  current[1] = 0x01;  // record 9 does not exist
  EXPECT_EQ(contaDoc(nullptr, session_.handle(), current), 2);
  // An empty database.
  EXPECT_EQ(refreshDatabase(nullptr, session_.handle(), 1, 1), 1);
  current = session_.fields().currentResult;
  // A next record of 1 means that no record exists. The list written for it is empty, and reading
  // position 1 gives 0 without a message; only the missing file below is reported.
  EXPECT_EQ(takeDocMemQuery(nullptr, 1, current, session_.handle()), 0);
  EXPECT_EQ(contaDoc(nullptr, session_.handle(), current), 0);
  EXPECT_EQ(takeDoc(nullptr, 1, session_.handle()), 0);

  DeleteFileA((dir_.file("local") + "\\docarray").c_str());
  EXPECT_EQ(takeDoc(nullptr, 1, session_.handle()), 0);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"});
}

TEST_F(OpenDatabase, AWindowsOlderBitmapIsNeverReadPastItsEnd) {
  MessageLog log;
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  // A bitmap with one committed page, followed by reserved memory, while the
  // session's count has grown far past what one page holds.
  auto* bitmap = static_cast<uint8_t*>(VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_READWRITE));
  ASSERT_TRUE(VirtualAlloc(bitmap, 4096, MEM_COMMIT, PAGE_READWRITE));
  memset(bitmap, 0xFF, 4096);
  {
    // The count is raised directly in the session, so the bitmap is now far shorter than the count
    // suggests. A call that trusted the count would touch reserved memory and crash.
    win::Locked<SessioneDB> s(session_.handle());
    s->nextRecord = 1000000;
  }
  CreateDirectoryA(dir_.file("local").c_str(), nullptr);
  // One page of 4096 bytes has bits for 32,768 records, all set here. Position 32,768 is the last
  // readable bit, and the next would lie in the page that is not committed.
  EXPECT_EQ(takeDocMemQuery(nullptr, 4096 * 8, bitmap, session_.handle()), 4096 * 8);
  EXPECT_EQ(takeDocMemQuery(nullptr, 4096 * 8 + 1, bitmap, session_.handle()), 0);
  EXPECT_EQ(contaDoc(nullptr, session_.handle(), bitmap), 4096 * 8);
  // 32,768 records are just two more than the cut keeps, so position 32,766 is the last one left.
  EXPECT_EQ(troncRisQuery(nullptr, session_.handle(), bitmap), 32767);
  EXPECT_EQ(takeDocMemQuery(nullptr, 32767, bitmap, session_.handle()), 0);
  VirtualFree(bitmap, 0, MEM_RELEASE);
  // The session's own sets grow to a count that testLock took in, keeping their bits.
  uint8_t* current = session_.fields().currentResult;
  current[0] = 0x05;
  // The count given equals the one already in the session, so the sets are treated as current even
  // though their memory is too small: they are enlarged and records 1 and 3, the bits of 0x05,
  // stay. A count that differed would have given empty sets.
  EXPECT_EQ(refreshDatabase(nullptr, session_.handle(), 1, 1000000), 1);
  current = session_.fields().currentResult;
  EXPECT_GE(win::committedFrom(current), results::bitmapSize(1000000));
  EXPECT_EQ(current[0], 0x05);
  EXPECT_TRUE(log.codes().empty());
}

}  // namespace
}  // namespace tolmeris
