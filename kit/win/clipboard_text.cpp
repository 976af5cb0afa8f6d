/*
 * Puts text on the clipboard as CF_TEXT and reads it back. Both ways open the clipboard through
 * the same retry loop, since another program may be holding it for a moment.
 */
#include "tolmeris/win/clipboard_text.h"

#include <cstring>

namespace tolmeris::win {
namespace {

constexpr int kOpenAttempts = 10;
constexpr DWORD kOpenPauseMs = 30;

bool openClipboard(HWND owner) {
  // Ten failed tries with 30 ms after each give up after about 300 ms.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(kOpenPauseMs);
  }
  return false;
}

}  // namespace

bool putClipboardText(const std::string& text, HWND owner) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  if (!block) return false;
  if (void* bytes = GlobalLock(block)) {
    std::memcpy(bytes, text.data(), text.size());
    GlobalUnlock(block);
  }
  if (!openClipboard(owner)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  const bool put = SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  // Once SetClipboardData succeeds the system owns the block, so it is freed here only on failure.
  if (!put) GlobalFree(block);
  return put;
}

std::optional<std::string> clipboardText(HWND owner) {
  if (!openClipboard(owner)) return std::nullopt;
  std::optional<std::string> text;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(block))) {
      // The block may come from another program, so its size bounds the search for the terminator.
      text.emplace(bytes, strnlen(bytes, GlobalSize(block)));
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace tolmeris::win
