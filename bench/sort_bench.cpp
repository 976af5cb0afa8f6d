// Throughput of the external sort on indexing-like key records, beside the
// platform's sort program on the same records written as fixed-width lines.
//
// Records: field (3 digits), sub-field (3 digits), kind (1 digit), key, NUL,
// record number (4 bytes), word position (4 bytes), each after its 2-byte
// length; keys from a skewed vocabulary of 2- to 20-byte words, some with
// accented letters (bytes above 127), so that frequent words repeat.
// Patterns: random (the order indexing writes them), equal (every key the
// same), sorted and reverse (the random records in order and backwards).
//
//   sort_bench [--dir D] [--sizes 100,1000] [--units 1,32] [--merge-mb M]
//              [--patterns random,equal,sorted,reverse] [--repeat N] [--no-gnu] [--keep]
//              [--check]   (reads each output back: records in order, none lost)
//
// Sizes are in MB of 1,000,000 bytes of records; units are the sort's chunk
// size in 2,000,000 bytes, as its callers give it; the merge memory is what
// ranvel gives (at least 64 MiB) unless --merge-mb says otherwise. MB/s is
// input MB over the wall time of the whole sort (runs, merges, the output
// flushed to disk), files in the page cache.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "buffered_writer.h"
#include "tolmeris/sort/external_sort.h"
#include "tolmeris/sort/sort_record.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/file_system.h"
#include "tolmeris/platform_file_system.h"

#ifdef _WIN32
#include <windows.h>

#include "tolmeris/win/win32_file_system.h"
#else
#include <sys/resource.h>
#endif

using namespace tolmeris;
using namespace tolmeris::sorting;

namespace {

struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return double(next() >> 11) / double(1ull << 53); }
};

std::vector<std::string> makeVocabulary(size_t words, Random& rnd) {
  static const char accented[] = "\xE0\xE8\xE9\xEC\xF2\xF9\xE7";
  std::vector<std::string> out;
  out.reserve(words);
  for (size_t i = 0; i < words; ++i) {
    const size_t length = 2 + static_cast<size_t>(std::min(18.0, -std::log(1 - rnd.unit()) * 5.0));
    std::string w;
    for (size_t j = 0; j < length; ++j) {
      const uint64_t r = rnd.next() % 100;
      if (r < 4)
        w += accented[rnd.next() % 7];
      else if (r < 7)
        w += static_cast<char>('0' + rnd.next() % 10);
      else
        w += static_cast<char>('a' + rnd.next() % 26);
    }
    out.push_back(w);
  }
  return out;
}

class RecordFile {
 public:
  bool open(const std::string& path) {
    file_ = platformFileSystem().open(path, OpenMode::createAlways, Share::none);
    return file_ && writer_.start(file_.get(), size_t(8) << 20);
  }
  bool add(const void* data, size_t size) { return writer_.append(data, size); }
  bool close() {
    const bool ok = writer_.drain();
    file_.reset();
    return ok;
  }
  uint64_t size() const { return writer_.position(); }

 private:
  std::unique_ptr<File> file_;
  BufferedWriter writer_;
};

// The records of one pattern, about `bytes` of them.
bool writeRecords(const std::string& path, uint64_t bytes, bool allEqual) {
  Random rnd{12345};
  static std::vector<std::string> vocabulary = [] {
    Random v{777};
    return makeVocabulary(200000, v);
  }();
  RecordFile out;
  if (!out.open(path)) return false;
  uint8_t record[kMaxRecordBytes];
  int32_t recordNumber = 1;
  int32_t position = 0;
  while (out.size() < bytes) {
    std::string head;
    std::string key;
    if (allEqual) {
      head = "0030000";
      key = "legislazione";
    } else {
      const int field = 1 + static_cast<int>(rnd.next() % 12);
      const int sub = field == 7 ? 1 + static_cast<int>(rnd.next() % 4) : 0;
      const int kind = rnd.next() % 10 == 0 ? 1 : 0;
      char text[16];
      std::snprintf(text, sizeof text, "%03d%03d%d", field, sub, kind);
      head = text;
      const double u = rnd.unit();
      key = vocabulary[static_cast<size_t>(u * u * u * double(vocabulary.size()))];
    }
    const size_t data = head.size() + key.size() + 1 + 8;
    packWord(static_cast<uint32_t>(data), record);
    std::memcpy(record + 2, head.data(), head.size());
    std::memcpy(record + 2 + head.size(), key.data(), key.size());
    record[2 + head.size() + key.size()] = 0;
    packLong(allEqual ? 1 : recordNumber, record + 2 + head.size() + key.size() + 1);
    packLong(position, record + 2 + head.size() + key.size() + 5);
    if (!out.add(record, 2 + data)) return false;
    if (++position == 60) {
      position = 0;
      ++recordNumber;
    }
  }
  return out.close();
}

