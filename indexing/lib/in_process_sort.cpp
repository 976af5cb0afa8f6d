#include "in_process_sort.h"

#include "tolmeris/byte_order.h"

namespace tolmeris::indexing {

namespace {

sorting::SortSettings settingsFor(const std::string& runFolder, char separator, const InProcessSort& how) {
  sorting::SortSettings settings;
  settings.runFolder = runFolder;
  settings.separator = separator;
  settings.chunkBytes = how.chunkBytes;
  settings.mergeMemory = uint64_t(64) << 20;
  settings.threads = how.threads ? how.threads : sorting::machineSortThreads();
  return settings;
}

// What the sort's report comes to for the run: 1 sorted, 0 interrupted,
// -1 failure, both told with the sort's codes.
int reportSort(const sorting::SortReport& report, IndexingHost& host) {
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

}  // namespace

int sortKeyFileInProcess(FileSystem& fs, const std::string& path, const std::string& runFolder, char separator,
                         IndexingHost& host, const InProcessSort& how) {
  const sorting::SortSettings settings = settingsFor(runFolder, separator, how);
  SortInterruption observer(host);
  return reportSort(sorting::sortFile(fs, path, path, settings, &observer), host);
}

SortedKeyFile::SortedKeyFile(FileSystem& fs, const std::string& runFolder, char separator, IndexingHost& host,
                             const InProcessSort& how)
    : host_(host),
      settings_(settingsFor(runFolder, separator, how)),
      observer_(host),
      reader_(fs, settings_, &observer_) {}

int SortedKeyFile::open(const std::string& path) {
  return reportSort(reader_.open(path), host_);
}

int sortKeyFileForReadingInProcess(FileSystem& fs, const std::string& path, const std::string& runFolder,
                                   char separator, IndexingHost& host, std::unique_ptr<SortedSource>* keys,
                                   const InProcessSort& how) {
  auto file = std::make_unique<SortedKeyFile>(fs, runFolder, separator, host, how);
  const int result = file->open(path);
  if (result == 1) *keys = std::move(file);
  return result;
}

SourceStatus SortedKeyFile::next(SortRecord* record) {
  const uint8_t* at = reader_.next();
  if (!at) return reader_.failure() ? SourceStatus::ioError : SourceStatus::end;
  const size_t length = unpackWord(at);
  read_ += 2 + length;
  return keyindex::parseSortRecord({at + 2, length}, record) ? SourceStatus::record : SourceStatus::damaged;
}

}  // namespace tolmeris::indexing
