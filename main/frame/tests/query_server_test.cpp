// Queries from the outside program of a database of catalogue kind 0: Ctrl+Q
// starts utente.exe (a process of its own, copied into the database's
// folder) and runs the text it sends; "Continua" refines through it again;
// a missing, silent or empty server, another item and an overlong text each
// end as the user should see.
#include <gtest/gtest.h>

#include <dde.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "database_builder.h"
#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;

using test::endServers;

// The input box of the running server: other programs on the same desktop
// (tests run side by side) may show dialogs of the same title.
HWND serversInputBox() {
  HWND server = FindWindowA("UtenteServer", nullptr);
  if (!server) return nullptr;
  DWORD serverProcess = 0;
  GetWindowThreadProcessId(server, &serverProcess);
  HWND box = nullptr;
  while ((box = FindWindowExA(nullptr, box, "#32770", "Query")) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(box, &process);
    // Found whole only once shown: the dialog exists before its controls are made.
    if (process == serverProcess && IsWindowVisible(box) && GetDlgItem(box, 100)) return box;
  }
  return nullptr;
}

// The top-level windows of running servers.
int serversRunning() {
  int count = 0;
  for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "UtenteServer", nullptr)) != nullptr;) ++count;
  return count;
}

// Adds a window's class, title and visibility to the text at `out`.
BOOL CALLBACK describeWindow(HWND window, LPARAM out) {
  char kind[64] = {}, title[128] = {};
  GetClassNameA(window, kind, sizeof kind);
  GetWindowTextA(window, title, sizeof title);
  *reinterpret_cast<std::string*>(out) +=
      std::string(" [") + kind + " \"" + title + "\"" + (IsWindowVisible(window) ? "" : " hidden") + "]";
  return TRUE;
}

class QueryServerTest : public test::QueryRoad {
 protected:
  void SetUp() override {
    start("Italiano", 1);
    if (HasFatalFailure()) return;
    folder_ = databaseFolder(roots_.databaseRoot(), test::kIndexedCode);
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_TRUE(s);
    s->catalogueKind = 0;
  }
  void TearDown() override {
    endServers();
    SetEnvironmentVariableA("UTENTE_MODE", nullptr);
    QueryRoad::TearDown();
  }
  void serve(const std::vector<std::string>& queries, const char* mode = nullptr) {
    test::serveQueries(folder_, queries, mode);
  }
  // Ctrl+Q as the user presses it.
  void ctrlQ() { PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0); }
  // Ctrl+Q with a peer window (below) that answers the initiate in place of
  // the started server, which stays silent: the peer holds the conversation.
  template <class Peer>
  void conversationWithPeer(const Peer& server) {
    ASSERT_NO_FATAL_FAILURE(serve({"TIT='legge'"}, "silent"));
    ctrlQ();
    ASSERT_TRUE(eventually([&] { return server.requests == 1; })) << "the first request of the conversation";
  }
  HWND resultDialog(double seconds) { return run_->waitForDialog(IDC_RESULT_COUNT, seconds); }
  // What a road that did not end in a result left behind, for its failure's message.
  std::string conversationState() {
    std::string state = "messages:";
    for (const std::string& line : log_.lines()) state += " " + line;
    state += "; server window " + std::string(frame::program.ddeServer ? "set" : "none");
    state += ", servers running " + std::to_string(serversRunning());
    state += ", query.pos \"" + test::peek(folder_ + "\\query.pos") + "\"";
    state += ", query log \"" + queryLog() + "\"";
    // The program's own windows: a box that waits for an answer shows here.
    std::string windows;
    EnumThreadWindows(run_->threadId(), describeWindow, reinterpret_cast<LPARAM>(&windows));
    return state + ", windows:" + windows;
  }
  bool conversationEnded() {
    return eventually([&] { return frame::program.ddeServer == nullptr && !FindWindowA("UtenteServer", nullptr); });
  }

  std::string folder_;
};

