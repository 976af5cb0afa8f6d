/*
 * Builds a repeatable test database and records what a reorganisation must leave alone. Rows come
 * from a seeded word generator, and the constructor then deletes and rewrites some of them to
 * leave dead space. A test takes the answers first, runs the analysis or the reorganisation, then
 * takes the answers again and compares. Messages from both kinds of run collect in one list as
 * "code:argument", which tests match exactly.
 */
#include "reorganisation_fixture.h"

#include <cstdio>

#include "query_engine.h"

namespace tolmeris::test {

namespace {

// Bounds only the code queries in answers(); it equals the constructor's default size, but a
// larger database is still asked for the same ten codes, A100 to A145.
constexpr int kRecords = 48;

const char* const kWords[] = {"legge",   "lavoro",   "decreto",    "bilancio", "stato",  "regione",
                              "agile",   "pubblico", "contributi", "tributi",  "scuola", "sanita"};

// Advances the caller's seed, so successive calls give a repeatable sequence. The index comes from
// the high bits because the low bits of such a generator repeat quickly. Seed 1 becomes
// 1103527590, shifted 16838, modulo 12 is 2: "decreto".
std::string wordAt(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return kWords[(seed >> 16) % std::size(kWords)];
}

std::string textOf(uint32_t seed, int words) {
  std::string t;
  for (int i = 0; i < words; ++i) t += (i ? " " : "") + wordAt(seed);
  return t;
}

std::vector<std::vector<std::string>> busyRecords(int records) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < records; ++i) {
    char code[8], date[12], number[8];
    std::snprintf(code, sizeof code, "A%03d", 100 + i);
    // Days stop at 28 so that each date exists in its month. Years run from 2010 to 2024, so the
    // query from 01012015 splits the rows: row 4 is 05052014, row 5 is 06062015.
    std::snprintf(date, sizeof date, "%02d%02d20%02d", 1 + i % 28, 1 + i % 12, 10 + i % 15);
    std::snprintf(number, sizeof number, "%d", i * 7);
    uint32_t seed = static_cast<uint32_t>(i) * 31u + 7u;
    out.push_back({textOf(static_cast<uint32_t>(i) * 977u + 1u, 5 + i % 7), code, date,
                   i % 2 ? "uno|due" : "tre", wordAt(seed) + "|" + wordAt(seed), "legge|0101200" + std::to_string(i % 10),
                   number, i % 5 == 0 ? "a.tif" : "", i % 3 ? "Rossi Mario" : "Bianchi"});
  }
  return out;
}

}  // namespace

BusyDatabase::BusyDatabase(int records) : MaintenanceDatabase(rewriteDefinition(), busyRecords(records)) {
  // Deleted records: their unique codes become dead keys, their entries
  // leave copied blocks behind in the adjacency files.
  for (int32_t r : {3, 8, 13, 21, 30, 44, 46}) deleteRecord(r);
  // Rewritten records: new texts at the end of ftext.ind, new postings.
  for (int32_t r = 2; r <= records; r += 9) {
    // No initial text contains "nuovo", so a query for it tells rewritten records from untouched
    // ones. Steps of 9 from 2 never land on a record deleted above.
    rewrite(r, {{0, textOf(static_cast<uint32_t>(r) * 5u, 9) + " nuovo"}, {4, "lavoro|bilancio"}});
  }
}

int BusyDatabase::reorganise(maintenance::Reorganisation run, FileSystem* files, maintenance::ReorganisationHost* host,
                             maintenance::RunFigures* out) {
  FileSystem& use = files ? *files : fs;
  // The exclusive handle must outlive the run, which uses it through `db`. Failing to open it
  // gives -9, distinct from the 0 and 1 that tests expect of a run.
  auto lock = use.open(folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) return -9;
  const update::Database db{use, folder(), indexed.def, *lock, 1, 1252};
  maintenance::ReorganisationHost none;
  return maintenance::ristruttura(
      run, db, indexed.host, host ? *host : none,
      [&](const char* code, const std::string& a, const std::string&) { messages.push_back(code + (":" + a)); }, out);
}

// Unlike reorganise(), takes no lock and reads through the database's own file system.
int BusyDatabase::analyse(maintenance::Reorganisation run, maintenance::Figures* out,
                          maintenance::ReorganisationHost* host) {
  maintenance::ReorganisationHost none;
  const maintenance::DatabaseFolder db{fs, folder(), indexed.def};
  return maintenance::analizza(
      run, db, host ? *host : none,
      [&](const char* code, const std::string& a, const std::string&) { messages.push_back(code + (":" + a)); }, out);
}

std::map<std::string, std::vector<int32_t>> BusyDatabase::answers() {
  query::EngineSettings settings;
  settings.databaseFolder = indexed.folder;
  settings.separator = '/';
  settings.fields = &indexed.def.fields;
  settings.wordPositions = true;
  settings.nextRecord = next;
  std::vector<std::string> queries = {"COD='A1$'", "VOC='due'", "VOC=-'due'", "DAT=>'01012015'", "TES='nuovo'",
                                      "NUM='7'", "AUT='Bianchi'"};
  for (const char* w : kWords) {
    queries.push_back("TES='" + std::string(w) + "'");
    queries.push_back("MAT='" + std::string(w) + "'");
    queries.push_back("ADJ1(TES='" + std::string(w) + "'; TES='lavoro')");
    queries.push_back("NEAR2(TES='legge'; TES='" + std::string(w) + "')");
  }
  for (int i = 0; i < kRecords; i += 5) queries.push_back("COD='A" + std::to_string(100 + i) + "'");
  std::map<std::string, std::vector<int32_t>> out;
  for (const std::string& q : queries) {
    // A new engine for each query, so nothing read before a reorganisation can hide a change in
    // the files.
    const query::QueryResult r = query::QueryEngine(fs, settings).runText(q);
    // A failed query is stored as -1, which keeps it apart from one that finds no records.
    out[q] = r.ok ? r.records : std::vector<int32_t>{-1};
  }
  return out;
}

std::vector<std::string> BusyDatabase::names() {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : fs.files()) {
    if (path.rfind(folder(), 0) == 0) out.push_back(path.substr(folder().size()));
  }
  return out;
}

std::vector<std::string> filesOf(maintenance::Reorganisation run) {
  switch (run) {
    case maintenance::Reorganisation::pools:
      return {"fstrbin1.pnt", "fstrbin2.pnt"};
    case maintenance::Reorganisation::keys:
      return {"find2.ind", "find1.ind"};
    case maintenance::Reorganisation::adjacency:
      return {"fadj1.ind"};
    case maintenance::Reorganisation::texts:
      return {"ftext.ind"};
  }
  return {};
}

// These also name the parameterised tests, so they must stay distinct and purely alphanumeric.
const char* runName(maintenance::Reorganisation run) {
  switch (run) {
    case maintenance::Reorganisation::pools: return "pools";
    case maintenance::Reorganisation::keys: return "keys";
    case maintenance::Reorganisation::adjacency: return "adjacency";
    case maintenance::Reorganisation::texts: return "texts";
  }
  return "?";
}

}  // namespace tolmeris::test
