/*
 * Runs the sort library over the key work file, either rewriting it sorted or handing out its
 * records one by one as a SortedSource. Both ways share one set of settings and turn the sort's
 * report into 1, 0 or -1 after telling the host, so a caller need not report again. For reading,
 * open must have returned 1 before next is called.
 */
#include "tolmeris/indexing/in_process_sort.h"

#include <algorithm>

#include "tolmeris/byte_order.h"

namespace tolmeris::indexing {

namespace {

sorting::SortSettings settingsFor(const std::string& runFolder, char separator, const InProcessSort& how) {
  sorting::SortSettings settings;
  settings.runFolder = runFolder;
  settings.separator = separator;
  settings.mergeMemory = uint64_t(64) << 20;
  settings.threads = how.threads ? how.threads : sorting::machineSortThreads();
  // Unless given, a chunk is 256 MB divided by the threads, kept between 2,000,000 bytes and 64
  // MB: 8 threads get 32 MB each, 2 threads would get 128 MB and are held to 64. The inner max
  // keeps a thread count of 0 from dividing by zero.
  settings.chunkBytes = how.chunkBytes ? how.chunkBytes
                                       : std::clamp<uint64_t>((uint64_t{256} << 20) / std::max(settings.threads, 1u),
                                                              2'000'000, uint64_t{64} << 20);
  return settings;
}

// Tells why the sort stopped, with the system's codes.
void tellSortFailure(const sorting::SortFailure& failure, IndexingHost& host) {
  switch (failure.problem) {
    case sorting::SortProblem::cannotOpen:
      host.message("F002", failure.file);
      break;
    case sorting::SortProblem::noMemory:
      host.message("G001");
      break;
    case sorting::SortProblem::badInput:
    case sorting::SortProblem::readError:
      host.message("F003", failure.file);
      break;
    default:
      host.message("F008");
      break;
  }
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
  tellSortFailure(report.failure, host);
  return -1;
}

}  // namespace

int sortKeyFileInProcess(FileSystem& fs, const std::string& path, const std::string& runFolder, char separator,
                         IndexingHost& host, const InProcessSort& how) {
  const sorting::SortSettings settings = settingsFor(runFolder, separator, how);
  SortInterruption observer(host);
  return reportSort(sorting::sortFile(fs, path, path, settings, &observer), host);
}

// reader_ is built from settings_ and the address of observer_, so the class must declare both
// before it: members are built in declaration order, whatever the order of this list.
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
  // Ownership passes to the caller only after a successful open; otherwise `*keys` stays as it was
  // and the reader is destroyed here.
  if (result == 1) *keys = std::move(file);
  return result;
}

SourceStatus SortedKeyFile::next(SortRecord* record) {
  const uint8_t* at = reader_.next();
  if (!at) {
    if (!reader_.failure()) return SourceStatus::end;
    // A run that cannot be read, or memory gone, mid-way: the user is told
    // which (the work file itself is gone by now).
    tellSortFailure(reader_.failure(), host_);
    return SourceStatus::told;
  }
  const size_t length = unpackWord(at);
  // Counts the two length bytes too, so that a record of 30 bytes adds 32, as the other sources
  // count theirs. A record that fails to parse is counted as well.
  read_ += 2 + length;
  return keyindex::parseSortRecord({at + 2, length}, record) ? SourceStatus::record : SourceStatus::damaged;
}

}  // namespace tolmeris::indexing
