// Several users of one database at once, each a process of its own under one
// Windows (or Wine) session: readers that query it as the main program does,
// an indexer that adds batches of records with tolm-index beside them, and a
// second writer that deletes and modifies records as the maintenance and
// modification roads do.
//
//   multiuser_bench [--seconds N] [--readers N] [--rate QUERIES_PER_SECOND]
//                   [--records N] [--batch N] [--every SECONDS]
//                   [--writer-every SECONDS] [--demo-definition] [--test]
//                   [--runner-without-wait] [--in-step]
//
// Defaults: 600 s, 4 readers at 1 query a second each, 20,000 records to
// start with, 200 records added every 3 s, a deletion or a modification
// every 2 s (--writer-every 0: no second writer). A reader's query follows
// the program's own path: the change check of the definition
// (testVariazioni), the refresh of the session (refreshDatabase), then
// helvar.dll bound by name for the one query (search) and freed again. The
// second writer takes the database lock through bastrel (testLockLock, with
// its waits) and deletes a record through the maintenance library
// (cancellaRecord) or rewrites one through the update session, which keeps
// the words that the queries ask for and changes the others. The records are
// made so that the count of every query is known for any record number and
// any set of deleted records: each count is checked against the session's
// next record number and the deletions done before the query began; a
// deletion that overlapped the query may be counted or not.
//
// The database has a full-text title and a number, or, with
// --demo-definition, the eight fields of the demo archive (act kind as a
// table, number, date, title, full text, citations as law references,
// relations, issuing body), the words asked for in its full text.
//
// Printed: queries run, p50 / p99 / max query time, wrong counts, the
// messages the readers got, the indexing runs, the second writer's
// deletions and modifications, their waits for the database lock and the
// runs refused. With --test the exit status is 1 when a count was wrong, a
// reader got a message ("F002" or any other), an indexing run or an update
// of the second writer did not end well; the times are printed, never
// judged. --runner-without-wait calls tolm-index without its --wait option,
// for a runner that has none.
//
// Each reader's queries and the second writer's updates come at random
// intervals around their rate (half to one and a half times the mean), as
// users who do not wait for one another do: on a fixed period the second
// writer's every 2 s is a multiple of the readers' 1 s, so a reader whose
// query once fell in a writer's hold would fall in it every time, and
// another never. --in-step keeps the fixed periods.
//
// Internal modes, started by the program itself:
//   multiuser_bench --reader ROOT SECONDS RATE SEED DEMO OUTPUT STEP
//   multiuser_bench --writer ROOT SECONDS EVERY RECORDS DEMO OUTPUT STEP
// (STEP 1: fixed periods, 0: random intervals).
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "database_builder.h"
#include "forwarding_file_system.h"
#include "indexing_fixtures.h"
#include "record_deletion.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/helvar.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/open_database.h"
#include "tolmeris/sessione.h"
#include "tolmeris/update/record_rewrite.h"
#include "tolmeris/update/update_session.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

constexpr int kCode = 1;

// ---- The records and the counts of the queries ----

const char* const kFiller[] = {"regione", "bilancio", "tributi", "lavoro", "sanita",  "ambiente", "trasporti",
                               "scuola",  "cultura",  "energia", "acqua",  "foreste", "pesca",    "turismo"};

// The words that the queries ask for: record r holds "comune" and, in this
// order, "alfa" when r is even, "beta" when r is a multiple of 3, "gamma"
// of 5, "delta" of 7; then `words` words that vary with `variant`, so that
// the index has a body of keys (a modification changes the variant only).
std::string askedWords(int r, int words, int variant) {
  std::string text = "comune";
  if (r % 2 == 0) text += " alfa";
  if (r % 3 == 0) text += " beta";
  if (r % 5 == 0) text += " gamma";
  if (r % 7 == 0) text += " delta";
  for (int w = 0; w < words; ++w)
    text += std::string(" ") + kFiller[(r * 7 + w * 3 + variant) % 14] + std::to_string((r + w + variant) % 50);
  return text;
}

// The demo archive's fields, in its definition's order.
enum DemoField { kDemoKind, kDemoNumber, kDemoDate, kDemoTitle, kDemoText, kDemoCitations, kDemoRelations, kDemoBody };

// The field whose words the queries ask for.
const char* askedField(bool demo) { return demo ? "TXT" : "TIT"; }
size_t askedIndex(bool demo) { return demo ? kDemoText : 0; }

