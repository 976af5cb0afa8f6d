// The message service: message codes turned into texts of the session's
// language, shown in the suite's message box or handed to the caller.
#include <windows.h>

#include <optional>
#include <string>

#include "tolmeris/messages/message_file.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// The index of the loaded message file and that file's name: the offsets of
// the index belong to that file, whatever the session's language is later.
messages::MessageIndex g_index;
std::string g_loadedFile;

constexpr UINT kStringNoMemory = 5;
constexpr UINT kStringCannotOpen = 6;

// Texts of the service's own two failures: from the language's resource
// library, or built in when the library is not loaded yet.
std::string ownText(const win::SessionSnapshot& session, UINT id) {
  char buffer[256];
  if (session.resources) {
    int n = LoadStringA(session.resources, id, buffer, sizeof buffer);
    if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  }
  const bool noMemory = id == kStringNoMemory;
  switch (session.language) {
    case kLanguageEnglish: return noMemory ? "Not enough memory" : "Cannot open the file ";
    case kLanguageGreek:
      return noMemory ? "\xC1\xED\xE5\xF0\xE1\xF1\xEA\xDE\xF2\x20\xEC\xED\xDE\xEC\xE7"
                      : "\xC1\xE4\xFD\xED\xE1\xF4\xEF\x20\xF4\xEF\x20\xDC\xED\xEF\xE9\xE3\xEC\xE1\x20\xF4\xEF"
                        "\xF5\x20\xE1\xF1\xF7\xE5\xDF\xEF\xF5\x20";
    default: return noMemory ? "Memoria insufficiente" : "Impossibile aprire il file ";
  }
}

// The service's own report of an allocation failure.
void showNoMemory(HGLOBAL session) {
  win::mostraMessaggio(ownText(win::readSession(session), kStringNoMemory).c_str());
}

std::string messageFilePath(const win::SessionSnapshot& session) {
  return systemFileName(session.databaseRoot, messages::messageFileName(session.language));
}

// The raw text of `code` from the loaded file, at most `limit` bytes; beeps
// and gives nullopt when the code or its text cannot be had.
std::optional<std::string> rawText(const char* code, size_t limit = SIZE_MAX) {
  const messages::IndexEntry* entry = code ? messages::findCode(g_index, code) : nullptr;
  if (!entry) {
    win::messageBeep();
    return std::nullopt;
  }
  auto file = win::win32FileSystem().open(g_loadedFile, OpenMode::read, Share::readWrite);
  std::optional<std::string> text;
  if (file) text = messages::readText(*file, entry->offset, limit);
  if (!text) win::messageBeep();
  return text;
}

// The text of `code` with its inserts in a new movable block, or 0.
HGLOBAL buildText(const char* code, const char* first, const char* second, bool twoInserts, HGLOBAL session) {
  win::noteMessageCode(code, first, twoInserts ? second : "");
  auto raw = rawText(code);
  if (!raw) return nullptr;
  const std::string_view secondView(second ? second : "");
  auto text = messages::applyInserts(*raw, first ? first : "", twoInserts ? &secondView : nullptr);
  if (!text) {
    win::messageBeep();
    return nullptr;
  }
  HGLOBAL block = win::newText(*text);
  if (!block) showNoMemory(session);
  return block;
}

// The export guard's report of an allocation failure: the service's own text,
// which needs no message file (the failure may be in loading that file).
auto noMemoryReport(HGLOBAL session) {
  return [session] { showNoMemory(session); };
}

LONG showText(HGLOBAL block) {
  if (!block) return 0;
  {
    Locked<const char> text(block);
    win::mostraMessaggio(text ? text.get() : "");
  }
  GlobalFree(block);
  return 1;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

LONG WINAPI CaricaTabella(HWND, HGLOBAL session) {
  return win::guardExportWith(0, noMemoryReport(session), [&]() -> LONG {
    const win::SessionSnapshot view = win::readSession(session);
    const std::string path = messageFilePath(view);
    auto file = win::win32FileSystem().open(path, OpenMode::read, Share::readWrite);
    if (!file) {
      win::mostraMessaggio((ownText(view, kStringCannotOpen) + path).c_str());
      return 0;
    }
    auto index = messages::loadIndex(*file);
    if (!index || index->entries.empty()) return 0;
    g_index = std::move(*index);
    g_loadedFile = path;
    return static_cast<LONG>(g_index.entries.size() + 1);
  });
}

HGLOBAL WINAPI errore(LPCSTR code, LPCSTR insert, HGLOBAL session) {
  return win::guardExportWith(nullptr, noMemoryReport(session),
                              [&] { return buildText(code, insert, nullptr, false, session); });
}

HGLOBAL WINAPI errore2(LPCSTR code, LPCSTR first, LPCSTR second, HGLOBAL session) {
  return win::guardExportWith(nullptr, noMemoryReport(session),
                              [&] { return buildText(code, first, second, true, session); });
}

LONG WINAPI messErrore(LPCSTR code, LPCSTR insert, HGLOBAL session) {
  return win::guardExportWith(0, noMemoryReport(session), [&] { return showText(errore(code, insert, session)); });
}

LONG WINAPI messErrore2(LPCSTR code, LPCSTR first, LPCSTR second, HGLOBAL session) {
  return win::guardExportWith(0, noMemoryReport(session),
                              [&] { return showText(errore2(code, first, second, session)); });
}

HGLOBAL WINAPI msgBar(LPCSTR code, HGLOBAL session) {
  if (!session) return nullptr;
  return win::guardExportWith(nullptr, noMemoryReport(session), [&]() -> HGLOBAL {
    win::noteMessageCode(code, "", "");
    auto text = rawText(code, kStatusTextBlock - 1);
    if (!text) return nullptr;
    HGLOBAL block = win::allocBlock(kStatusTextBlock);
    if (!block) {
      showNoMemory(session);
      return nullptr;
    }
    Locked<char> p(block);
    text->copy(p.get(), text->size());
    return block;
  });
}

LONG WINAPI AsciToLong(LPCSTR buffer, LONG offset) {
  return win::guardExportWith(0, noMemoryReport(nullptr), [&]() -> LONG { return unpackLong(buffer + offset); });
}

WORD WINAPI AsciToWord(LPCSTR buffer, LONG offset) {
  return win::guardExportWith(0, noMemoryReport(nullptr), [&]() -> WORD { return unpackWord(buffer + offset); });
}

void WINAPI LongToAsci(LONG value, LPSTR buffer, LONG offset) {
  win::guardExportWith(noMemoryReport(nullptr), [&] { packLong(value, buffer + offset); });
}

void WINAPI WordToAsci(WORD value, LPSTR buffer, LONG offset) {
  win::guardExportWith(noMemoryReport(nullptr), [&] { packWord(value, buffer + offset); });
}
