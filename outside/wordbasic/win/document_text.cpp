/*
 * Turns a document path into text: the extension picks the kind, the file is read whole into
 * memory, and plain text comes back as those same bytes. RTF bytes are streamed into a hidden rich
 * edit window through a callback, and the text is then read back in the ANSI code page. That
 * window belongs to the calling thread and is reused by its later readings. An empty optional
 * means the kind is unknown or the reading failed, whereas an empty document gives an empty
 * string.
 */
#include "document_text.h"

#include <windows.h>
// These need windows.h before them.
#include <richedit.h>

#include <cctype>

namespace wordbasic {
namespace {

// A dot counts only after the last separator: in "C:\a.b\file" the dot is at 4 and the slash at 6,
// so the result is empty, not ".b\file".
std::string lowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  // The cast to unsigned char matters for ANSI letters above 0x7F: as negative chars they would be
  // undefined input to tolower.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

class File {
 public:
  explicit File(const std::string& path)
      : h_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  // A copy would close the same handle twice.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  bool open() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

std::optional<std::string> readBytes(const std::string& path) {
  File file(path);
  if (!file.open()) return std::nullopt;
  LARGE_INTEGER size{};
  // The limit of 2 GB less one byte keeps the size within the DWORD that ReadFile takes.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // An empty file skips the read and succeeds. A short read, as when the file shrinks after its
  // size was taken, counts as failure.
  if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

struct StreamSource {
  const std::string* bytes;
  size_t offset = 0;
};

// Called by the control until no bytes are given: 10000 bytes asked for in pieces of 4096 go out
// as 4096, 4096, 1808 and then 0.
DWORD CALLBACK streamIn(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const size_t left = source->bytes->size() - source->offset;
  const size_t count = left < static_cast<size_t>(wanted) ? left : static_cast<size_t>(wanted);
  if (count) source->bytes->copy(reinterpret_cast<char*>(buffer), count, source->offset);
  source->offset += count;
  *given = static_cast<LONG>(count);
  return 0;
}

// RichEdit's reading of the RTF: whatever it makes of a damaged file is the
// text; it never reads past the bytes it is given.
std::optional<std::string> richText(const std::string& rtf) {
  static HMODULE richEdit = LoadLibraryA("riched20.dll");
  if (!richEdit) return std::nullopt;
  // One hidden editor a thread, emptied by each reading: making a window costs
  // more than reading a short document.
  thread_local HWND edit = nullptr;
  if (!edit || !IsWindow(edit)) {
    edit = CreateWindowExA(0, RICHEDIT_CLASSA, "", ES_MULTILINE | ES_AUTOHSCROLL | WS_POPUP, 0, 0, 100, 100, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!edit) return std::nullopt;
    SendMessageA(edit, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    // Nothing is shown: no lines to wrap, nothing to paint.
    SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
    SendMessageA(edit, EM_SETTARGETDEVICE, 0, 1);
  }
  StreamSource source{&rtf};
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = streamIn;
  // EM_STREAMIN returns only when the streaming is over, so the source and stream on this stack
  // frame live long enough. Without SFF_SELECTION it replaces the whole content.
  SendMessageA(edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  // Each paragraph end counts as CR and LF here, matching GT_USECRLF below; differing flags could
  // make the buffer too small.
  GETTEXTLENGTHEX lengthAsk{GTL_NUMCHARS | GTL_PRECISE | GTL_USECRLF, CP_ACP};
  const LRESULT length = SendMessageA(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthAsk), 0);
  std::string text;
  if (length > 0) {
    // A character may take two bytes in a double-byte code page.
    std::string buffer(static_cast<size_t>(length) * 2 + 2, '\0');
    GETTEXTEX ask{};
    ask.cb = static_cast<DWORD>(buffer.size());
    ask.flags = GT_USECRLF;
    ask.codepage = CP_ACP;
    const LRESULT copied = SendMessageA(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&ask),
                                        reinterpret_cast<LPARAM>(buffer.data()));
    // The returned count serves only as a sign of success; the length in bytes is found from the
    // terminating NUL.
    text.assign(buffer.data(), copied > 0 ? strnlen(buffer.data(), buffer.size()) : 0);
  }
  SetWindowTextA(edit, "");
  return text;
}

}  // namespace

DocumentKind documentKind(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".txt") return DocumentKind::plainText;
  if (ext == ".rtf") return DocumentKind::richText;
  return DocumentKind::unknown;
}

std::optional<std::string> readDocumentText(const std::string& path) {
  const DocumentKind kind = documentKind(path);
  if (kind == DocumentKind::unknown) return std::nullopt;
  std::optional<std::string> bytes = readBytes(path);
  if (!bytes || kind == DocumentKind::plainText) return bytes;
  return richText(*bytes);
}

}  // namespace wordbasic
