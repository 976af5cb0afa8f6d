// The query library's own work around a search: how fast the structure-line
// filter reads and checks the records of a result, and what a run costs
// beyond the engine (the query log and the refinement's AND).
//
//   query_dialog_bench [records for the filter, default 100000]
//
// Prints the filter's rate in candidate records per second over coded
// records of about 5 KB, each with a five-line structure field, every record
// of the store a candidate; and the median time of a refinement run on a
// database of 1,000,000 records with the engine left out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_timing.h"
#include "field_entry.h"
#include "query_run.h"
#include "structure_filter.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/query_log_writer.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/text_codec.h"

using namespace tolmeris;
using bench::Clock;
using bench::seconds;

namespace {

using test::fieldEntry;

const char* const kWords[] = {"legge",    "decreto", "articolo", "comma",      "presente", "disposizione", "regione",
                              "ministro", "entrata", "vigore",   "norme",      "tutela",   "ambiente",     "bilancio",
                              "sensi",    "della",   "delle",    "attuazione", "con",      "per"};
const char* const kNames[] = {"Rossi", "Bianchi", "Verdi", "Russo", "Ferrari", "Esposito", "Romano", "Colombo"};
const char* const kRoles[] = {"autore", "editore", "curatore", "relatore", "traduttore"};

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  FileSystem& fs = platformFileSystem();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tolmeris_query_dialog_bench";
  std::filesystem::create_directories(dir);
  const std::string pntPath = (dir / "fpnt.pnt").string(), textPath = (dir / "ftext.ind").string();
  const std::vector<definition::FieldEntry> fields = {
      fieldEntry("TIT", 1), fieldEntry("TXT", 2),
      fieldEntry("PER", 21, {fieldEntry("NOM", 1), fieldEntry("RUO", 1), fieldEntry("DAT", 10)})};

  // The store: coded texts of about 5 KB, a five-line structure field each.
  {
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto pnt = fs.open(pntPath, OpenMode::createAlways);
    auto text = fs.open(textPath, OpenMode::createAlways);
    if (!pnt || !text) {
      std::fprintf(stderr, "cannot write in %s\n", dir.string().c_str());
      return 1;
    }
    std::string pntBytes, textBytes;
    uint64_t textAt = 0, pntAt = 0;
    const TextCodec& codec = TextCodec::builtin();
    for (int r = 1; r <= records; ++r) {
      std::string body;
      while (body.size() < 5000) {
        body += kWords[pick(std::size(kWords))];
        body += pick(12) == 0 ? ".\r\n" : " ";
      }
      std::string people;
      for (int line = 0; line < 5; ++line) {
        if (line) people += "\r\n";
        // one pick a statement: the same records whichever compiler orders the operands
        const char* name = kNames[pick(std::size(kNames))];
        const char* role = kRoles[pick(std::size(kRoles))];
        const size_t day = 10 + pick(18);
        const size_t year = 1950 + pick(70);
        people += std::string(name) + "|" + role + "|" + std::to_string(day) + "05" + std::to_string(year);
      }
      const std::string coded = codec.encode(records::composeRecordText({"titolo " + std::to_string(r), body, people}));
      records::RecordPnt e;
      e.textOffset = static_cast<int32_t>(textAt + textBytes.size());
      e.textLength = static_cast<int32_t>(coded.size());
      textBytes += coded;
      std::string entry(records::kPntEntrySize, '\0');
      records::packPnt(e, reinterpret_cast<uint8_t*>(entry.data()));
      pntBytes += entry;
      if (textBytes.size() > (8u << 20) || r == records) {
        text->write(textAt, textBytes.data(), textBytes.size());
        pnt->write(pntAt, pntBytes.data(), pntBytes.size());
        textAt += textBytes.size();
        pntAt += pntBytes.size();
        textBytes.clear();
        pntBytes.clear();
      }
    }
  }

  // The filter over every record as a candidate.
  {
    auto pnt = fs.open(pntPath, OpenMode::read);
    auto text = fs.open(textPath, OpenMode::read);
    const int32_t next = records + 1;
    std::vector<uint8_t> result(results::bitmapSize(next), 0);
    for (int32_t r = 1; r <= records; ++r) results::include(result, r);
    const auto groups = ascora::structureGroups("NOM='Rossi'; RUO='editore'#", fields);
    const auto start = Clock::now();
    const ascora::FilterRun run = ascora::filterStructureLines(*pnt, *text, true, result, next, groups, fields);
    const double took = seconds(start);
    std::printf("structure-line filter: %lld candidates in %.2f s, %.0f records/s (%lld kept, %zu damaged)\n",
                static_cast<long long>(run.checked), took, static_cast<double>(run.checked) / took,
                static_cast<long long>(run.checked - run.cleared), run.damaged.size());
  }

  // A refinement run on 1,000,000 records, the engine left out: the log
  // appended to and the AND of the two result sets.
  {
    const int32_t next = 1000001;
    const size_t bytes = results::bitmapSize(next);
    std::vector<uint8_t> current(bytes), previous(bytes);
    std::mt19937 random(11);
    for (size_t j = 0; j < bytes; ++j) {
      current[j] = static_cast<uint8_t>(random());
      previous[j] = static_cast<uint8_t>(random());
    }
    const std::string logPath = (dir / querylog::kQueryLogFile).string();
    const std::string text = "TIT=!'legge'; !OR(TXT='tutela'; TXT='ambiente'); DAT=>'19990101'#";
    querylog::writeQueryLog(fs, logPath, querylog::composedLogEntry(text, false), querylog::LogWrite::replace);
    ascora::RunServices services;
    services.writeLog = [&](bool refinement) {
      return querylog::writeQueryLog(fs, logPath, querylog::composedLogEntry(text, refinement),
                                     querylog::LogWrite::appendExisting);
    };
    services.search = [] { return 1; };
    std::vector<double> times;
    for (int i = 0; i < 51; ++i) {
      ascora::RunFlags flags{1, 0, 0};
      const auto start = Clock::now();
      ascora::runQuery(flags, current, previous, bytes, false, services);
      times.push_back(seconds(start) * 1000);
    }
    const bench::Times t(std::move(times));
    std::printf("refinement run beyond the engine, 1,000,000 records: median %.3f ms, worst %.3f ms\n", t.median(),
                t.max());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
