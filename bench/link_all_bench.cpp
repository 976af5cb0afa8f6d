// "Link to all": how long staging one link per record of a result takes (the
// records taken from the result's bitmap, the links written to link.tmp in
// one write) and committing them behind the origin record's chain, as the
// link-setting dialog's Ok does: in an update session of the database, the
// chain's head written through its journal. The work file's limit refuses a result of 10,000
// records (10,000 x 111 bytes of a span link pass 1,000,000), so the largest
// result it takes, 9,009 records of a database of 10,000, is timed.
//
//   link_all_bench [records of the database, default 10000]
//
// Target: under 2 s natively.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "link_creation.h"
#include "link_update.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

// Replaces the whole file with the given bytes. A failure ends the process, so callers go on
// without checking a result.
void write(const std::string& path, const std::string& bytes) {
  auto f = platformFileSystem().open(path, OpenMode::createAlways);
  if (!f || !f->write(0, bytes.data(), bytes.size()) || !f->flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tolmeris_link_all_bench";
  // The early returns below leave this folder behind, so what a failed run left is cleared before
  // anything is written.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string pnt = (dir / "fpnt.pnt").string(), file = (dir / "pntlink.pnt").string(),
                    work = (dir / "link.tmp").string(), def = (dir / "fdef.def").string();
  std::string definitionBytes;
  {
    definition::Definition d;
    d.header = definition::makeHeader("Leggi", 1, 3, 2024, 10, 20, 30, {});
    d.options = definition::makeOptions();
    // Records are numbered from 1, so with 10,000 records the next free number is 10,001 while the
    // live count stays 10,000.
    d.setOptionLong(definition::kNextRecord, count + 1);
    d.setOptionLong(definition::kLiveRecords, count);
    definition::FieldEntry title;
    title.number = 1;
    title.name = "Titolo";
    title.code = "TIT";
    title.type = 1;
    title.length = 2000;
    d.fields = {title};
    definitionBytes = definition::writeDefinition(d);
  }
  FileSystem& fs = platformFileSystem();
  // Entry n belongs to record n + 1: record 3 is entry 2, its text at offset 400. No text file is
  // written, only these pointers.
  std::string pointers(static_cast<size_t>(count) * records::kPntEntrySize, '\0');
  {
    for (int32_t n = 0; n < count; ++n) {
      records::RecordPnt e;
      e.textOffset = n * 200;
      e.textLength = 200;
      records::packPnt(e, reinterpret_cast<uint8_t*>(pointers.data()) + static_cast<size_t>(n) * records::kPntEntrySize);
    }
  }
  // Sized for the next record number, so that the bit of record `count` itself fits.
  std::vector<uint8_t> bitmap(results::bitmapSize(count + 1), 0);
  for (int32_t r = 1; r <= count; ++r) results::include(bitmap, r);
  // The one link staged for every target. It names no target record here; those come from the list
  // built in each run.
  links::Link model;
  model.kind = links::kSpanToRecord;
  model.code = "TIT";
  model.spanOffset = 12;
  model.span = "legge";
  model.label = "cita";
  model.database = "Leggi";
  // One byte more than the text, 6 for "legge".
  const size_t spanBytes = model.span.size() + 1;
  // Steps down from the whole database to the first count the limit accepts: 9,010 x 111 is
  // 1,000,110 and refused, 9,009 x 111 is 999,999 and taken. A smaller database is taken whole.
  int32_t taken = count;
  while (taken > 0 && links::troppiPerCollegaTutti(taken, spanBytes)) --taken;

  std::vector<double> stage, commit;
  for (int run = 0; run < 10; ++run) {
    // Committing changes these files, so each run gets them back as they were, before the clock
    // starts; otherwise the origin's chain would grow from run to run.
    write(pnt, pointers);
    write(def, definitionBytes);
    write(file, "");
    write(work, "");
    auto start = Clock::now();
    {
      // The block closes the work file inside the timed stretch, before the commit opens it again
      // for reading.
      auto w = fs.open(work, OpenMode::readWrite);
      const auto targets = links::destinazioniTutti(bitmap, taken, count, true, 1);
      const auto r = links::appendAllToWorkFile(*w, model, targets);
      if (r != links::WriteResult::done) {
        std::fprintf(stderr, "staging failed (%d)\n", static_cast<int>(r));
        return 1;
      }
    }
    stage.push_back(ms(start));
    start = Clock::now();
    {
      // Opened unshared and held to the end of the block. The definition is read through this same
      // handle, and a failed open gives an empty definition, so the check below covers both.
      auto lock = fs.open(def, OpenMode::readWrite, Share::none);
      const auto definition = lock ? indexing::readDefinitionFile(*lock) : std::nullopt;
      auto w = fs.open(work, OpenMode::read);
      if (!definition || !w) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
      }
      const OpenDatabase db{fs, dir.string() + "/", *definition, *lock, 1, 1252};
      indexing::IndexingHost host;
      const update::Report report = [](const char* code, const std::string& insert, const std::string&) {
        std::fprintf(stderr, "%s %s\n", code, insert.c_str());
      };
      // Declared last but for the result, the session is destroyed before the lock, work file and
      // host it was opened with. If it does not open, the result becomes ioError and the run stops
      // below.
      auto session = update::Session::open(db, host, links::kLinkUpdate, report);
      const auto r = session ? links::commitStagedLinks(*session, *w, "link.tmp", 1, report) : links::WriteResult::ioError;
      if (r != links::WriteResult::done) {
        std::fprintf(stderr, "commit failed (%d)\n", static_cast<int>(r));
        return 1;
      }
    }
    // Taken after the block, so the time includes reading the definition, opening the session and
    // closing everything.
    commit.push_back(ms(start));
  }
  std::printf("link to all: %d records of a database of %d (the largest result the limit takes, span of %zu bytes)\n",
              taken, count, spanBytes);
  bench::report("  staged in link.tmp", stage);
  bench::report("  committed into pntlink.pnt in an update session", commit);
  std::vector<double> total;
  // Added run by run, so the median is that of whole operations, not a sum of two medians.
  for (size_t i = 0; i < stage.size(); ++i) total.push_back(stage[i] + commit[i]);
  bench::report("  staged and committed", total);
  std::printf("a result of all %d records: %s\n", count,
              links::troppiPerCollegaTutti(count, spanBytes) ? "refused by the limit" : "taken");
  std::filesystem::remove_all(dir);
  return 0;
}
