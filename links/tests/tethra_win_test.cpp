// tethra.dll loaded by name as the main program loads it, on two databases
// whose links of kinds 0, 1 and 2 are written by the core's link writer:
// the record links of a record, the deletion of every link, and the link
// browser driven end to end under Xvfb.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/links.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/record_window.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

constexpr int kLaws = 1, kJudgements = 2;

// The three resource sets, their languages and their pictures' tags.
constexpr std::tuple<const char*, int32_t, const char*> kLanguageSets[] = {
    {"pelith.dll", kLanguageItalian, "ita"}, {"sanvith.dll", kLanguageEnglish, "ing"}, {"morvith.dll", kLanguageGreek, "gre"}};

template <typename F>
F exported(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

links::Link recordLink(const std::string& label, const std::string& database, int32_t record) {
  links::Link l;
  l.label = label;
  l.database = database;
  l.record = record;
  return l;
}

links::Link spanLink(const std::string& code, int32_t at, const std::string& span, const std::string& label,
                     const std::string& database, int32_t record, const std::string& path = "") {
  links::Link l = recordLink(label, database, record);
  l.kind = path.empty() ? links::kSpanToRecord : links::kSpanToFile;
  l.code = code;
  l.spanOffset = at;
  l.span = span;
  l.path = path;
  if (!path.empty()) l.database.clear();
  return l;
}

// Commits `staged` behind record n's chain through the core's writer.
void commit(const std::string& root, int code, int32_t record, const std::vector<links::Link>& staged) {
  FileSystem& fs = test::platformFileSystem();
  const std::string work = databaseFileName(root, code, "link.tmp");
  test::writeFile(work, "");
  {
    auto w = fs.open(work, OpenMode::readWrite);
    for (const links::Link& l : staged) ASSERT_EQ(links::appendToWorkFile(*w, l), links::WriteResult::done);
  }
  auto p = fs.open(databaseFileName(root, code, "fpnt.pnt"), OpenMode::readWrite);
  auto l = fs.open(databaseFileName(root, code, links::kLinkFile), OpenMode::openOrCreate);
  auto w = fs.open(work, OpenMode::read);
  ASSERT_TRUE(p && l && w);
  ASSERT_EQ(links::commitLinks(*p, *l, *w, record), links::WriteResult::done);
}

std::vector<test::FixtureRecord> records(const std::string& kind, int count) {
  std::vector<test::FixtureRecord> out;
  for (int i = 1; i <= count; ++i) {
    out.push_back({{kind + " n. " + std::to_string(i) + " sul lavoro agile\r\nnelle amministrazioni pubbliche",
                    std::to_string(100 + i), "0" + std::to_string(i) + "031999"}});
  }
  return out;
}

class Tethra : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [code, name, kind] :
         {std::tuple{kLaws, "Leggi", "Legge"}, std::tuple{kJudgements, "Sentenze", "Sentenza"}}) {
      test::FixtureDatabase db;
      db.code = code;
      db.name = name;
      db.fields = test::standardFields();
      db.records = records(kind, 5);
      if (code == kLaws) db.records[3].deleted = true;  // law 4 has been deleted
      test::writeFixtureDatabase(dir_.path(), db);
      test::writeFile(databaseFileName(dir_.path(), code, links::kLinkFile), "");
    }
    // Law 1: two labels that differ only in case, one into the other
    // database, a span link and a file link; law 2 back to law 1; judgement
    // 1 on to law 3; a link to the deleted law 4.
    commit(dir_.path(), kLaws, 1,
           {recordLink("Abroga", "Leggi", 2), recordLink("abroga", "Sentenze", 1),
            spanLink("TIT", 9, "sul lavoro", "Vedi", "Leggi", 3), recordLink("Cita", "Sentenze", 2),
            spanLink("TIT", 29, "amministrazioni", "Scansione", "", 0, "c:\\atti\\l1.pdf"),
            recordLink("Cancellata", "Leggi", 4)});
    commit(dir_.path(), kLaws, 2, {recordLink("Torna", "Leggi", 1)});
    commit(dir_.path(), kJudgements, 1, {recordLink("Applica", "Leggi", 3)});
    // Law 3 links into a database that is no longer in the catalogue.
    commit(dir_.path(), kLaws, 3, {recordLink("Perduta", "Sparita", 1)});
    // Law 5's only link is deleted.
    commit(dir_.path(), kLaws, 5, {recordLink("Tolto", "Leggi", 1)});
    {
      auto l =
          test::platformFileSystem().open(databaseFileName(dir_.path(), kLaws, links::kLinkFile), OpenMode::readWrite);
      int32_t head = -1;
      auto p = test::platformFileSystem().open(databaseFileName(dir_.path(), kLaws, "fpnt.pnt"), OpenMode::read);
      ASSERT_TRUE(links::readFirstHead(*p, 5, &head));
      const links::LinkEdit edits[] = {{links::LinkAction::remove, ""}};
      ASSERT_EQ(links::editLinks(*l, head, edits), links::WriteResult::done);
    }
    open("pelith.dll", kLanguageItalian);
  }

  void open(const char* resources, int32_t language) {
    const char* messages = language == kLanguageGreek     ? "fmsggre.fus"
                           : language == kLanguageEnglish ? "fmsging.fus"
                                                          : "fmsgita.fus";
    CreateDirectoryA(dir_.file("tolm_000").c_str(), nullptr);
    test::writeFile(dir_.file("tolm_000") + "\\" + messages, test::readFile(test::builtSystemFile(messages)));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(kLaws);
    session_.setLanguage(language);
    if (resources_) FreeLibrary(resources_);
    resources_ = LoadLibraryA(resources);
    {
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = resources_;
      std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
      std::snprintf(s->databaseName, sizeof s->databaseName, "Leggi");
      s->recordInHand = 1;
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  }

  void TearDown() override {
    win::Locked<SessioneDB> s(session_.handle());
    if (s->fieldTable) GlobalFree(s->fieldTable);
    if (s->layout) GlobalFree(s->layout);
    win::releaseCommitted(s->currentResult);
    win::releaseCommitted(s->previousResult);
    s->fieldTable = s->layout = nullptr;
    s->currentResult = s->previousResult = nullptr;
    if (resources_) FreeLibrary(resources_);
  }

  std::string file(int code, const char* name) { return test::readFile(databaseFileName(dir_.path(), code, name)); }

  test::TempDir dir_;
  Session session_;
  HMODULE resources_ = nullptr;
};

// The codes of the messages shown, without the texts composed for captions
// and questions.
std::vector<std::string> shownCodes(const MessageLog& log) {
  std::vector<std::string> out;
  for (const std::string& c : log.codes()) {
    if (c != "S064" && c != "S065" && c != "S066" && c != "S067") out.push_back(c);
  }
  return out;
}

struct Node {
  std::string code, text, label, database, path;
  LONG start, length, record;
  bool operator==(const Node&) const = default;
};

