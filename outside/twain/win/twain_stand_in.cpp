// The stand-in source manager and its scripted source: enough of the
// manager's states for a program to open it, choose and open the source,
// enable it, take its pages as device-independent bitmaps and close all
// again, with every call logged and any step made to fail.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tolmeris/twain.h"
#include "tolmeris/twain_stand_in.h"

namespace tolmeris::twain {
namespace {

// The same tables serve both directions: valueOf turns the words of a script into codes and nameOf
// turns codes into the words of the log. A code without an entry can therefore not be named in a
// script.
struct Named {
  uint16_t value;
  const char* name;
};

constexpr Named kGroups[] = {{DG_CONTROL, "CONTROL"}, {DG_IMAGE, "IMAGE"}};
constexpr Named kArguments[] = {{DAT_EVENT, "EVENT"},
                                {DAT_IDENTITY, "IDENTITY"},
                                {DAT_PARENT, "PARENT"},
                                {DAT_PENDINGXFERS, "PENDINGXFERS"},
                                {DAT_USERINTERFACE, "USERINTERFACE"},
                                {DAT_IMAGENATIVEXFER, "IMAGENATIVEXFER"}};
constexpr Named kMessages[] = {{MSG_GET, "GET"},           {MSG_GETDEFAULT, "GETDEFAULT"},
                               {MSG_RESET, "RESET"},       {MSG_OPENDSM, "OPENDSM"},
                               {MSG_CLOSEDSM, "CLOSEDSM"}, {MSG_OPENDS, "OPENDS"},
                               {MSG_CLOSEDS, "CLOSEDS"},   {MSG_USERSELECT, "USERSELECT"},
                               {MSG_DISABLEDS, "DISABLEDS"}, {MSG_ENABLEDS, "ENABLEDS"},
                               {MSG_PROCESSEVENT, "PROCESSEVENT"}, {MSG_ENDXFER, "ENDXFER"},
                               {MSG_XFERREADY, "XFERREADY"}, {MSG_CLOSEDSREQ, "CLOSEDSREQ"}};
constexpr Named kResults[] = {{TWRC_SUCCESS, "SUCCESS"}, {TWRC_FAILURE, "FAILURE"},
                              {TWRC_CHECKSTATUS, "CHECKSTATUS"}, {TWRC_CANCEL, "CANCEL"},
                              {TWRC_DSEVENT, "DSEVENT"}, {TWRC_NOTDSEVENT, "NOTDSEVENT"},
                              {TWRC_XFERDONE, "XFERDONE"}};

// Searches the table from the front. A code without an entry comes out as its decimal number, so a
// call the tables do not know still leaves a log line: argument type 0x0010 is written as "16".
template <size_t N>
std::string nameOf(const Named (&table)[N], uint32_t value) {
  for (const auto& n : table)
    if (n.value == value) return n.name;
  return std::to_string(value);
}

// The spelling must match exactly, capitals included. The codes are unsigned 16-bit values, so -1
// in the wider int cannot be mistaken for one.
template <size_t N>
int valueOf(const Named (&table)[N], const std::string& name) {
  for (const auto& n : table)
    if (name == n.name) return n.value;
  return -1;
}

// The defaults are also what a script file that cannot be opened gives: no log, no forced failures
// and no pages, so the first MSG_GET fails.
struct Script {
  std::string log;
  std::vector<uint16_t> failing;
  std::vector<uint16_t> pages;
  int width = 8;
  int height = 8;
  bool closeRequest = false;
  bool hold = false;
};

// The three flags nest: a source opens only in an open manager and is enabled only while open.
// Closing goes the other way round, and answer() refuses a step taken out of that order.
struct Manager {
  std::string scriptFile;
  Script script;
  bool open = false;
  bool sourceOpen = false;
  bool enabled = false;
  // Index into script.pages of the page the next MSG_GET answers; equal to the number of pages
  // when none is left.
  size_t nextPage = 0;
  bool pageTaken = false;  // MSG_GET answered, MSG_ENDXFER not yet
  HWND parent = nullptr;
};

Manager manager;

// Reads line by line and passes over keys it does not know. Several "fail" or "pages" lines add
// up, while a later "log" or "size" replaces the earlier one.
Script readScript(const std::string& path) {
  Script script;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "log") {
      // The rest of the line is the file name, so it may contain spaces; only blanks and a
      // carriage return at its end are cut off.
      std::getline(words >> std::ws, script.log);
      while (!script.log.empty() && (script.log.back() == '\r' || script.log.back() == ' ')) script.log.pop_back();
    } else if (key == "fail" || key == "pages") {
      std::string word;
      while (words >> word) {
        const int value = key == "fail" ? valueOf(kMessages, word) : valueOf(kResults, word);
        // Words that valueOf does not find are dropped, so a misspelt result shortens the list of
        // pages instead of failing a transfer.
        if (value >= 0) (key == "fail" ? script.failing : script.pages).push_back(static_cast<uint16_t>(value));
      }
    } else if (key == "size") {
      words >> script.width >> script.height;
    } else if (key == "close") {
      script.closeRequest = true;
    } else if (key == "hold") {
      script.hold = true;
    }
  }
  return script;
}

