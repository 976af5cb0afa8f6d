// tolm-index: indexes an input file into a database without a window, through
// the same run as the indexing dialog. For demo archives, tests and
// benchmarks; not installed and not on any menu.
//
//   tolm-index [--wait SECONDS] ROOT DATABASE INPUT
//
// ROOT is the database root (it holds tolm_000 with the catalogue "database"
// and the databases' folders tolm_NNN); DATABASE the database's name or its
// three-digit code in the catalogue; INPUT the input file (a dump DBASE.DAT,
// plain records, or a record store). A database without records gets the
// full run, one with records the incremental addition. The input file is
// deleted after a run that stored its records, as the product does.
//
// An addition is prepared (records read, keys sorted and merged) beside the
// database's readers, with every writer kept out, and holds the database
// lock (fdef.def open exclusively) only to put its files in place; a full
// run holds it from start to end. The time the lock was held is printed. While another user holds a file that the run
// must open (a writer's lock, a reader's brief look, another run), the runner waits for it, each time at most SECONDS
// seconds (60 unless given), saying so on a progress line.
//
// Each phase and every message (its code and, when the system folder holds
// the English message file, its text) is printed on the standard output.
// Exit status: 0 the run ended (records stored, possibly with rejects);
// 1 a failure (its message printed); 2 bad usage; 3 the database stayed busy
// for the whole wait ("S044"), nothing done; 4 nothing done (no records in
// the input, or the run was refused).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/messages/message_file.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/file_system.h"
#include "tolmeris/paths.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/writer_marks.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#include "tressin.h"
#endif

using namespace tolmeris;
using namespace tolmeris::indexing;

namespace {

// The language of the printed texts (the suite's code of English).
constexpr int kEnglish = 101;

const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::analysis:
      return "records analysing";
    case Phase::sort:
      return "keys sorting";
    case Phase::indexes:
      return "indexes updating";
    case Phase::texts:
      return "texts updating";
  }
  return "";
}

class ConsoleHost : public RunHost {
 public:
  ConsoleHost(FileSystem& fs, const std::string& systemFolder, std::string workFolder)
      : fs_(fs), systemFolder_(systemFolder), workFolder_(std::move(workFolder)) {
    messages_ = fs.open(systemFolder + kPathSeparator + messages::messageFileName(kEnglish), OpenMode::read);
    if (messages_) index_ = messages::loadIndex(*messages_);
  }

  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    std::string text;
    if (index_) {
      if (const messages::IndexEntry* e = messages::findCode(*index_, code)) {
        if (auto stored = messages::readText(*messages_, e->offset, 4096)) {
          auto filled = messages::applyInserts(*stored, insert, insert2.empty() ? nullptr : &insert2);
          if (filled) text = *filled;
        }
      }
    }
    if (text.empty()) {
      text = std::string(insert);
      if (!insert2.empty()) text += " " + std::string(insert2);
    }
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    std::printf("%.*s %s\n", static_cast<int>(code.size()), code.data(), text.c_str());
    std::fflush(stdout);
  }
  void phaseRunning(Phase phase) override { std::printf("phase: %s\n", phaseName(phase)); }
  void phaseDone(Phase phase) override { std::printf("phase done: %s\n", phaseName(phase)); }
  void readingEnded(int64_t stored) override { std::printf("records stored: %lld\n", static_cast<long long>(stored)); }
  void keysMerged(int64_t count) override { std::printf("keys merged: %lld\n", static_cast<long long>(count)); }
  // A database over texts of an earlier one is created anew: the caller
  // asked for exactly this database.
  bool confirmCreate() override { return true; }
#ifdef _WIN32
  // Documents other than ".txt" through the conversion host, as refolio does.
  bool convertDocument(const std::string& path, std::string* text) override {
    return tressin::documentText(path, text);
  }
