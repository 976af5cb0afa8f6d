/*
 * Converts text between the ANSI code page and UTF-16, and registers or unregisters an in-process
 * COM server. The converters measure first and then fill a string of that size; empty input or a
 * failed measurement gives an empty string. Registration writes below HKEY_CLASSES_ROOT under the
 * class id and, if there is one, the ProgID, and unregistering deletes those same trees.
 */
#include "tolmeris/win/com_support.h"

#include <olectl.h>

#include <cstring>
#include <vector>

namespace tolmeris::win {

std::string ansiFromWide(const wchar_t* text, size_t length) {
  if (!text || !length) return {};
  const int wide = static_cast<int>(length);
  // With an explicit length the size counts no terminator, so the result holds exactly the text,
  // zeros inside it included.
  const int size = WideCharToMultiByte(CP_ACP, 0, text, wide, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, text, wide, out.data(), size, nullptr, nullptr);
  return out;
}

std::string ansiFromBstr(BSTR text) { return ansiFromWide(text, text ? SysStringLen(text) : 0); }

std::wstring wideFromAnsi(const std::string& text) {
  if (text.empty()) return {};
  const int ansi = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), ansi, nullptr, 0);
  std::wstring out(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), ansi, out.data(), size);
  return out;
}

BSTR bstrFromWide(const std::wstring& text) {
  // The caller owns the BSTR and releases it with SysFreeString.
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR bstrFromAnsi(const std::string& text) { return bstrFromWide(wideFromAnsi(text)); }

namespace {

std::string clsidText(const CLSID& clsid) {
  wchar_t wide[64] = {};
  // A GUID in braces takes 38 characters and a terminator, so 64 are enough.
  StringFromGUID2(clsid, wide, 64);
  return ansiFromWide(wide, wcslen(wide));
}

bool setValue(const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // A null name sets the key's default value. The size of a REG_SZ value includes the terminator,
  // hence the + 1.
  const LONG set = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return set == ERROR_SUCCESS;
}

}  // namespace

HRESULT registerInprocServer(HMODULE module, const InprocServerEntry& entry) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  // A length of MAX_PATH means that the path was cut off, and a cut path must not be registered.
  if (!length || length >= MAX_PATH) return SELFREG_E_CLASS;
  const std::string clsid = clsidText(*entry.clsid);
  const std::string key = "CLSID\\" + clsid;
  // The chain stops at the first value that fails; those written before it stay in the registry.
  bool written = setValue(key, nullptr, entry.name) && setValue(key + "\\InprocServer32", nullptr, path) &&
                 setValue(key + "\\InprocServer32", "ThreadingModel", "Apartment");
  if (entry.control) written = written && setValue(key + "\\Control", nullptr, "");
  if (entry.progId) {
    written = written && setValue(key + "\\ProgID", nullptr, entry.progId) &&
              setValue(entry.progId, nullptr, entry.name) &&
              setValue(std::string(entry.progId) + "\\CLSID", nullptr, clsid);
  }
  return written ? S_OK : SELFREG_E_CLASS;
}

HRESULT unregisterInprocServer(const InprocServerEntry& entry) {
  const std::string key = "CLSID\\" + clsidText(*entry.clsid);
  LONG result = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
  // A tree that is already gone counts as removed, so unregistering twice succeeds. The ProgID is
  // still tried when the class id fails.
  bool failed = result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND;
  if (entry.progId) {
    result = RegDeleteTreeA(HKEY_CLASSES_ROOT, entry.progId);
    failed = failed || (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND);
  }
  return failed ? SELFREG_E_CLASS : S_OK;
}

HMODULE thisModule() {
  HMODULE module = nullptr;
  // The function's own address identifies the DLL or program it is linked into. The reference
  // count is left alone, so the caller must not free the handle.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&thisModule), &module);
  return module;
}

}  // namespace tolmeris::win