std::vector<std::string> record(int r, bool demo) {
  if (!demo) return {askedWords(r, 24, 0), std::to_string(r) + "/2026"};
  static const char* kinds[] = {"legge", "decreto", "circolare", "regolamento", "delibera"};
  static const char* bodies[] = {"Parlamento", "Governo", "Ministero dell'economia", "Regione Lazio",
                                 "Agenzia delle entrate"};
  const int day = 1 + r % 28, month = 1 + (r / 28) % 12, year = 1990 + r % 36;
  char date[16], reference[32];
  std::snprintf(date, sizeof date, "%02d%02d%04d", day, month, year);
  // A state law's reference: kind, office, yymmdd, number, article.
  std::snprintf(reference, sizeof reference, "100%02d%02d%02d%04d000000%03d000", year % 100, month, day, r % 9999 + 1,
                r % 50 + 1);
  return {kinds[r % 5],
          std::to_string(r % 999999 + 1),
          date,
          std::string("Disposizioni in materia di ") + kFiller[r % 14] + " e " + kFiller[(r / 14) % 14],
          askedWords(r, 120, 0),
          reference,
          "cita",
          bodies[r % 5]};
}

std::vector<std::vector<std::string>> records(int first, int count, bool demo) {
  std::vector<std::vector<std::string>> out;
  for (int r = first; r < first + count; ++r) out.push_back(record(r, demo));
  return out;
}

struct Query {
  const char* text;  // "@" stands for the field asked
  bool (*holds)(int64_t r);
  int64_t (*count)(int64_t records);  // the records 1 .. records that it finds
};

const Query kQueries[] = {
    {"@='comune'#", [](int64_t) { return true; }, [](int64_t n) { return n; }},
    {"@='alfa'#", [](int64_t r) { return r % 2 == 0; }, [](int64_t n) { return n / 2; }},
    {"@='beta'; @='gamma'#", [](int64_t r) { return r % 15 == 0; }, [](int64_t n) { return n / 15; }},
    {"OR(@='gamma'; @='delta')#", [](int64_t r) { return r % 5 == 0 || r % 7 == 0; },
     [](int64_t n) { return n / 5 + n / 7 - n / 35; }},
    {"@=-'alfa'#", [](int64_t r) { return r % 2 != 0; }, [](int64_t n) { return n - n / 2; }},
    {"@='alfa beta'#", [](int64_t r) { return r % 6 == 0; }, [](int64_t n) { return n / 6; }},
    {"@='delta'; @=-'beta'#", [](int64_t r) { return r % 7 == 0 && r % 3 != 0; },
     [](int64_t n) { return n / 7 - n / 21; }},
};
constexpr size_t kQueryCount = sizeof kQueries / sizeof kQueries[0];

std::string queryText(const Query& q, bool demo) {
  std::string text;
  for (const char* c = q.text; *c; ++c) text += *c == '@' ? std::string(askedField(demo)) : std::string(1, *c);
  return text;
}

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

// Waits for a program started by start() and gives its exit code; its user
// and system seconds are added to `cpu` where given.
DWORD finish(HANDLE process, double* cpu = nullptr) {
  DWORD status = 99;
  if (WaitForSingleObject(process, 600000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &status);
  FILETIME created, exited, kernel, user;
  if (cpu && GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    for (const FILETIME& t : {kernel, user})
      *cpu += static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  }
  CloseHandle(process);
  return status;
}

// ---- A user of the database ----

// A user's session on the database, its messages going into a log as codes
// instead of boxes.
struct User {
  User(const std::string& root, const std::string& output) {
    const std::string log = output + ".messages";
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("TOLMERIS_MESSAGE_LOG", log.c_str());
    session.setDatabaseRoot(root);
    session.setLocalRoot(root + "\\local");
    session.setDatabaseCode(kCode);
    resources = LoadLibraryA("sanvith.dll");  // the wait dialog's template
    win::Locked<SessioneDB> s(session.handle());
    s->resourceLibrary = resources;
  }
  ~User() {
    if (resources) FreeLibrary(resources);
  }
  User(const User&) = delete;
  User& operator=(const User&) = delete;
  bool open() {
    initLib(nullptr, resources, session.handle());
    return leggiInfo(nullptr, session.handle()) == 1;
  }
  test::Session session;
  HMODULE resources = nullptr;
};

// ---- A reader ----

// The wait before a user's next step: `mean` ms, or a random time between
// half and one and a half of it.
class Steps {
 public:
  Steps(double mean, bool inStep, unsigned seed) : mean_(mean), inStep_(inStep), random_(seed) {}
  double next() { return inStep_ ? mean_ : mean_ * std::uniform_real_distribution<double>(0.5, 1.5)(random_); }

 private:
  double mean_;
  bool inStep_;
  std::mt19937 random_;
};

int reader(const std::string& root, int seconds, double rate, int seed, bool demo, const std::string& output,
           bool inStep) {
  std::ofstream out(output);
  User user(root, output);
  if (!user.open()) {
    out << "open failed\n";
    return 1;
  }
  test::Session& session = user.session;
  const double period = 1000.0 / rate;
  Steps steps(period, inStep, static_cast<unsigned>(seed) * 7919u + 17u);
  const double begin = nowMs();
  double next = begin + period * (seed % 7) / 7.0;  // readers out of step
  for (size_t i = static_cast<size_t>(seed);; ++i) {
    double now = nowMs();
    if (now - begin >= seconds * 1000.0) break;
    if (next > now) Sleep(static_cast<DWORD>(next - now));
    next += steps.next();
    const Query& q = kQueries[i % kQueryCount];
    const std::string text = queryText(q, demo);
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
      if (search) found = search(text.c_str(), session.handle(), nullptr, 1);
      if (engine) FreeLibrary(engine);
    }
    const double t1 = nowMs();
    // A database that could not be opened again (an update's repair that
    // failed) leaves the session without one: the user opens it anew for
    // the next query, as the main program's user would.
    if (refreshed != 1 && win::readSession(session.handle()).databaseCode == 0) session.setDatabaseCode(kCode);
    out << std::fixed << t0 << ' ' << t1 << ' ' << (refreshed == 1 ? nextRecord : -1) << ' ' << found << ' '
        << (i % kQueryCount) << '\n';
  }
  out.flush();
  return 0;
}