TEST_F(QueryServerTest, TheServersQueriesRunAndContinuaRefinesThroughItAgain) {
  const Records legge = engine("TIT='legge'#");
  const Records refined = engineRecords(*archive_, "NUM='A100'#");
  ASSERT_FALSE(legge.empty());
  // "other": a text for another item comes first and is left alone.
  for (const char* mode : {"", "other"}) {
    SCOPED_TRACE(mode);
    log_.clear();
    DeleteFileA(roots_.local("flog.log").c_str());
    ASSERT_NO_FATAL_FAILURE(serve({"TIT='legge'", "NUM='A100'"}, mode));
    ctrlQ();
    HWND result = resultDialog(60);
    ASSERT_TRUE(result);
    EXPECT_EQ(currentSet(), legge);
    // The server's line end became the engine's "#".
    EXPECT_EQ(queryLog().rfind("TIT='legge'#", 0), 0u) << queryLog();
    EXPECT_TRUE(frame::program.ddeServer);
    // "Continua": the result dialog ends the conversation; the refinement starts the server again.
    closeDialog(result, IDC_RESULT_CONTINUE);
    result = resultDialog(60);
    ASSERT_TRUE(result) << conversationState();
    Records both;
    for (int32_t r : legge) {
      for (int32_t n : refined) {
        if (r == n) both.push_back(r);
      }
    }
    EXPECT_EQ(currentSet(), both);
    closeDialog(result, IDCANCEL);
    EXPECT_TRUE(conversationEnded());
    EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
    endServers();
  }
}

// Without a query file the server asks the user in a small input box.
TEST_F(QueryServerTest, WithoutAQueryFileTheServerAsksForTheQuery) {
  ASSERT_NO_FATAL_FAILURE(serve({}));
  DeleteFileA((folder_ + "\\query.txt").c_str());
  ctrlQ();
  HWND box = nullptr;
  ASSERT_TRUE(eventually([&] { return (box = serversInputBox()) != nullptr; }, 20)) << "the server's input box";
  char folder[MAX_PATH] = {};
  if (GetEnvironmentVariableA("TOLMERIS_SCREENSHOT_DIR", folder, sizeof folder)) {
    Sleep(500);
    std::string line = std::string("import -window root ") + folder + "/utente_input.png";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (CreateProcessA("Z:\\usr\\bin\\import", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                       &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      Sleep(3000);
    }
  }
  ASSERT_TRUE(SetDlgItemTextA(box, 100, "TIT='legge'"));
  char typed[32] = {};
  GetDlgItemTextA(box, 100, typed, sizeof typed);
  ASSERT_STREQ(typed, "TIT='legge'");
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  HWND result = resultDialog(60);
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), engine("TIT='legge'#"));
  closeDialog(result, IDCANCEL);
}

TEST_F(QueryServerTest, AMissingSilentOrEmptyServerOrAnOverlongTextSaysSo) {
  const struct {
    bool copied;
    const char* mode;
    std::string query;
    const char* code;
  } cases[] = {
      {false, nullptr, "TIT='legge'", "Q064"},           // no utente.exe in the folder
      {true, "silent", "TIT='legge'", "Q007"},          // no answer to the initiate
      {true, "empty", "TIT='legge'", "Q086"},           // an empty text ends the conversation
      {true, nullptr, std::string(32000, 'a'), "S003"},  // a text too long for the engine
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    log_.clear();
    DeleteFileA((folder_ + "\\utente.exe").c_str());
    if (c.copied) {
      ASSERT_NO_FATAL_FAILURE(serve({c.query}, c.mode));
    }
    ctrlQ();
    // A silent server costs the frame every try of the initiate, each a
    // broadcast to the desktop's windows: slow on a loaded machine.
    ASSERT_TRUE(eventually([&] { return logged(log_, c.code); }, 60)) << c.code;
    EXPECT_FALSE(resultDialog(1));
    endServers();
    EXPECT_TRUE(conversationEnded());
  }
}

// A terminate from a window that is not the conversation's server is not
// answered: two programs that answer every terminate would never stop.
std::atomic<int> strayTerminates{0};
LRESULT CALLBACK StrayPeerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DDE_TERMINATE) ++strayTerminates;
  return DefWindowProcA(w, m, wp, lp);
}

