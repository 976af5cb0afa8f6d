// Folders: the texts of 1,000 records composed from their display lines and
// saved as folders of text windows, 99 windows a folder (11 folders), each
// save staging every companion and the folder file, flushed, and moving them
// over the live ones; then one full folder saved again over itself.
//
//   folder_save_bench [records, default 1000] [lines a record, default 30]
//
// Target: the 1,000 records composed and saved under 2 s natively.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "folder_file.h"
#include "tolmeris/platform_file_system.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

int main(int argc, char** argv) {
  const size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
  const size_t linesEach = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 30;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "folder_save_bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string directory = folder.string() + "/";
  FileSystem& fs = platformFileSystem();

  const auto start = Clock::now();
  std::vector<frame::FolderText> texts;
  size_t saved = 0, bytes = 0, folders = 0;
  for (size_t r = 1; r <= records; ++r) {
    std::vector<frame::DisplayLine> lines;
    for (size_t l = 0; l < linesEach; ++l) {
      lines.push_back({"Art. " + std::to_string(l) + " del record " + std::to_string(r) +
                           ": la regione concede contributi per il bilancio dell'anno",
                       static_cast<int32_t>(l / 2 + 1)});
    }
    texts.push_back({"Copia " + std::to_string(texts.size() + 1), frame::joinDisplayLines(lines, frame::GroupBreak::onChange)});
    bytes += texts.back().text.size();
    if (texts.size() == frame::kMostFolderTexts || r == records) {
      const std::string name = "Cartella " + std::to_string(++folders);
      if (frame::saveFolder(fs, directory, name, texts).status != frame::FolderStatus::ok) {
        std::fprintf(stderr, "folder %s cannot be saved\n", name.c_str());
        return 1;
      }
      saved += texts.size();
      texts.clear();
    }
  }
  const double whole = ms(start);
  std::printf("%zu records (%zu bytes of text) composed and saved in %zu folders: %.1f ms\n", saved, bytes, folders,
              whole);

  std::vector<frame::FolderText> full;
  if (frame::readFolder(fs, directory, "Cartella 1", &full).status != frame::FolderStatus::ok) return 1;
  std::vector<double> again;
  for (int round = 0; round < 10; ++round) {
    const auto at = Clock::now();
    if (frame::saveFolder(fs, directory, "Cartella 1", full).status != frame::FolderStatus::ok) return 1;
    again.push_back(ms(at));
  }
  bench::report("a folder of 99 texts saved over itself", again);
  std::filesystem::remove_all(folder);
  std::printf("target: 1,000 records under 2000 ms: %s\n", whole < 2000 ? "met" : "missed");
  return 0;
}