// ---- The second writer ----

// The second writer's file calls, counted and timed by file name for
// deletions and modifications apart: how many round trips an update makes.
class CountingFileSystem final : public test::ForwardingFileSystem {
 public:
  struct Tally {
    long long calls = 0, bytes = 0;
    double ms = 0;
  };
  struct Calls {
    Tally opens, reads, writes, sizes, flushes;
  };

  using ForwardingFileSystem::ForwardingFileSystem;
  // The tallies of the calls from now on go to `kind`'s ('d' or 'm') table.
  void countAs(char kind) { kind_ = kind; }
  void report(std::ostream& out, int deletions, int modifications) const {
    for (const auto& [kind, files] : byKind_) {
      const int steps = kind == 'd' ? deletions : modifications;
      if (steps <= 0) continue;
      out << (kind == 'd' ? "deletions" : "modifications") << " (" << steps << ", per update: calls / ms):\n";
      for (const auto& [name, c] : files) {
        out << "  " << name;
        const std::pair<const char*, const Tally*> parts[] = {{"opens", &c.opens},   {"reads", &c.reads},
                                                             {"writes", &c.writes}, {"sizes", &c.sizes},
                                                             {"flushes", &c.flushes}};
        for (const auto& [label, t] : parts) {
          if (t->calls == 0) continue;
          char line[96];
          std::snprintf(line, sizeof line, " %s %.1f / %.1f", label, double(t->calls) / steps, t->ms / steps);
          out << line;
          if (t->bytes) out << " (" << t->bytes / t->calls << " B each)";
        }
        out << '\n';
      }
    }
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    Calls& c = calls(path);
    const auto t0 = std::chrono::steady_clock::now();
    auto file = ForwardingFileSystem::open(path, mode, share, error);
    add(c.opens, 0, t0);
    if (!file) return file;
    return std::make_unique<Counted>(std::move(file), c);
  }
 private:
  static void add(Tally& t, size_t bytes, std::chrono::steady_clock::time_point since) {
    ++t.calls;
    t.bytes += static_cast<long long>(bytes);
    t.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  }
  Calls& calls(const std::string& path) {
    return byKind_[kind_][path.substr(path.find_last_of("\\/") + 1)];
  }

  class Counted final : public File {
   public:
    Counted(std::unique_ptr<File> inner, Calls& c) : inner_(std::move(inner)), c_(c) {}
    bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = inner_->read(offset, data, size, got);
      add(c_.reads, size, t0);
      return ok;
    }
    bool write(uint64_t offset, const void* data, size_t size) override {
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = inner_->write(offset, data, size);
      add(c_.writes, size, t0);
      return ok;
    }
    bool size(uint64_t* out) override {
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = inner_->size(out);
      add(c_.sizes, 0, t0);
      return ok;
    }
    bool truncate(uint64_t size) override { return inner_->truncate(size); }
    bool flush() override {
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = inner_->flush();
      add(c_.flushes, 0, t0);
      return ok;
    }

   private:
    std::unique_ptr<File> inner_;
    Calls& c_;
  };

  char kind_ = 'd';
  std::map<char, std::map<std::string, Calls>> byKind_;
};


// The parts of the second writer's hold of the lock, in the order of its
// output lines; what is left of the hold (the record read, the checks) is the rest.
constexpr std::chrono::nanoseconds update::RewriteTimes::*kHoldParts[] = {
    &update::RewriteTimes::opening,   &update::RewriteTimes::keys,    &update::RewriteTimes::postings,
    &update::RewriteTimes::journal,   &update::RewriteTimes::adjacency, &update::RewriteTimes::indexes,
    &update::RewriteTimes::text,      &update::RewriteTimes::log,     &update::RewriteTimes::closing};
