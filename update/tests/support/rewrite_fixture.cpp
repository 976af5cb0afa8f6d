/*
 * Builds a small indexed database in memory and runs journalled record rewrites, replays and state
 * comparisons on it. The constructor indexes the records and gives the files their final names;
 * after that, rewrite() and replay() work on those files through fdef.def, and view(), texts() and
 * links() read the result back. prepare() and rewrite() apply edits through the same helper, so an
 * analysis made by the first fits the second when both get the same record and edits. The free
 * functions supply sample data, snapshots and the loop over crash points.
 */
#include "rewrite_fixture.h"

#include <iterator>

#include "link_records.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {

// Fields are numbered 1 to 9 in vector order, and the strings of rewriteRecords() follow that
// order. Adding or moving a field means changing each record there too.
std::vector<definition::FieldEntry> rewriteFields() {
  auto structure = indexField(6, "Atti", "ATT", kStructure, 0);
  structure.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 20), indexField(2, "Data", "DTA", kDate, 8)};
  return {indexField(1, "Testo", "TES", kFullText, 20),
          indexField(2, "Codice", "COD", kAutonumber, 4),
          indexField(3, "Data", "DAT", kDate, 8),
          indexField(4, "Voci", "VOC", kMulti, 15),
          indexField(5, "Materie", "MAT", kMultiSpan, 20),
          structure,
          indexField(7, "Numero", "NUM", kInteger, 6),
          indexField(8, "Immagini", "IMG", kImage, 30),
          indexField(9, "Autore", "AUT", kAlphanumericSpan, 30)};
}

// In the lists "|" parts the items; in the structure it parts the sub-fields and a line break
// parts the occurrences, so record 1 has two of them. "lavoro" stands twice in the full text of
// record 1 and once in the others, so its key is shared by all three records. Empty strings cover
// fields without a value.
std::vector<std::vector<std::string>> rewriteRecords() {
  return {{"la legge sul lavoro agile e il lavoro", "A100", "01012020", "uno|due", "diritto civile|lavoro",
           "decreto legge|01022020\r\nlegge|05052021", "12", "a.tif|b.tif", "Rossi Mario"},
          {"decreto sul lavoro pubblico", "A200", "02022021", "due|tre", "diritto penale", "legge|03032022", "000", "",
           "Bianchi"},
          {"bilancio annuale dello stato e lavoro", "A300", "03032022", "tre", "lavoro|bilancio", "", "7", "c.tif",
           "Verdi Giuseppe Antonio"}};
}

definition::Definition rewriteDefinition(bool coded) {
  KeyOptions options;
  options.wordPositions = 1;
  options.coded = coded;
  return rewriteDefinition(rewriteFields(), options);
}

// The counter of 400 lies above the codes A100 to A300 that rewriteRecords() uses.
definition::Definition rewriteDefinition(std::vector<definition::FieldEntry> fields, const KeyOptions& options) {
  // Codes "A" and three digits; the counter stands at 400.
  return indexingDefinition(std::move(fields), options, {{"COD", "A", 3, 400}});
}

// fs refers to indexed.fs, so indexed has to stay declared before it in the struct.
RewriteDatabase::RewriteDatabase(definition::Definition definition,
                                 const std::vector<std::vector<std::string>>& records)
    : indexed(std::move(definition)), fs(indexed.fs) {
  indexed.indexAll(plainInput(records));
  // Indexing leaves the text and pointer files under .new names; they are copied to the names that
  // readers open before the .new files are removed.
  fs.put(indexed.path("ftext.ind"), indexed.file("ftext.new"));
  fs.put(indexed.path("fpnt.pnt"), indexed.file("fpnt.new"));
  fs.remove(indexed.path("ftext.new"));
  fs.remove(indexed.path("fpnt.new"));
  fs.remove(indexed.path("fsortind.ind"));
  fs.remove(indexed.path("input.dat"));
  for (const char* pool : {"fstrbin1.pnt", "fstrbin2.pnt"}) {
    // A pool that indexing did not create is added empty; an existing one keeps its contents.
    if (!fs.exists(indexed.path(pool))) fs.put(indexed.path(pool), "");
  }
  fs.put(indexed.path("fdef.def"), definition::writeDefinition(indexed.def));
}

