// The query server of a database whose queries come from an outside
// program (catalogue kind 0): the frame starts utente.exe from the
// database's folder, opens a conversation "Tolmeris"/"Find" with it as the
// client, asks it for item "Query" and runs every text it sends.
#include <windows.h>
// These need windows.h before them.
#include <dde.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {
namespace {

constexpr char kServerProgram[] = "utente.exe";
constexpr char kApplication[] = "Tolmeris";
constexpr char kTopic[] = "Find";
constexpr char kItem[] = "Query";
// How long a server just started is given to answer: its input idle, then
// the initiate tried again at short steps for as long again and more, while
// its process runs (a program's start on a busy machine takes seconds).
constexpr DWORD kInputIdleMs = 5000;
constexpr DWORD kInitiateForMs = 10000;
constexpr DWORD kInitiateStepMs = 100;
// A broadcast waits this long for each window in turn: a server answers an
// initiate at once, and a busy desktop's windows must not hold the frame for
// seconds on every try.
constexpr UINT kInitiateWaitMs = 250;

// True while the frame initiates, its tries and the waits between them: the
// acknowledgements that come back then hold the application and topic
// atoms, not a packed pair (an answer may come after its send gave up).
bool initiating = false;

// Servers told that their conversation ends, until they answer: one of them
// may still answer the next initiate (a sent message comes before the
// terminate posted to it), and would then drop the request that follows.
std::vector<HWND> endingServers;

bool isEnding(HWND window) {
  endingServers.erase(std::remove_if(endingServers.begin(), endingServers.end(),
                                     [](HWND w) { return !IsWindow(w); }),
                      endingServers.end());
  return std::find(endingServers.begin(), endingServers.end(), window) != endingServers.end();
}

// Tells the server that the conversation ends and forgets it.
void endConversation() {
  if (IsWindow(program.ddeServer) &&
      PostMessageA(program.ddeServer, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(program.frame), 0) &&
      !isEnding(program.ddeServer)) {
    endingServers.push_back(program.ddeServer);
  }
  program.ddeServer = nullptr;
}

bool serverAlive() { return program.ddeServer && IsWindow(program.ddeServer); }

// Asks the server for the next query text.
void requestQuery() {
  if (!serverAlive()) return;
  const ATOM item = GlobalAddAtomA(kItem);
  if (!PostMessageA(program.ddeServer, WM_DDE_REQUEST, reinterpret_cast<WPARAM>(program.frame),
                    MAKELPARAM(CF_TEXT, item))) {
    GlobalDeleteAtom(item);
  }
}

// Starts utente.exe from the database's folder: its process (and its id),
// or null after "Q064".
HANDLE startServer(DWORD* processId) {
  const std::string path = win::blockText(componiNomeFile(kServerProgram, program.session));
  if (path.empty()) return nullptr;
  const size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string line = "\"" + path + "\"";
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESHOWWINDOW;
  start.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &start, &process)) {
    messErrore("Q064", "", program.session);
    return nullptr;
  }
  WaitForInputIdle(process.hProcess, kInputIdleMs);
  CloseHandle(process.hThread);
  *processId = process.dwProcessId;
  return process.hProcess;
}

// Sends the initiate to `to`, one window or every top-level window
// (HWND_BROADCAST); the server that answers is known when the send returns.
void initiate(HWND to) {
  const ATOM application = GlobalAddAtomA(kApplication);
  const ATOM topic = GlobalAddAtomA(kTopic);
  // A hung window of another program does not hold the frame.
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(to, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(program.frame), MAKELPARAM(application, topic),
                      SMTO_ABORTIFHUNG, kInitiateWaitMs, &answer);
  GlobalDeleteAtom(application);
  GlobalDeleteAtom(topic);
}

struct WindowsOfProcess {
  DWORD process = 0;
  std::vector<HWND> windows;
};

BOOL CALLBACK collectWindowOfProcess(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<WindowsOfProcess*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == found->process) found->windows.push_back(window);
  return TRUE;
}

