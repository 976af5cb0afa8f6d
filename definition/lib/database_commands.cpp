/*
 * Keeps the list of databases in memory in step with its file, and creates, renames and deletes
 * databases on top of it. A command changes the list first and then saves it; a failed save
 * reloads the list, so callers have no change to undo. Deletion runs in a fixed order: take the
 * lock, read a settled definition, derive the file names from its fields, set those files aside,
 * commit, remove the folder, and after that drop the catalogue entry. The definition file decides
 * the route, since a folder without one is swept by name instead.
 */
#include "database_commands.h"

#include <algorithm>
#include <cstdio>

#include "set_aside_update.h"
#include "tolmeris/field_types.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"
#include "tolmeris/set_aside.h"

namespace tolmeris::definer {

namespace {

constexpr size_t kCatalogueLimit = 100 * catalogue::kRecordSize;
constexpr size_t kDefinitionLimit = 64u << 20;

// The pattern must consume exactly the integers passed, as it is not a literal the compiler can
// check. Text beyond 31 characters would be cut; the longest name built here, such as
// st012003.ind, has 12.
std::string format(const char* pattern, int a) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, a);
  return text;
}

std::string format(const char* pattern, int a, int b) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Lists candidates, not files known to exist, so callers test for presence. A table field numbered
// 7 gives ft7.tab and ft7.old, then find7.ind, find7.old, fadj7.ind, find7.ftx and find7.fto.
void perFieldNames(const std::vector<definition::FieldEntry>& fields, std::vector<std::string>* out) {
  for (const definition::FieldEntry& f : fields) {
    const int n = f.number;
    switch (f.type) {
      case kTable:
      case kTableMulti:
      case kTableSpan:
      case kTableMultiSpan:
        out->push_back(format("ft%d.tab", n));
        out->push_back(format("ft%d.old", n));
        break;
      case kStructure:
        // Sub-fields count from 1 in the names: the third sub-field of field 12 gives st012003.ind
        // and ad012003.ind.
        for (size_t m = 1; m <= f.subFields.size() && m <= kSubFieldSlots; ++m) {
          out->push_back(format("st%03d%03d.ind", n, static_cast<int>(m)));
          out->push_back(format("ad%03d%03d.ind", n, static_cast<int>(m)));
        }
        break;
      default:
        break;
    }
    // Separate from the switch because table and structure fields have these names as well as
    // their own.
    if (f.type != kFullTextNotIndexed && f.type != kAlphanumericNotIndexed && f.type != kImage) {
      for (const char* pattern : {"find%d.ind", "find%d.old", "fadj%d.ind", "find%d.ftx", "find%d.fto"}) {
        out->push_back(format(pattern, n));
      }
    }
  }
}

std::vector<definition::FieldEntry> fieldsOf(const std::string& bytes, bool* ok) {
  // The flag tells a definition with no fields from bytes that are no definition; both return an
  // empty vector.
  auto read = definition::readDefinition(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  *ok = read.definition.has_value();
  return read.definition ? read.definition->fields : std::vector<definition::FieldEntry>{};
}

}  // namespace

