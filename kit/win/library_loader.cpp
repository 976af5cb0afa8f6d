#include "tolmeris/win/library_loader.h"

#include "tolmeris/notelk.h"

namespace tolmeris::win {

LoadedLibrary::LoadedLibrary(const char* file, HGLOBAL session) : file_(file), session_(session) {
  module_ = LoadLibraryA(file);
  if (!module_) messErrore("G007", file, session);
}

LoadedLibrary::~LoadedLibrary() {
  if (module_) FreeLibrary(module_);
}

FARPROC LoadedLibrary::lookUp(const char* name) {
  if (!module_) return nullptr;
  FARPROC f = GetProcAddress(module_, name);
  if (!f) messErrore("G007", file_, session_);
  return f;
}

}  // namespace tolmeris::win
