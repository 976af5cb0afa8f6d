#include "database_creation.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "set_aside_update.h"
#include "tolmeris/field_types.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/set_aside.h"

namespace tolmeris::definer {

namespace {

constexpr size_t kDefinitionLimit = 64u << 20;

int lengthOf(const std::string& typed) {
  int v = 0;
  for (char c : typed) v = std::min(v * 10 + (c - '0'), 100000);
  return v;
}

// Answers the option dialogs of a page from its description line.
class LinePrompts : public FieldPrompts {
 public:
  LinePrompts(const FieldLine& line, MessageSink& sink) : line_(line), sink_(sink) {}

  std::optional<std::string> automaticCodeName() override { return line_.page.name; }

  std::optional<std::pair<std::string, std::string>> autonumber(const FieldDef&) override {
    return std::make_pair(line_.prefix, line_.start);
  }

  std::optional<SubFieldTable> structure(const FieldDef&, const FieldList& list) override {
    SubFieldTable table = makeSubFieldTable();
    for (size_t i = 0; i < line_.subFields.size() && i < kEditableSubFields; ++i) {
      const SubFieldLine& s = line_.subFields[i];
      SubFieldSlot& slot = table[i];
      slot.name = s.name;
      slot.code = s.code;
      // A type text that names none of the grid's types leaves the cell without a type.
      slot.type = isSubFieldType(s.type) ? s.type : 0;
      slot.length = lengthOf(s.length);
      slot.noDuplicates = s.noDuplicates;
      slot.spanText = s.spanText;
      if (!checkSubFieldName(table, i, list, sink_) || !checkSubFieldCode(table, i, list, sink_)) {
        return std::nullopt;
      }
    }
    return storeStructureTable(table, sink_);
  }

  std::optional<std::string> linkedDatabase(const FieldDef&) override {
    if (line_.target.empty()) {
      sink_.beep();
      return std::nullopt;
    }
    return line_.target;
  }

 private:
  const FieldLine& line_;
  MessageSink& sink_;
};

void removeIfThere(FileSystem& fs, const std::string& path) {
  if (fs.exists(path)) fs.remove(path);
}

bool readBytes(FileSystem& fs, const std::string& path, std::string* out, MessageSink& sink) {
  if (readWholeFile(fs, path, out, kDefinitionLimit)) return true;
  sink.show("F002", path);
  return false;
}

bool install(FileSystem& fs, const std::string& path, const std::string& bytes, MessageSink& sink) {
  if (replaceFileContent(fs, path, bytes)) return true;
  removeIfThere(fs, path + ".tmp");  // what the failed replacement left beside the live file
  sink.show("F002", path);
  return false;
}

}  // namespace

FieldList composeFieldList(const Description& description, int language, MessageSink& sink,
                           std::vector<DescriptionProblem>* problems) {
  FieldList list;
  list.renumber();
  const std::vector<int> offered = offeredTypes(language);
  for (const FieldLine& line : description.fields) {
    if (std::find(offered.begin(), offered.end(), line.page.type) == offered.end()) {
      problems->push_back({line.line, "type " + std::to_string(line.page.type) + " is not in the type list"});
      return list;
    }
    if (!line.subFields.empty() && line.page.type != kStructure) {
      problems->push_back({line.line, "only a structure field (21) has sub-fields"});
      return list;
    }
    LinePrompts prompts(line, sink);
    const size_t page = list.nodes.size() - 1;
    if (!storeField(list, page, line.page, prompts, sink)) {
      problems->push_back({line.line, "the field was refused"});
      return list;
    }
    list.appendTail(list.nodes[page].number + 1);
  }
  return list;
}

namespace {

// The Ok of the composition dialog: the work copy with its entry form. The
// link file is written beside it and installed with it.
bool writeWorkCopy(Workspace& w, int code, const std::string& name, const FieldList& list,
                   const CreationContext& context, MessageSink& sink) {
  FileSystem& fs = w.fs;
  const Folders& f = w.folders;
  const std::string work = f.localFile(code, "fdef.tmp");
  if (!fs.makeDirectory(f.databaseFolder(code))) {
    sink.show("F002", f.databaseFolder(code));
    return false;
  }
  if (!fs.makeDirectory(f.localFolder(code))) {
    sink.show("F002", f.localFolder(code));
    return false;
  }
  if (writeDefinitionFile(fs, work, list, name, context.stamp, false, sink) != 1) return false;
  if (countDbLinkFields(list) > 0) {
    const std::string linksWork = f.localFile(code, "dblink.tmp");
    if (!replaceFileContent(fs, linksWork, encodeDbLinks(list))) {
      sink.show("F002", linksWork);
      return false;
    }
  }
  return appendFormLayout(fs, work, context.measure, sink) == 1;
}

// The completion's first half: the work copy read back (and changed by
// `adjust`, when given) and the default display layout of its fields.
struct PreparedDefinition {
  std::string definition;  // the new fdef.def
  std::string layout;      // the new flayout.def
};

bool prepareCommit(Workspace& w, int code, const std::function<void(std::string&)>& adjust, PreparedDefinition* out,
                   MessageSink& sink) {
  const std::string work = w.folders.localFile(code, "fdef.tmp");
  std::string& definitionBytes = out->definition;
  if (!readBytes(w.fs, work, &definitionBytes, sink)) return false;
  auto read = readFieldList(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(definitionBytes.data()), definitionBytes.size()));
  if (read.status == ListReadStatus::duplicateNumber) {
    sink.show("A090", std::to_string(read.dbLinkFields));
    return false;
  }
  auto parsed = definition::readDefinition(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(definitionBytes.data()), definitionBytes.size()));
  if (!read.list || !parsed.definition) {
    sink.show("F002", work);
    return false;
  }
  if (adjust) adjust(definitionBytes);
  out->layout = defaultLayoutFile(parsed.definition->fields);
  return true;
}

