// utente.exe: the query server that a database of catalogue kind 0 names.
// It answers the initiate for application "Tolmeris" and topic "Find", and
// for each request of item "Query" in text format sends the next line of
// "query.txt" beside it (without that file, what the user types in a small
// input box), ended by CR LF. A terminate from its client ends it. The
// client ends the conversation after each result it does not refine and
// starts the server again for the refinement, so the number of the next
// line is kept beside the file ("query.pos").
//
// Switches, from its command line or from UTENTE_MODE in its environment:
//   silent  answers no initiate
//   empty   sends an empty text
//   other   sends a text for item "Other" before each answer
#include <windows.h>
// These need windows.h before them.
#include <dde.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr char kClass[] = "UtenteServer";
constexpr int kInputId = 100;

struct Server {
  bool silent = false;
  bool empty = false;
  bool other = false;
  std::vector<std::string> queries;  // the lines of query.txt
  bool fromFile = false;
  size_t next = 0;
  HWND client = nullptr;
  bool terminating = false;
};
Server server;

std::string folderOfProgram() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path);
  const size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

void readSwitches(const char* commandLine) {
  std::string modes = commandLine ? commandLine : "";
  char environment[64] = {};
  if (GetEnvironmentVariableA("UTENTE_MODE", environment, sizeof environment)) modes += std::string(" ") + environment;
  server.silent = modes.find("silent") != std::string::npos;
  server.empty = modes.find("empty") != std::string::npos;
  server.other = modes.find("other") != std::string::npos;
}

std::string positionFile() { return folderOfProgram() + "query.pos"; }

void readQueries() {
  std::ifstream file(folderOfProgram() + "query.txt", std::ios::binary);
  if (!file) return;
  server.fromFile = true;
  std::ifstream(positionFile()) >> server.next;
  std::string line;
  while (std::getline(file, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) server.queries.push_back(line);
  }
}

// ---- The input box: a dialog template made in memory.
std::string typed;

INT_PTR CALLBACK InputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char text[4096] = {};
        GetDlgItemTextA(dialog, kInputId, text, sizeof text);
        typed = text;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void align(std::vector<WORD>& t) {
  if (t.size() % 2) t.push_back(0);
}
void addText(std::vector<WORD>& t, const wchar_t* s) {
  while (*s) t.push_back(static_cast<WORD>(*s++));
  t.push_back(0);
}
void addItem(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
             const wchar_t* text) {
  align(t);
  const DWORD words[] = {style | WS_CHILD | WS_VISIBLE, 0};
  for (DWORD w : words) {
    t.push_back(LOWORD(w));
    t.push_back(HIWORD(w));
  }
  for (short v : {x, y, cx, cy}) t.push_back(static_cast<WORD>(v));
  t.push_back(id);
  t.push_back(0xFFFF);
  t.push_back(cls);
  addText(t, text);
  t.push_back(0);
}

// The query the user types; nullopt-like empty with `given` false on cancel.
std::string askQuery(bool* given) {
  std::vector<WORD> t;
  const DWORD style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  for (DWORD w : {style, DWORD{0}}) {
    t.push_back(LOWORD(w));
    t.push_back(HIWORD(w));
  }
  t.push_back(3);  // items
  for (short v : {0, 0, 240, 62}) t.push_back(static_cast<WORD>(v));
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  addText(t, L"Query");
  t.push_back(8);
  addText(t, L"MS Sans Serif");
  addItem(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 10, 224, 14, kInputId, 0x0081, L"");
  addItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 64, 38, 50, 14, IDOK, 0x0080, L"OK");
  addItem(t, BS_PUSHBUTTON | WS_TABSTOP, 126, 38, 50, 14, IDCANCEL, 0x0080, L"Cancel");
  align(t);
  typed.clear();
  const INT_PTR answer = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                                 reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), nullptr, InputProc, 0);
  *given = answer == IDOK;
  return typed;
}

