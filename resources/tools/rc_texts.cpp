// Converts the UTF-8 text headers of one program's resource sets into one
// header per language in the language's code page, for the resource compiler.
// The three languages must hold the same files with the same macro names.
//
//   rc_texts <texts folder> <program folder> <output folder>
//
// reads <texts folder>/{ita,ing,gre}/<program folder>/*.h and writes
// <output folder>/texts_{ita,ing,gre}.h.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "text_source.h"

using namespace tolmeris::resources;
namespace fs = std::filesystem;

namespace {

struct Language {
  const char* folder;
  int codePage;
};

const Language kLanguages[] = {{"ita", 1252}, {"ing", 1252}, {"gre", 1253}};

bool readFolder(const fs::path& folder, TextFiles* files) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    (*files)[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return !ec;
}

// Writes only a changed header, so that the sets are not rebuilt for nothing.
bool writeIfChanged(const fs::path& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out.write(text.data(), static_cast<std::streamsize>(text.size())));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: rc_texts <texts folder> <program folder> <output folder>\n";
    return 2;
  }
  const fs::path texts = argv[1];
  const std::string program = argv[2];
  const fs::path output = argv[3];
  std::vector<TextProblem> problems;
  TextFiles reference;
  std::vector<std::pair<std::string, std::string>> headers;
  for (const Language& language : kLanguages) {
    TextFiles files;
    const fs::path folder = texts / language.folder / program;
    if (!readFolder(folder, &files)) {
      std::cerr << folder.string() << ": cannot be read\n";
      return 1;
    }
    if (&language == &kLanguages[0]) {
      reference = files;
    } else {
      auto differences = compareLanguages(reference, kLanguages[0].folder, files, language.folder);
      problems.insert(problems.end(), differences.begin(), differences.end());
    }
    ConvertedTexts converted = convertTexts(files, language.codePage, language.folder, &problems);
    headers.emplace_back(std::string("texts_") + language.folder + ".h", converted.header);
  }
  for (const TextProblem& p : problems) {
    std::cerr << (texts / program).string() << ": " << p.file;
    if (p.line) std::cerr << ":" << p.line;
    std::cerr << ": " << p.what << "\n";
  }
  if (!problems.empty()) return 1;
  std::error_code ec;
  fs::create_directories(output, ec);
  for (const auto& [name, text] : headers) {
    if (!writeIfChanged(output / name, text)) {
      std::cerr << (output / name).string() << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
