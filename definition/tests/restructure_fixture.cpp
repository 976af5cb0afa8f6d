/*
 * Builds a small indexed database in memory and runs field changes, field insertions, field
 * deletions and journal replays on it. The constructor writes the definition, layout and an empty
 * journal under db/; each later operation opens db/fdef.def with no sharing and passes that open
 * file on as its lock. Commands may go through a caller's file system, while the readers look at
 * the fixture's own files, so a test can cut a command short and then examine what is left. The
 * live index entries of a field can be compared with those of a database indexed afresh from the
 * live texts.
 */
#include "restructure_fixture.h"

#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"

namespace tolmeris::test {

std::vector<definition::FieldEntry> archiveFields() {
  return {indexField(1, "Titolo", "TIT", kAlphanumeric, 60), indexField(2, "Numero", "NUM", kCurrency, 5),
          indexField(3, "Data", "DAT", kDate, 8),         indexField(4, "Ente", "ENT", kAlphanumeric, 40),
          indexField(5, "Testo", "TXT", kFullText, 20),   indexField(6, "Tipo", "TAT", kTable, 12)};
}

// Values stand in the order of archiveFields, dates as day, month, year. Records 1 and 3 share
// "Regione Lazio" and "legge", so one key has several records; record 4 has empty values and a
// 40-letter word, longer than the 20 given for Testo.
std::vector<std::vector<std::string>> archiveRecords() {
  return {
      {"Legge regionale sul bilancio", "361", "01021998", "Regione Lazio", "La regione approva il bilancio", "legge"},
      {"Decreto sulla sanita", "12", "15061999", "Ministero della sanita", "Il ministero della sanita decreta", "decreto"},
      {"Legge di riordino", "4410", "30112001", "Regione Lazio", "La legge riordina la regione", "legge"},
      {"Circolare", "", "02032002", "", "Testo della circolare con parolaunicamoltolungasenzaspaziperfinire", "circolare"},
  };
}

// fs and host refer to the file system inside db, so db must stay declared before them in the
// struct.
ModifyDatabase::ModifyDatabase(std::vector<definition::FieldEntry> fields, std::vector<std::vector<std::string>> records,
                               bool coded)
    : db(rewriteDefinition(std::move(fields), KeyOptions{0, 0, 1, 1, coded}), records), fs(db.fs), host(db.fs) {
  // The four default records give 5 as the next record number and 4 live records.
  db.indexed.def.setOptionLong(definition::kNextRecord, static_cast<int32_t>(records.size() + 1));
  db.indexed.def.setOptionLong(definition::kLiveRecords, static_cast<int32_t>(records.size()));
  fs.put("db/fdef.def", definition::writeDefinition(db.indexed.def));
  fs.put("db/flayout.def", definer::defaultLayoutFile(db.indexed.def.fields));
  fs.put("db/flogdb.log", "");
  // Taken once, from the file just written, and not refreshed by later commands. A test can assign
  // or reset it to change what a request compares with.
  chosenFrom = definition();
}

// An unreadable definition comes back as a default one, not as an error.
definition::Definition ModifyDatabase::definition() {
  const std::string bytes = fs.get("db/fdef.def");
  auto read = definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  return read.definition ? *read.definition : definition::Definition{};
}

char ModifyDatabase::mark() {
  const std::string bytes = fs.get("db/fdef.def");
  return bytes.empty() ? '?' : bytes[0];
}

definer::modify::ModifyOutcome ModifyDatabase::modify(int number, const std::function<void(definer::FieldDef&)>& edit,
                                                      FileSystem* files, int interruptAt) {
  FileSystem& use = files ? *files : static_cast<FileSystem&>(fs);
  // The host sorts key files through the same file system as the command, so a wrapper sees those
  // operations too.
  host.use(use);
  host.interruptAt = interruptAt;
  // Looks restart with each command: interruptAt 3 lets two looks pass and stops at the third, and
  // 0 never interrupts. Messages and duplicates keep accumulating.
  host.looks = 0;
  // Read from the fixture's own files, so this read is not among the operations of `files`.
  const std::string bytes = fs.get("db/fdef.def");
  auto read = definer::readFieldList({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  definer::modify::ModifyOutcome none;
  if (!read.list) return none;
  definer::FieldList list = *read.list;
  definer::modify::ModifyRequest r;
  r.databaseFolder = "db/";
  r.localFolder = "local/";
  r.code = 1;
  r.chosenFrom = chosenFrom ? &*chosenFrom : nullptr;
  for (auto& node : list.nodes) {
    if (node.number == number && !node.code.empty()) {
      // The old state must be captured before edit changes the node in place. When no node
      // matches, edit is not called and the request still runs.
      r.before = definer::modify::stateOf(node);
      edit(node);
    }
  }
  r.list = &list;
  auto lock = use.open("db/fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) return none;
  return definer::modify::modificaCampo(use, *lock, r, host);
}

definer::modify::ModifyOutcome ModifyDatabase::changeFieldSet(bool inserting, const std::string& name, bool after,
                                                              const definer::FieldDef* field, FileSystem* files,
                                                              int interruptAt) {
  FileSystem& use = files ? *files : static_cast<FileSystem&>(fs);
  host.use(use);
  host.interruptAt = interruptAt;
  host.looks = 0;
  definer::modify::FieldSetRequest r;
  r.databaseFolder = "db/";
  r.localFolder = "local/";
  r.code = 1;
  r.chosenFrom = chosenFrom ? &*chosenFrom : nullptr;
  r.field = name;
  r.after = after;
  // A deletion passes no field and leaves this at its default.
  if (field) r.inserted = *field;
  auto lock = use.open("db/fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) return {};
  return inserting ? definer::modify::inserisciCampo(use, *lock, r, host)
                   : definer::modify::eliminaCampo(use, *lock, r, host);
}

definer::modify::ModifyOutcome ModifyDatabase::remove(const std::string& name, FileSystem* files, int interruptAt) {
  return changeFieldSet(false, name, false, nullptr, files, interruptAt);
}

definer::modify::ModifyOutcome ModifyDatabase::insert(const std::string& anchor, bool after,
                                                      const definer::FieldDef& field, FileSystem* files,
                                                      int interruptAt) {
  return changeFieldSet(true, anchor, after, &field, files, interruptAt);
}

recovery::Outcome ModifyDatabase::replay(FileSystem* files) {
  FileSystem& through = files ? *files : fs;
  auto lock = through.open("db/fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) return recovery::Outcome::failed;
  recovery::Database d{through, "db/", *lock, 1, 1252};
  return recovery::replay(d, [&](const char* code, const std::string& insert) {
    // The colon is written even when the insert is empty, unlike in the host's own message().
    host.messages.push_back(std::string(code) + ":" + insert);
  });
}

std::vector<std::vector<std::string>> ModifyDatabase::values() {
  const auto def = definition();
  std::vector<std::vector<std::string>> out;
  for (const std::string& text : recordTexts(fs, "db/", def.textsCoded())) {
    auto v = records::splitRecordText(text, def.fields.size());
    // A text that does not split keeps its place as a single marker value, so later records keep
    // their positions.
    out.push_back(v ? *v : std::vector<std::string>{"(damaged)"});
  }
  return out;
}

namespace {

// Keeps the entries whose file name is the field's value-key or word-key index.
LiveView fieldOnly(const LiveView& all, int number) {
  LiveView out;
  const std::string value = keyindex::keyIndexFileName(number, 0, keyindex::kValueKey);
  const std::string word = keyindex::keyIndexFileName(number, 0, keyindex::kWordKey);
  for (const auto& [id, key] : all) {
    if (id.first == value || id.first == word) out[id] = key;
  }
  return out;
}

}  // namespace

LiveView ModifyDatabase::indexedAnew(int number) {
  const auto def = definition();
  std::vector<std::vector<std::string>> records;
  for (const auto& v : values()) {
    std::vector<std::string> r;
    // Stops at the shorter of the two, since a damaged record has one value only.
    for (size_t i = 0; i < v.size() && i < def.fields.size(); ++i)
      r.push_back(update::recordFileValue(def.fields[i].type, v[i]));
    records.push_back(r);
  }
  // Indexing happens in a separate database, so the live files are only read.
  RewriteDatabase fresh(def, records);
  return fieldOnly(fresh.view(), number);
}

LiveView ModifyDatabase::liveOf(int number) {
  LiveView v;
  std::string problem;
  if (!readLiveView(fs, "db/", definition(), &v, &problem)) v[{"damaged", problem}];
  return fieldOnly(v, number);
}

std::map<std::string, std::string> allFiles(const MemoryFileSystem& fs) {
  std::map<std::string, std::string> out;
  // The bytes are copied, so a snapshot stays as it was when the files change later.
  for (const auto& [path, bytes] : fs.files()) out[path] = *bytes;
  return out;
}

}  // namespace tolmeris::test
