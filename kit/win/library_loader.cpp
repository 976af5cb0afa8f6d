/*
 * Keeps a DLL loaded for the life of an object and looks up its functions. The callback, if given,
 * runs when the library does not load and for each function not found.
 */
#include "tolmeris/win/library_loader.h"

#include <utility>

namespace tolmeris::win {

LoadedLibrary::LoadedLibrary(const char* file, std::function<void()> reportMissing)
    : reportMissing_(std::move(reportMissing)) {
  module_ = LoadLibraryA(file);
  if (!module_ && reportMissing_) reportMissing_();
}

LoadedLibrary::~LoadedLibrary() {
  if (module_) FreeLibrary(module_);
}

FARPROC LoadedLibrary::lookUp(const char* name) {
  // The constructor has already reported the missing library, so this stays silent.
  if (!module_) return nullptr;
  FARPROC f = GetProcAddress(module_, name);
  if (!f && reportMissing_) reportMissing_();
  return f;
}

}  // namespace tolmeris::win