std::vector<Node> listOf(LONG_PTR handle) {
  std::vector<Node> out;
  for (HGLOBAL h = reinterpret_cast<HGLOBAL>(handle); h;) {
    win::Locked<ListaLegami> n(h);
    out.push_back({n->fieldCode, n->text ? win::blockText(n->text) : "", n->label, n->database,
                   n->path ? win::blockText(n->path) : "", n->start, n->length, n->record});
    h = n->next;
  }
  return out;
}

TEST_F(Tethra, LoadsAgainAndRegistersItsClassesWhileAttached) {
  for (int round = 0; round < 2; ++round) {
    HMODULE tethra = LoadLibraryA("tethra.dll");
    ASSERT_TRUE(tethra) << round;
    for (const char* name : {"ClasseRecord", "ClasseLink", "ListboxLClass"}) {
      WNDCLASSA wc{};
      EXPECT_TRUE(GetClassInfoA(tethra, name, &wc)) << name;
    }
    for (const char* name : {"FiltroLink", "eliminaTuttiLegami", "MostraLinkProc", "LinkCronoProc"}) {
      EXPECT_TRUE(GetProcAddress(tethra, name)) << name;
    }
    // Its own pictures: the file list's and the cursor of a dragged file.
    for (const char* name : {"file", "dir", "drive"}) {
      HBITMAP picture = LoadBitmapA(tethra, name);
      EXPECT_TRUE(picture) << name;
      DeleteObject(picture);
    }
    EXPECT_TRUE(LoadCursorA(tethra, "arrowf"));
    FreeLibrary(tethra);
    WNDCLASSA wc{};
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "ClasseRecord", &wc));
  }
}

TEST_F(Tethra, FiltroLinkListsEveryValidLinkOfTheRecord) {
  MessageLog log;
  HMODULE tethra = LoadLibraryA("tethra.dll");
  auto filtro = exported<PFN_FiltroLink>(tethra, "FiltroLink");
  ASSERT_TRUE(filtro);
  const LONG_PTR list = filtro(nullptr, 1, session_.handle());
  ASSERT_GT(list, 0);
  EXPECT_EQ(listOf(list), (std::vector<Node>{
                              {"", "", "Abroga", "Leggi", "", 0, 0, 2},
                              {"", "", "abroga", "Sentenze", "", 0, 0, 1},
                              {"TIT", "sul lavoro", "Vedi", "Leggi", "", 9, 10, 3},
                              {"", "", "Cita", "Sentenze", "", 0, 0, 2},
                              {"TIT", "amministrazioni", "Scansione", "", "c:\\atti\\l1.pdf", 29, 15, 0},
                              {"", "", "Cancellata", "Leggi", "", 0, 0, 4},
                          }));
  liberaListaLegami(reinterpret_cast<HGLOBAL>(list));
  // No chain, a chain of deleted links only, a record past the file: none.
  EXPECT_EQ(filtro(nullptr, 4, session_.handle()), 0);
  EXPECT_EQ(filtro(nullptr, 5, session_.handle()), 0);
  EXPECT_EQ(filtro(nullptr, 40, session_.handle()), 0);
  EXPECT_TRUE(log.codes().empty());

  // A chain that loops ends: the links before the damage are listed.
  std::string bytes = file(kLaws, links::kLinkFile);
  const std::string pointers = file(kLaws, "fpnt.pnt");
  const int32_t head = unpackLong(pointers.data() + 30 + links::kFirstHeadAt);  // law 2's chain
  packLong(head, bytes.data() + head + unpackLong(bytes.data() + head) - 4);
  test::writeFile(databaseFileName(dir_.path(), kLaws, links::kLinkFile), bytes);
  const LONG_PTR looped = filtro(nullptr, 2, session_.handle());
  ASSERT_GT(looped, 0);
  EXPECT_EQ(listOf(looped), (std::vector<Node>{{"", "", "Torna", "Leggi", "", 0, 0, 1}}));
  liberaListaLegami(reinterpret_cast<HGLOBAL>(looped));
  // An empty link file under a record's head: nothing, no crash.
  test::writeFile(databaseFileName(dir_.path(), kLaws, links::kLinkFile), "");
  EXPECT_EQ(filtro(nullptr, 1, session_.handle()), 0);
  FreeLibrary(tethra);
}

TEST_F(Tethra, DeletingAllLinksAsksFirstAndClearsEveryHead) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  auto deleteAll = exported<PFN_eliminaTuttiLegami>(tethra, "eliminaTuttiLegami");
  ASSERT_TRUE(deleteAll);
  const std::string pointers = file(kLaws, "fpnt.pnt"), linkFile = file(kLaws, links::kLinkFile);
  {
    MessageLog log("7");  // No
    EXPECT_EQ(deleteAll(nullptr, session_.handle()), 1);
    ASSERT_EQ(log.boxes().size(), 1u);
    EXPECT_NE(log.boxes()[0].find("Leggi"), std::string::npos);
  }
  EXPECT_EQ(file(kLaws, "fpnt.pnt"), pointers);
  EXPECT_EQ(file(kLaws, links::kLinkFile), linkFile);
  {
    MessageLog log("6");  // Yes
    EXPECT_EQ(deleteAll(nullptr, session_.handle()), 1);
    EXPECT_TRUE(shownCodes(log).empty());
  }
  const std::string after = file(kLaws, "fpnt.pnt");
  ASSERT_EQ(after.size(), pointers.size());
  for (size_t at = 0; at < after.size(); at += 30) {
    EXPECT_EQ(unpackLong(after.data() + at + 22), -1);
    EXPECT_EQ(unpackLong(after.data() + at + 26), -1);
    EXPECT_EQ(after.substr(at, 22), pointers.substr(at, 22));
  }
  EXPECT_EQ(file(kLaws, links::kLinkFile), "");
  // The lock was given back; the other database keeps its links.
  EXPECT_EQ(testLockLockNoWait(nullptr, session_.handle()), 1);
  unlockDB(session_.handle());
  EXPECT_NE(file(kJudgements, links::kLinkFile), "");
  FreeLibrary(tethra);
}

// A visible dialog of the thread other than `except`.
struct DialogSearch {
  HWND except, found;
};

BOOL CALLBACK visibleDialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<DialogSearch*>(p);
  char name[16] = {};
  GetClassNameA(w, name, sizeof name);
  if (w == s->except || std::string(name) != "#32770" || !IsWindowVisible(w)) return TRUE;
  s->found = w;
  return FALSE;
}