// The completion of a new database: the default display layout, the links,
// then the definition committed.
bool completeDefinition(Workspace& w, int code, bool withLinks, MessageSink& sink) {
  FileSystem& fs = w.fs;
  const Folders& f = w.folders;
  PreparedDefinition next;
  if (!prepareCommit(w, code, nullptr, &next, sink)) return false;
  if (!install(fs, f.databaseFile(code, "flayout.def"), next.layout, sink)) return false;
  if (withLinks) {
    std::string links;
    if (!readBytes(fs, f.localFile(code, "dblink.tmp"), &links, sink) ||
        !install(fs, f.databaseFile(code, "dblink.inf"), links, sink)) {
      return false;
    }
  }
  if (!install(fs, f.databaseFile(code, "fdef.def"), next.definition, sink)) return false;
  removeIfThere(fs, f.localFile(code, "fdef.tmp"));
  removeIfThere(fs, f.localFile(code, "dblink.tmp"));
  return true;
}

// Releases the lock however the redefinition ends.
class LockHold {
 public:
  explicit LockHold(DatabaseLock* lock) : lock_(lock) {}
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
  ~LockHold() {
    if (lock_) lock_->release();
  }

 private:
  DatabaseLock* lock_;
};

}  // namespace

bool writeNewDatabase(Workspace& w, int code, const std::string& name, const FieldList& list,
                      const CreationContext& context, MessageSink& sink) {
  return writeWorkCopy(w, code, name, list, context, sink) &&
         completeDefinition(w, code, countDbLinkFields(list) > 0, sink);
}

bool redefineDatabase(Workspace& w, int code, const std::string& name, const FieldList& list,
                      const CreationContext& context, DatabaseLock& lock, MessageSink& sink) {
  FileSystem& fs = w.fs;
  const Folders& f = w.folders;
  const auto fail = [&] {
    discardWorkCopy(w, code);
    return false;
  };
  const std::string live = f.databaseFile(code, "fdef.def");
  const bool defined = fs.exists(live);
  if (defined && !lock.take()) return fail();
  const LockHold hold(defined ? &lock : nullptr);

  // What the old definition says: its fields (for the data files to remove)
  // and the two indexing options that the new one keeps. It is read through
  // the lock, which holds the file open to everyone else.
  std::vector<definition::FieldEntry> oldFields;
  uint8_t stopWords = 0, firstKeyRule = 0;
  if (defined) {
    std::string oldBytes;
    if (!readSettledDefinition(w, code, lock.definition(), &oldBytes, &oldFields, sink)) return fail();
    stopWords = static_cast<uint8_t>(oldBytes[definition::kStopWords]);
    firstKeyRule = static_cast<uint8_t>(oldBytes[definition::kKeyRuleFirst]);
  }

  if (!writeWorkCopy(w, code, name, list, context, sink)) return fail();
  const auto resetOld = [&](std::string& bytes) {
    auto parsed = definition::readDefinition(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), false);
    if (!parsed.definition || bytes.size() < 2 * definition::kBlockSize) return;
    resetCounters(*parsed.definition, stopWords, firstKeyRule);
    std::copy(parsed.definition->options.begin(), parsed.definition->options.end(),
              bytes.begin() + definition::kBlockSize);
  };
  PreparedDefinition next;
  if (!prepareCommit(w, code, resetOld, &next, sink)) return fail();
  const bool withLinks = countDbLinkFields(list) > 0;
  const std::string linksPath = f.databaseFile(code, "dblink.inf");
  const std::string layoutPath = f.databaseFile(code, "flayout.def");
  std::string newLinks;
  if (withLinks && !readBytes(fs, f.localFile(code, "dblink.tmp"), &newLinks, sink)) return fail();
  bool layoutInstalled = false, linksInstalled = false;
  const auto installLayoutAndLinks = [&] {
    layoutInstalled = install(fs, layoutPath, next.layout, sink);
    linksInstalled = layoutInstalled && withLinks && install(fs, linksPath, newLinks, sink);
    return layoutInstalled && (!withLinks || linksInstalled);
  };

  if (!defined) {
    // A first definition: nothing to set aside, nobody to lock out.
    if (installLayoutAndLinks() && install(fs, live, next.definition, sink)) {
      discardWorkCopy(w, code);
      return true;
    }
    if (layoutInstalled) removeIfThere(fs, layoutPath);
    if (linksInstalled) removeIfThere(fs, linksPath);
    return fail();
  }

  // Every data file present is set aside first, in the journal, and the
  // files that the redefinition makes where none stood are named there too:
  // a failure or a crash before the commit gives the database back whole.
  // A file that another user holds open cannot be moved (nor deleted); the
  // new definition never lands over stale data.
  setaside::Plan plan;
  for (const std::string& file : redefinitionFileNames(oldFields)) {
    // The journal is the redefinition's own.
    if (file != journal::kFileName && fs.exists(f.databaseFile(code, file))) plan.aside.push_back(file);
  }
  if (withLinks) (fs.exists(linksPath) ? plan.aside : plan.created).push_back("dblink.inf");
  if (!fs.exists(layoutPath)) plan.created.push_back("flayout.def");
  // The work files of the replacements below.
  plan.created.push_back("flayout.def.tmp");
  plan.created.push_back("dblink.inf.tmp");

  SetAsideUpdate update(w, code, lock.definition(), setaside::kRedefinition);
  if (!update.begin(plan, sink) || !update.moveAside(sink)) return fail();
  if (!installLayoutAndLinks()) {
    update.undo(sink);
    return fail();
  }
  // The commit: the definition last, through the lock.
  if (!update.commitDefinition(next.definition, sink)) return fail();
  lock.changed();
  discardWorkCopy(w, code);
  return true;
}