TEST_F(QueryServerTest, OnlyTheServersTerminateIsAnswered) {
  WNDCLASSA c{};
  c.lpfnWndProc = StrayPeerProc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = "StrayDdePeer";
  RegisterClassA(&c);
  HWND stray = CreateWindowExA(0, "StrayDdePeer", "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, c.hInstance, nullptr);
  ASSERT_TRUE(stray);
  PostMessageA(frame_, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(stray), 0);
  SendMessageA(frame_, WM_NULL, 0, 0);
  for (int i = 0; i < 20; ++i) {
    MSG m;
    while (PeekMessageA(&m, stray, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(10);
  }
  EXPECT_EQ(strayTerminates, 0);
  DestroyWindow(stray);
}

// Peers of the frame's conversation on a thread of their own, as another
// program's windows would be: each counts what the frame sends it and may
// answer the initiate as a server does.
struct Peer {
  HWND window = nullptr;
  bool answers = false;
  std::atomic<int> requests{0}, terminates{0}, acks{0}, positiveAcks{0};
};
LRESULT CALLBACK PeerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  auto* peer = reinterpret_cast<Peer*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  if (!peer) return DefWindowProcA(w, m, wp, lp);
  switch (m) {
    case WM_DDE_INITIATE:
      if (peer->answers) {
        SendMessageA(reinterpret_cast<HWND>(wp), WM_DDE_ACK, reinterpret_cast<WPARAM>(w),
                     MAKELPARAM(GlobalAddAtomA("Tolmeris"), GlobalAddAtomA("Find")));
      }
      return 0;
    case WM_DDE_REQUEST:
      GlobalDeleteAtom(HIWORD(lp));
      ++peer->requests;
      return 0;
    case WM_DDE_TERMINATE:
      ++peer->terminates;
      return 0;
    case WM_DDE_ACK: {
      UINT_PTR status = 0, item = 0;
      if (UnpackDDElParam(WM_DDE_ACK, lp, &status, &item)) {
        if (item) GlobalDeleteAtom(static_cast<ATOM>(item));
        FreeDDElParam(WM_DDE_ACK, lp);
      }
      if (status & 0x8000) ++peer->positiveAcks;
      ++peer->acks;
      return 0;
    }
    default:
      return DefWindowProcA(w, m, wp, lp);
  }
}

class Peers {
 public:
  explicit Peers(std::vector<Peer*> peers) : peers_(std::move(peers)) {
    std::atomic<bool> ready{false};
    thread_ = std::thread([&] {
      threadId_ = GetCurrentThreadId();
      WNDCLASSA c{};
      c.lpfnWndProc = PeerProc;
      c.hInstance = GetModuleHandleA(nullptr);
      c.lpszClassName = "DdeTestPeer";
      RegisterClassA(&c);
      for (Peer* p : peers_) {
        p->window = CreateWindowExA(0, "DdeTestPeer", "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, c.hInstance,
                                    nullptr);
        SetWindowLongPtrA(p->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
      }
      ready = true;
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
      for (Peer* p : peers_) DestroyWindow(p->window);
    });
    while (!ready) Sleep(10);
  }
  ~Peers() {
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }

 private:
  std::vector<Peer*> peers_;
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
};

// Two windows answer the same initiate: the first holds the conversation
// and is asked for the query, the other is told at once that it ends; an
// acknowledge from a window that is not the server changes nothing.
TEST_F(QueryServerTest, OneServerHoldsTheConversationWhateverElseAnswers) {
  ASSERT_NO_FATAL_FAILURE(serve({"TIT='legge'"}, "silent"));
  Peer first, second, stray;
  first.answers = second.answers = true;
  Peers peers({&first, &second, &stray});
  ctrlQ();
  ASSERT_TRUE(eventually([&] { return first.requests + second.requests + first.terminates + second.terminates == 2; }));
  Peer& server = first.requests ? first : second;
  Peer& other = first.requests ? second : first;
  EXPECT_EQ(server.requests, 1);
  EXPECT_EQ(server.terminates, 0);
  EXPECT_EQ(other.requests, 0);
  EXPECT_EQ(other.terminates, 1);
  EXPECT_EQ(frame::program.ddeServer, server.window);
  PostMessageA(frame_, WM_DDE_ACK, reinterpret_cast<WPARAM>(stray.window), PackDDElParam(WM_DDE_ACK, 0, 0));
  // The frame answers a request of the stray window's in order after the acknowledge.
  const ATOM item = GlobalAddAtomA("Sync");
  HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof(DDEDATA));
  static_cast<DDEDATA*>(GlobalLock(probe))->fAckReq = 1;
  GlobalUnlock(probe);
  PostMessageA(frame_, WM_DDE_DATA, reinterpret_cast<WPARAM>(stray.window),
               PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(probe), item));
  ASSERT_TRUE(eventually([&] { return stray.acks == 1; }));
  GlobalFree(probe);
  EXPECT_EQ(frame::program.ddeServer, server.window);
}

// What a peer sends is read within its block, run only when it is the
// server's text for item "Query", and freed exactly once: here when it is
// handed over, by the sender when the frame refuses it.
TEST_F(QueryServerTest, DataFromThePeerIsReadWithinItsBlockAndFreedOnce) {
  Peer server;
  Peers peers({&server});
  const std::string query = "TIT='legge'";
  const struct {
    const char* what;
    const char* item;
    short format;
    bool release, ackReq;
    size_t size;  // of the block; 0: header, text and its NUL
    bool runs, freed, acked, positive;
  } cases[] = {
      {"handed over", "Query", CF_TEXT, true, false, 0, true, true, false, false},
      {"no NUL", "Query", CF_TEXT, true, true, offsetof(DDEDATA, Value) + query.size(), true, true, true, true},
      {"another item", "Other", CF_TEXT, true, true, 0, false, false, true, false},
      {"not text", "Query", CF_BITMAP, true, true, 0, false, false, true, false},
      {"kept by its sender", "Query", CF_TEXT, false, false, 0, true, false, false, false},
  };
  const Records legge = engine("TIT='legge'#");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frame::program.ddeServer = server.window;
    const int acksBefore = server.acks, positiveBefore = server.positiveAcks;
    const size_t size = c.size ? c.size : offsetof(DDEDATA, Value) + query.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    ASSERT_TRUE(block);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    std::memset(bytes, 0, size);
    auto* data = reinterpret_cast<DDEDATA*>(bytes);
    data->fResponse = 1;
    data->fRelease = c.release;
    data->fAckReq = c.ackReq;
    data->cfFormat = c.format;
    std::memcpy(data->Value, query.data(), std::min(query.size(), size - offsetof(DDEDATA, Value)));
    GlobalUnlock(block);
    PostMessageA(frame_, WM_DDE_DATA, reinterpret_cast<WPARAM>(server.window),
                 PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), GlobalAddAtomA(c.item)));
    // A probe refused in order after the case: its acknowledge says the case is done.
    HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof(DDEDATA));
    static_cast<DDEDATA*>(GlobalLock(probe))->fAckReq = 1;
    GlobalUnlock(probe);
    PostMessageA(frame_, WM_DDE_DATA, reinterpret_cast<WPARAM>(server.window),
                 PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(probe), GlobalAddAtomA("Sync")));
    HWND result = c.runs ? resultDialog(60) : nullptr;
    ASSERT_TRUE(eventually([&] { return server.acks == acksBefore + (c.acked ? 1 : 0) + 1; }));
    GlobalFree(probe);
    EXPECT_EQ(server.positiveAcks - positiveBefore, c.positive ? 1 : 0);
    // A freed handle may be handed out again by the query's own work, so a
    // run's free is not looked for here; a block kept stays valid.
    if (!c.runs || !c.freed) {
      EXPECT_EQ(GlobalSize(block) == 0, c.freed);
    }
    if (!c.freed) GlobalFree(block);
    EXPECT_EQ(result != nullptr, c.runs);
    if (result) {
      EXPECT_EQ(currentSet(), legge);
      const int terminatesBefore = server.terminates;
      closeDialog(result, IDCANCEL);
      // A result not refined ends the conversation; the next case's server
      // is set only once the frame has ended this one.
      ASSERT_TRUE(eventually([&] { return server.terminates == terminatesBefore + 1; }));
    } else {
      EXPECT_FALSE(resultDialog(1));
    }
  }
}