// ---- The conversation
void sendData(HWND self, const char* itemName, const std::string& text) {
  const std::string value = text + "\r\n";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof(DDEDATA) + value.size() + 1);
  if (!block) return;
  auto* data = static_cast<DDEDATA*>(GlobalLock(block));
  data->fResponse = 1;
  data->fRelease = 1;
  data->fAckReq = 0;
  data->cfFormat = CF_TEXT;
  std::memcpy(data->Value, value.c_str(), value.size() + 1);
  GlobalUnlock(block);
  const ATOM item = GlobalAddAtomA(itemName);
  const LPARAM packed = PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), item);
  if (!PostMessageA(server.client, WM_DDE_DATA, reinterpret_cast<WPARAM>(self), packed)) {
    FreeDDElParam(WM_DDE_DATA, packed);
    GlobalDeleteAtom(item);
    GlobalFree(block);
  }
}

// Tells the client that a request cannot be answered.
void refuse(HWND self, ATOM item) {
  const LPARAM packed = PackDDElParam(WM_DDE_ACK, 0, item);
  if (!PostMessageA(server.client, WM_DDE_ACK, reinterpret_cast<WPARAM>(self), packed)) {
    FreeDDElParam(WM_DDE_ACK, packed);
    GlobalDeleteAtom(item);
  }
}

void onRequest(HWND self, HWND client, LPARAM lParam) {
  const UINT format = LOWORD(lParam);
  const ATOM item = HIWORD(lParam);
  char name[64] = {};
  GlobalGetAtomNameA(item, name, sizeof name);
  server.client = client;
  if (format != CF_TEXT || lstrcmpiA(name, "Query") != 0) {
    refuse(self, item);
    return;
  }
  GlobalDeleteAtom(item);
  if (server.other) sendData(self, "Other", "ignored");
  std::string text;
  if (!server.empty) {
    if (server.fromFile) {
      if (server.next < server.queries.size()) text = server.queries[server.next++];
      std::ofstream(positionFile(), std::ios::trunc) << server.next;
    } else {
      bool given = false;
      text = askQuery(&given);
      if (!given) text.clear();
    }
  }
  sendData(self, "Query", text);
}

bool namesMatch(ATOM atom, const char* wanted) {
  if (!atom) return true;  // any application or topic
  char name[64] = {};
  GlobalGetAtomNameA(atom, name, sizeof name);
  return lstrcmpiA(name, wanted) == 0;
}

LRESULT CALLBACK ServerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DDE_INITIATE: {
      if (server.silent) return 0;
      if (!namesMatch(LOWORD(lParam), "Tolmeris") || !namesMatch(HIWORD(lParam), "Find")) return 0;
      const HWND client = reinterpret_cast<HWND>(wParam);
      server.client = client;
      // The answer carries atoms of the server's own, which the client deletes.
      SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(window),
                   MAKELPARAM(GlobalAddAtomA("Tolmeris"), GlobalAddAtomA("Find")));
      return 0;
    }
    case WM_DDE_REQUEST:
      onRequest(window, reinterpret_cast<HWND>(wParam), lParam);
      return 0;
    case WM_DDE_ACK: {
      UINT_PTR status = 0, item = 0;
      if (UnpackDDElParam(WM_DDE_ACK, lParam, &status, &item)) {
        if (item) GlobalDeleteAtom(static_cast<ATOM>(item));
        FreeDDElParam(WM_DDE_ACK, lParam);
      }
      return 0;
    }
    case WM_DDE_TERMINATE:
      // The client's terminate is answered once; the answer to our own is not.
      if (!server.terminating) {
        server.terminating = true;
        PostMessageA(reinterpret_cast<HWND>(wParam), WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(window), 0);
      }
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  readSwitches(commandLine);
  readQueries();
  WNDCLASSA c{};
  c.lpfnWndProc = ServerProc;
  c.hInstance = instance;
  c.lpszClassName = kClass;
  if (!RegisterClassA(&c)) return 1;
  // A hidden top-level window: the initiate is broadcast to top-level windows.
  HWND window = CreateWindowExA(0, kClass, "utente", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