void discardWorkCopy(Workspace& w, int code) {
  for (const char* name : {"fdef.tmp", "dblink.tmp", "dblink.tmp.tmp"}) {
    removeIfThere(w.fs, w.folders.localFile(code, name));
  }
}

CreationResult createDatabase(const Description& description, Workspace& w, const CreationContext& context,
                              MessageSink& sink) {
  CreationResult result;
  Catalogue catalogue(w);
  if (!catalogue.load(sink)) return result;
  const std::string name = databaseNameOf(description.name);
  if (name.empty() || name[0] == ' ') {
    result.problems.push_back({0, "the database has no name"});
    return result;
  }
  if (catalogue.findName(name)) {
    sink.show("A051", "");
    return result;
  }
  const int code = catalogue.lowestFreeCode();
  if (code == 0) {
    sink.show("A129", "");
    return result;
  }

  FieldList list = composeFieldList(description, context.language, sink, &result.problems);
  if (!result.problems.empty()) return result;
  // The Ok of the composition dialog.
  result.errors = checkDefinition(list);
  if (!result.errors.empty()) {
    for (const DefinitionError& e : result.errors) {
      if (e.test == -1) sink.show(e.text, "");
    }
    return result;
  }
  if (nothingIndexed(list)) {
    sink.show("A075", "");
    return result;
  }
  sink.show("A041", "");

  // A folder left by a database of this code that is no longer catalogued is
  // emptied first, so that none of its files passes to the new database.
  const bool localExisted = w.fs.exists(w.folders.localFolder(code));
  if (w.fs.exists(w.folders.databaseFolder(code)) && !deleteDatabaseFiles(w, code, sink)) return result;

  bool written = writeNewDatabase(w, code, name, list, context, sink);
  if (written) {
    catalogue.insert({code, name, description.kind});
    written = catalogue.save(sink);
  }
  if (!written) {
    RecordingSink quiet;
    deleteDatabaseFiles(w, code, quiet);
    discardWorkCopy(w, code);
    if (!localExisted && w.fs.exists(w.folders.localFolder(code))) w.removeFolder(w.folders.localFolder(code));
    return result;
  }
  result.code = code;
  return result;
}

bool setIndexingOptions(FileSystem& fs, const std::string& definitionPath, const IndexingOptions& options) {
  std::string bytes;
  if (!readWholeFile(fs, definitionPath, &bytes, kDefinitionLimit)) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  definition::ReadResult read = definition::readDefinition({data, bytes.size()});
  if (!read.definition) return false;
  definition::Definition& d = *read.definition;
  d.setOptionByte(definition::kStopWords, options.stopWords ? 1 : 0);
  d.setOptionByte(definition::kKeyRuleFirst, options.shortWords ? 1 : 0);
  d.setOptionByte(definition::kKeyRuleSecond, options.digits ? 1 : 0);
  d.setOptionByte(definition::kWordPositions, options.wordPositions ? 1 : 0);
  d.setOptionByte(definition::kTextsCoded, options.textsCoded ? 1 : 0);
  return replaceFileContent(fs, definitionPath, definition::writeDefinition(d));
}

}  // namespace tolmeris::definer
