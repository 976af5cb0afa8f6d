// Shared pieces of the definition tests: an installation in a test folder,
// a text measurer of fixed character width, pages in a line, the database
// lock as a test takes it and a populated database to redefine or delete.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "database_creation.h"
#include "test_support.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definer::test {

// 7 pixels a character, so that positions can be worked out by hand.
// A field of the list as a stored page leaves it, and a list of fields with
// its empty tail, numbered by position.
inline FieldDef fieldOf(const std::string& name, const std::string& code, int type, int length) {
  FieldDef f;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  return f;
}

inline FieldList listOf(std::vector<FieldDef> fields) {
  FieldList list;
  list.nodes = std::move(fields);
  list.appendTail(0);
  list.renumber();
  return list;
}

inline int fixedWidth(const std::string& text) {
  return static_cast<int>(text.size()) * 7;
}

inline bool removeEmptyFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) && std::filesystem::remove(path, ec);
}

// A database root and a local root inside a fresh test folder.
class Installation {
 public:
  Installation()
      : workspace{tolmeris::test::platformFileSystem(),
                  {dir.file("db"), dir.file("local"), tolmeris::test::separator()},
                  removeEmptyFolder} {
    std::filesystem::create_directories(workspace.folders.systemFolder());
    std::filesystem::create_directories(workspace.folders.localRoot);
  }

  std::string dbFile(int code, const std::string& name) const { return workspace.folders.databaseFile(code, name); }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }
  // The names in a folder, sorted; empty when it does not exist.
  std::vector<std::string> listing(const std::string& folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  tolmeris::test::TempDir dir;
  Workspace workspace;
};

inline CreationContext fixedContext(int language = 100) {
  CreationContext c;
  c.language = language;
  c.measure = fixedWidth;
  c.stamp = {12, 12, 2026, 11, 30, 5};
  return c;
}

inline std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A description with a field of every kind of option, and the definition it
// stands for, written out by hand (created 12 December 2026, 11:30:05).
inline constexpr char kDescription[] =
    "database 0 Leggi regionali\n"
    "field TIP \"Tipo atto\"      06 30  indexed required\n"
    "field NUM \"Numero\"         19 6   indexed nodup\n"
    "field DAT \"Data\"           10 -   indexed\n"
    "field TIT \"Titolo\"         04 200 indexed span\n"
    "field TXT \"Testo\"          01 -   indexed\n"
    "field PRO \"Protocollo\"     20 -   indexed prefix=PR start=00001\n"
    "field TID \"Codice interno\" 16 -\n"
    "field LNK \"Collegati\"      25 40  indexed target=\"Altra banca\"\n"
    "field ART \"Articoli\"       21 1   indexed\n"
    "  sub ANU \"Numero articolo\" 19 5   nodup\n"
    "  sub RUB \"Rubrica\"        04 100 span\n"
    "  sub IMP \"Importo\"        22 10\n";

inline definition::FieldEntry entry(uint16_t number, const std::string& name, const std::string& code, uint16_t type,
                                    uint16_t length) {
  definition::FieldEntry e;
  e.number = number;
  e.name = name;
  e.code = code;
  e.type = type;
  e.length = length;
  return e;
}

inline definition::Definition expectedDefinition(const TextMeasurer& measure) {
  definition::Definition d;
  d.header = definition::makeHeader("Leggi regionali", 12, 12, 2026, 11, 30, 5, {{"PRO", "PR", 5, 1}});
  d.options = definition::makeOptions();
  d.fields = {entry(1, "Tipo atto", "TIP", kTable, 30),
              entry(2, "Numero", "NUM", kInteger, 6),
              entry(3, "Data", "DAT", kDate, 10),
              entry(4, "Titolo", "TIT", kAlphanumericSpan, 200),
              entry(5, "Testo", "TXT", kFullText, 20),
              entry(6, "Protocollo", "PRO", kAutonumber, 7),
              entry(7, "Codice interno", "TID", kAutomaticCode, 8),
              entry(8, "Collegati", "LNK", kDbLink, 40),
              entry(9, "Articoli", "ART", kStructure, 0)};
  d.fields[0].checks.required = true;
  d.fields[1].checks.noDuplicates = true;
  definition::FieldEntry& art = d.fields[8];
  art.structure = true;
  art.subFields = {entry(1, "Numero articolo", "ANU", kInteger, 5), entry(2, "Rubrica", "RUB", kAlphanumericSpan, 100),
                   entry(3, "Importo", "IMP", kDecimal, 11)};
  art.subFields[0].checks.noDuplicates = true;
  d.layout = defaultFormLayout(d.fields, measure);
  return d;
}

// The database lock as a test takes it: fdef.def opened without sharing
// through the workspace's file system. `busy` stands for another user's lock.
class TestLock : public DatabaseLock {
 public:
  TestLock(Workspace& w, int code, MessageSink& sink)
      : w_(w), path_(w.folders.databaseFile(code, "fdef.def")), sink_(sink) {}

  bool take() override {
    ++takes;
    if (busy) {
      sink_.show("S044", path_);
      return false;
    }
    file_ = w_.fs.open(path_, readOnly ? OpenMode::read : OpenMode::readWrite, Share::none);
    if (!file_) sink_.show("F002", path_);
    return file_ != nullptr;
  }
  File& definition() override { return *file_; }
  void changed() override { ++changes; }
  void release() override {
    if (file_) ++releases;
    file_.reset();
  }
  bool releaseAndRemove() override {
    release();
    return w_.fs.remove(path_);
  }

  bool busy = false;
  bool readOnly = false;  // the definition is held open but cannot be written
  int takes = 0, releases = 0, changes = 0;

 private:
  Workspace& w_;
  std::string path_;
  MessageSink& sink_;
  std::unique_ptr<File> file_;
};

inline FieldList redefinedList(MessageSink& sink) {
  std::vector<DescriptionProblem> problems;
  return composeFieldList(parseDescription("database Atti\nfield NUM \"Numero\" 19 6 indexed\n").description, 100, sink,
                          &problems);
}

// Database 1 with two indexed fields, records counted, indexing options set
// and data files of every kind.
inline void populatedDatabase(Installation& inst) {
  RecordingSink sink;
  ASSERT_EQ(createDatabase(parseDescription("database Atti\nfield TIT \"Titolo\" 04 80 indexed\n"
                                            "field TXT \"Testo\" 01 - indexed\n")
                               .description,
                           inst.workspace, fixedContext(), sink)
                .code,
            1);
  std::string live = tolmeris::test::readFile(inst.dbFile(1, "fdef.def"));
  live[definition::kNextRecord] = 7;
  live[definition::kLiveRecords] = 5;
  live[definition::kStopWords] = 1;
  live[definition::kKeyRuleFirst] = 2;
  tolmeris::test::writeFile(inst.dbFile(1, "fdef.def"), live);
  for (const char* file :
       {"fpnt.pnt", "ftext.ind", "find1.ind", "find2.ind", "fadj2.ind", "llayout.def", "fadj.old", "dblink.inf"}) {
    tolmeris::test::writeFile(inst.dbFile(1, file), std::string("data of ") + file);
  }
}

// Every file of a folder with its size and a hash of its bytes.
inline std::map<std::string, std::string> snapshot(const Installation& inst, const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const std::string& name : inst.listing(folder)) {
    const std::string bytes = tolmeris::test::readFile(folder + tolmeris::test::separator() + name);
    out[name] = std::to_string(bytes.size()) + "/" + std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

}  // namespace tolmeris::definer::test