#endif
  int sortKeyFile(const std::string& path) override {
    return sortKeyFileInProcess(fs_, path, workFolder_, kPathSeparator, *this);
  }
  int sortKeyFileForReading(const std::string& path, std::unique_ptr<SortedSource>* keys) override {
    return sortKeyFileForReadingInProcess(fs_, path, workFolder_, kPathSeparator, *this, keys);
  }
  // A dictionary field's value is the path of its terms in the thesaurus
  // named after the field (the core's list and reader), keyed by the
  // ordinals of its levels.
  DictionaryAnswer translateDictionary(const definition::FieldEntry& field, std::string_view value,
                                       std::string* key) override {
    auto it = dictionaries_.find(field.number);
    if (it == dictionaries_.end()) {
      std::vector<thesaurus::Term> terms;
      if (!loadDictionary(field.name, &terms)) return DictionaryAnswer::failed;
      it = dictionaries_.emplace(field.number, std::move(terms)).first;
    }
    const auto code = thesaurus::levelCode(it->second, value);
    if (!code) return DictionaryAnswer::notFound;
    *key = *code;
    return DictionaryAnswer::found;
  }

 private:
  bool loadDictionary(const std::string& name, std::vector<thesaurus::Term>* terms) {
    auto bytes = [](const std::string& s) {
      return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    std::string list, file;
    const std::string listPath = systemFolder_ + kPathSeparator + thesaurus::kListFile;
    if (!readWholeFile(fs_, listPath, &list, size_t{1} << 20)) {
      message("F002", listPath, "");
      return false;
    }
    const auto entry = thesaurus::findThesaurus(bytes(list), name);
    if (!entry) {
      message("E047", name, "");
      return false;
    }
    const std::string path = systemFolder_ + kPathSeparator + entry->fileName;
    if (!readWholeFile(fs_, path, &file, size_t{256} << 20)) {
      message("F002", path, "");
      return false;
    }
    thesaurus::ReadResult read = thesaurus::readThesaurus(bytes(file));
    if (read.kind == thesaurus::FileKind::olderFormat) read = thesaurus::readOlderFormat(bytes(file));
    if (read.kind == thesaurus::FileKind::damaged) {
      message("F003", path, "");
      return false;
    }
    *terms = std::move(read.terms);  // a thesaurus with no terms holds no value
    return true;
  }

  FileSystem& fs_;
  std::string systemFolder_;
  std::map<int, std::vector<thesaurus::Term>> dictionaries_;
  std::string workFolder_;
  std::unique_ptr<File> messages_;
  std::optional<messages::MessageIndex> index_;
};

std::optional<catalogue::RecordCatalogo> findDatabase(FileSystem& fs, const std::string& root, const std::string& which) {
  std::string bytes;
  const std::string path = root + kPathSeparator + "tolm_000" + kPathSeparator + catalogue::kFileName;
  if (!readWholeFile(fs, path, &bytes, size_t{1} << 20)) {
    std::printf("F002 %s\n", path.c_str());
    return std::nullopt;
  }
  const auto list = catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  bool code = which.size() == 3;
  for (char c : which) code = code && std::isdigit(static_cast<unsigned char>(c));
  auto found = code ? catalogue::findByCode(list, std::stoi(which)) : catalogue::findByName(list, which);
  if (!found) std::printf("database not in the catalogue: %s\n", which.c_str());
  return found;
}

enum ExitStatus { kEnded = 0, kFailed = 1, kUsage = 2, kBusy = 3, kNothingDone = 4 };