// Reads every record of a file into memory.
bool readRecords(const std::string& path, std::string* bytes, std::vector<size_t>* offsets) {
  if (!readWholeFile(platformFileSystem(), path, bytes)) return false;
  for (size_t at = 0; at + 2 <= bytes->size(); at += 2 + unpackWord(bytes->data() + at)) offsets->push_back(at);
  return true;
}

bool writeReversed(const std::string& sorted, const std::string& path) {
  std::string bytes;
  std::vector<size_t> offsets;
  if (!readRecords(sorted, &bytes, &offsets)) return false;
  RecordFile out;
  if (!out.open(path)) return false;
  for (size_t i = offsets.size(); i-- > 0;) {
    const size_t at = offsets[i];
    if (!out.add(bytes.data() + at, 2 + unpackWord(bytes.data() + at))) return false;
  }
  return out.close();
}

#ifndef _WIN32
// The same records as fixed-width lines whose byte order (C locale) is the
// records' order: the digits as they are, then the key and its NUL with each
// byte's top bit flipped, in hex and padded with blanks, then the two numbers.
bool writeLines(const std::string& records, const std::string& path, uint64_t* lineBytes) {
  std::string bytes;
  std::vector<size_t> offsets;
  if (!readRecords(records, &bytes, &offsets)) return false;
  RecordFile out;
  if (!out.open(path)) return false;
  static const char hex[] = "0123456789ABCDEF";
  for (size_t at : offsets) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data()) + at + 2;
    const size_t size = unpackWord(bytes.data() + at);
    char line[80];
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, data, 7);
    size_t key = 7;
    for (; key < size - 8; ++key) {
      const uint8_t b = data[key] ^ 0x80;
      line[7 + 2 * (key - 7)] = hex[b >> 4];
      line[8 + 2 * (key - 7)] = hex[b & 15];
    }
    for (size_t i = 0; i < 8; ++i) {
      const uint8_t b = data[size - 8 + i] ^ 0x80;
      line[49 + 2 * i] = hex[b >> 4];
      line[50 + 2 * i] = hex[b & 15];
    }
    line[65] = '\n';
    if (!out.add(line, 66)) return false;
  }
  *lineBytes = out.size();
  return out.close();
}
#endif

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of this process (user and system), in seconds.
double processSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto value = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
  return value(kernel) + value(user);
#else
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
#endif
}

// Processor time of the phases of a sort: runs (read, sort, write) and
// merges (less disturbed by other work on the machine than wall time).
class PhaseClock : public SortObserver {
 public:
  void runsDone(uint64_t) override { runsCpu_ = processSeconds(); }
  double runCpu(double startCpu) const { return runsCpu_ == 0 ? processSeconds() - startCpu : runsCpu_ - startCpu; }

 private:
  double runsCpu_ = 0;
};

