#include "database_commands.h"

#include <algorithm>
#include <cstdio>

#include "tolmeris/field_types.h"

namespace tolmeris::definer {

namespace {

constexpr size_t kCatalogueLimit = 100 * catalogue::kRecordSize;
constexpr size_t kDefinitionLimit = 64u << 20;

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
        for (size_t m = 1; m <= f.subFields.size() && m <= kSubFieldSlots; ++m) {
          out->push_back(format("st%03d%03d.ind", n, static_cast<int>(m)));
          out->push_back(format("ad%03d%03d.ind", n, static_cast<int>(m)));
        }
        break;
      default:
        break;
    }
    if (f.type != kFullTextNotIndexed && f.type != kAlphanumericNotIndexed && f.type != kImage) {
      for (const char* pattern : {"find%d.ind", "find%d.old", "fadj%d.ind", "find%d.ftx", "find%d.fto"}) {
        out->push_back(format(pattern, n));
      }
    }
  }
}

std::vector<definition::FieldEntry> fieldsOf(const std::string& bytes, bool* ok) {
  auto read = definition::readDefinition(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  *ok = read.definition.has_value();
  return read.definition ? read.definition->fields : std::vector<definition::FieldEntry>{};
}

}  // namespace

bool Catalogue::load(MessageSink& sink) {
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
  std::stable_sort(
      list_.begin(), list_.end(),
      [](const catalogue::RecordCatalogo& a, const catalogue::RecordCatalogo& b) { return a.code < b.code; });
  return true;
}

bool Catalogue::save(MessageSink& sink) {
  const std::string path = w_.folders.catalogueFile();
  auto bytes = catalogue::writeCatalogue(list_);
  if (!bytes || !w_.fs.makeDirectory(w_.folders.systemFolder()) || !replaceFileContent(w_.fs, path, *bytes, ".new")) {
    sink.show("F002", path);
    RecordingSink quiet;
    load(quiet);
    return false;
  }
  return true;
}

int Catalogue::lowestFreeCode() const {
  int candidate = 1;
  for (const catalogue::RecordCatalogo& r : list_) {
    if (r.code > candidate) break;
    if (r.code == candidate) ++candidate;
  }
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
  if (findName(name)) {
    sink.show("A051", "");
    return 0;
  }
  for (auto& r : list_) {
    if (r.code == code) r.name = name;
  }
  return save(sink) ? 1 : -1;
}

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

bool deleteDatabaseFiles(Workspace& w, int code, MessageSink& sink) {
  const std::string definitionPath = w.folders.databaseFile(code, "fdef.def");
  std::vector<definition::FieldEntry> fields;
  if (w.fs.exists(definitionPath)) {
    std::string bytes;
    bool ok = false;
    if (readWholeFile(w.fs, definitionPath, &bytes, kDefinitionLimit)) fields = fieldsOf(bytes, &ok);
    if (!ok) {
      sink.show("F002", definitionPath);
      return false;
    }
    if (!w.fs.remove(definitionPath)) {
      sink.show("A076", "");
      return false;
    }
  }
  for (const std::string& name : databaseFileNames(fields)) {
    const std::string path = w.folders.databaseFile(code, name);
    if (w.fs.exists(path)) w.fs.remove(path);
  }
  // The work files of a creation that stopped half-way.
  for (const char* name : {"fdef.def.tmp", "dblink.inf.tmp", "flayout.def.tmp"}) {
    const std::string path = w.folders.databaseFile(code, name);
    if (w.fs.exists(path)) w.fs.remove(path);
  }
  const std::string folder = w.folders.databaseFolder(code);
  if (w.fs.exists(folder) && !w.removeFolder(folder)) {
    sink.show("A076", "");
    return false;
  }
  return true;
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
    code = existing->code;
    if (!deleteDatabaseFiles(w, code, sink)) return -1;
    catalogue.remove(code);
  } else {
    code = catalogue.lowestFreeCode();
    if (code == 0) {
      sink.show("A129", "");
      return -1;
    }
    if (w.fs.exists(w.folders.databaseFolder(code)) && !deleteDatabaseFiles(w, code, sink)) return -1;
  }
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
  sink.show("A100", format("TOLM_%03d", code));
  return true;
}

bool deleteDatabase(Workspace& w, Catalogue& catalogue, int code, MessageSink& sink) {
  if (!deleteDatabaseFiles(w, code, sink)) return false;
  catalogue.remove(code);
  return catalogue.save(sink);
}

}  // namespace tolmeris::definer
