// Checks the built language sets of one program against each other and
// against the program's manifest (set_consistency.h says what is checked).
//
// The id header is the shared one, which includes one header per subsystem.
//
//   res_check <manifest> <id header> <set name> <module> <preprocessed script> [<set name> <module> <script>]...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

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

// The shared id header and every subsystem header it includes (found from
// the include folder above it), checked together; a header of the
// subsystems' folder that it does not include is a problem too.
std::vector<std::string> idHeaderProblems(const std::filesystem::path& shared, const std::string& sharedText) {
  std::vector<std::string> problems;
  const std::filesystem::path root = shared.parent_path().parent_path();
  std::vector<IdHeader> headers = {{shared.filename().string(), sharedText}};
  std::set<std::filesystem::path> included;
  for (const std::string& name : includedIdHeaders(sharedText)) {
    const std::filesystem::path path = root / name;
    IdHeader header{path.filename().string(), {}};
    if (!readFile(path.string(), &header.text)) {
      problems.push_back(shared.string() + ": cannot read the included " + path.string());
      continue;
    }
    included.insert(path.lexically_normal());
    headers.push_back(std::move(header));
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(shared.parent_path() / "ids", ec)) {
    if (entry.path().extension() == ".h" && !included.count(entry.path().lexically_normal())) {
      problems.push_back(shared.string() + ": does not include " + entry.path().string());
    }
  }
  for (const std::string& p : checkIdHeaders(headers, {"IDC_"})) problems.push_back(p);
  return problems;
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
  for (const std::string& p : idHeaderProblems(argv[2], idHeader)) problems.push_back(p);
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