// The returned Database uses the file held in reading_, which each call replaces. One obtained
// earlier must not be used after another call, and prepare() makes such a call too.
update::Database RewriteDatabase::database() {
  reading_ = fs.open(folder() + "fdef.def", OpenMode::read);
  return {fs, folder(), indexed.def, *reading_, 1, 1252};
}

LiveView RewriteDatabase::view() {
  LiveView v;
  std::string problem;
  // Damage becomes an entry of its own, so the view compares unequal to an intact one and
  // describeDifference prints the problem.
  if (!readLiveView(fs, folder(), indexed.def, &v, &problem)) v[{"damaged", problem}];
  return v;
}

namespace {

// Each index must be below values.size(). A field is marked modified even when the new text equals
// the old.
std::vector<update::FieldValue> edited(std::vector<update::FieldValue> values,
                                       const std::map<size_t, std::string>& edits) {
  for (const auto& [i, v] : edits) {
    values[i].edited = v;
    values[i].modified = true;
  }
  return values;
}

}  // namespace

bool RewriteDatabase::prepare(int32_t record, const std::map<size_t, std::string>& edits,
                              update::PreparedRewrite* prepared) {
  // As the rewrite describes the database (the fixture's definition).
  const update::Database db = database();
  const update::Report silent = [](const char*, const std::string&, const std::string&) {};
  std::vector<update::FieldValue> values;
  return update::loadRecordValues(db, record, &values, silent) &&
         update::prepareRewrite(db, indexed.host, record, edited(std::move(values), edits), prepared);
}

// Gives -1 when the definition does not open, the values do not load, or the journal does not
// begin or close; otherwise the result of riscriviRecord. Messages are added to those of earlier
// calls.
int RewriteDatabase::rewrite(int32_t record, const std::map<size_t, std::string>& edits, FileSystem* files,
                             const update::PreparedRewrite* prepared) {
  FileSystem& use = files ? *files : fs;
  const update::Report report = [&](const char* code, const std::string& a, const std::string& b) {
    // Joins the non-empty parts with colons: code "X" with a empty and b "5" gives "X:5".
    messages.push_back(std::string(code) + (a.empty() ? "" : ":" + a) + (b.empty() ? "" : ":" + b));
  };
  auto def = use.open(folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!def) return -1;
  // Takes use rather than fs, so that reads and writes of the update pass through the file system
  // the caller gave.
  update::Database db{use, folder(), indexed.def, *def, 1, 1252};
  std::vector<update::FieldValue> values;
  if (!update::loadRecordValues(db, record, &values, report)) return -1;
  values = edited(std::move(values), edits);
  journal::JournalError error;
  // Begun only after the values are loaded, so a record that cannot be read leaves no new journal
  // behind.
  auto j = journal::Journal::begin(use, folder() + journal::kFileName, *def, 1, 2, &error);
  if (!j) return -1;
  const int result = update::riscriviRecord(db, *j, indexed.host, record, values, report, nullptr, prepared);
  // A negative result skips close(), and a close that fails turns a finished rewrite into -1.
  if (result >= 0 && !j->close()) return -1;
  return result;
}

void RewriteDatabase::setLinks(int32_t record, const std::string& links, int32_t head) {
  fs.put(folder() + links::kLinkFile, links);
  std::string pnt = fs.get(folder() + records::kPntFile);
  // Records count from 1, so the entry of record 2 starts one kPntEntrySize into the file; the
  // chain head is at byte 22 of the entry. The pointer file must already hold the record.
  packLong(head, reinterpret_cast<uint8_t*>(pnt.data()) + (record - 1) * records::kPntEntrySize + 22);
  fs.put(folder() + records::kPntFile, pnt);
}

