/*
 * Maps a language number and a program to a resource DLL's file name and a language tag; both
 * lookups share one index, so all four tables must keep the same order.
 */
#include "tolmeris/resources/resource_sets.h"

namespace tolmeris::resources {

namespace {

// Any number but 101 and 102 gets index 0.
int setIndex(int language) {
  return language == 101 ? 1 : language == 102 ? 2 : 0;
}

}  // namespace

const char* resourceSetFile(int language, ResourceProgram program) {
  static const char* const kMain[] = {"pelith.dll", "sanvith.dll", "morvith.dll"};
  static const char* const kDefinition[] = {"kelnot.dll", "kelmar.dll", "kelvor.dll"};
  return (program == ResourceProgram::main ? kMain : kDefinition)[setIndex(language)];
}

uint16_t resourceSetLanguageTag(int language, ResourceProgram program) {
  static const uint16_t kMain[] = {1040, 1033, 1032};
  static const uint16_t kDefinition[] = {1040, 1040, 1032};
  return (program == ResourceProgram::main ? kMain : kDefinition)[setIndex(language)];
}

}  // namespace tolmeris::resources