// Reads the output back: whole records in the key rule's order, as many as
// the sort counted, and at least the bytes asked for.
bool checkOutput(const std::string& path, uint64_t records, uint64_t bytes) {
  auto file = platformFileSystem().open(path, OpenMode::read);
  uint64_t size = 0;
  if (!file || !file->size(&size) || size < bytes) return false;
  const KeyRule rule(0, 0);
  std::vector<uint8_t> buffer(size_t(8) << 20);
  uint8_t previous[kMaxRecordBytes];
  bool first = true;
  uint64_t count = 0, pos = 0;
  size_t at = 0, end = 0;
  for (;;) {
    if (end - at < kMaxRecordBytes && pos < size) {
      std::memmove(buffer.data(), buffer.data() + at, end - at);
      end -= at;
      at = 0;
      size_t got = 0;
      if (!file->read(pos, buffer.data() + end, buffer.size() - end, &got)) return false;
      pos += got;
      end += got;
    }
    if (at == end) break;
    if (end - at < 2 || end - at < 2u + unpackWord(buffer.data() + at)) return false;
    const uint8_t* record = buffer.data() + at;
    const size_t length = 2 + unpackWord(record);
    if (!first && rule.compare(previous, record) > 0) {
      std::fprintf(stderr, "out of order at record %llu\n", static_cast<unsigned long long>(count));
      return false;
    }
    std::memcpy(previous, record, length);
    first = false;
    at += length;
    ++count;
  }
  if (count != records) std::fprintf(stderr, "%llu records read back\n", static_cast<unsigned long long>(count));
  return count == records;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) out.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

std::string defaultFolder() {
#ifdef _WIN32
  char buffer[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, buffer);
  std::string folder(buffer, n);
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
#else
  const char* tmp = std::getenv("TMPDIR");
  return tmp ? tmp : "/tmp";
#endif
}

struct Options {
  std::string dir = defaultFolder();
  std::vector<std::string> sizes = {"100", "1000"};
  std::vector<std::string> units = {"1", "32"};
  uint64_t mergeMegabytes = 0;
  std::vector<std::string> patterns = {"random", "equal", "sorted", "reverse"};
  int repeat = 1;
  bool gnu = true;
  bool keep = false;
  bool check = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    bool takesValue = true;
    if (a == "--dir") {
      o.dir = value;
    } else if (a == "--sizes") {
      o.sizes = split(value);
    } else if (a == "--units") {
      o.units = split(value);
    } else if (a == "--merge-mb") {
      o.mergeMegabytes = std::strtoull(value.c_str(), nullptr, 10);
    } else if (a == "--patterns") {
      o.patterns = split(value);
    } else if (a == "--repeat") {
      o.repeat = std::max(1, std::atoi(value.c_str()));
    } else {
      takesValue = false;
      if (a == "--no-gnu") {
        o.gnu = false;
      } else if (a == "--keep") {
        o.keep = true;
      } else if (a == "--check") {
        o.check = true;
      } else {
        std::fprintf(stderr, "unknown option %s\n", a.c_str());
        std::exit(2);
      }
    }
    if (takesValue) ++i;
  }
#ifdef _WIN32
  o.gnu = false;
