/*
 * Writes one line of code-page text to a standard handle. A console receives it as UTF-16,
 * whatever code page the console is set to, while a file or pipe receives UTF-8 bytes.
 */
#include "tolmeris/win/console_text.h"

#include <cstdio>
#include <string>

#include "tolmeris/code_page.h"

namespace tolmeris::win {

void writeTextLine(DWORD which, std::string_view text, int codePage) {
  // The writes below bypass the C runtime's buffer, so what is waiting there must go out first to
  // keep the order.
  std::fflush(which == STD_ERROR_HANDLE ? stderr : stdout);
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  // This succeeds only for a console handle; the mode itself is not used.
  if (GetConsoleMode(handle, &mode)) {
    std::wstring wide;
    if (!text.empty()) {
      const int n = MultiByteToWideChar(static_cast<UINT>(codePage), 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
      wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
      if (n > 0)
        MultiByteToWideChar(static_cast<UINT>(codePage), 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            n);
    }
    wide += L"\r\n";
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::string line = codePageToUtf8(text, codePage);
  line += '\n';
  DWORD written = 0;
  WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace tolmeris::win