// The top-level windows of one process.
std::vector<HWND> windowsOf(DWORD processId) {
  WindowsOfProcess found{processId, {}};
  EnumWindows(collectWindowOfProcess, reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

// One try of the initiate: first to the windows of the server just started,
// then, when none of them answered, to every top-level window (a server that
// was running already answers there). A broadcast waits for each window in
// turn, and on a busy desktop every busy program's windows cost it their
// wait: the server that was started is not left behind them.
void initiateOnce(DWORD processId) {
  for (HWND window : windowsOf(processId)) {
    if (program.ddeServer) return;
    initiate(window);
  }
  if (!program.ddeServer) initiate(HWND_BROADCAST);
}

// Pumps what the server posts while the frame waits for it between tries.
void waitAStep() {
  const DWORD until = GetTickCount() + kInitiateStepMs;
  MSG m;
  while (GetTickCount() < until) {
    while (PeekMessageA(&m, nullptr, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(10);
  }
}

}  // namespace

void avviaServerQuery() {
  // A live conversation is not started again: it is asked for the next query.
  if (!serverAlive()) {
    program.ddeServer = nullptr;
    DWORD processId = 0;
    const HANDLE process = startServer(&processId);
    if (!process) return;
    initiating = true;
    const DWORD from = GetTickCount();
    for (bool first = true; !program.ddeServer; first = false) {
      // The last try comes after the process has ended or the time is out:
      // a window it made may still answer.
      const bool last = GetTickCount() - from >= kInitiateForMs || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
      if (!first) waitAStep();
      initiateOnce(processId);
      if (last) break;
    }
    initiating = false;
    CloseHandle(process);
    if (!program.ddeServer) {
      messErrore("Q007", "", program.session);
      return;
    }
  }
  requestQuery();
}

void richiestaQueryServer() {
  // With no conversation open (a result that was not refined ended it), the
  // server is started again as for a new query.
  if (!serverAlive()) {
    avviaServerQuery();
    return;
  }
  requestQuery();
}

void ackServerQuery(HWND sender, LPARAM lParam) {
  if (initiating) {
    // The answer to the initiate: the server's own atoms of the names.
    GlobalDeleteAtom(LOWORD(lParam));
    GlobalDeleteAtom(HIWORD(lParam));
    // A server whose conversation was ended and that has not answered yet
    // is not taken again: it is told that it ends already.
    if (isEnding(sender)) return;
    // The first server that answers holds the conversation; any other that
    // answered the same broadcast is told at once that it ends.
    if (!program.ddeServer) {
      program.ddeServer = sender;
    } else if (sender != program.ddeServer && IsWindow(sender)) {
      PostMessageA(sender, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(program.frame), 0);
    }
    return;
  }
  // Any other acknowledge (a refused request) changes no conversation: a
  // window that is not the server does not become it by acknowledging.
  UINT_PTR status = 0, item = 0;
  if (UnpackDDElParam(WM_DDE_ACK, lParam, &status, &item)) {
    if (item) GlobalDeleteAtom(static_cast<ATOM>(item));
    FreeDDElParam(WM_DDE_ACK, lParam);
  }
}

void datiServerQuery(HWND sender, LPARAM lParam) {
  UINT_PTR data = 0, item = 0;
  if (!UnpackDDElParam(WM_DDE_DATA, lParam, &data, &item)) return;
  FreeDDElParam(WM_DDE_DATA, lParam);
  const ATOM query = GlobalAddAtomA(kItem);
  bool ours = static_cast<ATOM>(item) == query && sender == program.ddeServer;
  GlobalDeleteAtom(query);
  auto block = reinterpret_cast<HGLOBAL>(data);
  // A block too small for its header carries no flags to go by: it is
  // taken as handed over, freed here and not answered.
  bool release = true, acknowledge = false;
  std::string text;
  if (block) {
    const size_t size = GlobalSize(block);
    const size_t at = offsetof(DDEDATA, Value);
    const auto* header = static_cast<const DDEDATA*>(GlobalLock(block));
    if (!header || size < at) {
      ours = false;
    } else {
      release = header->fRelease;
      acknowledge = header->fAckReq;
      // Only text is a query; it is read within the block whatever its end.
      if (header->cfFormat != CF_TEXT) ours = false;
      const char* value = reinterpret_cast<const char*>(header) + at;
      if (ours) text.assign(value, strnlen(value, size - at));
    }
    if (header) GlobalUnlock(block);
  } else {
    ours = false;
  }
  bool refused = false;
  if (acknowledge && IsWindow(sender)) {
    const LPARAM answer = PackDDElParam(WM_DDE_ACK, ours ? 0x8000 : 0, item);
    if (PostMessageA(sender, WM_DDE_ACK, reinterpret_cast<WPARAM>(program.frame), answer)) {
      refused = !ours;
    } else {
      FreeDDElParam(WM_DDE_ACK, answer);
      GlobalDeleteAtom(static_cast<ATOM>(item));
    }
  } else {
    GlobalDeleteAtom(static_cast<ATOM>(item));
  }
  // A block refused with a negative acknowledge stays the sender's to free.
  if (block && release && !refused) GlobalFree(block);
  // Other items, other formats and data from a window that is not the
  // conversation's server are left alone.
  if (ours) eseguiQueryDDE(text.c_str());
}

void chiudiConversazioneServer() {
  if (!program.ddeServer) return;
  endConversation();
}

void terminaServerQuery(HWND sender) {
  // Only the conversation's own server is answered: a terminate that
  // answers the frame's own is not answered again, and its sender may
  // converse again.
  if (!sender || sender != program.ddeServer) {
    endingServers.erase(std::remove(endingServers.begin(), endingServers.end(), sender), endingServers.end());
    return;
  }
  PostMessageA(sender, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(program.frame), 0);
  program.ddeServer = nullptr;
  SetWindowPos(program.frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace tolmeris::frame