constexpr const char* kHoldPartNames[] = {"opening", "analysis", "postings", "journal", "adjacency", "key indexes",
                                          "text", "counters and log", "closing"};

// Deletes and modifies records of the first load, a step every `every`
// seconds, one after the other: deletions take records from the middle of
// the first load upwards, each once; modifications rewrite records of its
// first half. A deletion analyses the record's keys, and a modification its values, before it asks for the
// lock. A line a step: the kind (d or m), the record, the result (1 done),
// the time it asked for the lock, took it and ended (ms on the machine's
// clock, which every process reads alike).
int writer(const std::string& root, int seconds, double every, int loaded, bool demo, const std::string& output,
           bool inStep) {
  std::ofstream out(output);
  User user(root, output);
  if (!user.open()) {
    out << "open failed\n";
    return 1;
  }
  char folderName[16];
  std::snprintf(folderName, sizeof folderName, "\\tolm_%03d\\", kCode);
  const std::string folder = root + folderName;
  indexing::IndexingHost host;
  std::ofstream messages(output + ".report");
  const update::Report report = [&](const char* code, const std::string& a, const std::string& b) {
    messages << "code\t" << code << '\t' << a << '\t' << b << '\n';
    messages.flush();
  };
  CountingFileSystem counting(win::win32FileSystem());
  int counted[2] = {0, 0};
  Steps waits(every * 1000.0, inStep, 104729u);
  const double begin = nowMs();
  double next = begin + every * 500.0;  // out of step with the indexer
  for (int step = 0;; ++step) {
    double now = nowMs();
    if (now - begin >= seconds * 1000.0 - every * 1000.0) break;
    if (next > now) Sleep(static_cast<DWORD>(next - now));
    next += waits.next();
    const bool deletion = step % 2 == 0;
    const int record = deletion ? loaded / 2 + 1 + step / 2 : 1 + (step / 2 * 37) % std::max(1, loaded / 2);
    if (deletion && record > loaded) continue;
    // A deletion's keys are analysed before the lock, holding fdef.def as a
    // reader does (a writer in at the moment: the deletion does it all).
    // So are a modification's values, loaded and edited as under the lock.
    const auto edit = [&](std::vector<update::FieldValue> values) {
      if (values.size() > askedIndex(demo)) {
        update::FieldValue& v = values[askedIndex(demo)];
        v.edited = askedWords(record, demo ? 120 : 24, step / 2 % 13 + 1);
        v.modified = true;
      }
      return values;
    };
    update::PreparedRemoval prepared;
    update::PreparedRewrite preparedRewrite;
    const bool isPrepared =
        deletion ? update::prepareRemoval(win::win32FileSystem(), folder, static_cast<int16_t>(kCode), 1252, host,
                                          record, &prepared)
                 : update::prepareRewrite(win::win32FileSystem(), folder, static_cast<int16_t>(kCode), 1252, host,
                                          record, edit, &preparedRewrite);
    const double ready = nowMs();
    const LONG_PTR locked = testLockLock(nullptr, nullptr, user.session.handle());
    const double locking = nowMs();
    int result = 0;
    update::RewriteTimes parts;
    if (locked > 0) {
      HANDLE handle = nullptr;
      {
        win::Locked<SessioneDB> s(user.session.handle());
        if (s) handle = s->databaseLock;
      }
      std::unique_ptr<File> lock = handle ? win::borrowedFile(handle) : nullptr;
      std::optional<definition::Definition> def = lock ? indexing::readDefinitionFile(*lock) : std::nullopt;
      int32_t nextRecord = 0;
      if (def && definition::readCounter(*lock, definition::Counter::nextRecord, &nextRecord)) {
        counting.countAs(deletion ? 'd' : 'm');
        ++counted[deletion ? 0 : 1];
        const update::Database db{counting, folder, *def, *lock, static_cast<int16_t>(kCode), 1252};
        if (deletion) {
          result = maintenance::cancellaRecord(db, host, record, nextRecord, report, nullptr, &parts,
                                               isPrepared ? &prepared : nullptr);
        } else {
          auto t0 = std::chrono::steady_clock::now();
          auto session = update::Session::open(db, host, update::kRecordRewrite, report);
          parts.opening += std::chrono::steady_clock::now() - t0;
          if (session) {
            std::vector<update::FieldValue> values;
            if (update::loadRecordValues(db, record, &values, report) && values.size() > askedIndex(demo))
              result =
                  session->rewrite(record, edit(std::move(values)), &parts, isPrepared ? &preparedRewrite : nullptr);
            t0 = std::chrono::steady_clock::now();
            if (result == 1 && !session->close()) result = -1;
            parts.closing += std::chrono::steady_clock::now() - t0;
            if (result != 1) session->abandon();
          }
        }
      } else {
        report("F003", folder + "fdef.def", "");
        result = -1;
      }
      unlockDB(user.session.handle());
    } else {
      result = locked == -2 ? -2 : -1;  // -2: gave up waiting
    }
    out << std::fixed << (deletion ? 'd' : 'm') << ' ' << record << ' ' << result << ' ' << ready << ' ' << locking << ' '
        << nowMs();
    for (const auto part : kHoldParts) out << ' ' << std::chrono::duration<double, std::milli>(parts.*part).count();
    out << '\n';
    out.flush();
  }
  std::ofstream calls(output + ".calls");
  counting.report(calls, counted[0], counted[1]);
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
  double writerEvery = 2;
  bool demo = false;
  bool test = false;
  bool runnerWaits = true;
  bool inStep = false;
};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A step of the second writer, as its output gives it.
struct WriterStep {
  char kind = 0;
  int record = 0;
  int result = 0;
  double begin = 0, locked = 0, end = 0;
  std::array<double, std::size(kHoldParts)> parts{};  // ms of the hold by part (kHoldParts)
};

