// The external sort's exports: the producer's work file and the sort, with
// its progress in the caller's window and Esc to stop it.
#include "ranvel.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "tolmeris/sort/external_sort.h"
#include "progress_window.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"
#include "work_file.h"

using namespace tolmeris;
using tolmeris::sorting::SortFailure;
using tolmeris::sorting::SortProblem;
using tolmeris::win::Locked;
using tolmeris::win::ProgressWindow;

namespace {

constexpr char kWorkFileName[] = "fsortind.ind";
constexpr char kRunFolderName[] = "tolm_000";
constexpr uint64_t kChunkUnit = 2'000'000;
constexpr uint64_t kBufferUnit = 1'000'000;
// Read buffers of one merge together: the most runs one merge takes (a
// gigabyte of keys at the callers' usual chunk) get 128 KiB each.
constexpr uint64_t kMergeMemory = uint64_t(64) << 20;
// "merge keys" in the string table of the language resource library.
constexpr UINT kStringMergeKeys = 4;

// The one work file of the process, and the handle its producer holds.
std::unique_ptr<sorting::SortWorkFile> g_workFile;

HANDLE handleOf(const sorting::SortWorkFile* work) {
  return reinterpret_cast<HANDLE>(const_cast<sorting::SortWorkFile*>(work));
}

bool isOpenWorkFile(HANDLE handle) {
  return g_workFile && handle == handleOf(g_workFile.get());
}

// Destroys the progress window, then shows the failure's message.
void reportFailure(const SortFailure& failure, ProgressWindow& window, HGLOBAL session) {
  window.destroy();
  switch (failure.problem) {
    case SortProblem::cannotOpen:
      messErrore("F002", failure.file.c_str(), session);
      break;
    case SortProblem::noMemory:
      messErrore("G001", "", session);
      break;
    case SortProblem::badInput:
    case SortProblem::readError:
      messErrore("F003", failure.file.c_str(), session);
      break;
    case SortProblem::writeError:
    case SortProblem::none:
      messErrore("F008", "", session);
      break;
  }
}

// The export guard's report of an allocation failure, in the sort's way.
auto noMemoryReport(ProgressWindow& window, HGLOBAL session) {
  return [&window, session] { reportFailure({SortProblem::noMemory, ""}, window, session); };
}

// The text of "merge keys" in the session's language.
std::string mergeKeysText(const win::SessionSnapshot& view) {
  char buffer[128];
  if (view.resources) {
    const int n = LoadStringA(view.resources, kStringMergeKeys, buffer, sizeof buffer);
    if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  }
  switch (view.language) {
    case kLanguageEnglish:
      return "merge keys";
    case kLanguageGreek:
      return "\xF3\xF5\xE3\xF7\xFE\xED\xE5\xF5\xF3\xE7\x20\xEA\xEB\xE5\xE9\xE4\xE9\xFE\xED";
    default:
      return "merge chiavi";
  }
}

// True when Esc waits among the thread's keyboard messages; takes them all
// off the queue without dispatching them.
bool escapePressed() {
  MSG msg;
  bool escape = false;
  while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
  }
  return escape;
}

// Shows the sort's progress in the caller's window and watches for Esc.
class WindowProgress : public sorting::SortObserver {
 public:
  WindowProgress(ProgressWindow& window, const win::SessionSnapshot& view, HGLOBAL session)
      : window_(window), view_(view), session_(session) {}

  void runsStarting(uint64_t inputBytes) override {
    window_.setRange(inputBytes / 1000);
    window_.setText(kSortProgressText, "");
  }
  // Esc stops the sort between two chunks as between two steps of a merge.
  bool runWritten(uint64_t bytesConsumed, uint64_t recordsSoFar) override {
    window_.setPosition(bytesConsumed / 1000);
    window_.setText(kSortProgressText, sortedText(recordsSoFar));
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    return !escapePressed();
  }
  void runsDone(uint64_t records) override { window_.setText(kSortTotalText, sortedText(records)); }
  void mergeStarting(uint64_t totalBytes) override {
    window_.setRange(totalBytes / 1000);
    window_.setText(kSortProgressText, mergeKeysText(view_));
  }
  bool mergeAdvanced(uint64_t bytesWritten) override {
    window_.setPosition(bytesWritten / 1000);
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    return !escapePressed();
  }

