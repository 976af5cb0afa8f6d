// Several users of one database at once, each a process of its own under one
// Windows (or Wine) session: readers that query it as the main program does,
// and an indexer that adds batches of records with tolm-index beside them.
//
//   multiuser_bench [--seconds N] [--readers N] [--rate QUERIES_PER_SECOND]
//                   [--records N] [--batch N] [--every SECONDS] [--test]
//                   [--runner-without-wait]
//
// Defaults: 600 s, 4 readers at 1 query a second each, 20,000 records to
// start with, 200 records added every 3 s. A reader's query follows the
// program's own path: the change check of the definition (testVariazioni),
// the refresh of the session (refreshDatabase), then helvar.dll bound by
// name for the one query (search) and freed again. The records are made so
// that the count of every query is known for any record number: each count
// is checked against the count at the session's next record number.
//
// Printed: queries run, p50 / p99 / max query time, wrong counts, the
// messages the readers got, the indexing runs, their waits for the database
// lock and the runs refused. With --test the exit status is 1 when a count
// was wrong, a reader got a message ("F002" or any other) or an indexing run
// did not end; the times are printed, never judged. --runner-without-wait
// calls tolm-index without its --wait option, for a runner that has none.
//
// Internal modes, started by the program itself:
//   multiuser_bench --reader ROOT SECONDS RATE SEED OUTPUT
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "database_builder.h"
#include "indexing_fixtures.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/helvar.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

constexpr int kCode = 1;

// ---- The records and the counts of the queries ----

// Record r holds "comune" and, in this order, "alfa" when r is even, "beta"
// when r is a multiple of 3, "gamma" of 5, "delta" of 7; then words that
// vary, so that the index has a body of keys.
std::vector<std::vector<std::string>> records(int first, int count) {
  static const char* filler[] = {"regione", "bilancio", "tributi", "lavoro", "sanita",  "ambiente", "trasporti",
                                 "scuola",  "cultura",  "energia", "acqua",  "foreste", "pesca",    "turismo"};
  std::vector<std::vector<std::string>> out;
  for (int r = first; r < first + count; ++r) {
    std::string title = "comune";
    if (r % 2 == 0) title += " alfa";
    if (r % 3 == 0) title += " beta";
    if (r % 5 == 0) title += " gamma";
    if (r % 7 == 0) title += " delta";
    for (int w = 0; w < 24; ++w)
      title += std::string(" ") + filler[(r * 7 + w * 3) % 14] + std::to_string((r + w) % 50);
    out.push_back({title, std::to_string(r) + "/2026"});
  }
  return out;
}

struct Query {
  const char* text;
  int64_t (*count)(int64_t records);  // the records 1 .. records that it finds
};

const Query kQueries[] = {
    {"TIT='comune'#", [](int64_t n) { return n; }},
    {"TIT='alfa'#", [](int64_t n) { return n / 2; }},
    {"TIT='beta'; TIT='gamma'#", [](int64_t n) { return n / 15; }},
    {"OR(TIT='gamma'; TIT='delta')#", [](int64_t n) { return n / 5 + n / 7 - n / 35; }},
    {"TIT=-'alfa'#", [](int64_t n) { return n - n / 2; }},
    {"TIT='alfa beta'#", [](int64_t n) { return n / 6; }},
    {"TIT='delta'; TIT=-'beta'#", [](int64_t n) { return n / 7 - n / 21; }},
};
constexpr size_t kQueryCount = sizeof kQueries / sizeof kQueries[0];

// ---- Helpers ----

std::string programPath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

double nowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Starts a program with its standard output (and error) into `output`.
HANDLE start(const std::string& command, const std::string& output) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = si.hStdError = out;
  PROCESS_INFORMATION pi{};
  std::string line = command;
  const BOOL ok =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(out);
  if (!ok) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