std::vector<WriterStep> readWriterSteps(const std::string& path) {
  std::vector<WriterStep> steps;
  std::istringstream text(readText(path));
  for (std::string line; std::getline(text, line);) {
    std::istringstream fields(line);
    WriterStep w;
    if (!(fields >> w.kind >> w.record >> w.result >> w.begin >> w.locked >> w.end)) continue;
    for (double& part : w.parts) fields >> part;
    steps.push_back(w);
  }
  return steps;
}

// The database: a full-text title with word positions kept and a number,
// or the demo archive's eight fields with the options of its definition.
void writeDatabase(const std::string& root, bool demo) {
  test::FixtureDatabase db;
  db.code = kCode;
  if (demo) {
    db.name = "Archivio legislativo";
    db.fields = {test::field(1, "Tipo atto", "TAT", kTable, 40),     test::field(2, "Numero", "NUM", kInteger, 6),
                 test::field(3, "Data", "DAT", kDate, 10),           test::field(4, "Titolo", "TIT", kAlphanumericSpan, 200),
                 test::field(5, "Testo", "TXT", kFullText, 20),      test::field(6, "Citazioni", "CIT", kLawReference, 25),
                 test::field(7, "Relazioni", "REL", kMultiSpan, 30), test::field(8, "Ente", "ENT", kAlphanumeric, 60)};
    db.textsCoded = true;
  } else {
    db.fields = {test::field(1, "Titolo", "TIT", kFullText, 2000), test::field(2, "Numero", "NUM", kAlphanumeric, 12)};
  }
  db.withFormLayout = false;
  test::writeFixtureDatabase(root, db);
  CreateDirectoryA((root + "\\local").c_str(), nullptr);
  const std::string fdef = root + "\\tolm_001\\fdef.def";
  std::string definition = test::readFile(fdef);
  definition[definition::kWordPositions] = 1;
  if (demo) {
    definition[definition::kKeyRuleFirst] = 0;   // short words dropped
    definition[definition::kKeyRuleSecond] = 1;  // digits kept
  }
  test::writeFile(fdef, definition);
}

