// File names inside the database and per-user folders, and the per-user folder itself.
#include <windows.h>

#include <string>

#include "tolmeris/bastrel.h"
#include "tolmeris/file_system.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

struct Roots {
  bool ok = false;
  int code = 0;
  std::string databaseRoot;
  std::string localRoot;
};

Roots readRoots(HGLOBAL session) {
  Roots r;
  Locked<SessioneDB> s(session);
  if (!s) return r;
  r.ok = true;
  r.code = s->databaseCode;
  r.databaseRoot = win::blockText(s->databaseRoot);
  r.localRoot = win::blockText(s->localRoot);
  return r;
}

HGLOBAL textOrReport(const std::string& text, HGLOBAL session) {
  HGLOBAL block = win::newText(text);
  if (!block) messErrore("G001", "", session);
  return block;
}

}  // namespace

// The buffers are sized from the actual lengths, so a file name of any
// length and any database code give the whole name.
HGLOBAL WINAPI componiNomeFile(LPCSTR file, HGLOBAL session) {
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    const Roots r = readRoots(session);
    if (!r.ok) return nullptr;
    return textOrReport(databaseFileName(r.databaseRoot, r.code, file ? file : ""), session);
  });
}

HGLOBAL WINAPI componiNomeFileLocal(LPCSTR file, HGLOBAL session) {
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    const Roots r = readRoots(session);
    if (!r.ok) return nullptr;
    return textOrReport(localFileName(r.localRoot, r.code, file ? file : ""), session);
  });
}

LONG WINAPI creaDirLocale(HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    const Roots r = readRoots(session);
    // Without a local root the folder would land at the root of the current drive.
    if (!r.ok || r.localRoot.empty()) return 0;
    const std::string folder = localDatabaseFolder(r.localRoot, r.code);
    if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
    for (const std::string& level : folderLevels(folder)) {
      if (!CreateDirectoryA(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    }
    return 1;
  });
}

// The older way of finding the local root: a "set tolmeris=" line of the
// start-up batch file. The session's local root changes only on success.
LONG WINAPI readPath(HGLOBAL session) {
  static constexpr char kBatchFile[] = "c:\\autoexec.bat";
  static constexpr size_t kBatchLimit = 1 << 20;
  return win::guardExport(0, session, [&]() -> LONG {
    std::string content;
    FileError error = FileError::none;
    if (!readWholeFile(win::win32FileSystem(), kBatchFile, &content, kBatchLimit, &error)) {
      messErrore("F002", kBatchFile, session);
      return 0;
    }
    auto root = localRootFromBatchFile(content);
    if (!root || root->empty() || !win::win32FileSystem().exists(*root + "\\database.exe")) {
      messErrore("G005", "", session);
      return 0;
    }
    HGLOBAL block = win::newText(*root);
    if (!block) {
      messErrore("G001", "", session);
      return 0;
    }
    Locked<SessioneDB> s(session);
    if (!s) {
      GlobalFree(block);
      return 0;
    }
    if (s->localRoot) GlobalFree(s->localRoot);
    s->localRoot = block;
    return 1;
  });
}