// Opens and closes the file for each line, so that the log is complete after every call and can be
// read while the library is still loaded. Binary mode keeps the line end a bare "\n".
void writeLog(const std::string& line) {
  if (manager.script.log.empty()) return;
  if (FILE* out = std::fopen(manager.script.log.c_str(), "ab")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

// Compares the message alone, whatever the group and argument type: "fail GET" hits each call that
// carries MSG_GET.
bool failing(uint16_t message) {
  for (uint16_t m : manager.script.failing)
    if (m == message) return true;
  return false;
}

void fillIdentity(Identity* source) {
  if (!source) return;
  // Clears the whole record first, so the fields not set below, such as the language and the
  // version text, are zero and hold nothing of the caller's.
  std::memset(source, 0, sizeof *source);
  source->id = 1;
  source->version.majorNum = 1;
  source->protocolMajor = 1;
  source->protocolMinor = 5;
  source->supportedGroups = kControlAndImage;
  std::strcpy(source->manufacturer, "Tolmeris");
  std::strcpy(source->productFamily, "Stand-in");
  std::strcpy(source->productName, "Scripted source");
}

// The page as a packed 24-bit device-independent bitmap in a movable block.
HGLOBAL makePage(size_t index) {
  const int width = manager.script.width, height = manager.script.height;
  // Rows are padded to a multiple of 4 bytes, as device-independent bitmaps require: 5 pixels take
  // 15 bytes and get a stride of 16, 8 pixels take 24 and need no padding.
  const size_t stride = ((static_cast<size_t>(width) * 3 + 3) / 4) * 4;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + stride * height);
  if (!block) return nullptr;
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biSizeImage = static_cast<DWORD>(stride * height);
  auto* bits = reinterpret_cast<uint8_t*>(header + 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = bits + y * stride + x * 3;
      // Bytes lie in the order blue, green, red. The cast keeps the low 8 bits, so page 2 gets
      // blue 33, and page 16 (257) gets 1 again, like page 0.
      pixel[0] = static_cast<uint8_t>(index * 16 + 1);
      pixel[1] = 0x80;
      pixel[2] = 0x20;
    }
  }
  GlobalUnlock(block);
  // The block is handed over unlocked and nothing here frees it; that is left to the program that
  // took the page.
  return block;
}

// Registering the same text gives the same message number throughout the session, which is how
// DSM_Entry recognises the event later. Posting only queues it, so MSG_ENABLEDS does not wait for
// the program to handle it.
void postEvent(uint16_t message) {
  PostMessageA(manager.parent, RegisterWindowMessageA(kSourceEventName), message, 0);
}

uint16_t source(uint32_t group, uint16_t argument, uint16_t message, void* data) {
  if (!manager.open || !manager.sourceOpen) return TWRC_FAILURE;
  if (group == DG_CONTROL && argument == DAT_USERINTERFACE && message == MSG_ENABLEDS) {
    if (manager.enabled) return TWRC_FAILURE;
    manager.enabled = true;
    manager.parent = static_cast<HWND>(static_cast<UserInterface*>(data)->parent);
    // Every enabling starts again with the first page of the script.
    manager.nextPage = 0;
    // A request to close takes precedence over "hold" when a script has both.
    if (manager.script.closeRequest)
      postEvent(MSG_CLOSEDSREQ);
    else if (!manager.script.hold)
      postEvent(MSG_XFERREADY);
    return TWRC_SUCCESS;
  }
  if (group == DG_CONTROL && argument == DAT_USERINTERFACE && message == MSG_DISABLEDS) {
    if (!manager.enabled) return TWRC_FAILURE;
    manager.enabled = false;
    return TWRC_SUCCESS;
  }
  if (group == DG_IMAGE && argument == DAT_IMAGENATIVEXFER && message == MSG_GET) {
    if (!manager.enabled || manager.pageTaken || manager.nextPage >= manager.script.pages.size()) return TWRC_FAILURE;
    // Set whatever the scripted result is: after CANCEL or FAILURE, too, the page must be ended
    // with MSG_ENDXFER or MSG_RESET before the next MSG_GET is accepted.
    manager.pageTaken = true;
    const uint16_t result = manager.script.pages[manager.nextPage];
    // `data` is written for XFERDONE only; with the other results the caller's handle stays as it
    // was.
    if (result == TWRC_XFERDONE) *static_cast<HANDLE*>(data) = makePage(manager.nextPage);
    return result;
  }
  if (group == DG_CONTROL && argument == DAT_PENDINGXFERS && message == MSG_ENDXFER) {
    if (!manager.pageTaken) return TWRC_FAILURE;
    manager.pageTaken = false;
    ++manager.nextPage;
    // The count is what remains after the page just ended: with three pages scripted, the first
    // MSG_ENDXFER reports 2 and the last one 0.
    static_cast<PendingTransfers*>(data)->count =
        static_cast<uint16_t>(manager.script.pages.size() - manager.nextPage);
    return TWRC_SUCCESS;
  }
  if (group == DG_CONTROL && argument == DAT_PENDINGXFERS && message == MSG_RESET) {
    manager.pageTaken = false;
    // Skips all remaining pages, so each further MSG_GET fails until the source is enabled anew.
    manager.nextPage = manager.script.pages.size();
    static_cast<PendingTransfers*>(data)->count = 0;
    return TWRC_SUCCESS;
  }
  return TWRC_FAILURE;
}

