/*
 * Loads a language's resource DLL and keeps it just when it carries the program's menu in the
 * wanted language. A file that fails to load and a DLL holding another set end alike: message G007
 * names the set's standard file and the caller gets null. On success the caller holds the module
 * handle and owes it a FreeLibrary.
 */
#include "tolmeris/win/resource_set_loader.h"

#include "tolmeris/notelk.h"

namespace tolmeris::win {

namespace {

struct LanguageSearch {
  WORD wanted;
  bool found;
};

BOOL CALLBACK noteLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
  auto* search = reinterpret_cast<LanguageSearch*>(param);
  if (language == search->wanted) search->found = true;
  return TRUE;
}

// A set of the program carries the program's menu in the set's language.
bool isExpectedSet(HMODULE module, int language, resources::ResourceProgram program) {
  LanguageSearch search{resources::resourceSetLanguageTag(language, program), false};
  const char* menu = program == resources::ResourceProgram::main ? "MAINMENU" : "DEFMENU";
  // A module without that menu makes no callbacks, so `found` stays false and the set is rejected.
  EnumResourceLanguagesA(module, MAKEINTRESOURCEA(4) /* RT_MENU */, menu, noteLanguage,
                         reinterpret_cast<LONG_PTR>(&search));
  return search.found;
}

}  // namespace

HMODULE loadResourceSetFrom(const char* path, int language, resources::ResourceProgram program, HGLOBAL session) {
  HMODULE module = LoadLibraryA(path);
  if (module && !isExpectedSet(module, language, program)) {
    FreeLibrary(module);
    module = nullptr;
  }
  if (!module) messErrore("G007", resources::resourceSetFile(language, program), session);
  return module;
}

HMODULE loadResourceSet(int language, resources::ResourceProgram program, HGLOBAL session) {
  return loadResourceSetFrom(resources::resourceSetFile(language, program), language, program, session);
}

}  // namespace tolmeris::win
