// The query server of a database whose queries come from an outside
// program (catalogue kind 0): the frame starts utente.exe from the
// database's folder, opens a conversation "Tolmeris"/"Find" with it as the
// client, asks it for item "Query" and runs every text it sends.
#include <windows.h>
// These need windows.h before them.
#include <dde.h>

#include <cstddef>
#include <cstring>
#include <string>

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
// the initiate tried again at short steps.
constexpr DWORD kInputIdleMs = 5000;
constexpr int kInitiateTries = 20;
constexpr DWORD kInitiateStepMs = 100;
constexpr UINT kInitiateWaitMs = 2000;

// True while the frame's own initiate is being sent: the acknowledgements
// that come back hold the application and topic atoms, not a packed pair.
bool initiating = false;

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

// Starts utente.exe from the database's folder: false after "Q064".
bool startServer() {
  const std::string path = win::blockText(componiNomeFile(kServerProgram, program.session));
  if (path.empty()) return false;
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
    return false;
  }
  WaitForInputIdle(process.hProcess, kInputIdleMs);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Sends the initiate to every top-level window; the server that answers is
// known when the send returns.
void initiate() {
  const ATOM application = GlobalAddAtomA(kApplication);
  const ATOM topic = GlobalAddAtomA(kTopic);
  initiating = true;
  // A hung window of another program does not hold the frame.
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(program.frame),
                      MAKELPARAM(application, topic), SMTO_ABORTIFHUNG, kInitiateWaitMs, &answer);
  initiating = false;
  GlobalDeleteAtom(application);
  GlobalDeleteAtom(topic);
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
    if (!startServer()) return;
    for (int i = 0; i < kInitiateTries && !program.ddeServer; ++i) {
      if (i > 0) waitAStep();
      initiate();
    }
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
  program.ddeServer = sender;
  if (initiating) {
    // The answer to the initiate: the server's own atoms of the names.
    GlobalDeleteAtom(LOWORD(lParam));
    GlobalDeleteAtom(HIWORD(lParam));
    return;
  }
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
  const bool ours = static_cast<ATOM>(item) == query && sender == program.ddeServer;
  GlobalDeleteAtom(query);
  auto block = reinterpret_cast<HGLOBAL>(data);
  bool release = true, acknowledge = false;
  std::string text;
  if (block) {
    const size_t size = GlobalSize(block);
    if (auto* header = static_cast<const DDEDATA*>(GlobalLock(block))) {
      release = header->fRelease;
      acknowledge = header->fAckReq;
      // The text after the header, within the block whatever its end.
      const size_t at = offsetof(DDEDATA, Value);
      if (size > at) {
        const char* value = reinterpret_cast<const char*>(header) + at;
        text.assign(value, strnlen(value, size - at));
      }
      GlobalUnlock(block);
    }
  }
  if (acknowledge && IsWindow(sender)) {
    const LPARAM answer = PackDDElParam(WM_DDE_ACK, ours ? 0x8000 : 0, item);
    if (!PostMessageA(sender, WM_DDE_ACK, reinterpret_cast<WPARAM>(program.frame), answer)) {
      FreeDDElParam(WM_DDE_ACK, answer);
      GlobalDeleteAtom(static_cast<ATOM>(item));
    }
  } else {
    GlobalDeleteAtom(static_cast<ATOM>(item));
  }
  if (block && release) GlobalFree(block);
  // Other items, and data from a window that is not the conversation's
  // server, are left alone.
  if (ours) eseguiQueryDDE(text.c_str());
}

void terminaServerQuery(HWND sender) {
  // Only the conversation's own server is answered: a terminate that
  // answers the frame's own is not answered again.
  if (!sender || sender != program.ddeServer) return;
  PostMessageA(sender, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(program.frame), 0);
  program.ddeServer = nullptr;
  SetWindowPos(program.frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace tolmeris::frame