// Handles the calls meant for the manager itself and passes the rest on to source(). Opening comes
// before the check for an open manager because it is the one call accepted while closed.
uint16_t answer(Identity* destination, uint32_t group, uint16_t argument, uint16_t message, void* data) {
  if (group == DG_CONTROL && argument == DAT_PARENT && message == MSG_OPENDSM) {
    if (manager.open || !data) return TWRC_FAILURE;
    manager.open = true;
    return TWRC_SUCCESS;
  }
  if (!manager.open) return TWRC_FAILURE;
  if (group == DG_CONTROL && argument == DAT_PARENT && message == MSG_CLOSEDSM) {
    if (manager.sourceOpen) return TWRC_FAILURE;
    manager.open = false;
    return TWRC_SUCCESS;
  }
  if (group == DG_CONTROL && argument == DAT_IDENTITY) {
    switch (message) {
      // Both answer at once with the one source there is; no selection is shown.
      case MSG_GETDEFAULT:
      case MSG_USERSELECT:
        fillIdentity(static_cast<Identity*>(data));
        return TWRC_SUCCESS;
      case MSG_OPENDS:
        if (manager.sourceOpen) return TWRC_FAILURE;
        fillIdentity(static_cast<Identity*>(data));
        manager.sourceOpen = true;
        return TWRC_SUCCESS;
      case MSG_CLOSEDS:
        // An enabled source has to be disabled first; otherwise the call fails and the source
        // stays open.
        if (!manager.sourceOpen || manager.enabled) return TWRC_FAILURE;
        manager.sourceOpen = false;
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
  }
  // What is left is for the source. The destination must be given, but its contents are not
  // compared, since there is only one source.
  if (!destination) return TWRC_FAILURE;
  return source(group, argument, message, data);
}

}  // namespace
}  // namespace tolmeris::twain

using namespace tolmeris::twain;

extern "C" uint16_t WINAPI DSM_Entry(Identity* origin, Identity* destination, uint32_t group, uint16_t argument,
                                     uint16_t message, void* data) {
  // A new script starts the manager afresh.
  char path[MAX_PATH] = {};
  GetEnvironmentVariableA(kScriptVariable, path, sizeof path);
  // Only the path is compared, so a change to the text of the same file is not noticed. A new path
  // drops all state, open or not. Without the variable the path stays empty and the default script
  // applies.
  if (manager.scriptFile != path) {
    manager = Manager{};
    manager.scriptFile = path;
    manager.script = readScript(path);
  }
  if (!origin) return TWRC_FAILURE;
  // Comes before the forced failures and the general log line because a program offers every
  // message of its loop here; those that are not the source's return without a trace in the log.
  if (argument == DAT_EVENT && message == MSG_PROCESSEVENT) {
    auto* event = static_cast<Event*>(data);
    const auto* m = static_cast<const MSG*>(event->message);
    event->twainMessage = 0;
    if (!manager.sourceOpen || !m || m->message != RegisterWindowMessageA(kSourceEventName)) return TWRC_NOTDSEVENT;
    event->twainMessage = static_cast<uint16_t>(m->wParam);
    writeLog("CONTROL/EVENT/PROCESSEVENT " + nameOf(kMessages, event->twainMessage));
    return TWRC_DSEVENT;
  }
  // A forced failure never reaches answer(), so the state stays as it was: with "fail CLOSEDS" the
  // source remains open, MSG_CLOSEDSM is then refused, and unloading logs "unload live".
  const uint16_t result =
      failing(message) ? TWRC_FAILURE : answer(destination, group, argument, message, data);
  writeLog(nameOf(kGroups, group) + "/" + nameOf(kArguments, argument) + "/" + nameOf(kMessages, message) + " " +
           nameOf(kResults, result));
  return result;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Without a script there is no log to write to. The flags are read as the last calls left them.
  if (reason == DLL_PROCESS_DETACH && !manager.scriptFile.empty())
    writeLog(manager.open || manager.sourceOpen ? "unload live" : "unload");
  return TRUE;
}
