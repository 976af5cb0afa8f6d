/*
 * Runs the indexer through a shell, gathering its output and exit status, and reads and writes
 * whole disk files in binary mode.
 */
#include "tolm_index_program.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tolmeris::test {

RunnerOutput runIndexer(const std::string& arguments) {
  RunnerOutput out;
  // The shell splits the arguments, so a caller has to quote a path with blanks.
  FILE* pipe = popen((std::string(TOLM_INDEX_PROGRAM) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string readDiskFile(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeDiskFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tolmeris::test