 private:
  // "S075" with a count of records; built only when there is a window to show it.
  std::string sortedText(uint64_t records) {
    if (!window_) return "";
    char count[24];
    std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(records));
    HGLOBAL block = errore("S075", count, session_);
    std::string text = win::blockText(block);
    if (block) GlobalFree(block);
    return text;
  }

  ProgressWindow& window_;
  const win::SessionSnapshot& view_;
  HGLOBAL session_;
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}

HANDLE WINAPI apriFileSort(LONG bufferMegabytes, HGLOBAL session, HWND, HWND progress) {
  ProgressWindow window(progress);
  const auto noMemory = [&] {
    g_workFile.reset();  // a work file that could not be made whole is none
    noMemoryReport(window, session)();
  };
  return win::guardExportWith(nullptr, noMemory, [&]() -> HANDLE {
    const win::SessionSnapshot view = win::readSession(session);
    const std::string path = view.localRoot + "\\" + kWorkFileName;
    // One work file at a time: one left open by a producer is closed first.
    if (g_workFile) {
      g_workFile->close();
      g_workFile.reset();
    }
    if (view.localRoot.empty()) {
      reportFailure({SortProblem::cannotOpen, path}, window, session);
      return nullptr;
    }
    SortFailure failure;
    g_workFile = sorting::SortWorkFile::create(win::win32FileSystem(), path,
                                               uint64_t(std::max<LONG>(bufferMegabytes, 1)) * kBufferUnit, &failure);
    if (!g_workFile) {
      reportFailure(failure, window, session);
      return nullptr;
    }
    return handleOf(g_workFile.get());
  });
}

LONG WINAPI scriviFileSort(LPCVOID data, LONG length, HANDLE workFile, HGLOBAL session, HWND progress) {
  if (length <= 0) return 1;
  ProgressWindow window(progress);
  return win::guardExportWith(-1, noMemoryReport(window, session), [&]() -> LONG {
    if (isOpenWorkFile(workFile) && g_workFile->failed()) return -1;  // reported at the first failure
    if (!isOpenWorkFile(workFile) || !data || !g_workFile->write(data, static_cast<size_t>(length))) {
      reportFailure({SortProblem::writeError, ""}, window, session);
      return -1;
    }
    return 1;
  });
}

LONG WINAPI chiudiFileSort(HANDLE workFile, HGLOBAL session, HWND progress) {
  ProgressWindow window(progress);
  return win::guardExportWith(-1, noMemoryReport(window, session), [&]() -> LONG {
    if (!isOpenWorkFile(workFile)) {
      reportFailure({SortProblem::writeError, ""}, window, session);
      return -1;
    }
    const bool failedBefore = g_workFile->failed();
    const bool closed = g_workFile->close();
    g_workFile.reset();
    if (closed) return 1;
    if (!failedBefore) reportFailure({SortProblem::writeError, ""}, window, session);
    return -1;
  });
}

LONG WINAPI sort(LPCSTR input, LPCSTR output, LONG, LONG keyOffset, LONG keyLength, LONG chunkUnits, HGLOBAL session,
                 HWND progress) {
  ProgressWindow window(progress);
  return win::guardExportWith(-1, noMemoryReport(window, session), [&]() -> LONG {
    const win::SessionSnapshot view = win::readSession(session);
    sorting::SortSettings settings;
    settings.keyOffset = static_cast<uint32_t>(std::max<LONG>(keyOffset, 0));
    settings.keyLength = static_cast<uint32_t>(std::max<LONG>(keyLength, 0));
    settings.chunkBytes = uint64_t(std::max<LONG>(chunkUnits, 1)) * kChunkUnit;
    settings.mergeMemory = std::max(settings.chunkBytes, kMergeMemory);
    settings.threads = sorting::machineSortThreads();
    settings.runFolder = view.localRoot + "\\" + kRunFolderName;
    settings.separator = '\\';
    if (view.localRoot.empty()) {
      reportFailure({SortProblem::cannotOpen, settings.runFolder}, window, session);
      return -1;
    }
    if (!input || !output) {
      reportFailure({SortProblem::cannotOpen, ""}, window, session);
      return -1;
    }
    WindowProgress observer(window, view, session);
    const sorting::SortReport report = sorting::sortFile(win::win32FileSystem(), input, output, settings, &observer);
    switch (report.result) {
      case sorting::SortResult::sorted:
        return 1;
      case sorting::SortResult::cancelled:
        window.destroy();
        win::messageBeep();
        messErrore("S036", "", session);
        return 0;
      case sorting::SortResult::failed:
        break;
    }
    reportFailure(report.failure, window, session);
    return -1;
  });
}