HWND dialogOf(DWORD thread, HWND except = nullptr) {
  DialogSearch search{except, nullptr};
  EnumThreadWindows(thread, visibleDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Runs `call` on this thread while `drive` works, from another thread, the
// first dialog that `call` opens. Once `drive` is done, every dialog still
// open on this thread (one that a failed step or a slow machine left, or an
// unexpected message box) is cancelled until `call` returns: a test never
// waits on a dialog that nobody will close.
template <class Result>
Result whileDriven(const std::function<Result()>& call, const std::function<void(HWND)>& drive) {
  std::atomic<bool> done{false};
  const DWORD thread = GetCurrentThreadId();
  std::thread driver([&] {
    HWND dialog = nullptr;
    for (; !dialog && !done; Sleep(25)) dialog = dialogOf(thread);
    if (dialog) drive(dialog);
    for (; !done; Sleep(100)) {
      if (HWND left = dialogOf(thread)) PostMessageA(left, WM_COMMAND, IDCANCEL, 0);
    }
  });
  const Result result = call();
  done = true;
  driver.join();
  return result;
}

// Runs the browser on this thread while `drive` works it from another,
// through messages to its window; gives the dialog's result.
INT_PTR runBrowser(HMODULE resources, HMODULE tethra, HGLOBAL session, const std::function<void(HWND)>& drive) {
  return whileDriven<INT_PTR>(
      [&] {
        return DialogBoxParamA(resources, "MostraLink", nullptr, exported<DLGPROC>(tethra, "MostraLinkProc"),
                               reinterpret_cast<LPARAM>(session));
      },
      [&](HWND dialog) {
        drive(dialog);
        if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      });
}

std::vector<std::string> listLines(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char line[256] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    out.push_back(line);
  }
  return out;
}

std::string text(HWND dialog, int id) {
  char t[256] = {};
  GetDlgItemTextA(dialog, id, t, sizeof t);
  return t;
}

void choose(HWND dialog, const std::string& line) {
  HWND list = GetDlgItem(dialog, IDC_LINK_LIST);
  const LRESULT at =
      SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LINK_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
}

void click(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void settle() {
  Sleep(150);
}

TEST_F(Tethra, TheBrowserWalksAlongRecordLinksAcrossDatabases) {
  MessageLog log;
  HMODULE tethra = LoadLibraryA("tethra.dll");
  struct Seen {
    std::vector<std::string> byLabel, byLink, afterMove, chronology;
    std::string caption, position, captionAfter, positionAfter, back, first;
    bool buttonsOff = false;
  } seen;
  const INT_PTR result = runBrowser(resources_, tethra, session_.handle(), [&](HWND dialog) {
    settle();
    seen.byLabel = listLines(dialog, IDC_LINK_LIST);
    seen.caption = text(dialog, IDC_LINK_CAPTION);
    seen.position = text(dialog, IDC_LINK_POSITION);
    seen.buttonsOff = !IsWindowEnabled(GetDlgItem(dialog, IDC_LINK_NEXT_TARGET));
    test::savePicture(dialog, "link_browser_ita.png");
    click(dialog, IDC_LINK_BY_LINK);
    seen.byLink = listLines(dialog, IDC_LINK_LIST);
    // Into the other database: the judgement's own links are listed.
    choose(dialog, "Sentenze - record 1");
    settle();
    seen.captionAfter = text(dialog, IDC_LINK_CAPTION);
    seen.positionAfter = text(dialog, IDC_LINK_POSITION);
    seen.afterMove = listLines(dialog, IDC_LINK_LIST);
    test::savePicture(dialog, "link_browser_record_ita.png");
    click(dialog, IDC_LINK_PREVIOUS_STEP);
    seen.back = text(dialog, IDC_LINK_CAPTION);
    click(dialog, IDC_LINK_FIRST_STEP);
    seen.first = text(dialog, IDC_LINK_CAPTION);
    // The chronology, newest first; a double click shows the chosen step.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LINK_CHRONOLOGY, BN_CLICKED), 0);
    HWND chronology = nullptr;
    for (int i = 0; i < 200 && !chronology; ++i, Sleep(25))
      chronology = dialogOf(GetWindowThreadProcessId(dialog, nullptr), dialog);
    if (!chronology) return;
    settle();
    seen.chronology = listLines(chronology, IDC_LINK_LIST);
    test::savePicture(chronology, "link_chronology_ita.png");
    HWND list = GetDlgItem(chronology, IDC_LINK_LIST);
    SendMessageA(list, LB_SETCURSEL, 3, 0);
    SendMessageA(chronology, WM_COMMAND, MAKEWPARAM(IDC_LINK_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    settle();
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(seen.byLabel, (std::vector<std::string>{"Abroga", "Cita", "Cancellata"}));
  EXPECT_EQ(seen.byLink, (std::vector<std::string>{"Leggi - record 2", "Sentenze - record 1", "Sentenze - record 2",
                                                   "Leggi - record 4"}));
  EXPECT_EQ(seen.caption, "Database Leggi - record 1");
  EXPECT_EQ(seen.position, "1 di 1");
  EXPECT_TRUE(seen.buttonsOff);
  EXPECT_EQ(seen.captionAfter, "Database Sentenze - record 1");
  EXPECT_EQ(seen.afterMove, (std::vector<std::string>{"Leggi - record 3"}));
  EXPECT_EQ(seen.back, "Database Leggi - record 1");
  EXPECT_EQ(seen.first, "Database Leggi - record 1");
  EXPECT_EQ(seen.chronology,
            (std::vector<std::string>{"Leggi - rec. 1", "Leggi - rec. 1", "Sentenze - rec. 1", "Leggi - rec. 1"}));
  EXPECT_TRUE(shownCodes(log).empty());
  FreeLibrary(tethra);
}

TEST_F(Tethra, TheBrowserEndsOnADeletedTargetAndOnARecordWithoutRecordLinks) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  {
    MessageLog log;
    const INT_PTR result = runBrowser(resources_, tethra, session_.handle(), [&](HWND dialog) {
      settle();
      click(dialog, IDC_LINK_BY_LINK);
      choose(dialog, "Leggi - record 4");
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shownCodes(log), std::vector<std::string>{"Q037"});
  }
  {
    // A target database that is gone ends the move: nothing is shown.
    MessageLog log;
    win::Locked<SessioneDB>(session_.handle())->recordInHand = 3;
    const INT_PTR result = runBrowser(resources_, tethra, session_.handle(), [&](HWND dialog) {
      settle();
      choose(dialog, "Perduta");
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(win::Locked<SessioneDB>(session_.handle())->databaseName), "Leggi");
  }
  {
    // Law 5 has only a deleted link: the browser closes at once, silently.
    MessageLog log;
    win::Locked<SessioneDB>(session_.handle())->recordInHand = 5;
    EXPECT_EQ(runBrowser(resources_, tethra, session_.handle(), [](HWND) {}), 0);
    EXPECT_TRUE(log.codes().empty());
  }
  {
    // A target database whose definition cannot be read: the move ends after
    // the message and the session still names the database whose definition
    // it holds.
    MessageLog log;
    win::Locked<SessioneDB>(session_.handle())->recordInHand = 1;
    test::writeFile(databaseFileName(dir_.path(), kJudgements, "fdef.def"), "");
    const INT_PTR result = runBrowser(resources_, tethra, session_.handle(), [&](HWND dialog) {
      settle();
      choose(dialog, "Cita");
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(shownCodes(log).empty());
    const auto s = session_.fields();
    EXPECT_EQ(std::string(s.databaseName), "Leggi");
    EXPECT_EQ(s.databaseCode, kLaws);
  }
  FreeLibrary(tethra);
}

TEST_F(Tethra, TheBrowserInEachLanguage) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  for (auto [resources, language, tag] :
       {std::tuple{"sanvith.dll", kLanguageEnglish, "ing"}, std::tuple{"morvith.dll", kLanguageGreek, "gre"}}) {
    open(resources, language);
    MessageLog log;
    runBrowser(resources_, tethra, session_.handle(), [&](HWND dialog) {
      settle();
      // The screen grabber may finish after savePicture returns: nothing
      // changes on the screen for a while after each picture.
      test::savePicture(dialog, std::string("link_browser_") + tag + ".png");
      Sleep(2000);
      choose(dialog, "Cita");
      Sleep(800);
      test::savePicture(dialog, std::string("link_browser_record_") + tag + ".png");
      Sleep(2000);
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LINK_CHRONOLOGY, BN_CLICKED), 0);
      HWND chronology = nullptr;
      for (int i = 0; i < 200 && !chronology; ++i, Sleep(25)) {
        chronology = dialogOf(GetWindowThreadProcessId(dialog, nullptr), dialog);
      }
      if (chronology) {
        Sleep(800);
        test::savePicture(chronology, std::string("link_chronology_") + tag + ".png");
        Sleep(2000);
        PostMessageA(chronology, WM_CLOSE, 0, 0);
        settle();
      }
    });
    EXPECT_TRUE(shownCodes(log).empty()) << tag;
    // The session stays on the database of the last record shown.
    const auto s = session_.fields();
    EXPECT_EQ(std::string(s.databaseName), "Sentenze");
    EXPECT_EQ(s.databaseCode, kJudgements);
  }
  FreeLibrary(tethra);
}

// The test printer of the Wine prefix writes its jobs here.
constexpr char kPrintFile[] = "T:\\print\\tolmeris.ps";

// The letters a PostScript job draws, in order: the printer driver draws
// each glyph by its name ("/I glyphshow"); one-letter names are kept.
std::string printedLetters(const std::string& ps) {
  std::string out;
  const std::string show = " glyphshow";
  for (size_t at = ps.find(show); at != std::string::npos; at = ps.find(show, at + 1)) {
    const size_t slash = ps.rfind('/', at);
    if (slash != std::string::npos && at - slash == 2) out += ps[slash + 1];
  }
  return out;
}

TEST_F(Tethra, PrintingTheShownRecordMakesAJobAndWithoutAPrinterSaysSo) {
  MessageLog log;
  HMODULE tethra = LoadLibraryA("tethra.dll");
  // The session's layout gets a page heading, printed at the top of the page.
  {
    win::Locked<SessioneDB> s(session_.handle());
    ASSERT_TRUE(s->layout);
    std::optional<layout::LayoutEntry> entry;
    {
      win::Locked<const uint8_t> bytes(s->layout);
      entry = layout::readEntry(std::span<const uint8_t>(bytes.get(), GlobalSize(s->layout)));
    }
    ASSERT_TRUE(entry);
    layout::setPageHeaderText(*entry, "Intestazione");
    entry->font.height = -16;
    const std::string bytes = layout::writeEntry(*entry);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    ASSERT_TRUE(block);
    std::memcpy(win::Locked<uint8_t>(block).get(), bytes.data(), bytes.size());
    GlobalFree(s->layout);
    s->layout = block;
  }
  std::remove(kPrintFile);
  runBrowser(resources_, tethra, session_.handle(), [&](HWND dialog) {
    settle();
    click(dialog, IDC_LINK_PRINT);
    settle();
  });
  EXPECT_TRUE(shownCodes(log).empty());
  const std::string printed = test::readFile(kPrintFile);
  EXPECT_NE(printed.find("%%Page:"), std::string::npos);
  // The page heading comes first on the page, before the record's text.
  EXPECT_EQ(printedLetters(printed).rfind("Intestazione", 0), 0u) << printedLetters(printed).substr(0, 80);

  // No "Device" in the profile: "A101", and the browser goes on.
  char device[512] = {};
  GetProfileStringA("windows", "Device", "", device, sizeof device);
  WriteProfileStringA("windows", "Device", nullptr);
  log.clear();
  runBrowser(resources_, tethra, session_.handle(), [&](HWND dialog) {
    settle();
    click(dialog, IDC_LINK_PRINT);
  });
  WriteProfileStringA("windows", "Device", device);
  EXPECT_EQ(shownCodes(log), std::vector<std::string>{"A101"});
  FreeLibrary(tethra);
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

using PFN_modificaLink = LONG(WINAPI*)(HWND, HGLOBAL);

// Runs the link editor on the record in hand while `drive` works its dialog
// from another thread; gives the export's result.
LONG runEditor(HMODULE tethra, HGLOBAL session, const std::function<void(HWND)>& drive) {
  return whileDriven<LONG>([&] { return exported<PFN_modificaLink>(tethra, "modificaLink")(nullptr, session); },
                           drive);
}

void press(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string textOf(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// Types a label as the user does: the control's text replaced and marked modified.
void typeLabel(HWND dialog, const std::string& label) {
  HWND edit = GetDlgItem(dialog, IDC_LINK_EDIT_LABEL);
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(label.c_str()));
  SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
}

struct ChainLink {
  int state;
  std::string label;
  bool operator==(const ChainLink&) const = default;
};

// Record n's chain with its deleted links, as the link file holds it.
std::vector<ChainLink> chainOf(const std::string& root, int32_t record) {
  FileSystem& fs = test::platformFileSystem();
  auto p = fs.open(databaseFileName(root, kLaws, "fpnt.pnt"), OpenMode::read);
  auto l = fs.open(databaseFileName(root, kLaws, links::kLinkFile), OpenMode::read);
  int32_t head = -1;
  std::vector<links::Link> read;
  if (!p || !l || !links::readFirstHead(*p, record, &head)) return {};
  links::readLinks(*l, head, &read, true);
  std::vector<ChainLink> out;
  for (const links::Link& k : read) out.push_back({k.state, k.label});
  return out;
}

TEST_F(Tethra, TheLinkEditorRelabelsAndDeletesOnOkOnly) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  ASSERT_TRUE(GetProcAddress(tethra, "modificaLink"));
  const std::string before = file(kLaws, links::kLinkFile);
  {
    // Cancel after a deletion and a new label: not a byte changes.
    MessageLog log;
    std::string shown;
    EXPECT_EQ(runEditor(tethra, session_.handle(),
                        [&](HWND dialog) {
                          shown = textOf(dialog, IDC_LINK_EDIT_TARGET);
                          press(dialog, IDC_LINK_EDIT_DELETE);
                          typeLabel(dialog, "Nuova");
                          press(dialog, IDC_LINK_EDIT_NEXT);
                          PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                        }),
              0);
    EXPECT_EQ(file(kLaws, links::kLinkFile), before);
    EXPECT_NE(shown.find("Leggi"), std::string::npos);
    EXPECT_TRUE(shownCodes(log).empty());
  }
  {
    // Law 1's links: Abroga, abroga, Vedi (a span), Cita, Scansione (a
    // file), Cancellata. Deleting the second shows the first; a label typed
    // and left by "Successivo" stays changed; the last one is deleted.
    MessageLog log;
    std::vector<std::string> seen;
    const LONG result = runEditor(tethra, session_.handle(), [&](HWND dialog) {
      press(dialog, IDC_LINK_EDIT_NEXT);
      press(dialog, IDC_LINK_EDIT_DELETE);
      seen.push_back(textOf(dialog, IDC_LINK_EDIT_LABEL));
      press(dialog, IDC_LINK_EDIT_NEXT);  // past the deleted one: Vedi
      seen.push_back(textOf(dialog, IDC_LINK_EDIT_LABEL));
      seen.push_back(textOf(dialog, IDC_LINK_EDIT_SPAN));
      typeLabel(dialog, "Vedi anche");
      press(dialog, IDC_LINK_EDIT_NEXT);
      press(dialog, IDC_LINK_EDIT_NEXT);  // Scansione, a file
      seen.push_back(textOf(dialog, IDC_LINK_EDIT_TARGET));
      press(dialog, IDC_LINK_EDIT_NEXT);
      press(dialog, IDC_LINK_EDIT_DELETE);  // Cancellata: Scansione shown again
      seen.push_back(textOf(dialog, IDC_LINK_EDIT_LABEL));
      press(dialog, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Abroga", "Vedi", "sul lavoro", "c:\\atti\\l1.pdf", "Scansione"}));
    EXPECT_EQ(chainOf(dir_.path(), 1), (std::vector<ChainLink>{{1, "Abroga"},
                                                               {0, "abroga"},
                                                               {1, "Vedi anche"},
                                                               {1, "Cita"},
                                                               {1, "Scansione"},
                                                               {0, "Cancellata"}}));
    EXPECT_TRUE(shownCodes(log).empty());
  }
  {
    // Another user deletes the first link while the dialog is open: deleting
    // what was the second would hit another link, so nothing is written.
    MessageLog log;
    const std::string open = file(kLaws, links::kLinkFile);
    std::string changed;
    const LONG result = runEditor(tethra, session_.handle(), [&](HWND dialog) {
      press(dialog, IDC_LINK_EDIT_NEXT);
      press(dialog, IDC_LINK_EDIT_DELETE);
      {
        FileSystem& fs = test::platformFileSystem();
        auto p = fs.open(databaseFileName(dir_.path(), kLaws, "fpnt.pnt"), OpenMode::read);
        auto l = fs.open(databaseFileName(dir_.path(), kLaws, links::kLinkFile), OpenMode::readWrite);
        int32_t head = -1;
        ASSERT_TRUE(links::readFirstHead(*p, 1, &head));
        const links::LinkEdit edits[] = {{links::LinkAction::remove, ""}};
        ASSERT_EQ(links::editLinks(*l, head, edits), links::WriteResult::done);
      }
      changed = file(kLaws, links::kLinkFile);
      press(dialog, IDOK);
    });
    EXPECT_EQ(result, -1);
    EXPECT_NE(changed, open);
    EXPECT_EQ(file(kLaws, links::kLinkFile), changed);
    EXPECT_EQ(shownCodes(log), (std::vector<std::string>{"F003"}));
  }
  {
    // Another user holds the database lock when Ok is pressed: the editor
    // waits for it, and once the wait is given up nothing is written.
    MessageLog log;
    const std::string open = file(kLaws, links::kLinkFile);
    bool waited = false;
    const LONG result = runEditor(tethra, session_.handle(), [&](HWND dialog) {
      press(dialog, IDC_LINK_EDIT_DELETE);
      test::HeldFile held(databaseFileName(dir_.path(), kLaws, "fdef.def"), true, 60000);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
      for (int i = 0; i < 800 && !waited; ++i, Sleep(25)) {
        HWND wait = dialogOf(thread, dialog);
        char seconds[32] = {};
        if (!wait || !GetDlgItemTextA(wait, kWaitSecondsControl, seconds, sizeof seconds)) continue;
        waited = true;
        PostMessageA(wait, WM_COMMAND, IDCANCEL, 0);
      }
      for (int i = 0; i < 800 && IsWindow(dialog); ++i) Sleep(25);
    });
    EXPECT_TRUE(waited);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(file(kLaws, links::kLinkFile), open);
  }
  {
    // A record with one link: no walking; deleting it leaves it in the
    // file at state 0, and the record shows no links any more.
    win::Locked<SessioneDB>(session_.handle())->recordInHand = 2;
    MessageLog log;
    bool walkOff = false, labelFixed = false;
    EXPECT_EQ(runEditor(tethra, session_.handle(),
                        [&](HWND dialog) {
                          walkOff = !IsWindowEnabled(GetDlgItem(dialog, IDC_LINK_EDIT_PREVIOUS)) &&
                                    !IsWindowEnabled(GetDlgItem(dialog, IDC_LINK_EDIT_NEXT));
                          press(dialog, IDC_LINK_EDIT_DELETE);
                          labelFixed = !IsWindowEnabled(GetDlgItem(dialog, IDC_LINK_EDIT_DELETE)) &&
                                       textOf(dialog, IDC_LINK_EDIT_LABEL).empty() &&
                                       (GetWindowLongA(GetDlgItem(dialog, IDC_LINK_EDIT_LABEL), GWL_STYLE) & ES_READONLY);
                          press(dialog, IDOK);
                        }),
              1);
    EXPECT_TRUE(walkOff);
    EXPECT_TRUE(labelFixed);
    EXPECT_EQ(chainOf(dir_.path(), 2), (std::vector<ChainLink>{{0, "Torna"}}));
    // No valid link: no dialog.
    EXPECT_EQ(runEditor(tethra, session_.handle(), [](HWND) {}), 0);
    EXPECT_TRUE(shownCodes(log).empty());
  }
  FreeLibrary(tethra);
}

TEST_F(Tethra, TheLinkEditorInEachLanguage) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  for (auto [resources, language, tag] : kLanguageSets) {
    open(resources, language);
    MessageLog log;
    runEditor(tethra, session_.handle(), [&](HWND dialog) {
      press(dialog, IDC_LINK_EDIT_NEXT);
      press(dialog, IDC_LINK_EDIT_NEXT);  // the span link
      settle();
      test::savePicture(dialog, std::string("link_editor_") + tag + ".png");
      Sleep(2000);
    });
    EXPECT_TRUE(shownCodes(log).empty()) << tag;
  }
  FreeLibrary(tethra);
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

TrattoLegame recordSpan(LONG start, LONG length, const char* database, LONG record) {
  TrattoLegame t{};
  t.start = start;
  t.length = length;
  lstrcpynA(t.database, database, sizeof t.database);
  t.record = record;
  return t;
}

// Stretches chained in order, as the record window hands them over.
TrattoLegame* chained(std::vector<TrattoLegame>& spans) {
  for (size_t i = 0; i + 1 < spans.size(); ++i) spans[i].next = &spans[i + 1];
  return spans.data();
}

// Runs ViewLink while `drive` works the dialogs it opens from another thread.
LONG runViewLink(HMODULE tethra, TrattoLegame* first, HGLOBAL session, const std::function<void(HWND)>& drive) {
  return whileDriven<LONG>([&] { return exported<PFN_ViewLink>(tethra, "ViewLink")(nullptr, first, session); },
                           drive);
}

std::vector<std::string> choiceLines(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_LINK_CHOICE_LIST);
  std::vector<std::string> out;
  for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
    char line[256] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    out.push_back(line);
  }
  return out;
}

TEST_F(Tethra, AClickedLinkOpensItsRecordOrFile) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  ASSERT_TRUE(GetProcAddress(tethra, "ViewLink"));
  EXPECT_EQ(exported<PFN_ViewLink>(tethra, "ViewLink")(nullptr, nullptr, session_.handle()), 0);
  {
    // Two links on the same text and one elsewhere: the choice lists the
    // two; "Annulla" shows nothing.
    MessageLog log;
    std::vector<TrattoLegame> spans = {recordSpan(3, 5, "Leggi", 2), recordSpan(9, 2, "Leggi", 3),
                                       recordSpan(3, 5, "Sentenze", 1)};
    std::vector<std::string> lines;
    EXPECT_EQ(runViewLink(tethra, chained(spans), session_.handle(),
                          [&](HWND dialog) {
                            lines = choiceLines(dialog);
                            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                          }),
              0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Leggi - rec. 2", "Sentenze - rec. 1"}));
    EXPECT_TRUE(shownCodes(log).empty());
  }
  {
    // The second one chosen opens the viewer on judgement 1, in its own
    // database; "Precedente" has nothing before it; closing gives 1 and the
    // session stays on the judgements, their definition read.
    MessageLog log;
    std::vector<TrattoLegame> spans = {recordSpan(3, 5, "Leggi", 2), recordSpan(3, 5, "Sentenze", 1)};
    std::string caption;
    bool chose = false;
    const LONG result = runViewLink(tethra, chained(spans), session_.handle(), [&](HWND choice) {
      SendDlgItemMessageA(choice, IDC_LINK_CHOICE_LIST, LB_SETCURSEL, 1, 0);
      PostMessageA(choice, WM_COMMAND, IDOK, 0);
      HWND viewer = nullptr;
      for (int i = 0; i < 400 && !viewer; ++i, Sleep(25)) {
        viewer = dialogOf(GetWindowThreadProcessId(choice, nullptr));
        if (viewer == choice && IsWindow(choice)) viewer = nullptr;
      }
      if (!viewer) return;
      chose = true;
      settle();
      caption = textOf(viewer, IDC_LINK_VIEW_CAPTION);
      press(viewer, IDC_LINK_VIEW_PREVIOUS);
      PostMessageA(viewer, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(chose);
    EXPECT_EQ(result, 1);
    EXPECT_NE(caption.find("Sentenze"), std::string::npos) << caption;
    EXPECT_TRUE(shownCodes(log).empty());
    const auto s = session_.fields();
    EXPECT_EQ(s.databaseCode, kJudgements);
  }
  {
    // A link to a record deleted since: "Q037", the viewer does not open.
    open("pelith.dll", kLanguageItalian);
    MessageLog log;
    std::vector<TrattoLegame> spans = {recordSpan(0, 4, "Leggi", 4)};
    EXPECT_EQ(runViewLink(tethra, chained(spans), session_.handle(), [](HWND) {}), 0);
    EXPECT_EQ(shownCodes(log), (std::vector<std::string>{"Q037"}));
  }
  {
    // A file whose extension no application takes: "S062" and the shell's 31.
    MessageLog log;
    const std::string path = dir_.file("atto.zqxw");
    test::writeFile(path, "scansione");
    TrattoLegame t = recordSpan(0, 4, "", 0);
    t.path = win::newText(path);
    EXPECT_EQ(exported<PFN_ViewLink>(tethra, "ViewLink")(nullptr, &t, session_.handle()), 31);
    EXPECT_EQ(shownCodes(log), (std::vector<std::string>{"S062"}));
    GlobalFree(t.path);
  }
  FreeLibrary(tethra);
}

TEST_F(Tethra, TheLinkViewerInEachLanguage) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  for (auto [resources, language, tag] : kLanguageSets) {
    open(resources, language);
    MessageLog log;
    std::vector<TrattoLegame> spans = {recordSpan(3, 5, "Leggi", 1), recordSpan(3, 5, "Sentenze", 2)};
    runViewLink(tethra, chained(spans), session_.handle(), [&](HWND choice) {
      settle();
      test::savePicture(choice, std::string("link_choice_") + tag + ".png");
      Sleep(2000);
      PostMessageA(choice, WM_COMMAND, IDOK, 0);
      HWND viewer = nullptr;
      for (int i = 0; i < 400 && !viewer; ++i, Sleep(25)) {
        viewer = dialogOf(GetWindowThreadProcessId(choice, nullptr));
        if (viewer == choice && IsWindow(choice)) viewer = nullptr;
      }
      if (!viewer) return;
      Sleep(800);
      test::savePicture(viewer, std::string("link_viewer_") + tag + ".png");
      Sleep(2000);
      PostMessageA(viewer, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(shownCodes(log).empty()) << tag;
  }
  FreeLibrary(tethra);
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

// The viewer on law 1, whose title holds a link to law 3 over "sul lavoro"
// and one to a file over "amministrazioni" on the wrapped line after it: a
// click on the first linked stretch (found by clicking down the window's
// left part, line by line) shows law 3; clicks elsewhere follow nothing.
TEST_F(Tethra, TheViewerFollowsTheLinkedStretchesOfItsRecord) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  MessageLog log;
  std::vector<TrattoLegame> spans = {recordSpan(0, 4, "Leggi", 1)};
  std::string before, after;
  int clicks = 0;
  const LONG result = runViewLink(tethra, chained(spans), session_.handle(), [&](HWND viewer) {
    settle();
    before = textOf(viewer, IDC_LINK_VIEW_CAPTION);
    HWND text = GetDlgItem(viewer, IDC_LINK_RECORD_WINDOW);
    for (int y = 22; y < 140 && after.empty(); y += 3) {
      for (int x = 12; x < 400 && after.empty(); x += 6) {
        ++clicks;
        SendMessageA(text, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        const std::string now = textOf(viewer, IDC_LINK_VIEW_CAPTION);
        if (now != before) after = now;
      }
    }
    press(viewer, IDC_LINK_VIEW_PREVIOUS);  // back to law 1
    const std::string back = textOf(viewer, IDC_LINK_VIEW_CAPTION);
    EXPECT_EQ(back, before);
    PostMessageA(viewer, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(result, 1);
  EXPECT_NE(before.find("record 1"), std::string::npos) << before;
  EXPECT_NE(after.find("record 3"), std::string::npos) << after << " after " << clicks << " clicks";
  EXPECT_TRUE(shownCodes(log).empty());
  FreeLibrary(tethra);
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

using PFN_link = LONG(WINAPI*)(HWND, HGLOBAL);
// Sent to the link-setting dialog when a file's drag ends.
constexpr UINT kDropMessage = WM_USER + 1;

// The frame as tethra reads it: a window whose first slot names the active
// folder; folders of class "SessionClass" with their data block and their
// record window, whose data block holds its copy of the result.
class FakeFrame {
 public:
  struct Folder {
    int database;
    std::vector<int32_t> records;  // the folder's result
    int32_t shown;                 // the record its record window shows
  };

  explicit FakeFrame(const std::vector<Folder>& folders) {
    registerClass("TestFrameClass", 2);
    registerClass("SessionClass", 2);
    registerClass("TestRecordClass", 2);
    frame_ = CreateWindowExA(0, "TestFrameClass", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    int n = 0;
    for (const Folder& f : folders) {
      const std::string title = "Cartella " + std::to_string(++n);
      HWND session = CreateWindowExA(0, "SessionClass", title.c_str(), WS_CHILD, 0, 0, 100, 100, frame_, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
      HWND records = CreateWindowExA(0, "TestRecordClass", "", WS_CHILD, 0, 0, 50, 50, session, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
      HGLOBAL sessionData = GlobalAlloc(GHND, sizeof(DatiSessione));
      {
        win::Locked<DatiSessione> d(sessionData);
        d->database = f.database;
        d->kind = 40;
      }
      bitmaps_.emplace_back(64, 0);
      for (int32_t r : f.records) results::include(bitmaps_.back(), r);
      HGLOBAL recordData = GlobalAlloc(GHND, sizeof(DatiFinestraRecord));
      {
        win::Locked<DatiFinestraRecord> d(recordData);
        d->result = bitmaps_.back().data();
        d->resultSize = bitmaps_.back().size();
        d->count = static_cast<int32_t>(f.records.size());
        d->position = 1;
        d->record = f.shown;
      }
      SetWindowLongPtrA(session, kChildKindSlot, reinterpret_cast<LONG_PTR>(records));
      SetWindowLongPtrA(session, kChildDataSlot, reinterpret_cast<LONG_PTR>(sessionData));
      SetWindowLongPtrA(records, kChildKindSlot, kRecordWindowMark);
      SetWindowLongPtrA(records, kChildDataSlot, reinterpret_cast<LONG_PTR>(recordData));
      blocks_.push_back(sessionData);
      blocks_.push_back(recordData);
      if (n == 1) SetWindowLongPtrA(frame_, kFrameActiveSessionSlot, reinterpret_cast<LONG_PTR>(session));
    }
  }
  ~FakeFrame() {
    DestroyWindow(frame_);
    for (HGLOBAL b : blocks_) GlobalFree(b);
  }
  HWND frame() const { return frame_; }

 private:
  static void registerClass(const char* name, int slots) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.cbWndExtra = slots * static_cast<int>(sizeof(LONG_PTR));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
  HWND frame_ = nullptr;
  std::vector<std::vector<uint8_t>> bitmaps_;
  std::vector<HGLOBAL> blocks_;
};

LONG runSetter(HMODULE tethra, HWND frame, HGLOBAL session, const std::function<void(HWND)>& drive) {
  return whileDriven<LONG>([&] { return exported<PFN_link>(tethra, "link")(frame, session); }, drive);
}

void chooseFolder(HWND dialog, int index) {
  HWND list = GetDlgItem(dialog, IDC_SET_LINK_FOLDERS);
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SET_LINK_FOLDERS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Presses a button that opens a label dialog, and gives that dialog.
HWND labelDialogAfter(HWND dialog, int button) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  HWND label = nullptr;
  for (int i = 0; i < 400 && !label; ++i, Sleep(25)) label = dialogOf(thread, dialog);
  return label;
}

// Links from the origin through the label dialog under `label`; false when
// no label dialog came.
bool linkWithLabel(HWND dialog, int button, const std::string& label) {
  HWND asked = labelDialogAfter(dialog, button);
  if (!asked) return false;
  SetDlgItemTextA(asked, IDC_LABEL_TEXT, label.c_str());
  SendMessageA(asked, WM_COMMAND, IDOK, 0);
  for (int i = 0; i < 400 && IsWindow(asked); ++i) Sleep(25);
  settle();
  return true;
}

// A double click on the origin pane: (125, 42) lies on "lavoro", a word of
// the title's first line, below the field's name.
void doubleClickOrigin(HWND dialog, int x, int y) {
  HWND origin = GetDlgItem(dialog, IDC_SET_LINK_ORIGIN_PANE);
  // As the system sends a double click: a click, then the double click.
  for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    SendMessageA(origin, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

// A file of the list dragged and dropped on the target pane.
void dropFile(HWND dialog, const std::string& name) {
  HWND list = GetDlgItem(dialog, IDC_SET_LINK_FILES);
  const LRESULT at =
      SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  RECT target{};
  GetWindowRect(GetDlgItem(dialog, IDC_SET_LINK_TARGET_PANE), &target);
  SetCursorPos((target.left + target.right) / 2, (target.top + target.bottom) / 2);
  SendMessageA(dialog, kDropMessage, 0, 0);
}

// The title of law 2, the origin of the links below.
const std::string kOriginTitle = "Legge n. 2 sul lavoro agile\r\nnelle amministrazioni pubbliche";

TEST_F(Tethra, TheLinkDialogRecordsLinksOfEachKindAndCommitsOnOkOnly) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  ASSERT_TRUE(GetProcAddress(tethra, "link"));
  // Law 2 in the active folder; the laws' folder holds laws 1, 2, 3 and 5,
  // the judgements' folder judgements 1 to 5.
  FakeFrame frame({{kLaws, {1, 2, 3, 5}, 2}, {kJudgements, {1, 2, 3, 4, 5}, 1}});
  test::writeFile("c:\\tethra_link_test.txt", "allegato");
  const std::string before = file(kLaws, links::kLinkFile);
  {
    // Cancel after a link was recorded: the link file stays as it was.
    MessageLog log;
    std::string origin, target;
    const LONG result = runSetter(tethra, frame.frame(), session_.handle(), [&](HWND dialog) {
      origin = text(dialog, IDC_SET_LINK_ORIGIN);
      chooseFolder(dialog, 1);
      press(dialog, IDC_SET_LINK_NEXT);
      target = text(dialog, IDC_SET_LINK_TARGET);
      EXPECT_TRUE(linkWithLabel(dialog, IDC_SET_LINK_ONE, "Vedi"));
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(origin, "Leggi, record 2");
    EXPECT_EQ(target, "Sentenze, record 2");
    EXPECT_EQ(shownCodes(log), (std::vector<std::string>{"S060"}));
    EXPECT_EQ(file(kLaws, links::kLinkFile), before);
  }
  {
    MessageLog log;
    std::string firstLaw, afterLast, afterFirst;
    const LONG result = runSetter(tethra, frame.frame(), session_.handle(), [&](HWND dialog) {
      // The whole record to judgement 2.
      chooseFolder(dialog, 1);
      press(dialog, IDC_SET_LINK_NEXT);
      EXPECT_TRUE(linkWithLabel(dialog, IDC_SET_LINK_ONE, "Sentenza"));
      // A word of the title to law 1, then to every law of the folder but
      // the origin.
      doubleClickOrigin(dialog, 125, 42);
      chooseFolder(dialog, 0);
      firstLaw = text(dialog, IDC_SET_LINK_TARGET);
      EXPECT_TRUE(linkWithLabel(dialog, IDC_SET_LINK_ONE, "Parola"));
      EXPECT_TRUE(linkWithLabel(dialog, IDC_SET_LINK_ALL, "Tutte"));
      // Moving through the folder: the last law, back to the first.
      press(dialog, IDC_SET_LINK_LAST);
      afterLast = text(dialog, IDC_SET_LINK_TARGET);
      press(dialog, IDC_SET_LINK_FIRST);
      press(dialog, IDC_SET_LINK_NEXT);
      // Law 2 is the origin: refused.
      press(dialog, IDC_SET_LINK_ONE);
      // The word to a file dropped on the target; "link to all" refuses a file.
      dropFile(dialog, "tethra_link_test.txt");
      afterFirst = text(dialog, IDC_SET_LINK_TARGET);
      EXPECT_TRUE(linkWithLabel(dialog, IDC_SET_LINK_ONE, "Allegato"));
      press(dialog, IDC_SET_LINK_ALL);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(firstLaw, "Leggi, record 1");
    EXPECT_EQ(afterLast, "Leggi, record 5");
    EXPECT_EQ(afterFirst, "");
    EXPECT_EQ(shownCodes(log), (std::vector<std::string>{"S060", "S060", "S060", "S056", "S060", "S088", "S061"}));
    // Law 2's chain: its old link, then the new ones in the order made.
    FileSystem& fs = test::platformFileSystem();
    auto p = fs.open(databaseFileName(dir_.path(), kLaws, "fpnt.pnt"), OpenMode::read);
    auto l = fs.open(databaseFileName(dir_.path(), kLaws, links::kLinkFile), OpenMode::read);
    int32_t head = -1;
    std::vector<links::Link> read;
    ASSERT_TRUE(p && l && links::readFirstHead(*p, 2, &head));
    ASSERT_EQ(links::readLinks(*l, head, &read), links::ChainRead::ok);
    ASSERT_EQ(read.size(), 7u);
    EXPECT_EQ(read[0], recordLink("Torna", "Leggi", 1));
    EXPECT_EQ(read[1], recordLink("Sentenza", "Sentenze", 2));
    const links::Link& word = read[2];
    ASSERT_EQ(word.kind, links::kSpanToRecord);
    EXPECT_EQ(word.code, "TIT");
    EXPECT_FALSE(word.span.empty());
    EXPECT_EQ(word.span.find(' '), std::string::npos);
    EXPECT_EQ(kOriginTitle.substr(static_cast<size_t>(word.spanOffset), word.span.size()), word.span);
    EXPECT_EQ(word, spanLink("TIT", word.spanOffset, word.span, "Parola", "Leggi", 1));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(read[3 + static_cast<size_t>(i)], spanLink("TIT", word.spanOffset, word.span, "Tutte", "Leggi", i == 0 ? 1 : i == 1 ? 3 : 5));
    EXPECT_EQ(read[6], spanLink("TIT", word.spanOffset, word.span, "Allegato", "", 0, "c:\\tethra_link_test.txt"));
    // The journal of the commit closed: the database is consistent.
    EXPECT_EQ(file(kLaws, "fdef.def").substr(0, 1), "T");
  }
  {
    // A selection over two fields is refused; with nothing written the
    // dialog's Ok commits nothing.
    MessageLog log;
    const std::string now = file(kLaws, links::kLinkFile);
    runSetter(tethra, frame.frame(), session_.handle(), [&](HWND dialog) {
      chooseFolder(dialog, 1);
      HWND origin = GetDlgItem(dialog, IDC_SET_LINK_ORIGIN_PANE);
      SendMessageA(origin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 22));
      SendMessageA(origin, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 120));
      SendMessageA(origin, WM_LBUTTONUP, 0, MAKELPARAM(200, 120));
      press(dialog, IDC_SET_LINK_ONE);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(shownCodes(log), (std::vector<std::string>{"S058"}));
    EXPECT_EQ(file(kLaws, links::kLinkFile), now);
  }
  {
    // The active folder on another database than the session's: "Q082".
    FakeFrame other({{kJudgements, {1, 2}, 1}});
    MessageLog log;
    EXPECT_EQ(runSetter(tethra, other.frame(), session_.handle(), [](HWND) {}), 0);
    EXPECT_EQ(shownCodes(log), (std::vector<std::string>{"Q082"}));
  }
  DeleteFileA("c:\\tethra_link_test.txt");
  FreeLibrary(tethra);
}

TEST_F(Tethra, TheLinkDialogInEachLanguage) {
  HMODULE tethra = LoadLibraryA("tethra.dll");
  for (auto [resources, language, tag] : kLanguageSets) {
    open(resources, language);
    FakeFrame frame({{kLaws, {1, 2, 3, 5}, 2}, {kJudgements, {1, 2, 3, 4, 5}, 1}});
    MessageLog log;
    runSetter(tethra, frame.frame(), session_.handle(), [&](HWND dialog) {
      chooseFolder(dialog, 1);
      doubleClickOrigin(dialog, 125, 42);
      settle();
      test::savePicture(dialog, std::string("link_set_") + tag + ".png");
      Sleep(2000);
      if (HWND asked = labelDialogAfter(dialog, IDC_SET_LINK_ONE)) {
        Sleep(800);
        test::savePicture(asked, std::string("link_label_span_") + tag + ".png");
        Sleep(2000);
        PostMessageA(asked, WM_COMMAND, IDCANCEL, 0);
        for (int i = 0; i < 400 && IsWindow(asked); ++i) Sleep(25);
      }
      // The same word again: no selection, a link of the whole record.
      doubleClickOrigin(dialog, 125, 42);
      if (HWND asked = labelDialogAfter(dialog, IDC_SET_LINK_ONE)) {
        EXPECT_FALSE(GetDlgItem(asked, IDC_LABEL_SPAN)) << tag;
        Sleep(800);
        test::savePicture(asked, std::string("link_label_record_") + tag + ".png");
        Sleep(2000);
        PostMessageA(asked, WM_COMMAND, IDCANCEL, 0);
        for (int i = 0; i < 400 && IsWindow(asked); ++i) Sleep(25);
      }
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(shownCodes(log).empty()) << tag;
  }
  FreeLibrary(tethra);
}

}  // namespace
}  // namespace tolmeris
