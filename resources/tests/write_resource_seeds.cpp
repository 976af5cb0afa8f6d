// Writes module images for resource_image_fuzz to start from, laid out as
// the resource compiler and the linker lay them out: a language set's
// dialog, menu, accelerator table, string block and bitmap, in the three
// languages, and a module with the dialogs of each kind of control.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "resource_fixtures.h"

using namespace tolmeris::resources;

namespace {

std::vector<ResourceEntry> languageSet(uint16_t language) {
  const std::vector<test::FixtureMenuItem> menu = {
      {0, 0x10, 0, "&File"}, {1, 0, 200, "&Open"}, {1, 0, 0, ""},      {1, 0x10, 0, "Sub"},
      {2, 1, 202, "New"},    {1, 0, 210, "&Exit"}, {0, 0x10, 0, "&?"}, {1, 0, 274, "About"},
  };
  return {
      {kDialogType, "QUERY1BOX", language,
       test::dialogEx(0x80C80000, "Query",
                      {{301, "scrollValore"}, {334, "#129"}, {0xFFFF, "#130", 0x50000000, "Campo"}, {1, "#128", 0x50010001, "OK"}})},
      {kMenuType, "MAINMENU", language, test::menu(menu)},
      {kAcceleratorType, "ACCELERATORI", language, test::accelerators({{0x09, 'F', 237}, {0x01, 0x74, 219}})},
      {kStringType, "#9", language, test::stringBlock({"Tolmeris", "", "Archivio"})},
      {kBitmapType, "INFO", language, "BM"},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::pair<std::string, std::string>> seeds;
  for (const auto& [name, language] : std::vector<std::pair<std::string, uint16_t>>{
           {"italian", 1040}, {"english", 1033}, {"greek", 1032}})
    seeds.push_back({name, test::moduleImage(languageSet(language))});
  std::vector<ResourceEntry> controls;
  uint16_t id = 100;
  for (const char* cls : {"#128", "#129", "#130", "#131", "#132", "#133", "scrollValore", "EDITLIST"})
    controls.push_back({kDialogType, "#" + std::to_string(id++), 1040, test::dialogEx(0x80C80000, cls, {{1, cls}})});
  seeds.push_back({"controls", test::moduleImage(controls)});
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return 1;
  }
  return 0;
}