#endif
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const std::string base = o.dir + kPathSeparator + "sortbench";
  platformFileSystem().makeDirectory(base);
  const std::string runs = base + kPathSeparator + "runs";
  const std::string input = base + kPathSeparator + "input.srt";
  const std::string output = base + kPathSeparator + "output.srt";
  const std::string sortedCopy = base + kPathSeparator + "sorted.srt";
  std::printf("%-6s %-8s %6s %9s %8s %6s %8s %8s %6s %6s %7s %8s %8s\n", "MB", "pattern", "units", "records", "seconds",
              "cpu s", "runs cpu", "mrg cpu", "MB/s", "runs", "passes", "temp MB", "vs rand");
  for (const std::string& sizeText : o.sizes) {
    const uint64_t bytes = std::strtoull(sizeText.c_str(), nullptr, 10) * 1000000ull;
    for (const std::string& unitsText : o.units) {
      const uint64_t units = std::strtoull(unitsText.c_str(), nullptr, 10);
      double randomSeconds = 0;
      for (const std::string& pattern : o.patterns) {
        bool made = false;
        if (pattern == "random" || pattern == "equal") {
          made = writeRecords(input, bytes, pattern == "equal");
        } else {
          SortSettings big;
          big.chunkBytes = uint64_t(1) << 30;
          big.runFolder = runs;
          big.separator = kPathSeparator;
          made = writeRecords(input, bytes, false) &&
                 sortFile(platformFileSystem(), input, sortedCopy, big).result == SortResult::sorted &&
                 (pattern == "sorted" ? platformFileSystem().rename(sortedCopy, input, true)
                                      : writeReversed(sortedCopy, input));
        }
        if (!made) {
          std::fprintf(stderr, "cannot write the %s input in %s\n", pattern.c_str(), base.c_str());
          return 1;
        }
        SortSettings settings;
        settings.chunkBytes = units * 2000000ull;
        // As ranvel sets it unless given: at least 64 MiB of merge buffers.
        settings.mergeMemory =
            o.mergeMegabytes ? o.mergeMegabytes * 1000000ull : std::max(settings.chunkBytes, uint64_t(64) << 20);
        settings.runFolder = runs;
        settings.separator = kPathSeparator;
        for (int time = 0; time < o.repeat; ++time) {
          PhaseClock clock;
          const double cpuStart = processSeconds();
          const auto start = std::chrono::steady_clock::now();
          const SortReport report = sortFile(platformFileSystem(), input, output, settings, &clock);
          const double s = seconds(start);
          const double cpu = processSeconds() - cpuStart;
          const double runCpu = clock.runCpu(cpuStart);
          if (report.result != SortResult::sorted) {
            std::fprintf(stderr, "sort failed (%d) on %s\n", int(report.failure.problem), report.failure.file.c_str());
            return 1;
          }
          if (o.check && !checkOutput(output, report.records, bytes)) return 1;
          if (pattern == "random") randomSeconds = s;
          std::printf("%-6s %-8s %6llu %9llu %8.2f %6.2f %8.2f %8.2f %6.0f %6llu %7llu %8.0f %8.2f\n", sizeText.c_str(),
                      pattern.c_str(), static_cast<unsigned long long>(units),
                      static_cast<unsigned long long>(report.records), s, cpu, runCpu, cpu - runCpu,
                      double(bytes) / 1e6 / s, static_cast<unsigned long long>(report.runs),
                      static_cast<unsigned long long>(report.mergePasses), double(report.peakTempBytes) / 1e6,
                      randomSeconds > 0 ? s / randomSeconds : 0.0);
          std::fflush(stdout);
        }
      }
    }
#ifndef _WIN32
    if (o.gnu) {
      // The platform's sort on the same random records as fixed-width lines,
      // with the memory of the largest chunk setting (chunk and offset list).
      const std::string lines = base + kPathSeparator + "input.txt";
      const std::string sortedLines = base + kPathSeparator + "output.txt";
      uint64_t lineBytes = 0;
      if (!writeRecords(input, bytes, false) || !writeLines(input, lines, &lineBytes)) return 1;
      uint64_t maxUnits = 0;
      for (const std::string& u : o.units) maxUnits = std::max<uint64_t>(maxUnits, std::strtoull(u.c_str(), 0, 10));
      const uint64_t memory = 2 * maxUnits * 2000000ull;
      for (const char* parallel : {"--parallel=1", ""}) {
        char command[1024];
        std::snprintf(command, sizeof command, "LC_ALL=C sort %s -S %llub -T %s -o %s %s", parallel,
                      static_cast<unsigned long long>(memory), base.c_str(), sortedLines.c_str(), lines.c_str());
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command) != 0) {
          std::fprintf(stderr, "failed: %s\n", command);
          return 1;
        }
        const double s = seconds(start);
        std::printf("GNU sort %s -S %lluMB on %s MB of records (%.0f MB of lines): %.2f s, %.0f MB/s of records\n",
                    *parallel ? parallel : "(threads by default)", static_cast<unsigned long long>(memory / 1000000),
                    sizeText.c_str(), double(lineBytes) / 1e6, s, double(bytes) / 1e6 / s);
        std::fflush(stdout);
      }
      platformFileSystem().remove(lines);
      platformFileSystem().remove(sortedLines);
    }
#endif
  }
  if (!o.keep) {
    for (const std::string& f : {input, output, sortedCopy}) platformFileSystem().remove(f);
  }
  return 0;
}