DWORD finish(HANDLE process) {
  DWORD status = 99;
  if (WaitForSingleObject(process, 600000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &status);
  CloseHandle(process);
  return status;
}

// ---- A reader ----

int reader(const std::string& root, int seconds, double rate, int seed, const std::string& output) {
  std::ofstream out(output);
  // The messages of this user go into a log, as codes, instead of boxes.
  const std::string log = output + ".messages";
  DeleteFileA(log.c_str());
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_LOG", log.c_str());
  test::Session session;
  session.setDatabaseRoot(root);
  session.setLocalRoot(root + "\\local");
  session.setDatabaseCode(kCode);
  HMODULE resources = LoadLibraryA("sanvith.dll");  // the wait dialog's template
  {
    win::Locked<SessioneDB> s(session.handle());
    s->resourceLibrary = resources;
  }
  initLib(nullptr, resources, session.handle());
  if (leggiInfo(nullptr, session.handle()) != 1) {
    out << "open failed\n";
    return 1;
  }
  const double period = 1000.0 / rate;
  const double begin = nowMs();
  double next = begin + period * (seed % 7) / 7.0;  // readers out of step
  for (size_t i = static_cast<size_t>(seed);; ++i) {
    double now = nowMs();
    if (now - begin >= seconds * 1000.0) break;
    if (next > now) Sleep(static_cast<DWORD>(next - now));
    next += period;
    const Query& q = kQueries[i % kQueryCount];
    const double t0 = nowMs();
    LONG count = 0;
    LONG changed = testVariazioni(nullptr, session.handle(), &count);
    LONG refreshed = changed == 0   ? refreshDatabase(nullptr, session.handle(), 0, 0)
                     : changed == 1 ? refreshDatabase(nullptr, session.handle(), 1, count)
                                    : -1;
    LONG found = -1;
    int32_t nextRecord = session.fields().nextRecord;
    if (refreshed == 1) {
      HMODULE engine = LoadLibraryA("helvar.dll");
      auto search = engine
                        ? reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(engine, "search")))
                        : nullptr;
      if (search) found = search(q.text, session.handle(), nullptr, 1);
      if (engine) FreeLibrary(engine);
    }
    const double t1 = nowMs();
    out << (t1 - t0) << ' ' << nextRecord << ' ' << (refreshed == 1 ? q.count(nextRecord - 1) : -1) << ' ' << found
        << ' ' << (i % kQueryCount) << '\n';
  }
  out.flush();
  if (resources) FreeLibrary(resources);
  return 0;
}

// ---- The run ----

