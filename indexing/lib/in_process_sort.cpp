#include "in_process_sort.h"

#include "external_sort.h"

namespace tolmeris::indexing {

namespace {

// Watches the merges for the user's interruption.
class HostObserver : public sorting::SortObserver {
 public:
  explicit HostObserver(IndexingHost& host) : host_(host) {}
  bool mergeAdvanced(uint64_t) override { return !host_.interrupted(); }

 private:
  IndexingHost& host_;
};

}  // namespace

int sortKeyFileInProcess(FileSystem& fs, const std::string& path, const std::string& runFolder, char separator,
                         IndexingHost& host, const InProcessSort& how) {
  sorting::SortSettings settings;
  settings.runFolder = runFolder;
  settings.separator = separator;
  settings.chunkBytes = how.chunkBytes;
  settings.mergeMemory = uint64_t(64) << 20;
  settings.threads = how.threads ? how.threads : sorting::machineSortThreads();
  HostObserver observer(host);
  const sorting::SortReport report = sorting::sortFile(fs, path, path, settings, &observer);
  switch (report.result) {
    case sorting::SortResult::sorted:
      return 1;
    case sorting::SortResult::cancelled:
      host.beep();
      host.message("S036");
      return 0;
    case sorting::SortResult::failed:
      break;
  }
  switch (report.failure.problem) {
    case sorting::SortProblem::cannotOpen:
      host.message("F002", report.failure.file);
      break;
    case sorting::SortProblem::noMemory:
      host.message("G001");
      break;
    case sorting::SortProblem::badInput:
    case sorting::SortProblem::readError:
      host.message("F003", report.failure.file);
      break;
    default:
      host.message("F008");
      break;
  }
  return -1;
}

}  // namespace tolmeris::indexing