// A second Ctrl+Q while the conversation lives asks the same server for the
// next query: no second server is started, the first is not told to end.
TEST_F(QueryServerTest, ALiveServerIsAskedAgainNotStartedAgain) {
  Peer server;
  server.answers = true;
  Peers peers({&server});
  ASSERT_NO_FATAL_FAILURE(conversationWithPeer(server));
  EXPECT_EQ(frame::program.ddeServer, server.window);
  EXPECT_EQ(serversRunning(), 1);
  ctrlQ();
  ASSERT_TRUE(eventually([&] { return server.requests == 2; })) << "the second request, to the same server";
  SendMessageA(frame_, WM_NULL, 0, 0);
  EXPECT_EQ(frame::program.ddeServer, server.window);
  EXPECT_EQ(server.terminates, 0);
  EXPECT_EQ(serversRunning(), 1);
  EXPECT_FALSE(logged(log_, "Q064"));
  EXPECT_FALSE(logged(log_, "Q007"));
}

// A server told that its conversation ends may answer the initiate of the
// next one before it reads that it ends: it is not taken as the server until
// it has answered the end, and then it may be again.
TEST_F(QueryServerTest, AServerToldToEndIsNotTakenAgainUntilItAnswers) {
  // The peer answers every initiate and does not answer the end.
  Peer server;
  server.answers = true;
  Peers peers({&server});
  ASSERT_NO_FATAL_FAILURE(conversationWithPeer(server));
  const std::string query = "TIT='legge'\r\n";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof(DDEDATA) + query.size() + 1);
  ASSERT_TRUE(block);
  auto* data = static_cast<DDEDATA*>(GlobalLock(block));
  data->fResponse = 1;
  data->fRelease = 1;
  data->cfFormat = CF_TEXT;
  std::memcpy(data->Value, query.c_str(), query.size() + 1);
  GlobalUnlock(block);
  PostMessageA(frame_, WM_DDE_DATA, reinterpret_cast<WPARAM>(server.window),
               PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), GlobalAddAtomA("Query")));
  HWND result = resultDialog(60);
  ASSERT_TRUE(result);
  // "Continua" ends the conversation and starts a server for the refinement:
  // only the peer answers, and it has not answered the end.
  closeDialog(result, IDC_RESULT_CONTINUE);
  ASSERT_TRUE(eventually([&] { return logged(log_, "Q007"); }, 60)) << "no server for the refinement";
  EXPECT_EQ(server.requests, 1);
  EXPECT_EQ(server.terminates, 1);
  EXPECT_FALSE(frame::program.ddeServer);
  endServers();
  // Its answer to the end: the next query may converse with it again.
  PostMessageA(frame_, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(server.window), 0);
  log_.clear();
  ctrlQ();
  ASSERT_TRUE(eventually([&] { return server.requests == 2; })) << "the request of the new conversation";
  EXPECT_EQ(frame::program.ddeServer, server.window);
  EXPECT_EQ(server.terminates, 1);
  EXPECT_FALSE(logged(log_, "Q007"));
}

// The program's end ends the conversation: the server, waiting for the user
// in its input box, is told and ends too.
TEST_F(QueryServerTest, TheProgramsEndEndsTheServer) {
  ASSERT_NO_FATAL_FAILURE(serve({}));
  DeleteFileA((folder_ + "\\query.txt").c_str());
  ctrlQ();
  ASSERT_TRUE(eventually([&] { return serversInputBox() != nullptr; }, 20)) << "the server's input box";
  ASSERT_TRUE(frame::program.ddeServer);
  PostMessageA(frame_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd()) << "the program's end";
  frame_ = nullptr;
  EXPECT_TRUE(eventually([] { return serversRunning() == 0; }, 20)) << "the server's end";
}

}  // namespace
}  // namespace tolmeris
