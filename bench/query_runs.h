// Queries as the programs of the suite run them, for the benchmarks: through
// helvar.dll on a session block (the Windows build), and the stamps of files
// that the engine keeps its state by (the native build, as helvar.dll takes
// them on Windows).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "query_engine.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/tokenizer.h"

#ifdef _WIN32
#include "tolmeris/field_table.h"
#include "tolmeris/helvar.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#else
#include <sys/stat.h>

#include <ctime>
#endif

namespace tolmeris {

// The engine keeps what it read from a file between queries only once the
// file's last write lies two seconds in the past (a later write then surely
// moves its stamp); until then every query reads the file again. It keeps
// whole blocks of the file once the write lies query::kRecentSeconds in the
// past. A program queries its database long after the last update: a
// benchmark that has just built or rewritten the files waits as long before
// it times queries.
inline void letFilesSettle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(query::kRecentSeconds * 1000 + 500));
}

#ifdef _WIN32
// A session on the archive's database, as the main program holds it, and
// helvar.dll bound by name for each query.
class DllSearch {
 public:
  DllSearch(const std::string& root, const definition::Definition& def, const words::WordOptions& options,
            int32_t nextRecord, std::vector<uint8_t>* bitmap)
      : session_(win::allocBlock(sizeof(SessioneDB))),
        table_(win::allocBlock(sizeof(TabellaCampi) * def.fields.size())) {
    for (const char* name : {"bastrel.dll", "notelk.dll"}) resident_.push_back(LoadLibraryA(name));
    {
      win::Locked<TabellaCampi> t(table_);
      for (size_t i = 0; i < def.fields.size(); ++i) {
        const definition::FieldEntry& f = def.fields[i];
        TabellaCampi& e = t.get()[i];
        std::snprintf(e.code, sizeof e.code, "%s", f.code.c_str());
        std::snprintf(e.name, sizeof e.name, "%s", f.name.c_str());
        e.type = f.type;
        e.length = f.length;
        e.number = f.number;
      }
      t.get()[0].fieldCount = static_cast<int32_t>(def.fields.size());
      // The word options, as the archive was indexed.
      t.get()[0].stopWords = options.stopWords;
      t.get()[0].keyRuleFirst = options.shortWords;
      t.get()[0].keyRuleSecond = options.digits;
    }
    win::Locked<SessioneDB> s(session_);
    s->databaseRoot = win::newText(root);
    s->databaseCode = kDatabaseCode;
    s->fieldTable = table_;
    s->nextRecord = nextRecord;
    s->wordPositions = 1;
    s->currentResult = bitmap->data();
  }
  ~DllSearch() {
    {
      win::Locked<SessioneDB> s(session_);
      GlobalFree(s->databaseRoot);
    }
    GlobalFree(table_);
    GlobalFree(session_);
    for (HMODULE m : resident_)
      if (m) FreeLibrary(m);
  }
  // The records found; -1 when the library or its export is missing.
  LONG run(const std::string& query) {
    HMODULE library = LoadLibraryA("helvar.dll");
    if (!library) return -1;
    auto fn = reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(library, "search")));
    const LONG found = fn ? fn(query.c_str(), session_, nullptr, 0) : -1;
    FreeLibrary(library);
    return found;
  }
  static constexpr int32_t kDatabaseCode = 1;

 private:
  HGLOBAL session_;
  HGLOBAL table_;
  std::vector<HMODULE> resident_;
};
#endif

#ifndef _WIN32
// A file's stamp from stat(): size, write time, file number; settled two
// seconds after the last write, recent for query::kRecentSeconds.
inline bool fileStamp(const std::string& path, query::FileStamp* out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  out->size = static_cast<uint64_t>(st.st_size);
  out->written = ns(st.st_mtim);
  out->identity = static_cast<uint64_t>(st.st_ino);
  out->settled = ns(now) - out->written > 2'000'000'000;
  out->recent = ns(now) - out->written <= int64_t{query::kRecentSeconds} * 1'000'000'000;
  return true;
}
#endif

}  // namespace tolmeris