std::string rewriteLinks(std::vector<size_t>* offsets) {
  struct Link {
    uint8_t state, kind;
    const char* code;
    const char* span;
  };
  const Link chain[] = {{1, 1, "TES", "lavoro"},
                        {1, 0, "", ""},
                        {1, 2, "AUT", "Bianchi"},
                        {0, 1, "COD", "A200"},
                        {1, 2, "MAT", "penale"}};
  std::string file;
  offsets->clear();
  for (size_t i = 0; i < std::size(chain); ++i) {
    offsets->push_back(file.size());
    const Link& l = chain[i];
    std::string r = linkRecord(l.state, l.kind, l.code, l.span, -1);
    // The last four bytes of a link give the offset of the next, which is this link's start plus
    // its length. The last link keeps the -1 it was built with.
    if (i + 1 < std::size(chain))
      packLong(static_cast<int32_t>(file.size() + r.size()), reinterpret_cast<uint8_t*>(r.data()) + r.size() - 4);
    file += r;
  }
  return file;
}

// Reads the counter from the file, not from indexed.def, so it shows what an update has written.
// Gives -1 when the file is shorter than one block.
int32_t RewriteDatabase::codeCounter() {
  const std::string bytes = fs.get(folder() + "fdef.def");
  if (bytes.size() < definition::kBlockSize) return -1;
  return unpackLong(reinterpret_cast<const uint8_t*>(bytes.data()) + definition::kAutonumberTable + 14);
}

// Changes the file only; indexed.def keeps its old counter.
void RewriteDatabase::setCodeCounter(int32_t next) {
  std::string bytes = fs.get(folder() + "fdef.def");
  packLong(next, reinterpret_cast<uint8_t*>(bytes.data()) + definition::kAutonumberTable + 14);
  fs.put(folder() + "fdef.def", bytes);
}

// Gives -1 when fdef.def cannot be opened for exclusive use. Messages of the replay are dropped.
int RewriteDatabase::replay() {
  auto def = fs.open(folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!def) return -1;
  recovery::Database db{fs, folder(), *def, 1, 1252};
  return static_cast<int>(recovery::replay(db, [](const char*, const std::string&) {}));
}

DatabaseState stateOf(RewriteDatabase& db) {
  return {db.view(), db.texts(), db.links()};
}

char markOf(RewriteDatabase& db) {
  auto def = db.fs.open(db.folder() + "fdef.def", OpenMode::read);
  const auto mark = def ? journal::readMark(*def) : std::nullopt;
  return mark ? *mark : '?';
}

// With 2 operations the calls are (1, false), (1, true), (2, false), (2, true); with 0 there are
// none. Each call has to set up its own database state, since nothing is reset in between.
void forEachCrashPoint(uint64_t operations, const std::function<void(uint64_t k, bool losePower)>& cut) {
  for (uint64_t k = 1; k <= operations; ++k) {
    for (bool losePower : {false, true}) cut(k, losePower);
  }
}

// Copies the bytes, so the result is a snapshot that later writes do not change.
std::map<std::string, std::string> dataFiles(const MemoryFileSystem& fs) {
  std::map<std::string, std::string> out;
  for (const auto& [path, bytes] : fs.files()) {
    if (path.ends_with("recovery.tmp") || path.ends_with("fdef.def")) continue;
    out[path] = *bytes;
  }
  return out;
}

// Files found only in the target are removed, so that it ends up equal to the source. Paths are
// collected first so that nothing is removed from the listing while it is walked. The two must be
// different objects, or the files would be gone before the copy.
void copyFiles(const MemoryFileSystem& from, MemoryFileSystem* to) {
  std::vector<std::string> stale;
  for (const auto& [path, bytes] : to->files()) stale.push_back(path);
  for (const auto& p : stale) to->remove(p);
  for (const auto& [path, bytes] : from.files()) to->put(path, *bytes);
}

}  // namespace tolmeris::test
