// Libraries that the suite binds at the moment of use: load by file name,
// look the export up by name, call it, free the library. A library or export
// that cannot be had shows "G007" with the library's file name.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <utility>

namespace tolmeris::win {

// A library loaded by name for as long as this object lives.
class LoadedLibrary {
 public:
  // Loads `file`; on failure shows "G007" (with `session` for the language)
  // and holds nothing.
  LoadedLibrary(const char* file, HGLOBAL session);
  // The same for a program that shows its messages its own way:
  // `reportMissing` shows "G007" with the file's name.
  LoadedLibrary(const char* file, std::function<void()> reportMissing);
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary();

  explicit operator bool() const { return module_ != nullptr; }
  HMODULE module() const { return module_; }

  // The export `name` as a function of type F; on failure shows "G007" and
  // gives nullptr.
  template <typename F>
  F get(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(lookUp(name)));
  }

 private:
  FARPROC lookUp(const char* name);

  HMODULE module_ = nullptr;
  std::function<void()> reportMissing_;
};

// Loads `file`, calls its export `name` with `args` and frees the library.
// nullopt when the library or the export is missing ("G007" shown).
template <typename F, typename... Args>
auto callByName(HGLOBAL session, const char* file, const char* name, Args&&... args)
    -> std::optional<decltype(std::declval<F>()(std::forward<Args>(args)...))> {
  LoadedLibrary library(file, session);
  if (!library) return std::nullopt;
  F function = library.get<F>(name);
  if (!function) return std::nullopt;
  return function(std::forward<Args>(args)...);
}

}  // namespace tolmeris::win
