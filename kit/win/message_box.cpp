/*
 * Shows message boxes or, when TOLMERIS_MESSAGE_LOG names a file, writes each as a tab-separated
 * line and answers it without a window. Boxes pass through showMessageBox; in a logged run the
 * answer comes from TOLMERIS_MESSAGE_ANSWERS, a comma-separated list used up from the front, or
 * else from a default. The beep is likewise logged instead of sounded.
 */
#include "tolmeris/win/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolmeris::win {

namespace {

std::string environment(const char* name) {
  char buffer[2048];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  // For a value that does not fit, the count is the size needed and the buffer holds no usable
  // text: such a value is taken as unset.
  if (n == 0 || n >= sizeof buffer) return {};
  return std::string(buffer, n);
}

// Keeps a logged line on one line.
std::string escaped(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n')
      out += "\\n";
    else if (*p == '\r')
      out += "\\r";
    else if (*p == '\t')
      out += "\\t";
    else
      out += *p;
  }
  return out;
}

bool logLine(const std::string& line) {
  const std::string path = environment("TOLMERIS_MESSAGE_LOG");
  if (path.empty()) return false;
  // Append access puts each write at the end, and the sharing flags let another process keep the
  // log open.
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;  // still a test run: never block on a box
  const std::string data = line + "\n";
  DWORD written = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(h);
  return true;
}

// Takes the next scripted answer, or `fallback`.
int nextAnswer(int fallback) {
  std::string answers = environment("TOLMERIS_MESSAGE_ANSWERS");
  if (answers.empty()) return fallback;
  const size_t comma = answers.find(',');
  const std::string first = answers.substr(0, comma);
  const std::string rest = comma == std::string::npos ? std::string() : answers.substr(comma + 1);
  // "6,7" answers 6 and leaves "7" for the next box; after the last answer the variable is
  // removed, so later boxes get their fallback.
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", rest.empty() ? nullptr : rest.c_str());
  const int value = std::atoi(first.c_str());
  // Zero, a negative number or text without a leading number gives the fallback, but is used up
  // like an answer.
  return value > 0 ? value : fallback;
}

}  // namespace

int showMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  char styleText[16];
  std::snprintf(styleText, sizeof styleText, "%08x", static_cast<unsigned>(style));
  if (logLine("box\t" + escaped(caption) + "\t" + styleText + "\t" + escaped(text))) {
    const UINT buttons = style & MB_TYPEMASK;
    // Unscripted, a yes/no question is declined.
    const int fallback = buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
    return nextAnswer(fallback);
  }
  return MessageBoxA(owner, text ? text : "", caption, style);
}

int mostraMessaggio(const char* text) {
  return showMessageBox(nullptr, text, kProductCaption, MB_OK | MB_TASKMODAL);
}

int askYesNo(HWND owner, const char* text) {
  return showMessageBox(owner, text, kProductCaption, MB_YESNO | MB_ICONQUESTION);
}

void messageBeep() {
  if (!logLine("beep")) MessageBeep(0);
}

void noteMessageCode(const char* code, const char* first, const char* second) {
  logLine("code\t" + escaped(code) + "\t" + escaped(first) + "\t" + escaped(second));
}

}  // namespace tolmeris::win