// Opens a file of the database, retrying while another process holds it,
// for at most `wait`, with a progress line when the wait starts and when it
// ends (the database lock: fdef.def opened exclusively). Null when the file
// stays busy (*error FileError::busy) or cannot be opened.
std::unique_ptr<File> openWaiting(FileSystem& fs, const std::string& path, OpenMode mode, Share share, FileError* error,
                                  std::chrono::seconds wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  auto pause = std::chrono::milliseconds(1);
  bool said = false, retried = false;
  const bool lock = share == Share::none && path.size() >= 8 && path.compare(path.size() - 8, 8, "fdef.def") == 0;
  const std::string what = lock ? "the database lock" : path;
  // While it waits for the lock, the run holds the mark that lets it in
  // before readers that come meanwhile; it goes once the lock is taken or
  // the wait given up (a mark left by a run that died is held by nobody, and
  // the next reader removes it).
  const std::string folder = path.substr(0, path.size() - 8);
  const std::string markPath = folder + kWriterWaitingMark;
  // The run's read of the definition, which it holds while it prepares its
  // addition, lets a writer that waits now in first, as a reader does.
  if (share == Share::read && path.size() >= 8 && path.compare(path.size() - 8, 8, "fdef.def") == 0) {
    letWaitingWriterIn(fs, folder);
  }
  std::unique_ptr<File> mark;
  struct Unmark {
    FileSystem& fs;
    const std::string& path;
    std::unique_ptr<File>& mark;
    ~Unmark() {
      if (!mark) return;
      mark.reset();
      fs.remove(path);
    }
  } unmark{fs, markPath, mark};
  for (;;) {
    FileError e = FileError::none;
    if (auto f = fs.open(path, mode, share, &e)) {
      if (retried) {
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        std::printf("%s taken after %.3f s\n", lock ? "database lock" : path.c_str(),
                    static_cast<double>(waited.count()) / 1e6);
      }
      return f;
    }
    if (error) *error = e;
    if (e != FileError::busy || Clock::now() - start >= wait) return nullptr;
    if (lock) {
      // Behind another's preparation the run waits whatever readers do: it
      // holds no mark meanwhile, and readers go on.
      if (markHeld(fs, folder + kWriterPreparingMark)) {
        if (mark) {
          mark.reset();
          fs.remove(markPath);
        }
      } else if (!mark) {
        mark = fs.open(markPath, OpenMode::openOrCreate, Share::readWrite);
      }
    }
    if (!said && Clock::now() - start >= std::chrono::milliseconds(250)) {
      std::printf("waiting for %s: %s is in use (at most %lld s)\n", what.c_str(), path.c_str(),
                  static_cast<long long>(wait.count()));
      std::fflush(stdout);
      said = true;
    }
    retried = true;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::seconds wait(60);
  if (argc > 2 && std::strcmp(argv[1], "--wait") == 0) {
    char* end = nullptr;
    const long seconds = std::strtol(argv[2], &end, 10);
    if (!*argv[2] || *end || seconds < 0) argc = 0;
    wait = std::chrono::seconds(seconds);
    argv += 2;
    argc -= 2;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: tolm-index [--wait SECONDS] ROOT DATABASE INPUT\n");
    return kUsage;
  }
  FileSystem& fs = platformFileSystem();
  const std::string root = argv[1];
  const auto database = findDatabase(fs, root, argv[2]);
  if (!database) return kFailed;
  char folder[16];
  std::snprintf(folder, sizeof folder, "tolm_%03d", static_cast<int>(database->code));

  RunSettings settings;
  settings.databaseFolder = root + kPathSeparator + folder;
  settings.systemFolder = root + kPathSeparator + "tolm_000";
  settings.localFolder = settings.databaseFolder;
  settings.separator = kPathSeparator;
  settings.inputPath = argv[3];
  settings.sortMemory = sortMemoryFor(machineMemory());
  settings.checkBeside = true;
  const std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) {
    settings.day = local->tm_mday;
    settings.month = local->tm_mon + 1;
    settings.year = local->tm_year + 1900;
  }
  std::printf("database %03d %s\n", static_cast<int>(database->code), database->name.c_str());
  ConsoleHost host(fs, settings.systemFolder, settings.databaseFolder);
  // When the run took the database lock: the time it held it is printed.
  std::optional<std::chrono::steady_clock::time_point> locked;
  const std::string definitionPath = settings.databaseFolder + kPathSeparator + "fdef.def";
  settings.openWaiting = [&](const std::string& path, OpenMode mode, Share share, FileError* error) {
    auto file = openWaiting(fs, path, mode, share, error, wait);
    if (file && path == definitionPath && share == Share::none) locked = std::chrono::steady_clock::now();
    return file;
  };
  const RunResult result = runIndexing(fs, settings, host);
  if (locked) {
    const auto held = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - *locked);
    std::printf("database lock held for %.3f s\n", static_cast<double>(held.count()) / 1e6);
  }
  if (result.busy) return kBusy;
  std::printf("%s run: result %d, next record %d%s\n", result.full ? "full" : "incremental", result.result,
              static_cast<int>(result.nextRecord), result.readUnlocked ? ", records read beside the readers" : "");
  return result.result == 1 ? kEnded : result.result == 0 ? kNothingDone : kFailed;
}