// The bytes of the database's files, and of its adjacency files among them
// (where every deletion and modification writes its copies).
struct FolderBytes {
  unsigned long long all = 0, adjacency = 0;
  std::vector<std::pair<unsigned long long, std::string>> largest;  // the four largest files
};
FolderBytes databaseBytes(const std::string& root) {
  FolderBytes bytes;
  WIN32_FIND_DATAA found;
  const std::string folder = root + "\\tolm_001\\";
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const unsigned long long size = (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    bytes.all += size;
    const std::string name = found.cFileName;
    if (name.rfind("fadj", 0) == 0 || name.rfind("ad", 0) == 0) bytes.adjacency += size;
    bytes.largest.emplace_back(size, name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(bytes.largest.rbegin(), bytes.largest.rend());
  if (bytes.largest.size() > 4) bytes.largest.resize(4);
  return bytes;
}

int coordinate(const Options& o) {
  test::TempDir dir;
  const std::string root = dir.path();
  const std::string bin = programPath().substr(0, programPath().find_last_of('\\') + 1);
  const std::string indexer =
      "\"" + bin + "tolm-index.exe\" " + (o.runnerWaits ? "--wait 120 " : "") + "\"" + root + "\" 001 ";
  writeDatabase(root, o.demo);

  std::printf(
      "multi-user benchmark: %d readers at %.1f queries/s each, %d records to start with, %d added every %.1f s, "
      "%s, %s definition, %s, %d s\n",
      o.readers, o.rate, o.records, o.batch, o.every,
      o.writerEvery > 0 ? ("a deletion or a modification every " + std::to_string(o.writerEvery).substr(0, 4) + " s")
                              .c_str()
                        : "no second writer",
      o.demo ? "the demo archive's" : "a two-field", o.inStep ? "fixed periods" : "random intervals", o.seconds);
  const std::string input = root + "\\batch.dat";
  test::writeFile(input, test::dumpInput(records(1, o.records, o.demo)));
  const double loadStart = nowMs();
  if (DWORD status = finish(start(indexer + "\"" + input + "\"", root + "\\load.txt")); status != 0) {
    std::printf("the first indexing run failed (status %lu):\n%s\n", static_cast<unsigned long>(status),
                readText(root + "\\load.txt").c_str());
    return 1;
  }
  std::printf("first run: %d records indexed in %.1f s\n", o.records, (nowMs() - loadStart) / 1000);
  const FolderBytes loaded = databaseBytes(root);
  std::printf("database after the first run: %.1f MB, adjacency files %.1f MB; largest:", loaded.all / 1e6,
              loaded.adjacency / 1e6);
  for (const auto& [size, name] : loaded.largest) std::printf(" %s %.1f MB", name.c_str(), size / 1e6);
  std::printf("\n");
  std::fflush(stdout);

  const std::string demo = o.demo ? "1" : "0";
  const std::string step = o.inStep ? "1" : "0";
  std::vector<HANDLE> readers;
  for (int i = 0; i < o.readers; ++i) {
    const std::string out = root + "\\reader" + std::to_string(i) + ".txt";
    readers.push_back(start("\"" + programPath() + "\" --reader \"" + root + "\" " + std::to_string(o.seconds) + " " +
                                std::to_string(o.rate) + " " + std::to_string(i) + " " + demo + " \"" + out + "\" " +
                                step,
                            out + ".console"));
  }
  const std::string writerOut = root + "\\writer.txt";
  HANDLE secondWriter = nullptr;
  if (o.writerEvery > 0)
    secondWriter = start("\"" + programPath() + "\" --writer \"" + root + "\" " + std::to_string(o.seconds) + " " +
                             std::to_string(o.writerEvery) + " " + std::to_string(o.records) + " " + demo + " \"" +
                             writerOut + "\" " + step,
                         writerOut + ".console");

  // The indexer: a batch every few seconds while the readers run.
  int next = o.records + 1;
  int runs = 0, refused = 0, lockWaits = 0;
  std::vector<double> waits;
  struct RunSpan {
    double start, end;  // ms
    double held;        // the lock's hold, ms (-1: not told)
  };
  std::vector<RunSpan> runSpans;
  std::map<std::string, int> indexerMessages;
  // The CPU seconds of the programs started beside this one.
  double indexingCpu = 0, writerCpu = 0, readersCpu = 0;
  const double begin = nowMs();
  while (nowMs() - begin < o.seconds * 1000.0 - o.every * 1000.0) {
    const double due = nowMs() + o.every * 1000.0;
    test::writeFile(input, test::dumpInput(records(next, o.batch, o.demo)));
    const double t0 = nowMs();
    const std::string output = root + "\\run" + std::to_string(runs) + ".txt";
    const DWORD status = finish(start(indexer + "\"" + input + "\"", output), &indexingCpu);
    const double ended = nowMs();
    ++runs;
    const std::string text = readText(output);
    double held = -1;
    if (const size_t at = text.find("database lock held for "); at != std::string::npos)
      held = std::atof(text.c_str() + at + 23) * 1000;
    runSpans.push_back({t0, ended, held});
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
    for (const char* code : {"F002", "F003", "F008", "S044", "G001"})
      if (text.find(std::string(code) + " ") != std::string::npos) ++indexerMessages[code];
    const double now = nowMs();
    if (due > now) Sleep(static_cast<DWORD>(due - now));
  }

  // The second writer's steps: the deletions that a query may have seen.
  std::vector<WriterStep> steps;
  int writerFailed = 0;
  std::map<std::string, int> writerMessages;
  if (secondWriter) {
    const DWORD status = finish(secondWriter, &writerCpu);
    steps = readWriterSteps(writerOut);
    if (status != 0) {
      ++writerFailed;
      std::printf("second writer: status %lu\n%s\n", static_cast<unsigned long>(status),
                  readText(writerOut + ".console").c_str());
    }
    for (const std::string& log : {writerOut + ".messages", writerOut + ".report"}) {
      std::istringstream lines(readText(log));
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("code\t", 0) != 0) continue;
        const std::string code = line.substr(5, line.find('\t', 5) - 5);
        if (++writerMessages[code] <= 3) std::printf("second writer: %s\n", line.c_str());
      }
    }
  }
  std::vector<const WriterStep*> deletions;
  for (const WriterStep& w : steps)
    if (w.kind == 'd' && w.result == 1) deletions.push_back(&w);

  std::vector<double> times;
  struct QuerySpan {
    double t0, t1;  // ms
    int reader;
  };
  std::vector<QuerySpan> querySpans;
  int wrong = 0, failed = 0, overlapping = 0;
  std::map<std::string, int> readerMessages;
  for (int i = 0; i < o.readers; ++i) {
    finish(readers[static_cast<size_t>(i)], &readersCpu);
    const std::string out = root + "\\reader" + std::to_string(i) + ".txt";
    std::istringstream lines(readText(out));
    double t0 = 0, t1 = 0;
    long long nextRecord = 0, found = 0, query = 0;
    while (lines >> t0 >> t1 >> nextRecord >> found >> query) {
      times.push_back(t1 - t0);
      querySpans.push_back({t0, t1, i});
      if (found < 0 || nextRecord < 0 || query < 0 || query >= static_cast<long long>(kQueryCount)) {
        ++failed;
        continue;
      }
      // Deleted before the query began: not found; deleted while it ran:
      // either.
      const Query& q = kQueries[query];
      long long sure = 0, maybe = 0;
      for (const WriterStep* d : deletions) {
        if (!q.holds(d->record) || d->begin > t1) continue;
        if (d->end < t0)
          ++sure;
        else
          ++maybe;
      }
      const long long most = q.count(nextRecord - 1) - sure;
      if (maybe > 0) ++overlapping;
      if (found > most || found < most - maybe) {
        ++wrong;
        if (wrong <= 10)
          std::printf("wrong count: %s at record number %lld: %lld, expected %lld (%lld deletions may count)\n",
                      queryText(q, o.demo).c_str(), nextRecord, found, most, maybe);
      }
    }
    std::istringstream log(readText(out + ".messages"));
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("code\t", 0) != 0) continue;
      const std::string code = line.substr(5, line.find('\t', 5) - 5);
      if (++readerMessages[code] <= 3) std::printf("reader %d: %s\n", i, line.c_str());
    }
  }

  std::printf("queries run: %zu (%d without a count, %d wrong counts, %d beside a deletion)\n", times.size(), failed,
              wrong, overlapping);
  std::vector<double> runTimes, holds;
  for (const RunSpan& r : runSpans) {
    runTimes.push_back(r.end - r.start);
    if (r.held >= 0) holds.push_back(r.held);
  }
  const bench::Times queryTimes(times), runTime(runTimes), wait(waits), hold(holds);
  std::printf("query time: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", queryTimes.at(0.5), queryTimes.at(0.99),
              queryTimes.max());
  // The slowest queries and what held the lock while they ran: the second
  // writer's updates (from its wait to its end) and the indexing runs (a
  // run's hold is taken as the last part of the run, which ends soon after
  // it lets the lock go).
  {
    std::vector<size_t> order(querySpans.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return querySpans[a].t1 - querySpans[a].t0 > querySpans[b].t1 - querySpans[b].t0;
    });
    // How many queries met a hold: a reader that meets one waits for the
    // rest of it.
    int metWriter = 0, metRun = 0;
    for (const QuerySpan& q : querySpans) {
      if (std::any_of(steps.begin(), steps.end(), [&](const WriterStep& w) {
            return w.result == 1 && w.locked <= q.t1 && w.end >= q.t0;
          }))
        ++metWriter;
      if (std::any_of(runSpans.begin(), runSpans.end(), [&](const RunSpan& r) {
            return r.held >= 0 && r.end - r.held <= q.t1 && r.end >= q.t0;
          }))
        ++metRun;
    }
    std::printf("queries that met a hold of the lock: %d the second writer's, %d an indexing run's\n", metWriter,
                metRun);
    if (order.size() > 5) order.resize(5);
    std::printf("slowest queries (seconds into the run; the updates and indexing runs beside them):\n");
    for (const size_t q : order) {
      const auto [t0, t1, reader] = querySpans[q];
      std::printf("  %.1f ms at %.2f s (reader %d):", t1 - t0, (t0 - begin) / 1000, reader);
      bool any = false;
      for (const WriterStep& w : steps) {
        if (w.end < t0 || w.begin > t1) continue;
        std::printf(" %s waited %.2f-%.2f s, held to %.2f s (%.1f ms);", w.kind == 'd' ? "deletion" : "modification",
                    (w.begin - begin) / 1000, (w.locked - begin) / 1000, (w.end - begin) / 1000, w.end - w.locked);
        any = true;
      }
      for (const RunSpan& r : runSpans) {
        if (r.end < t0 || r.start > t1) continue;
        std::printf(" indexing run %.2f-%.2f s, lock held %.1f ms;", (r.start - begin) / 1000, (r.end - begin) / 1000,
                    r.held);
        any = true;
      }
      std::printf("%s\n", any ? "" : " nothing");
    }
  }
  std::printf("cpu of the programs beside it: readers %.2f s, indexing runs %.2f s, second writer %.2f s\n",
              readersCpu, indexingCpu, writerCpu);
  std::printf("indexing runs: %d (%d refused), %d records added; run time p50 %.2f s, max %.2f s\n", runs, refused,
              next - o.records - 1, runTime.at(0.5) / 1000, runTime.max() / 1000);
  std::printf("indexing waits for the lock: %d of %d runs waited; p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", lockWaits,
              runs, wait.at(0.5), wait.at(0.99), wait.max());
  std::printf("database lock held by a run: p50 %.1f ms, max %.1f ms\n", hold.at(0.5), hold.max());
  if (secondWriter) {
    int done[2] = {0, 0}, notDone = 0;
    std::vector<double> writerWaits, writerHolds;
    for (const WriterStep& w : steps) {
      if (w.result == 1)
        ++done[w.kind == 'd' ? 0 : 1];
      else
        ++notDone;
      writerWaits.push_back(w.locked - w.begin);
      if (w.result == 1) writerHolds.push_back(w.end - w.locked);
    }
    const bench::Times ww(writerWaits), wh(writerHolds);
    std::printf("second writer: %d deletions, %d modifications, %d not done\n", done[0], done[1], notDone);
    std::printf("second writer's waits for the lock: p50 %.1f ms, p99 %.1f ms, max %.1f ms; held p50 %.1f ms, max "
                "%.1f ms\n",
                ww.at(0.5), ww.at(0.99), ww.max(), wh.at(0.5), wh.max());
    for (const char kind : {'d', 'm'}) {
      std::vector<std::vector<double>> byPart(std::size(kHoldParts) + 2);
      for (const WriterStep& w : steps) {
        if (w.result != 1 || w.kind != kind) continue;
        double rest = w.end - w.locked;
        byPart[0].push_back(rest);
        for (size_t i = 0; i < w.parts.size(); ++i) {
          byPart[i + 1].push_back(w.parts[i]);
          rest -= w.parts[i];
        }
        byPart.back().push_back(rest);
      }
      std::printf("second writer's hold, %s (p50 / p99 ms): whole %.1f / %.1f", kind == 'd' ? "deletions" : "modifications",
                  bench::Times(byPart[0]).at(0.5), bench::Times(byPart[0]).at(0.99));
      for (size_t i = 0; i < std::size(kHoldParts); ++i)
        std::printf(", %s %.1f / %.1f", kHoldPartNames[i], bench::Times(byPart[i + 1]).at(0.5),
                    bench::Times(byPart[i + 1]).at(0.99));
      std::printf(", the rest %.1f / %.1f\n", bench::Times(byPart.back()).at(0.5),
                  bench::Times(byPart.back()).at(0.99));
    }
    writerFailed += notDone;
    std::printf("second writer's file calls under the lock, by file:\n%s", readText(writerOut + ".calls").c_str());
  }
  const FolderBytes ended = databaseBytes(root);
  std::printf("database at the end: %.1f MB, adjacency files %.1f MB; largest:", ended.all / 1e6,
              ended.adjacency / 1e6);
  for (const auto& [size, name] : ended.largest) std::printf(" %s %.1f MB", name.c_str(), size / 1e6);
  std::printf("\n");
  for (const auto& [code, n] : readerMessages) std::printf("reader messages %s: %d\n", code.c_str(), n);
  for (const auto& [code, n] : indexerMessages) std::printf("indexing messages %s: %d\n", code.c_str(), n);
  for (const auto& [code, n] : writerMessages) std::printf("second writer's messages %s: %d\n", code.c_str(), n);
  std::fflush(stdout);
  if (!o.test) return 0;
  const bool sound = wrong == 0 && failed == 0 && refused == 0 && readerMessages.empty() && !times.empty() &&
                     runs > 0 && writerFailed == 0 && writerMessages.empty() && (!secondWriter || !steps.empty());
  std::printf("%s\n", sound ? "every count exact, no refused run or update, no message" : "FAILED");
  return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 9 && std::strcmp(argv[1], "--reader") == 0)
    return reader(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]) != 0,
                  argv[7], std::atoi(argv[8]) != 0);
  if (argc == 9 && std::strcmp(argv[1], "--writer") == 0)
    return writer(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]) != 0,
                  argv[7], std::atoi(argv[8]) != 0);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--test") {
      o.test = true;
    } else if (a == "--runner-without-wait") {
      o.runnerWaits = false;
    } else if (a == "--in-step") {
      o.inStep = true;
    } else if (a == "--demo-definition") {
      o.demo = true;
    } else if (a == "--writer-every" && value) {
      o.writerEvery = std::atof(argv[++i]);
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
                   "[--every S] [--writer-every S] [--demo-definition] [--test]\n");
      return 2;
    }
  }
  if (o.seconds < 1 || o.readers < 1 || o.rate <= 0 || o.records < 1 || o.batch < 1 || o.every <= 0 ||
      o.writerEvery < 0)
    return 2;
  return coordinate(o);
}