bool Catalogue::load(MessageSink& sink) {
  // Cleared before the read, so a failed load leaves an empty list. Saving after that would write
  // the empty list over the file.
  list_.clear();
  const std::string path = w_.folders.catalogueFile();
  if (!w_.fs.exists(path)) return true;
  std::string bytes;
  if (!readWholeFile(w_.fs, path, &bytes, kCatalogueLimit)) {
    sink.show("F002", path);
    return false;
  }
  list_ =
      catalogue::readCatalogue(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // lowestFreeCode and insert rely on ascending codes. The stable sort keeps records that share a
  // code in file order, so findCode returns the one that came first in the file.
  std::stable_sort(
      list_.begin(), list_.end(),
      [](const catalogue::RecordCatalogo& a, const catalogue::RecordCatalogo& b) { return a.code < b.code; });
  return true;
}

bool Catalogue::save(MessageSink& sink) {
  const std::string path = w_.folders.catalogueFile();
  auto bytes = catalogue::writeCatalogue(list_);
  // The steps stop at the first failure: if the list cannot be encoded, neither the folder nor the
  // file is touched.
  if (!bytes || !w_.fs.makeDirectory(w_.folders.systemFolder()) || !replaceFileContent(w_.fs, path, *bytes, ".new")) {
    sink.show("F002", path);
    // The reload drops the change that could not be saved. Its own messages go to a separate sink,
    // so the user sees one F002 and not two.
    RecordingSink quiet;
    load(quiet);
    return false;
  }
  return true;
}

int Catalogue::lowestFreeCode() const {
  // Walks the sorted list until a gap shows. With codes 1, 2 and 4 the candidate rises to 3, the 4
  // ends the loop and 3 is returned. A repeated code is below the candidate by then and is passed
  // over.
  int candidate = 1;
  for (const catalogue::RecordCatalogo& r : list_) {
    if (r.code > candidate) break;
    if (r.code == candidate) ++candidate;
  }
  // With 1 to 99 all taken the candidate ends at 100, which becomes 0.
  return candidate <= kHighestCode ? candidate : 0;
}

void Catalogue::insert(const catalogue::RecordCatalogo& record) {
  auto at = std::find_if(list_.begin(), list_.end(),
                         [&](const catalogue::RecordCatalogo& r) { return r.code > record.code; });
  list_.insert(at, record);
}

void Catalogue::remove(int code) {
  std::erase_if(list_, [&](const catalogue::RecordCatalogo& r) { return r.code == code; });
}

// The pointer leads into the list itself: an insert, a remove, a load or a failed save can
// invalidate it.
const catalogue::RecordCatalogo* Catalogue::findName(const std::string& name) const {
  for (const auto& r : list_) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

const catalogue::RecordCatalogo* Catalogue::findCode(int code) const {
  for (const auto& r : list_) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

std::string databaseNameOf(const std::string& typed) {
  // Cutting comes before stripping, so a blank that the cut leaves at the end goes too: 19
  // letters, a blank and more text give the 19 letters. A name of blanks alone becomes empty.
  std::string name = typed.substr(0, kMaxDatabaseName);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

int Catalogue::rename(int code, const std::string& newName, MessageSink& sink) {
  const std::string name = databaseNameOf(newName);
  if (name.empty() || name[0] == ' ') {
    sink.beep();
    return 0;
  }
  // The database's own present name counts as in use, so renaming it to the same name also gives
  // A051.
  if (findName(name)) {
    sink.show("A051", "");
    return 0;
  }
  for (auto& r : list_) {
    if (r.code == code) r.name = name;
  }
  return save(sink) ? 1 : -1;
}

// fdef.def is left out on purpose: it marks the database as existing and goes with the commit,
// after the files named here are set aside. An empty field list yields the fixed names alone.
std::vector<std::string> databaseFileNames(const std::vector<definition::FieldEntry>& fields) {
  std::vector<std::string> out;
  perFieldNames(fields, &out);
  for (const char* name :
       {"dblink.inf",   "error.txt",    "recovery.tmp", "flayout.def",  "llayout.def", "ftext.ind",  "fpnt.pnt",
        "fstrbin1.pnt", "fstrbin2.pnt", "fdef.bak",     "fdef.old",     "fdati.dat",   "temp.dat",   "findex.tmp",
        "tolmdata.ind", "stopword.ths", "fimg.ind",     "dbase.dat",    "ftext.new",   "fpnt.new",   "prtfile.dat",
        "ftext.old",    "fpnt.old",     "fstrbin1.old", "fstrbin2.old", "fimg.old",    "flogdb.log", "pntlink.old",
        "pntlink.pnt",  "linklist.pnt", "linklist.old"}) {
    out.push_back(name);
  }
  return out;
}

// dblink.inf is missing here because redefineDatabase enters it in its plan itself when the new
// field list has links.
std::vector<std::string> redefinitionFileNames(const std::vector<definition::FieldEntry>& fields) {
  std::vector<std::string> out;
  perFieldNames(fields, &out);
  for (const char* name :
       {"error.txt",    "recovery.tmp", "flayout.def",  "llayout.def",  "ftext.ind",    "fpnt.pnt", "fstrbin1.pnt",
        "fstrbin2.pnt", "fstrbin3.pnt", "fdati.dat",    "stopword.ths", "fimg.ind",     "fadj.ind", "tolmdata.ind",
        "ftext.old",    "fpnt.old",     "fstrbin1.old", "fstrbin2.old", "fstrbin3.old", "fimg.old", "flogdb.log",
        "pntlink.old",  "pntlink.pnt",  "linklist.pnt", "linklist.old", "fadj.old"}) {
    out.push_back(name);
  }
  return out;
}

bool readSettledDefinition(Workspace& w, int code, File& definition, std::string* bytes,
                           std::vector<definition::FieldEntry>* fields, MessageSink& sink) {
  const std::string path = w.folders.databaseFile(code, "fdef.def");
  const auto read = [&] {
    uint64_t size = 0;
    // Checked before the resize, so a wrong size cannot ask for a huge buffer. The limit is 64
    // MiB, and a file of exactly that size passes.
    if (!definition.size(&size) || size > kDefinitionLimit) return false;
    bytes->resize(static_cast<size_t>(size));
    bool ok = false;
    if (definition.readExact(0, bytes->data(), bytes->size())) *fields = fieldsOf(*bytes, &ok);
    return ok;
  };
  if (!read()) {
    sink.show("F002", path);
    return false;
  }
  if (static_cast<uint8_t>((*bytes)[definition::kMark]) == definition::kMarkConsistent) return true;
  // Another user's update was cut short: its repair comes before anything
  // that would empty its journal.
  const LockedDatabase db{w.fs, w.folders.databaseFolder(code) + w.folders.separator, definition,
                          static_cast<int16_t>(code), w.codePage};
  const recovery::Outcome outcome =
      recovery::replay(db, [&](const char* c, const std::string& insert) { sink.show(c, insert); });
  // The repair can change the definition, so the bytes and fields from the first read are stale
  // and both are read again.
  if (outcome == recovery::Outcome::failed || !read()) {
    sink.show("F002", path);
    return false;
  }
  return true;
}

namespace {

// The work files of a creation that stopped half-way.
constexpr const char* kWorkFiles[] = {"fdef.def.tmp", "dblink.inf.tmp", "flayout.def.tmp"};

// A folder without a definition: the fixed files, the work files and what an
// earlier deletion set aside and could not remove (its journal names them,
// and stays while one of them does).
void removeLeftovers(Workspace& w, int code) {
  const std::string folder = w.folders.databaseFolder(code) + w.folders.separator;
  const bool swept = setaside::sweepFinished(w.fs, folder);
  std::vector<std::string> names = databaseFileNames({});
  names.insert(names.end(), std::begin(kWorkFiles), std::end(kWorkFiles));
  for (const std::string& name : names) {
    if (!swept && name == journal::kFileName) continue;
    const std::string path = folder + name;
    // A failed removal is not reported here; a file that stays keeps the folder from being
    // removed, and the caller then shows A076.
    if (w.fs.exists(path)) w.fs.remove(path);
  }
}

}  // namespace

bool deleteDatabaseFiles(Workspace& w, int code, DatabaseLock& lock, MessageSink& sink) {
  const std::string definitionPath = w.folders.databaseFile(code, "fdef.def");
  if (w.fs.exists(definitionPath)) {
    if (!lock.take()) return false;
    std::string bytes;
    std::vector<definition::FieldEntry> fields;
    if (!readSettledDefinition(w, code, lock.definition(), &bytes, &fields, sink)) {
      lock.release();
      return false;
    }
    // Only the aside list is filled, since a deletion makes no new files in the folder.
    setaside::Plan plan;
    std::vector<std::string> names = databaseFileNames(fields);
    names.insert(names.end(), std::begin(kWorkFiles), std::end(kWorkFiles));
    for (const std::string& name : names) {
      // The journal is the deletion's own.
      if (name != journal::kFileName && w.fs.exists(w.folders.databaseFile(code, name))) plan.aside.push_back(name);
    }
    SetAsideUpdate update(w, code, lock.definition(), setaside::kDatabaseDeletion);
    if (!update.begin(plan, sink) || !update.moveAside(sink)) {
      lock.release();
      return false;
    }
    // The commit lets the lock go with fdef.def.
    if (!update.commitDeletion(lock, sink)) return false;
  } else {
    removeLeftovers(w, code);
  }
  const std::string folder = w.folders.databaseFolder(code);
  // A folder that is already gone counts as deleted, so a database whose folder has vanished can
  // still leave the catalogue.
  if (w.fs.exists(folder) && !w.removeFolder(folder)) {
    sink.show("A076", "");
    return false;
  }
  return true;
}

bool deleteDatabaseFiles(Workspace& w, int code, MessageSink& sink) {
  // The lock is taken inside the call, and only when fdef.def exists.
  DefinitionFileLock lock(w.fs, w.folders.databaseFile(code, "fdef.def"), sink);
  return deleteDatabaseFiles(w, code, lock, sink);
}

int nameNewDatabase(Workspace& w, Catalogue& catalogue, const std::string& typed, int kind,
                    const std::function<bool()>& replaceExisting, MessageSink& sink) {
  const std::string name = databaseNameOf(typed);
  if (name.empty()) {
    sink.beep();
    return 0;
  }
  int code = 0;
  if (const catalogue::RecordCatalogo* existing = catalogue.findName(name)) {
    if (!replaceExisting()) return 0;
    // The code is copied out before the remove below, which invalidates the pointer.
    code = existing->code;
    if (!deleteDatabaseFiles(w, code, sink)) return -1;
    // The old entry goes so that the insert below does not leave two records with one code. It
    // comes after the files, so a failed deletion keeps the entry.
    catalogue.remove(code);
  } else {
    code = catalogue.lowestFreeCode();
    if (code == 0) {
      sink.show("A129", "");
      return -1;
    }
    if (w.fs.exists(w.folders.databaseFolder(code)) && !deleteDatabaseFiles(w, code, sink)) return -1;
  }
  // The entry is saved before any definition exists; cancelNewDatabase takes it out if the user
  // gives up.
  catalogue.insert({code, name, kind});
  return catalogue.save(sink) ? code : -1;
}

bool cancelNewDatabase(Catalogue& catalogue, int code, MessageSink& sink) {
  catalogue.remove(code);
  return catalogue.save(sink);
}

bool addDatabaseFolder(Workspace& w, int code, MessageSink& sink) {
  const std::string folder = w.folders.databaseFolder(code);
  if (!w.fs.makeDirectory(folder)) {
    sink.show("F002", folder);
    return false;
  }
  // Code 7 is shown as TOLM_007.
  sink.show("A100", format("TOLM_%03d", code));
  return true;
}

bool deleteDatabase(Workspace& w, Catalogue& catalogue, int code, DatabaseLock& lock, MessageSink& sink) {
  if (!deleteDatabaseFiles(w, code, lock, sink)) return false;
  catalogue.remove(code);
  // If this save fails, the reload brings the entry back although the files are gone; the command
  // can then be repeated.
  return catalogue.save(sink);
}

bool deleteDatabase(Workspace& w, Catalogue& catalogue, int code, MessageSink& sink) {
  DefinitionFileLock lock(w.fs, w.folders.databaseFile(code, "fdef.def"), sink);
  return deleteDatabase(w, catalogue, code, lock, sink);
}

}  // namespace tolmeris::definer
