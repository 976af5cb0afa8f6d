// Exports of the indexing library refolio: the indexing run in its progress
// dialog, and the merge of restored records' keys.
#include "refolio.h"

#include <windows.h>

#include <string>

#include "indexing_dialog.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

HINSTANCE g_module = nullptr;
// One run at a time in a process: the run's dialog dispatches messages, and a
// second request must not start a run inside the first.
bool g_running = false;
// The session kept by setInfoRestore for the shortGenKey that follows.
HGLOBAL g_restoreSession = nullptr;

constexpr uint32_t kLeastFreeBytes = 1'000'000;

// Frees the movable block of the input path on every way out.
struct OwnedBlock {
  HGLOBAL block;
  ~OwnedBlock() {
    if (block) GlobalFree(block);
  }
};

class MessageHost : public indexing::IndexingHost {
 public:
  explicit MessageHost(HGLOBAL session) : session_(session) {}
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    const std::string c(code), first(insert), second(insert2);
    if (insert2.empty())
      messErrore(c.c_str(), first.c_str(), session_);
    else
      messErrore2(c.c_str(), first.c_str(), second.c_str(), session_);
  }
  void beep() override { win::messageBeep(); }
  // Linked by import: a document that cannot be converted is rejected.
  bool convertDocument(const std::string& path, std::string* text) override {
    return tressin::documentText(path, text);
  }

 private:
  HGLOBAL session_;
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LONG WINAPI ChiamaIndicizzazione(HWND owner, HGLOBAL session, LPARAM inputPath, HGLOBAL parameters) {
  OwnedBlock input{reinterpret_cast<HGLOBAL>(inputPath)};
  return win::guardExport(-1, session, [&]() -> LONG {
    if (g_running) {
      win::messageBeep();
      return 0;
    }
    refolio::RunRequest request;
    request.session = session;
    uint32_t freeBytes = 0;
    // The block holds the day, month, year and free bytes: a shorter one
    // would be read past its end.
    if (!parameters || GlobalSize(parameters) < 4 * sizeof(int32_t)) {
      messErrore("G001", "", session);
      return -1;
    }
    {
      Locked<int32_t> p(parameters);
      if (!p) {
        messErrore("G001", "", session);
        return -1;
      }
      request.day = p.get()[0];
      request.month = p.get()[1];
      request.year = p.get()[2];
      freeBytes = static_cast<uint32_t>(p.get()[3]);
    }
    if (freeBytes <= kLeastFreeBytes) {
      messErrore("H002", std::to_string(static_cast<long>(freeBytes)).c_str(), session);
      return -1;
    }
    request.inputPath = win::blockText(input.block);
    HINSTANCE resources = nullptr;
    {
      Locked<SessioneDB> s(session);
      if (s) resources = s->resourceLibrary;
    }
    g_running = true;
    struct Running {
      ~Running() { g_running = false; }
    } running;
    DialogBoxParamA(resources, "INDICIZZADLGPROC", owner, refolio::IndicizzaDlgProc,
                    reinterpret_cast<LPARAM>(&request));
    return request.result;
  });
}

LONG WINAPI setInfoRestore(HWND, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    g_restoreSession = session;
    return 1;
  });
}

LONG WINAPI shortGenKey(HWND, HWND dialog, HGLOBAL session, LONG next, LONG first, LONG flag) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (!session) session = g_restoreSession;
    std::string root, local;
    int code = 0;
    std::unique_ptr<File> lock;
    {
      Locked<SessioneDB> s(session);
      if (!s) return -1;
      root = win::blockText(s->databaseRoot);
      local = win::blockText(s->localRoot);
      code = s->databaseCode;
      if (s->databaseLock) lock = win::borrowedFile(s->databaseLock);
    }
    char folder[16];
    wsprintfA(folder, "\\tolm_%03d", code);
    const std::string databaseFolder = root + folder;
    FileSystem& fs = win::win32FileSystem();
    std::unique_ptr<File> own;
    if (!lock) own = fs.open(databaseFolder + "\\fdef.def", OpenMode::read, Share::readWrite);
    File* definitionFile = lock ? lock.get() : own.get();
    const auto def = definitionFile ? indexing::readDefinitionFile(*definitionFile) : std::nullopt;
    if (!def) {
      messErrore("F003", (databaseFolder + "\\fdef.def").c_str(), session);
      return -1;
    }
    indexing::MergeSettings settings;
    settings.databaseFolder = databaseFolder;
    settings.separator = '\\';
    settings.fields = &def->fields;
    settings.wordPositions = def->optionByte(definition::kWordPositions) == 1;
    settings.nextRecord = next;
    settings.firstRecord = first;
    settings.restore = flag == 1;
    const std::string sorted = local + "\\" + indexing::kSortWorkFile;
    if (dialog && IsWindow(dialog)) {
      refolio::DialogHost host(dialog, session, !settings.restore);
      host.phaseRunning(indexing::Phase::indexes);
      return indexing::mergeNewKeys(fs, sorted, settings, host).result;
    }
    MessageHost host(session);
    return indexing::mergeNewKeys(fs, sorted, settings, host).result;
  });
}