struct Options {
  int seconds = 600;
  int readers = 4;
  double rate = 1;
  int records = 20000;
  int batch = 200;
  double every = 3;
  bool test = false;
  bool runnerWaits = true;
};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int coordinate(const Options& o) {
  test::TempDir dir;
  const std::string root = dir.path();
  const std::string bin = programPath().substr(0, programPath().find_last_of('\\') + 1);
  const std::string indexer =
      "\"" + bin + "tolm-index.exe\" " + (o.runnerWaits ? "--wait 120 " : "") + "\"" + root + "\" 001 ";

  // The database: a full-text title with word positions kept, and a number.
  test::FixtureDatabase db;
  db.code = kCode;
  db.fields = {test::field(1, "Titolo", "TIT", kFullText, 2000), test::field(2, "Numero", "NUM", kAlphanumeric, 12)};
  db.withFormLayout = false;
  test::writeFixtureDatabase(root, db);
  CreateDirectoryA((root + "\\local").c_str(), nullptr);
  const std::string fdef = root + "\\tolm_001\\fdef.def";
  std::string definition = test::readFile(fdef);
  definition[definition::kWordPositions] = 1;
  test::writeFile(fdef, definition);

  std::printf(
      "multi-user benchmark: %d readers at %.1f queries/s each, %d records to start with, %d added every %.1f s, "
      "%d s\n",
      o.readers, o.rate, o.records, o.batch, o.every, o.seconds);
  const std::string input = root + "\\batch.dat";
  test::writeFile(input, test::dumpInput(records(1, o.records)));
  const double loadStart = nowMs();
  if (DWORD status = finish(start(indexer + "\"" + input + "\"", root + "\\load.txt")); status != 0) {
    std::printf("the first indexing run failed (status %lu):\n%s\n", static_cast<unsigned long>(status),
                readText(root + "\\load.txt").c_str());
    return 1;
  }
  std::printf("first run: %d records indexed in %.1f s\n", o.records, (nowMs() - loadStart) / 1000);
  std::fflush(stdout);

  std::vector<HANDLE> readers;
  for (int i = 0; i < o.readers; ++i) {
    const std::string out = root + "\\reader" + std::to_string(i) + ".txt";
    readers.push_back(start("\"" + programPath() + "\" --reader \"" + root + "\" " + std::to_string(o.seconds) + " " +
                                std::to_string(o.rate) + " " + std::to_string(i) + " \"" + out + "\"",
                            out + ".console"));
  }

  // The indexer: a batch every few seconds while the readers run.
  int next = o.records + 1;
  int runs = 0, refused = 0, lockWaits = 0;
  std::vector<double> waits, runTimes, holds;
  std::map<std::string, int> indexerMessages;
  const double begin = nowMs();
  while (nowMs() - begin < o.seconds * 1000.0 - o.every * 1000.0) {
    const double due = nowMs() + o.every * 1000.0;
    test::writeFile(input, test::dumpInput(records(next, o.batch)));
    const double t0 = nowMs();
    const std::string output = root + "\\run" + std::to_string(runs) + ".txt";
    const DWORD status = finish(start(indexer + "\"" + input + "\"", output));
    runTimes.push_back(nowMs() - t0);
    ++runs;
    const std::string text = readText(output);
    if (status == 0) {
      next += o.batch;
    } else {
      ++refused;
      std::printf("indexing run %d: status %lu\n%s\n", runs, static_cast<unsigned long>(status), text.c_str());
    }
    double waited = 0;
    if (const size_t at = text.find("database lock taken after "); at != std::string::npos) {
      waited = std::atof(text.c_str() + at + 26) * 1000;
      ++lockWaits;
    }
    waits.push_back(waited);
    if (const size_t at = text.find("database lock held for "); at != std::string::npos)
      holds.push_back(std::atof(text.c_str() + at + 23) * 1000);
    for (const char* code : {"F002", "F003", "F008", "S044", "G001"})
      if (text.find(std::string(code) + " ") != std::string::npos) ++indexerMessages[code];
    const double now = nowMs();
    if (due > now) Sleep(static_cast<DWORD>(due - now));
  }

  std::vector<double> times;
  int wrong = 0, failed = 0;
  std::map<std::string, int> readerMessages;
  for (int i = 0; i < o.readers; ++i) {
    finish(readers[static_cast<size_t>(i)]);
    const std::string out = root + "\\reader" + std::to_string(i) + ".txt";
    std::istringstream lines(readText(out));
    double ms = 0;
    long long nextRecord = 0, expected = 0, found = 0, query = 0;
    while (lines >> ms >> nextRecord >> expected >> found >> query) {
      times.push_back(ms);
      if (found < 0 || expected < 0) {
        ++failed;
      } else if (found != expected) {
        ++wrong;
        if (wrong <= 10)
          std::printf("wrong count: %s at record number %lld: %lld, expected %lld\n", kQueries[query].text, nextRecord,
                      found, expected);
      }
    }
    std::istringstream log(readText(out + ".messages"));
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("code\t", 0) != 0) continue;
      const std::string code = line.substr(5, line.find('\t', 5) - 5);
      if (++readerMessages[code] <= 3) std::printf("reader %d: %s\n", i, line.c_str());
    }
  }

  std::printf("queries run: %zu (%d without a count, %d wrong counts)\n", times.size(), failed, wrong);
  const bench::Times queryTimes(times), runTime(runTimes), wait(waits), hold(holds);
  std::printf("query time: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", queryTimes.at(0.5), queryTimes.at(0.99),
              queryTimes.max());
  std::printf("indexing runs: %d (%d refused), %d records added; run time p50 %.2f s, max %.2f s\n", runs, refused,
              next - o.records - 1, runTime.at(0.5) / 1000, runTime.max() / 1000);
  std::printf("writer waits for the lock: %d of %d runs waited; p50 %.1f ms, max %.1f ms\n", lockWaits, runs,
              wait.at(0.5), wait.max());
  std::printf("database lock held by a run: p50 %.1f ms, max %.1f ms\n", hold.at(0.5), hold.max());
  for (const auto& [code, n] : readerMessages) std::printf("reader messages %s: %d\n", code.c_str(), n);
  for (const auto& [code, n] : indexerMessages) std::printf("indexing messages %s: %d\n", code.c_str(), n);
  std::fflush(stdout);
  if (!o.test) return 0;
  const bool sound = wrong == 0 && failed == 0 && refused == 0 && readerMessages.empty() && !times.empty() && runs > 0;
  std::printf("%s\n", sound ? "every count exact, no refused run, no message" : "FAILED");
  return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--reader") == 0)
    return reader(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atoi(argv[5]), argv[6]);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--test") {
      o.test = true;
    } else if (a == "--runner-without-wait") {
      o.runnerWaits = false;
    } else if (a == "--seconds" && value) {
      o.seconds = std::atoi(argv[++i]);
    } else if (a == "--readers" && value) {
      o.readers = std::atoi(argv[++i]);
    } else if (a == "--rate" && value) {
      o.rate = std::atof(argv[++i]);
    } else if (a == "--records" && value) {
      o.records = std::atoi(argv[++i]);
    } else if (a == "--batch" && value) {
      o.batch = std::atoi(argv[++i]);
    } else if (a == "--every" && value) {
      o.every = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: multiuser_bench [--seconds N] [--readers N] [--rate Q] [--records N] [--batch N] "
                   "[--every S] [--test]\n");
      return 2;
    }
  }
  if (o.seconds < 1 || o.readers < 1 || o.rate <= 0 || o.records < 1 || o.batch < 1 || o.every <= 0) return 2;
  return coordinate(o);
}
