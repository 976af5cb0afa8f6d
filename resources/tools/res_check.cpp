// Checks the built language sets of one program against each other and
// against the program's manifest (set_consistency.h says what is checked).
//
//   res_check <manifest> <id header> <set name> <module> <preprocessed script> [<set name> <module> <script>]...
#include <fstream>
#include <iostream>
#include <iterator>

#include "resource_image.h"
#include "resource_script.h"
#include "set_consistency.h"

using namespace tolmeris::resources;

namespace {

bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 3) % 3 != 0) {
    std::cerr << "usage: res_check <manifest> <id header> <set name> <module> <script> ...\n";
    return 2;
  }
  std::string manifestText, idHeader;
  if (!readFile(argv[1], &manifestText) || !readFile(argv[2], &idHeader)) {
    std::cerr << "res_check: cannot read " << argv[1] << " or " << argv[2] << "\n";
    return 1;
  }
  std::vector<std::string> problems;
  for (const std::string& p : checkIdHeader(idHeader, {"IDC_"})) problems.push_back(std::string(argv[2]) + ": " + p);
  std::vector<NamedSet> sets;
  for (int i = 3; i < argc; i += 3) {
    NamedSet set;
    set.name = argv[i];
    std::string image, script, error;
    if (!readFile(argv[i + 1], &image) || !readFile(argv[i + 2], &script)) {
      std::cerr << "res_check: cannot read " << argv[i + 1] << " or " << argv[i + 2] << "\n";
      return 1;
    }
    auto entries = readResources(image, &error);
    if (!entries) {
      problems.push_back(set.name + ": " + error);
      continue;
    }
    set.shape = describeSet(*entries);
    set.script = scanScript(script);
    sets.push_back(std::move(set));
  }
  const auto found = checkSets(parseManifest(manifestText), sets);
  problems.insert(problems.end(), found.begin(), found.end());
  for (const std::string& p : problems) std::cerr << "res_check: " << p << "\n";
  return problems.empty() ? 0 : 1;
}
