// The headless runner as a program on a database folder on disk, for the
// tests that run it as its callers do: its exit status and what it prints,
// and the files it reads and writes.
#pragma once

#include <filesystem>
#include <string>

namespace tolmeris::test {

struct RunnerOutput {
  int status = -1;  // -1 when the program could not be started or did not exit
  std::string text;  // standard output and standard error together
};
// Runs tolm-index with `arguments` and waits for its end.
RunnerOutput runIndexer(const std::string& arguments);

std::string readDiskFile(const std::filesystem::path& path);
// Writes `bytes` as the whole file, making its folders first.
void writeDiskFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tolmeris::test
