// The form layout of the open database, and the packed fonts of layout and
// definition files.
#include <windows.h>

#include <cstring>
#include <string>

#include "file_wait.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"

using namespace tolmeris;

namespace {

// Layout files hold a head and a few entries; a file past this size is damaged.
constexpr size_t kLayoutLimit = 64 << 20;

// A cancelled wait is kept apart from a failure because it is silent, while a failure has already
// been reported.
enum class Opened { ok, cancelled, failed };

// The handle is closed before a failed read is reported, so the file isn't held during the report.
// A file over kLayoutLimit counts as a failed read.
Opened readLayoutFile(HWND window, const std::string& path, HGLOBAL session, std::string* bytes) {
  HFILE f = OpenFileWait(window, path.c_str(), OF_READ, 0);
  if (f == kWaitCancelled) return Opened::cancelled;
  if (f == HFILE_ERROR) {
    messErrore("F002", path.c_str(), session);
    return Opened::failed;
  }
  HANDLE h = core::fromHfile(f);
  const bool ok = core::readWhole(h, bytes, kLayoutLimit);
  CloseHandle(h);
  if (!ok) {
    messErrore("F002", path.c_str(), session);
    return Opened::failed;
  }
  return Opened::ok;
}

// Clearing the whole structure first is what ends the face name: at most 31 of its 32 bytes are
// copied, so a 40-byte name keeps its first 31 and the zero after them.
void toLogFont(const layout::PackedFont& p, LOGFONTA* f) {
  std::memset(f, 0, sizeof *f);
  f->lfHeight = p.height;
  f->lfWidth = p.width;
  f->lfEscapement = p.escapement;
  f->lfOrientation = p.orientation;
  f->lfWeight = p.weight;
  f->lfItalic = p.italic;
  f->lfUnderline = p.underline;
  f->lfStrikeOut = p.strikeOut;
  f->lfCharSet = p.charSet;
  f->lfOutPrecision = p.outPrecision;
  f->lfClipPrecision = p.clipPrecision;
  f->lfQuality = p.quality;
  f->lfPitchAndFamily = p.pitchAndFamily;
  std::memcpy(f->lfFaceName, p.face.data(), std::min(p.face.size(), sizeof f->lfFaceName - 1));
}

// The numeric fields narrow to 16 bits, so only values from -32768 to 32767 come back unchanged
// from toLogFont. The face length is bounded by the array, as a full one may have no terminator.
layout::PackedFont fromLogFont(const LOGFONTA* f) {
  layout::PackedFont p;
  p.height = static_cast<int16_t>(f->lfHeight);
  p.width = static_cast<int16_t>(f->lfWidth);
  p.escapement = static_cast<int16_t>(f->lfEscapement);
  p.orientation = static_cast<int16_t>(f->lfOrientation);
  p.weight = static_cast<int16_t>(f->lfWeight);
  p.italic = f->lfItalic;
  p.underline = f->lfUnderline;
  p.strikeOut = f->lfStrikeOut;
  p.charSet = f->lfCharSet;
  p.outPrecision = f->lfOutPrecision;
  p.clipPrecision = f->lfClipPrecision;
  p.quality = f->lfQuality;
  p.pitchAndFamily = f->lfPitchAndFamily;
  p.face.assign(f->lfFaceName, strnlen(f->lfFaceName, sizeof f->lfFaceName));
  return p;
}

}  // namespace

// The old layout is freed and cleared first, so a result of 0 for a given session block leaves it
// with no layout, while 1 leaves a new block that the next call frees.
LONG WINAPI leggiDefout(HWND window, SessioneDB* s, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    if (!s) return 0;
    if (s->layout) GlobalFree(s->layout);
    s->layout = nullptr;
    std::string path = localFileName(win::blockText(s->localRoot), s->databaseCode, "llayout.def");
    std::string bytes;
    // Built anew at each call, since the second read replaces the contents of `bytes` and a view
    // kept from the first could dangle.
    auto span = [&] { return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); };
    bool useDatabase = GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!useDatabase) {
      const Opened r = readLayoutFile(window, path, session, &bytes);
      // A local file that exists but can't be read, or whose wait is cancelled, ends the call; the
      // database's layout isn't tried instead.
      if (r != Opened::ok) return 0;
      auto head = layout::readHead(span());
      // An unreadable head leaves this false, so the local bytes go on to the check below and the
      // error names the local file.
      useDatabase = head && head->useDatabaseLayout;
    }
    if (useDatabase) {
      path = databaseFileName(win::blockText(s->databaseRoot), s->databaseCode, "flayout.def");
      if (readLayoutFile(window, path, session, &bytes) != Opened::ok) return 0;
    }
    auto head = layout::readHead(span());
    auto entry = head ? layout::entryBytes(span(), head->defaultEntry) : std::nullopt;
    if (!entry) {
      messErrore("F002", path.c_str(), session);
      return 0;
    }
    win::GlobalBlock block(win::allocBlock(entry->size()));
    if (!block) {
      messErrore("G001", "", session);
      return 0;
    }
    {
      // The inner scope unlocks the block before its handle passes to the session.
      win::Locked<uint8_t> p(block.get());
      std::memcpy(p.get(), entry->data(), entry->size());
    }
    s->layout = block.release();
    return 1;
  });
}

// No length is passed: `packed` must hold kPackedFontSize bytes.
void WINAPI leggiFont(LOGFONTA* font, LPCSTR packed) {
  win::guardExport(nullptr, [&] {
    if (font && packed) toLogFont(layout::unpackFont(reinterpret_cast<const uint8_t*>(packed)), font);
  });
}

void WINAPI scriviFont(const LOGFONTA* font, LPSTR packed) {
  win::guardExport(nullptr, [&] {
    if (font && packed) layout::packFont(fromLogFont(font), reinterpret_cast<uint8_t*>(packed));
  });
}

// Reads at the handle's file pointer, so successive calls take successive fonts. A short read
// gives 0 and leaves *font untouched, though the pointer may have moved.
LONG WINAPI readFont(LOGFONTA* font, HFILE file) {
  return win::guardExport(0, nullptr, [&]() -> LONG {
    uint8_t packed[layout::kPackedFontSize];
    DWORD got = 0;
    if (!font || !ReadFile(core::fromHfile(file), packed, sizeof packed, &got, nullptr) || got != sizeof packed) {
      return 0;
    }
    toLogFont(layout::unpackFont(packed), font);
    return 1;
  });
}

LONG WINAPI writeFont(const LOGFONTA* font, HFILE file) {
  return win::guardExport(0, nullptr, [&]() -> LONG {
    if (!font) return 0;
    uint8_t packed[layout::kPackedFontSize];
    layout::packFont(fromLogFont(font), packed);
    DWORD written = 0;
    if (!WriteFile(core::fromHfile(file), packed, sizeof packed, &written, nullptr)) return 0;
    return written == sizeof packed ? 1 : 0;
  });
}
