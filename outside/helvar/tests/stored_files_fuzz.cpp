// Fuzz target: the engine's key-index searches and position walks over
// damaged files. An input names one stored file of a small indexed archive
// and a damage (bytes overwritten or flipped at a place, a cut, or the file
// replaced by the input's bytes); the queries then run over it and must each
// give a result or a message, never a crash, a record out of range or a
// deleted record, and the file is put back. The same queries run again
// through a kept state that lives across inputs (its reads kept, the stamps
// moved by every change of a file's bytes; the files recent or not, so that
// their reads are kept as asked or in blocks): where the fresh engine
// answers, the same answer.
//
// Input: byte 0 picks the file, byte 1 the damage (its bits 0-1) and whether
// the stamps are recent (bit 2), bytes 2-5 the place (a little-endian number
// taken modulo the file's size), the rest the bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "helvar_fixture.h"
#include "tolmeris/field_types.h"

namespace {

using tolmeris::test::indexField;

tolmeris::test::Archive& archive() {
  static const std::unique_ptr<tolmeris::test::Archive> a = [] {
    auto str = indexField(4, "Atti", "STR", tolmeris::kStructure, 0);
    str.structure = true;
    str.subFields = {indexField(1, "Tipo", "TIP", tolmeris::kAlphanumericSpan, 30),
                     indexField(2, "Anno", "ANO", tolmeris::kInteger, 4)};
    std::vector<std::vector<std::string>> records;
    for (int r = 1; r <= 300; ++r) {
      std::string title = r % 2 ? "alfa beta gamma" : "beta alfa delta";
      if (r % 10 == 0) title += " rara alfa";
      std::string rows = "legge regionale|" + std::to_string(1990 + r % 10);
      if (r % 7 == 0) rows += "\r\ndecreto legislativo|2001";
      records.push_back({title, "A" + std::to_string(r % 50), r % 3 ? "diritto penale" : "diritto civile", rows});
    }
    tolmeris::test::KeyOptions options;
    options.coded = true;
    auto built = std::make_unique<tolmeris::test::Archive>(
        std::vector<tolmeris::definition::FieldEntry>{indexField(1, "Titolo", "TIT", tolmeris::kFullText, 200),
                                                      indexField(2, "Numero", "NUM", tolmeris::kAlphanumeric, 10),
                                                      indexField(3, "Materie", "MAT", tolmeris::kAlphanumericSpan, 40),
                                                      str},
        records, options, std::vector<int32_t>{5, 77});
    built->settings.textsCoded = true;
    return built;
  }();
  return *a;
}

const char* const kFiles[] = {"find1.ind",    "fadj1.ind",    "find2.ind",    "find3.ind",    "find3.ftx",
                              "fadj3.ind",    "st004001.ind", "st004001.ftx", "ad004001.ind", "st004002.ind",
                              "fstrbin1.pnt", "fstrbin2.pnt", "fpnt.pnt",     "ftext.ind"};

// Exact keys, prefixes, ranges, every key, negations, phrases, proximity,
// rows of a structure: every way the engine reads a key index or a chain.
const char* const kQueries[] = {
    "TIT='alfa beta'",
    "TIT='rara alfa'",
    "NEAR2(TIT='gamma'; TIT='alfa')",
    "ADJ1(TIT='beta'; TIT='alfa'; TIT='delta')",
    "TIT='al$'; TIT=-'rara'",
    "NUM='A7'",
    "NUM='A1$'",
    "NUM=>'A3'",
    "NUM=<'A2'",
    "NUM='A?'",
    "NUM='$'",
    "MAT=!'civile'",
    "MAT=!'diritto civile'",
    "MAT='diritto penale'",
    "{TIP='decreto legislativo'; ANO='2001'}",
    "TIP=!'legge regionale'",
    "ANO=>'1995'",
};

// Whether the stamps of this input are recent.
bool recentStamps = false;

// A file's stamp: its size and the hash of its bytes, settled.
bool contentStamp(const std::string& path, tolmeris::query::FileStamp* out) {
  tolmeris::test::MemoryFileSystem& fs = archive().db.fs;
  if (!fs.exists(path)) return false;
  const std::string bytes = fs.get(path);
  *out = {bytes.size(), static_cast<int64_t>(std::hash<std::string>()(bytes)), 1, true, recentStamps};
  return true;
}

tolmeris::query::QueryResult keptRun(const char* text) {
  static tolmeris::query::QueryCache cache;
  tolmeris::query::EngineSettings s = archive().settings;
  s.cache = &cache;
  s.stamp = contentStamp;
  s.keepReads = true;
  return tolmeris::query::QueryEngine(archive().db.fs, s).runText(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  tolmeris::test::Archive& a = archive();
  const std::string path = a.db.path(kFiles[data[0] % std::size(kFiles)]);
  const std::string good = a.db.fs.get(path);
  std::string bytes = good;
  const uint32_t place = uint32_t{data[2]} | uint32_t{data[3]} << 8 | uint32_t{data[4]} << 16 | uint32_t{data[5]} << 24;
  const size_t at = bytes.empty() ? 0 : place % bytes.size();
  const std::string_view payload(reinterpret_cast<const char*>(data) + 6, size - 6);
  recentStamps = (data[1] & 4) != 0;
  switch (data[1] % 4) {
    case 0:  // overwritten
      for (size_t i = 0; i < payload.size() && at + i < bytes.size(); ++i) bytes[at + i] = payload[i];
      break;
    case 1:  // flipped
      for (size_t i = 0; i < payload.size() && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<char>(bytes[at + i] ^ payload[i]);
      break;
    case 2:  // cut, then the bytes appended
      bytes.resize(at);
      bytes.append(payload);
      break;
    default:  // replaced
      bytes.assign(payload);
      break;
  }
  a.db.fs.put(path, bytes);
  const int32_t n = a.settings.nextRecord;
  // A damaged fpnt.pnt may make a deleted record's entry look live.
  const bool pointers = path == a.db.path("fpnt.pnt");
  for (const char* q : kQueries) {
    const auto r = a.engine()->runText(q);
    if (!r.ok && r.error.code.empty()) __builtin_trap();
    if (!r.ok && !r.records.empty()) __builtin_trap();
    int32_t last = 0;
    for (int32_t record : r.records) {
      if (record <= last || record >= n || (!pointers && (record == 5 || record == 77))) __builtin_trap();
      last = record;
    }
    // Where the fresh engine answers, the kept state answers the same; where
    // it finds damage, the kept state may answer from what it checked before
    // (the live records of an unchanged fpnt.pnt, say), else it says so.
    const auto kept = keptRun(q);
    if (r.ok ? !kept.ok || kept.records != r.records : !kept.ok && kept.error.code.empty()) __builtin_trap();
  }
  // The engine only reads.
  if (a.db.fs.get(path) != bytes) __builtin_trap();
  a.db.fs.put(path, good);
  return 0;
}
